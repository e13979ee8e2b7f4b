#include "datalayer/GBackEnd.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/Notifications.h"
#include "datalayer/TransferFailure.h"
#include "googleapi/DriveError.h"
#include "googleapi/MediaUpload.h"
#include "googleapi/OAuthErrors.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "platform/TemporaryRoot.h"

#include <QDateTime>

namespace {

constexpr QLatin1StringView kRootIDKey{"rootID"};

// Drive or the sign-in service answered that it cannot serve now (a 5xx past the request's
// own tries, a rate limit, a busy token endpoint): it passes by itself.
bool isBusy(const platform::Error& error)
{
    return DatabaseErrors::isTransient(error) && !DatabaseErrors::isUnreachable(error);
}

template <typename T>
std::optional<T> integerOf(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    const int type = value.metaType().id();
    if (type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::UInt)
        return value.value<T>();
    return std::nullopt;
}

QString stringOf(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

// The record of a dictionary, its texts taken over rather than copied; `now` stands in for
// the creation and modification dates it lacks.
GData record(KQItemDictionary&& item, const QDateTime& now)
{
    GData data;
    data.filename = std::move(item.filename).value_or(QString());
    data.identifier = std::move(item.identifier).value_or(QString());
    data.owner = std::move(item.owner).value_or(QString());
    if (item.capabilities)
        data.capabilities = item.capabilities->toMap();
    data.version = item.version.value_or(0);
    data.mimeType = std::move(item.mimeType).value_or(QString());
    data.createdTime = item.createdTime.value_or(now);
    data.modifiedTime = item.modifiedTime.value_or(now);
    // A file the user never opened has no such date: made up, it would change on every listing.
    data.lastOpened = item.viewedByMeTime.value_or(QDateTime());
    data.fileExtension = std::move(item.fileExtension).value_or(QString());
    data.size = item.documentSize.value_or(0);
    data.shortcut_targetID = std::move(item.shortcutTargetID).value_or(QString());
    data.shortcut_targetMimeType = std::move(item.shortcutTargetMimeType).value_or(QString());
    data.trashed = item.trashed.value_or(false);
    data.parentFolderID = std::move(item.parentFolderID).value_or(QString());
    data.isStarred = item.starred.value_or(false);
    data.isShared = item.shared.value_or(false);
    data.sharingUser = std::move(item.sharingUser).value_or(QString());
    data.thumbnailLink = std::move(item.thumbnailLink).value_or(QString());
    data.webViewLink = std::move(item.webViewLink).value_or(QString());
    return data;
}

// Where listings become records: one thread, so listings are answered in the order they
// ended. Never destroyed: a conversion may still run as the process ends.
platform::SerialQueue& conversionThread()
{
    static auto* queue = new platform::SerialQueue(QStringLiteral("listing-records"));
    return *queue;
}

}  // namespace

std::shared_ptr<GBackEnd> GBackEnd::create(KQDriveInterface::AccountStore store, const googleapi::Endpoints& endpoints)
{
    return std::make_shared<GBackEnd>(std::move(store), endpoints);
}

GBackEnd::GBackEnd(KQDriveInterface::AccountStore store, const googleapi::Endpoints& endpoints)
    : m_driveInterface(KQDriveInterface::create(std::move(store), endpoints))
{
    // Starts watching the network before the first request asks.
    GBackEndConnectivity::shared();
}

void GBackEnd::setStorageManager(const std::shared_ptr<GTemporaryStorageManager>& storage)
{
    m_storageManager = storage;
    m_hasStorageManager = storage != nullptr;
}

void GBackEnd::setBackendMonitoring(std::shared_ptr<GBackEndMonitoring> monitoring)
{
    m_backendMonitoring = std::move(monitoring);
}

void GBackEnd::setBackendCachingActions(std::shared_ptr<GBackEndCachingActions> batcher)
{
    m_backendCachingActions = std::move(batcher);
}

std::optional<QString> GBackEnd::permissionID() const
{
    std::lock_guard lock(m_mutex);
    return m_permissionID;
}

void GBackEnd::setPermissionID(std::optional<QString> permissionID)
{
    std::lock_guard lock(m_mutex);
    m_permissionID = std::move(permissionID);
}

GData GBackEnd::gData(const std::optional<KQItemDictionary>& item)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!item) {
        GData data;
        data.createdTime = now;
        data.modifiedTime = now;
        data.lastOpened = now;
        return data;
    }
    return record(KQItemDictionary(*item), now);
}

GDataUserInfo GBackEnd::userInfo(const std::optional<QVariantMap>& about)
{
    GDataUserInfo info;
    const QVariantMap map = about.value_or(QVariantMap());
    info.permisionID = stringOf(map, QStringLiteral("permissionId"));
    info.usage = integerOf<qint64>(map, QStringLiteral("usage")).value_or(0);
    info.usageInDrive = integerOf<qint64>(map, QStringLiteral("usageInDrive")).value_or(0);
    info.usageInDriveTrash = integerOf<qint64>(map, QStringLiteral("usageInDriveTrash")).value_or(0);
    info.rootID = stringOf(map, QString(kRootIDKey));
    info.limit = integerOf<qint64>(map, QStringLiteral("limit")).value_or(-1);
    return info;
}

std::optional<QString> GBackEnd::downloadPath(const QString& user, const QString& identifier, const QString& filename)
{
    const QString root = platform::TemporaryRoot::path();
    if (root.isEmpty())
        return std::nullopt;
    return platform::TemporaryRoot::join(root, {platform::TemporaryRoot::safeComponent(user), QString(downloadFolderName),
                                                platform::TemporaryRoot::safeComponent(identifier),
                                                platform::TemporaryRoot::safeComponent(filename)});
}

platform::Error GBackEnd::mapError(const platform::Error& error, bool report) const
{
    platform::Error mapped = DatabaseErrors::databaseError(error).value_or(DatabaseErrors::otherErrors());
    // A day's quota spent reads as a rate limit but does not pass by itself: it keeps its
    // reason, so isPassing does not take it for one.
    if (isPassing(mapped) && !DatabaseErrors::isTransient(error)) {
        const QString reason = error.userInfo.value(QString::fromLatin1(platform::kErrorReasonKey)).toString();
        mapped.userInfo.insert(QString::fromLatin1(platform::kErrorReasonKey),
                               reason.isEmpty() ? QStringLiteral("lasting") : reason);
    }
    if (!report)
        return mapped;
    // Drive out of reach is told once, not by every request that finds it so.
    if (DatabaseErrors::isUnreachable(error))
        reportPassingFailure(mapped);
    else
        post(mapped);
    return mapped;
}

void GBackEnd::post(const platform::Error& mapped) const
{
    // The account travels with the error, so the one that failed is the one acted on.
    platform::Error posted = mapped;
    posted.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), m_user);
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(Notifications::KQDatabaseBackendErrorRaised), QVariant::fromValue(posted),
        QVariantMap{{QString::fromLatin1(platform::kErrorEmailKey), m_user}});
}

void GBackEnd::fetchUserInfo(UserInfoCompletion completion)
{
    auto self = shared_from_this();
    m_driveInterface->getAboutInfo(m_user, [self, completion](QVariantMap about, Error error) {
        if (error) {
            // The figures are asked for again after the next change; a busy moment is not
            // worth telling (Drive out of reach is, once).
            completion(std::nullopt, self->mapError(*error, !isBusy(*error)));
            return;
        }
        self->driveAnswered();
        self->m_driveInterface->getRootID(
            self->m_user, [self, completion, about](QMap<QString, std::optional<QString>> root, Error) mutable {
                // The root request's failure only leaves the root unknown.
                const std::optional<QString> rootID = root.value(QString(kRootIDKey));
                if (rootID)
                    about.insert(QString(kRootIDKey), *rootID);
                else
                    about.remove(QString(kRootIDKey));
                completion(self->userInfo(about), std::nullopt);
            });
    });
}

namespace {

// A list delivered with an error (the pages before a failed one) is dropped. A listing of
// many thousand items takes a while to turn into records: that runs off the main thread, and
// the completion follows on the main thread, in the order the listings ended.
KQDriveInterface::ItemsCompletion adaptList(std::shared_ptr<GBackEnd> self, bool report,
                                            GBackEnd::ListCompletion completion)
{
    return [self = std::move(self), report, completion = std::move(completion)](
               QList<KQItemDictionary> items, std::optional<platform::Error> error) {
        if (error) {
            completion({}, self->mapError(*error, report));
            return;
        }
        self->driveAnswered();
        conversionThread().async([self, completion, items = std::move(items)]() mutable {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            QList<GData> records;
            records.reserve(items.size());
            for (KQItemDictionary& item : items)
                records.append(record(std::move(item), now));
            items = QList<KQItemDictionary>();
            platform::MainQueue::async(nullptr, [self = std::move(self), completion = std::move(completion),
                                                 records = std::move(records)]() mutable {
                completion(std::move(records), std::nullopt);
            });
        });
    };
}

KQDriveInterface::ItemCompletion adaptItem(std::shared_ptr<GBackEnd> self,
                                           std::function<platform::Error(const platform::Error&)> map,
                                           GBackEnd::ItemCompletion completion)
{
    return [self = std::move(self), map = std::move(map), completion = std::move(completion)](
               std::optional<KQItemDictionary> item, std::optional<platform::Error> error) {
        if (error) {
            completion(std::nullopt, map(*error));
            return;
        }
        self->driveAnswered();
        // Neither an item nor an error is a failure: a record of defaults would be stored
        // under an empty identifier.
        if (!item || item->identifier.value_or(QString()).isEmpty()) {
            completion(std::nullopt, map(DatabaseErrors::otherErrors()));
            return;
        }
        completion(GBackEnd::gData(item), std::nullopt);
    };
}

}  // namespace

void GBackEnd::fetchFolder(const std::optional<QString>& folder, ListCompletion completion)
{
    auto self = shared_from_this();
    m_driveInterface->listFile(m_user, folder,
                               adaptList(self, true, std::move(completion)));
}

void GBackEnd::fetchSearch(const QString& searchTerm, ListCompletion completion)
{
    auto self = shared_from_this();
    m_driveInterface->searchFile(m_user, searchTerm,
                                 adaptList(self, true, std::move(completion)));
}

void GBackEnd::fetchRecent(ListCompletion completion)
{
    auto self = shared_from_this();
    m_driveInterface->fileListRecent(
        m_user, adaptList(self, false, std::move(completion)));
}

void GBackEnd::fetchStarred(ListCompletion completion)
{
    auto self = shared_from_this();
    m_driveInterface->fileListStarred(
        m_user, adaptList(self, false, std::move(completion)));
}

void GBackEnd::fetchShared(ListCompletion completion)
{
    auto self = shared_from_this();
    m_driveInterface->fileListShared(
        m_user, adaptList(self, false, std::move(completion)));
}

void GBackEnd::fetchWidgetSearch(const QString& searchTerm, ListCompletion completion)
{
    auto self = shared_from_this();
    m_driveInterface->searchFile(m_user, searchTerm,
                                 adaptList(self, false, std::move(completion)),
                                 KQGoogleDrive::TrashedItems::excluded);
}

void GBackEnd::streamDownload(const QString& fileID, const QString& filename, FileCompletion completion,
                              const std::function<void(const QString& path, FileCompletion written)>& send)
{
    // The path is checked before anything is sent: Drive's answer streams straight into it.
    const std::optional<QString> path = downloadPath(m_user, fileID, filename);
    if (!path) {
        completion(std::nullopt, DatabaseErrors::otherErrors());
        return;
    }
    auto self = shared_from_this();
    send(*path, [self, completion](std::optional<QString> written, Error error) {
        if (error) {
            // A full disk is worth telling apart: the user can free room and try again.
            platform::Error mapped = self->mapError(*error, false);
            if (TransferFailure::isDiskFull(error))
                mapped = TransferFailure::reported(mapped, QString(), error);
            completion(std::nullopt, mapped);
            return;
        }
        if (!written) {
            completion(std::nullopt, std::nullopt);
            return;
        }
        // The manager that prepared the folder is gone: nothing is left to hand the file to.
        if (self->m_hasStorageManager && self->m_storageManager.expired()) {
            completion(std::nullopt, DatabaseErrors::otherErrors());
            return;
        }
        completion(std::move(written), std::nullopt);
    });
}

void GBackEnd::downloadFile(const QString& fileID, qint64 ofSize, const QString& filename,
                            std::shared_ptr<platform::Progress> progress, FileCompletion completion)
{
    streamDownload(fileID, filename, std::move(completion), [&](const QString& path, FileCompletion written) {
        m_driveInterface->downloadFileID(fileID, ofSize, std::move(progress), m_user, path, std::move(written));
    });
}

void GBackEnd::exportFile(const QString& fileID, const QString& mimeType, const QString& filename,
                          std::shared_ptr<platform::Progress> progress, FileCompletion completion)
{
    streamDownload(fileID, filename, std::move(completion), [&](const QString& path, FileCompletion written) {
        m_driveInterface->exportFileID(fileID, mimeType, std::move(progress), m_user, path, std::move(written));
    });
}

bool GBackEnd::isPassing(const platform::Error& mapped)
{
    return mapped == DatabaseErrors::noNetwork() || mapped == DatabaseErrors::error403()
        || mapped == DatabaseErrors::error429();
}

void GBackEnd::reportPassingFailure(const platform::Error& mapped) const
{
    {
        std::lock_guard lock(m_mutex);
        if (std::exchange(m_passingFailureReported, true))
            return;
    }
    post(mapped);
}

bool GBackEnd::hasPassingFailure() const
{
    std::lock_guard lock(m_mutex);
    return m_passingFailureReported;
}

void GBackEnd::driveAnswered() const
{
    std::lock_guard lock(m_mutex);
    m_passingFailureReported = false;
}

namespace {

// A new item's failure: one that passes is the caller's to tell, as it asks again and should
// not repeat itself; Drive or the sign-in service busy passes as a rate limit does; so does
// the end of the sign-in, which the caller tells naming the item. Drive's refusal is told
// naming `name` when there is one.
std::function<platform::Error(const platform::Error&)> creationFailure(std::shared_ptr<GBackEnd> self,
                                                                      QString name = {})
{
    return [self = std::move(self), name = std::move(name)](const platform::Error& e) {
        const platform::Error mapped = self->mapError(e, false);
        if (GBackEnd::isPassing(mapped) || mapped.code == DatabaseErrors::noAccess().code)
            return mapped;
        if (isBusy(e))
            return DatabaseErrors::error429();
        if (name.isEmpty())
            return self->mapError(e, true);
        platform::Error named = mapped;
        named.message =
            QString::fromUtf8(DatabaseErrors::kNotMade).arg(name, DatabaseErrors::refusalReason(e, mapped));
        self->post(named);
        return mapped;
    };
}

}  // namespace

void GBackEnd::createFolder(const GData& placeholder, ItemCompletion completion,
                            std::shared_ptr<ReservedIdentifiers> reserved)
{
    auto self = shared_from_this();
    m_driveInterface->createFolder(placeholder.filename, placeholder.parentFolderID, m_user,
                                   adaptItem(self, creationFailure(self, placeholder.filename), std::move(completion)),
                                   std::move(reserved));
}

void GBackEnd::duplicate(const QString& fileID, const QString& newName, const QString& parentFolder,
                         ItemCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved,
                         const QString& sourceMimeType)
{
    auto self = shared_from_this();
    m_driveInterface->duplicate(fileID, newName, parentFolder, m_user,
                                adaptItem(self, creationFailure(self, newName), std::move(completion)),
                                std::move(reserved), sourceMimeType);
}

void GBackEnd::makeAlias(const QString& fileID, const QString& newName, const QString& parentFolder,
                         ItemCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved)
{
    auto self = shared_from_this();
    m_driveInterface->makeAlias(fileID, newName, parentFolder, m_user,
                                adaptItem(self, creationFailure(self, newName), std::move(completion)),
                                std::move(reserved));
}

namespace {

constexpr QLatin1StringView kWorthAnotherTryKey{"worthAnotherTry"};

// The mapped failure of an upload, marked when it passes by itself. That one is told only when
// Drive is out of reach, once: the upload waits and goes again. A bare "An error occurred" is
// left to the caller, which names what did not arrive instead.
platform::Error uploadFailure(const GBackEnd& backEnd, const platform::Error& error, bool report)
{
    const bool passing = DatabaseErrors::isTransient(error);
    const bool bare = backEnd.mapError(error, false).code == DatabaseErrors::otherErrors().code;
    platform::Error mapped =
        backEnd.mapError(error, report && (passing ? DatabaseErrors::isUnreachable(error) : !bare));
    if (passing)
        mapped.userInfo.insert(QString(kWorthAnotherTryKey), true);
    else if (mapped.code != DatabaseErrors::userCancelUploadDownload().code)
        TransferFailure::keepRefusal(mapped, error);
    return mapped;
}

// The network gone passes as Drive out of reach does: the upload waits for it.
platform::Error offlineUploadFailure()
{
    platform::Error mapped = DatabaseErrors::noNetwork();
    mapped.userInfo.insert(QString(kWorthAnotherTryKey), true);
    return mapped;
}

}  // namespace

bool GBackEnd::isWorthAnotherTry(const platform::Error& mapped)
{
    return mapped.userInfo.value(QString(kWorthAnotherTryKey)).toBool();
}

void GBackEnd::uploadFile(const std::shared_ptr<UploadFile>& file, std::shared_ptr<platform::Progress> progress,
                          UploadCompletion completion)
{
    if (!GBackEndConnectivity::shared().areWeConnected()) {
        completion(std::nullopt, std::nullopt, offlineUploadFailure());
        return;
    }
    auto self = shared_from_this();
    m_driveInterface->uploadFile(
        file, file->uploadMimeType(), std::move(progress), m_user,
        [self, completion](std::optional<QMap<QString, QString>> placeholders, std::optional<KQItemDictionary> item,
                           Error error) {
            // The local file failed, not Drive: only that file stays home.
            if (error && error->domain == QLatin1String(googleapi::kUploadFileErrorDomain)) {
                completion(std::move(placeholders), std::nullopt,
                           TransferFailure::notUploaded(error->code == googleapi::kUploadFileChangedCode));
                return;
            }
            // The upload renewed its token once and Drive refused the new one too: another try
            // would only renew again. The sign-in has ended, as when the renewal is refused.
            if (error && error->domain == QLatin1String(googleapi::kHttpStatusDomain) && error->code == 401) {
                const platform::Error ended =
                    googleapi::oauth::oauthError(QStringLiteral("invalid_grant"), error->message);
                completion(std::move(placeholders), std::nullopt, self->mapError(ended, true));
                return;
            }
            if (error) {
                completion(std::move(placeholders), std::nullopt, uploadFailure(*self, *error, false));
                return;
            }
            self->driveAnswered();
            completion(std::move(placeholders), gData(item), std::nullopt);
        });
}

void GBackEnd::uploadFolders(const QList<std::shared_ptr<UploadFile>>& folders,
                             std::shared_ptr<platform::Progress> progress, FoldersCompletion completion,
                             std::shared_ptr<ReservedIdentifiers> reserved)
{
    QList<std::shared_ptr<UploadFileProtocol>> files;
    files.reserve(folders.size());
    for (const auto& folder : folders)
        files.append(folder);
    auto self = shared_from_this();
    m_driveInterface->updloadFilesCreatingFolders(
        files, std::move(progress), m_user,
        [self, completion](std::optional<QMap<QString, QString>> placeholders, Error error) {
            if (error) {
                // A cancel by the user needs no word to the user.
                completion(std::move(placeholders), uploadFailure(*self, *error, error->code != -7));
                return;
            }
            self->driveAnswered();
            completion(std::move(placeholders), std::nullopt);
        },
        std::move(reserved));
}

void GBackEnd::performBatch(const QList<std::shared_ptr<ItemActionProtocol>>& actions, BatchCompletion completion)
{
    auto self = shared_from_this();
    m_driveInterface->performBatchActions(
        actions, permissionID(), m_user,
        [self, completion](bool, Error error, QMap<QString, platform::Error>) {
            if (error) {
                completion(false, self->mapError(*error, false));
                return;
            }
            completion(true, std::nullopt);
        });
}
