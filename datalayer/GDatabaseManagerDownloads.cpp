#include "datalayer/GDatabaseManager.h"

#include "datalayer/GDownloadFileOperation.h"
#include "datalayer/GTemporaryStorageManager.h"
#include "datalayer/KQProviderItem.h"
#include "platform/MainQueue.h"
#include "platform/TemporaryRoot.h"

#include <QDir>
#include <QFileInfo>

using platform::TemporaryRoot;

namespace {

// `name` comes from Drive: as one plain component it cannot leave the chosen folder, and
// the folder is taken in its canonical form so a link inside it cannot lead elsewhere.
QString destinationIn(const QUrl& folderUrl, const QString& name)
{
    const QString folder = folderUrl.toLocalFile();
    const QString safe = TemporaryRoot::safeComponent(name);
    if (const std::optional<QString> joined = TemporaryRoot::join(folder, {safe}))
        return *joined;
    // A link already at the name is refused by join(); the copy never writes through a taken
    // name and moves on to a free one, so the name beside it is still safe to hand over.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return (canonical.isEmpty() ? QDir::cleanPath(folder) : canonical) + QLatin1Char('/') + safe;
}

}  // namespace

QUrl GDatabaseManager::downloadURL(const QString& identifier, const QString& filename,
                                   const std::optional<platform::ContentType>& /*type*/,
                                   std::optional<platform::Error>* error)
{
    const std::optional<QString> location = GTemporaryStorageManager::downloadLocation(m_user, identifier, filename);
    std::optional<platform::Error> problem;
    QString path;
    if (location) {
        path = *location;
        problem = GTemporaryStorageManager::prepareDownloadLocation(path);
    } else {
        path = TemporaryRoot::location() + QLatin1Char('/')
            + QStringList{TemporaryRoot::safeComponent(m_user), GTemporaryStorageManager::downloadFolderName(),
                          TemporaryRoot::safeComponent(identifier), TemporaryRoot::safeComponent(filename)}
                  .join(QLatin1Char('/'));
        problem = platform::Error{QString(GTemporaryStorageManager::errorDomain), 1,
                                  QStringLiteral("Cannot prepare %1: the temporary folder cannot be used").arg(path),
                                  {}};
    }
    if (problem) {
        // Without its place the fetch cannot land anywhere: the user hears why now.
        problem->userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), m_user);
        notifyError(problem);
    }
    if (error)
        *error = problem;
    return QUrl::fromLocalFile(path);
}

void GDatabaseManager::downloadAsset(const QString& identifier, const QUrl& toFolderUrl,
                                     std::optional<platform::ContentType> type, bool isAConvertion,
                                     FileProgress fileProgress)
{
    const std::optional<GData> record = m_database.data(identifier);
    if (!record) {
        if (fileProgress)
            fileProgress(nullptr);
        return;
    }
    const KQProviderItem row(*record);
    const qint64 size = qint64(record->size);

    QString name;
    std::optional<platform::ContentType> exportType;
    std::optional<platform::Error> locationError;
    if (isAConvertion && type) {
        // The item's own name with the export's extension: Budget becomes Budget.docx, as its
        // PDF form is Budget.pdf.
        name = type->appendingPathExtension(row.filenameNoExt);
        downloadURL(identifier, name, type, &locationError);
        exportType = type;
    } else {
        const KQProviderItem pdfRow = row.verifyGoogleFile();
        const QUrl url = downloadURL(pdfRow.itemIdentifier, pdfRow.filename, pdfRow.contentType(), &locationError);
        name = QFileInfo(url.toLocalFile()).fileName();
        // Only a Google-native document is converted; other content arrives unchanged.
        exportType = platform::ContentType::pdf();
    }
    if (locationError) {
        // Already reported by downloadURL; a transfer could only fail a second time.
        if (fileProgress)
            fileProgress(nullptr);
        return;
    }
    name = TemporaryRoot::safeComponent(name);
    downloadAsset(identifier, QUrl::fromLocalFile(destinationIn(toFolderUrl, name)), size, name, exportType,
                  std::move(fileProgress));
}

void GDatabaseManager::downloadAsset(const QString& identifier, const QUrl& toUrl, qint64 size,
                                     const QString& filename, std::optional<platform::ContentType> type,
                                     FileProgress fileProgress)
{
    m_database.changeDataDownloadingState(identifier, true, false);
    signalDownloadingStateChange(identifier);

    std::weak_ptr<GDatabaseManager> weak = weak_from_this();
    // The operation and its progress come into being on the main thread, after this returns;
    // fileProgress runs there too.
    platform::MainQueue::async(static_cast<QObject*>(nullptr), [weak, identifier, toUrl, size, filename, type,
                                                                fileProgress = std::move(fileProgress)] {
        const std::shared_ptr<GDatabaseManager> self = weak.lock();
        if (!self) {
            if (fileProgress)
                fileProgress(nullptr);
            return;
        }
        auto progress = platform::Progress::create();
        auto operation = std::make_shared<GDownloadFileOperation>(identifier, toUrl, size, filename, type, progress,
                                                                  std::weak_ptr<GTransferDelegate>(self));
        self->downloadOperationQueue().addOperation(operation);
        if (fileProgress)
            fileProgress(progress);
    });
}

void GDatabaseManager::userInitiatedCancelAllOperations()
{
    uploadOperationQueue().cancelAllOperations();
    downloadOperationQueue().cancelAllOperations();
}
