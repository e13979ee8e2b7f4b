// Uploads of the database manager: the chosen items are read where they are, placeholders
// show in the mirror at once, the folders of a tree are created on Drive first and every
// file then goes as one operation on the upload queue. A placeholder
// that gives way to its Drive item takes the actions held on it along.

#include "datalayer/GDatabaseManager.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEndCachingActions.h"
#include "datalayer/GTemporaryStorageManager.h"
#include "datalayer/GUploadFileOperation.h"
#include "datalayer/Notifications.h"
#include "driveaccess/KQGoogleDrive.h"
#include "platform/ContentType.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <QVariant>

namespace {

using UploadFiles = QList<std::shared_ptr<UploadFile>>;

QString newUploadPlaceholder()
{
    return QString(UploadFileProtocol::placeholderPrefix)
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The last extension of a file name; a leading dot alone (".profile") starts no extension.
QString pathExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// The chosen items that can be uploaded from where they are; nothing is copied, so a file of
// any size costs the main thread nothing before it goes. A pipe or a device would never
// end, and an item gone or unreadable would only fail later: each is named in `refused`.
QStringList readableChoices(const QList<QUrl>& urls, QStringList* refused)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        const QString path = QDir::cleanPath(url.toLocalFile());
        const QFileInfo info(path);
        QString why;
        if (info.fileName().isEmpty() || !info.exists())
            why = QStringLiteral("it no longer exists");
        else if (!info.isDir() && !info.isFile())
            why = QStringLiteral("it is not a file or a folder");
        else if (!info.isReadable() || (info.isDir() && !info.isExecutable()))
            why = QStringLiteral("it cannot be read");
        if (why.isEmpty()) {
            paths.append(path);
            continue;
        }
        refused->append(path);
        qWarning().noquote() << "Cannot upload" << path << "because" << why;
    }
    return paths;
}

std::optional<QVariantMap> uploadAttributes(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    QVariantMap attributes;
    if (info.isFile())
        attributes.insert(QString(UploadFile::sizeKey), info.size());
    if (const QDateTime created = info.birthTime(); created.isValid())
        attributes.insert(QString(UploadFile::creationDateKey), created);
    // The time the file's attributes last changed, not its content.
    if (const QDateTime changed = info.metadataChangeTime(); changed.isValid())
        attributes.insert(QString(UploadFile::modificationDateKey), changed);
    std::optional<platform::ContentType> type;
    if (info.isDir())
        type = platform::ContentType::folder();
    else
        type = platform::ContentType::fromFilenameExtension(pathExtension(info.fileName()));
    if (type)
        attributes.insert(QString(UploadFile::contentTypeKey), QVariant::fromValue(*type));
    return attributes;
}

// Folders before their contents; hidden items inside a folder and links are left out.
void collectUploadFiles(const QStringList& paths, const QString& parentIdentifier, UploadFiles& into)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const bool isFolder = info.isDir() && !info.isSymLink();
        auto file = std::make_shared<UploadFile>(parentIdentifier, newUploadPlaceholder(), info.fileName(),
                                                 QUrl::fromLocalFile(path), isFolder, uploadAttributes(path));
        into.append(file);
        if (!isFolder)
            continue;
        QStringList children;
        const QDir folder(path);
        for (const QString& name :
             folder.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
            children.append(folder.filePath(name));
        collectUploadFiles(children, file->identifier(), into);
    }
}

QDateTime dateOrNow(const std::optional<QVariantMap>& info, QLatin1StringView key)
{
    const QVariant value = info ? info->value(QString(key)) : QVariant();
    return value.metaType() == QMetaType::fromType<QDateTime>() ? value.toDateTime()
                                                               : QDateTime::currentDateTimeUtc();
}

GData placeholderData(const UploadFile& file, const QString& owner)
{
    GData data;
    data.filename = file.name();
    data.identifier = file.identifier();
    data.owner = owner;
    if (file.isFolder())
        data.capabilities.insert(QStringLiteral("canDownload"), false);
    data.mimeType = file.isFolder() ? QString(KQGoogleDrive::folderMimeType) : file.uploadMimeType();
    const auto info = file.otherInfo();
    data.createdTime = dateOrNow(info, UploadFile::creationDateKey);
    data.modifiedTime = dateOrNow(info, UploadFile::modificationDateKey);
    data.lastOpened = QDateTime::currentDateTimeUtc();
    data.fileExtension = pathExtension(file.url().fileName());
    if (info) {
        const QVariant size = info->value(QString(UploadFile::sizeKey));
        if (size.metaType() == QMetaType::fromType<qint64>() || size.metaType() == QMetaType::fromType<int>())
            data.size = size.toLongLong();
    }
    data.parentFolderID = file.parentIdentifier();
    data.isUploading = true;
    return data;
}

platform::Error withAccount(platform::Error error, const QString& user)
{
    error.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), user);
    return error;
}

}  // namespace

void GDatabaseManager::uploadAssets(const QList<QUrl>& urls, const QString& parentIdentifier,
                                    FileProgress fileProgress)
{
    QList<QUrl> chosen;
    QSet<QUrl> seen;
    for (const QUrl& url : urls) {
        if (!seen.contains(url)) {
            seen.insert(url);
            chosen.append(url);
        }
    }
    if (chosen.isEmpty())
        return;

    QStringList refused;
    const QStringList readable = readableChoices(chosen, &refused);
    // Once for the whole choice; what can go still goes.
    if (!refused.isEmpty())
        notifyError(withAccount(DatabaseErrors::errorUploadCancelled(), m_user));
    UploadFiles all;
    collectUploadFiles(readable, parentIdentifier, all);

    UploadFiles folders;
    UploadFiles files;
    for (const auto& file : std::as_const(all))
        (file->isFolder() ? folders : files).append(file);

    if (folders.isEmpty()) {
        if (files.isEmpty())
            return;
        insertUploadPlaceholders(files);
        enqueueUploads(files, fileProgress);
        return;
    }

    // The files wait until their folders exist and have Drive identifiers.
    insertUploadPlaceholders(folders);
    if (!areWeConnected()) {
        // Nothing is sent: the folder placeholders go again and the user hears why.
        applyFolderCreationResult(std::nullopt, DatabaseErrors::noNetwork(), folders, files, fileProgress);
        return;
    }
    auto progress = platform::Progress::create();
    std::weak_ptr<GDatabaseManager> weak = weak_from_this();
    // Completes on the thread that delivers Drive's answer.
    m_backEnd->uploadFolders(folders, progress,
                             [weak, folders, files, fileProgress](std::optional<QMap<QString, QString>> folderMap,
                                                                  std::optional<platform::Error> error) {
                                 if (auto self = weak.lock())
                                     self->applyFolderCreationResult(folderMap, error, folders, files, fileProgress);
                             });
    if (fileProgress)
        fileProgress(progress);
}

void GDatabaseManager::insertUploadPlaceholders(const UploadFiles& files)
{
    QStringList identifiers;
    for (const auto& file : files) {
        // Listed before it is stored, so an action on the placeholder is always held.
        addDummyNewCreatedItem(file->identifier());
        m_database.setData(file->identifier(), placeholderData(*file, m_user));
        identifiers.append(file->identifier());
    }
    addChangesToEnumerate({}, m_database.data(identifiers));
}

void GDatabaseManager::enqueueUploads(const UploadFiles& files, const FileProgress& fileProgress)
{
    const std::weak_ptr<GTransferDelegate> delegate = std::static_pointer_cast<GTransferDelegate>(shared_from_this());
    for (const auto& file : files) {
        auto progress = platform::Progress::create();
        uploadOperationQueue().addOperation(std::make_shared<GUploadFileOperation>(file, m_backEnd, progress, delegate));
        // The operation may already run; it holds the progress weakly, the caller keeps it.
        if (fileProgress)
            fileProgress(progress);
    }
}

void GDatabaseManager::applyFolderCreationResult(const std::optional<QMap<QString, QString>>& folderMap,
                                                 const std::optional<platform::Error>& error,
                                                 const UploadFiles& folders, const UploadFiles& files,
                                                 const FileProgress& fileProgress)
{
    const auto batcher = m_backEnd->backendCachingActions();
    const QMap<QString, QString> map = folderMap.value_or(QMap<QString, QString>());
    QSet<QString> placeholders;
    for (const auto& folder : folders)
        placeholders.insert(folder->identifier());

    QList<GData> removed;
    QList<GData> updated;
    {
        std::lock_guard lock(m_itemActionsMutex);
        const QList<ActionsOnHold> held = batcher->actionsOnHold();
        for (const auto& folder : folders) {
            const QString placeholder = folder->identifier();
            const QString driveIdentifier = map.value(placeholder);
            const std::optional<GData> record = m_database.data(placeholder);
            if (record) {
                removed.append(*record);
                m_database.removeData(placeholder);
            }
            removeDummyNewCreatedItem(placeholder);

            if (!driveIdentifier.isEmpty()) {
                if (record) {
                    GData replaced = *record;
                    replaced.identifier = driveIdentifier;
                    if (map.contains(folder->parentIdentifier()))
                        replaced.parentFolderID = map.value(folder->parentIdentifier());
                    replaced.isUploading = false;
                    m_database.setData(driveIdentifier, replaced);
                    updated.append(replaced);
                }
                // Items the user moved into the folder meanwhile; the folder's own placeholder
                // children are replaced in their turn.
                for (const GData& child : m_database.moveChildren(placeholder, driveIdentifier)) {
                    if (!placeholders.contains(child.identifier))
                        updated.append(child);
                }
                handOverPlaceholder(placeholder, driveIdentifier);
                continue;
            }
            updated += abandonPlaceholder(placeholder, held);
        }
    }
    if (folderMap)
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(Notifications::KQSignalProviderDidChangeFolders), QVariant::fromValue(map));
    addChangesToEnumerate(removed, updated);

    // Online, the back end has told the user already.
    const bool offline = error && error->code == DatabaseErrors::noNetwork().code;
    if (offline)
        notifyError(withAccount(*error, m_user));
    if (!folderMap || offline || (error && error->code == DatabaseErrors::userCancelUploadDownload().code))
        return;

    // Drive stops at a folder it refuses: the files go into the folders it made, and what lay
    // beneath the refused one (or the ones after it) stays home, without a placeholder.
    UploadFiles ready;
    for (const auto& file : files) {
        const QString parent = file->parentIdentifier();
        if (placeholders.contains(parent)) {
            if (!map.contains(parent))
                continue;
            file->setParentIdentifier(map.value(parent));
        }
        ready.append(file);
    }
    if (ready.isEmpty())
        return;
    insertUploadPlaceholders(ready);
    enqueueUploads(ready, fileProgress);
}

void GDatabaseManager::cancelAllUploadsAfterFailure()
{
    uploadOperationQueue().cancelAllOperations();
    notifyError(withAccount(DatabaseErrors::errorUploadCancelled(), m_user));
}

void GDatabaseManager::uploadDidCancel(const std::optional<QString>& identifier)
{
    if (identifier)
        replaceDummyItem(*identifier, std::nullopt);
}

void GDatabaseManager::uploadDidFinish(const std::optional<QString>& placeholder,
                                       const std::optional<QMap<QString, QString>>& identifiers,
                                       const std::optional<GData>& data, const std::optional<platform::Error>& error)
{
    const QString p = placeholder.value_or(QString());
    std::optional<GData> created;
    if (!error && identifiers && data && !identifiers->value(p).isEmpty()) {
        created = *data;
        created->identifier = identifiers->value(p);
    }
    // A placeholder the user deleted meanwhile is replaced all the same: the delete held on
    // it goes to Drive with the new identifier.
    if (!p.isEmpty())
        replaceDummyItem(p, created);
    // An answer without the created item is a failure too, never a silent success.
    const bool cancelledByUser = error && error->code == DatabaseErrors::userCancelUploadDownload().code;
    if (!created && !cancelledByUser)
        cancelAllUploadsAfterFailure();
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(Notifications::KQSignalProviderUserInfoNeedUpdate));
}
