#include "datalayer/GDownloadWorker.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEnd.h"
#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/GDatabase.h"
#include "datalayer/GTemporaryStorageManager.h"
#include "googleapi/EndpointSettings.h"
#include "platform/CompletionOnce.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QUrlQuery>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr QLatin1StringView kGoogleAppsType{"application/vnd.google-apps."};

// The one place that keeps a completion to a single call, whichever path ends the fetch.
GDownloadWorker::Completion once(GDownloadWorker::Completion completion)
{
    auto guard = std::make_shared<platform::CompletionOnce<std::optional<QString>, std::optional<platform::Error>>>(
        std::move(completion));
    return [guard](std::optional<QString> path, std::optional<platform::Error> error) {
        (*guard)(std::move(path), std::move(error));
    };
}

platform::Error fileSystemError(int code, const QString& message)
{
    return platform::posixError(code, message);
}

// Written beside `path` and renamed over it: a reader never sees half a file, and a link
// put at `path` meanwhile is replaced, not followed.
std::optional<platform::Error> writeAtomically(const QString& path, const QByteArray& data)
{
    QTemporaryFile file(QFileInfo(path).path() + QStringLiteral("/.link-XXXXXX"));
    if (!file.open())
        return fileSystemError(ENOENT, file.errorString());
    if (file.write(data) != data.size() || !file.flush())
        return fileSystemError(EIO, file.errorString());
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        const int code = errno;
        return fileSystemError(code, QString::fromLocal8Bit(std::strerror(code)));
    }
    file.setAutoRemove(false);
    return std::nullopt;
}

// The item's download path, its folders made: every name is one safe component and the
// result stays inside the temporary root.
std::optional<platform::Error> prepareLocation(const QString& user, const QString& identifier,
                                               const QString& filename, QString* path)
{
    const std::optional<QString> location = GTemporaryStorageManager::downloadLocation(user, identifier, filename);
    if (!location)
        return platform::Error{QString(GTemporaryStorageManager::errorDomain), 1,
                               QStringLiteral("The download location is outside the temporary folder"), {}};
    if (auto error = GTemporaryStorageManager::prepareDownloadLocation(*location))
        return error;
    *path = *location;
    return std::nullopt;
}

// Downloads and exports report a location they cannot prepare as any failed write.
platform::Error mapped(const platform::Error& error)
{
    return DatabaseErrors::databaseError(error).value_or(DatabaseErrors::otherErrors());
}

}  // namespace

bool GDownloadWorker::isGoogleNative(const QString& mimeType) { return mimeType.contains(kGoogleAppsType); }

QString GDownloadWorker::exportFilename(const QString& filename, const platform::ContentType& type)
{
    // Only the last component's extension goes; a leading dot starts a name, not an extension.
    const qsizetype nameStart = filename.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > nameStart ? filename.left(dot) : filename;
    return type.appendingPathExtension(base);
}

QUrl GDownloadWorker::linkFileURL(const QString& identifier)
{
    QUrl url = googleapi::driveWebRootFromSettings();
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/open"));
    url.setFragment(QString());
    // Encoded in full before it goes in: "&", "=", "+" and "#" in an identifier must stay
    // part of the value.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(identifier)));
    url.setQuery(query);
    return url;
}

QByteArray GDownloadWorker::linkFileJSON(const QString& identifier)
{
    const QJsonObject object{{QStringLiteral("url"), linkFileURL(identifier).toString(QUrl::FullyEncoded)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void GDownloadWorker::fetchItemContent(const QString& identifier, qint64 size, const QString& filename,
                                       std::shared_ptr<platform::Progress> progress,
                                       std::optional<platform::ContentType> type, GTransferDelegate& delegate,
                                       const std::shared_ptr<GBackEnd>& backEnd,
                                       const std::shared_ptr<GTemporaryStorageManager>& storageManager,
                                       const QString& user, Completion completion)
{
    Completion done = once(std::move(completion));
    const std::optional<GData> data = delegate.database().data(identifier);
    // A fetch that brings nothing leaves nothing: neither the empty file prepared for it nor
    // its folder.
    const QStringList names{filename, data && isGoogleNative(data->mimeType) && type ? exportFilename(filename, *type)
                                                                                      : filename};
    done = [done, user, identifier, names](std::optional<QString> path, std::optional<platform::Error> error) {
        if (!path) {
            for (const QString& name : names) {
                if (const auto location = GTemporaryStorageManager::downloadLocation(user, identifier, name))
                    GTemporaryStorageManager::discardDownload(*location);
            }
        }
        done(std::move(path), std::move(error));
    };
    if (!data) {
        done(std::nullopt, DatabaseErrors::otherErrors());
        return;
    }
    const bool googleNative = isGoogleNative(data->mimeType);

    if (googleNative && !type) {
        // No bytes exist to download, and no request is made: the link works offline too.
        if (progress)
            progress->setTotalUnitCount(1);
        writeLinkFile(linkFileJSON(identifier), user, identifier, filename, storageManager, progress, done);
        return;
    }

    QString name = filename;
    QString mimeType;
    if (googleNative)
        name = exportFilename(filename, *type);
    if (!progress)
        progress = platform::Progress::create();
    if (!GBackEndConnectivity::shared().areWeConnected()) {
        done(std::nullopt, DatabaseErrors::noNetwork());
        return;
    }
    if (googleNative) {
        mimeType = type->preferredMimeType();
        if (mimeType.isEmpty()) {
            // Drive cannot be asked for a type it has no name for: a failure, not an empty result.
            done(std::nullopt, DatabaseErrors::otherErrors());
            return;
        }
    }
    if (!backEnd) {
        done(std::nullopt, DatabaseErrors::otherErrors());
        return;
    }
    QString path;
    if (auto error = prepareLocation(backEnd->user(), identifier, name, &path)) {
        done(std::nullopt, mapped(*error));
        return;
    }
    // The back end streams Drive's answer into that same safe path, replacing the prepared
    // empty file only once complete, and maps the errors as for any of its transfers.
    if (googleNative)
        backEnd->exportFile(identifier, mimeType, name, std::move(progress), done);
    else
        backEnd->downloadFile(identifier, size, name, std::move(progress), done);
}

void GDownloadWorker::writeLinkFile(const std::optional<QByteArray>& json, const QString& user,
                                    const QString& identifier, const QString& filename,
                                    const std::shared_ptr<GTemporaryStorageManager>& storageManager,
                                    std::shared_ptr<platform::Progress> progress, Completion completion)
{
    Completion done = once(std::move(completion));
    if (!json) {
        if (progress)
            progress->setCompletedUnitCount(1);
        done(std::nullopt, std::nullopt);
        return;
    }
    std::optional<platform::Error> error;
    QString path;
    if (!storageManager)
        error = fileSystemError(ENOENT, QStringLiteral("The temporary storage is gone"));
    else
        error = prepareLocation(user, identifier, filename, &path);
    if (!error)
        error = writeAtomically(path, *json);
    if (error) {
        if (progress)
            progress->cancel();
        done(std::nullopt, error);
        return;
    }
    if (progress)
        progress->setCompletedUnitCount(1);
    done(path, std::nullopt);
}
