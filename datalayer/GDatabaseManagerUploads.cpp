// Uploads of the database manager: the chosen items are read where they are, placeholders
// show in the mirror at once, the folders of a tree are created on Drive first and every
// file then goes as one operation on the upload queue. A placeholder
// that gives way to its Drive item takes the actions held on it along. An item that cannot
// be read stays home alone; the user hears its name once the rest of its upload has ended.

#include "datalayer/GDatabaseManager.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEndCachingActions.h"
#include "datalayer/GTemporaryStorageManager.h"
#include "datalayer/GUploadFileOperation.h"
#include "datalayer/Notifications.h"
#include "datalayer/TransferFailure.h"
#include "driveaccess/KQGoogleDrive.h"
#include "platform/ContentType.h"
#include "platform/MainQueue.h"
#include "platform/TemporaryRoot.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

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

// One item met by an upload: `path` opens it (the item itself, or a link to it when its own
// name has no QString), `name` goes to Drive, `shown` names it to the user.
struct Entry {
    QString path;
    QString name;
    QString shown;
    bool viaLink = false;
};

// The name as text when its bytes are UTF-8, which alone turn back into the same bytes.
std::optional<QString> utf8Name(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = decoder(bytes);
    if (decoder.hasError() || QFile::encodeName(name) != bytes)
        return std::nullopt;
    return name;
}

// Why the item at `path` cannot be uploaded, empty when it can. A pipe or a device would
// never end, and an item gone or unreadable would only fail later.
QString whyUnreadable(const QString& path)
{
    const QFileInfo info(path);
    if (info.fileName().isEmpty() || !info.exists())
        return QStringLiteral("it no longer exists");
    if (!info.isDir() && !info.isFile())
        return QStringLiteral("it is not a file or a folder");
    if (!info.isReadable() || (info.isDir() && !info.isExecutable()))
        return QStringLiteral("it cannot be read");
    return QString();
}

}  // namespace

// One call of uploadAssets: the items it could not read, told once when its last file has
// ended, and the links through which items whose names are not UTF-8 are read. After the
// scan it is only touched under the manager's m_uploadRequestsMutex.
struct GDatabaseManager::UploadRequest {
    QStringList leftOut;
    QStringList changed;                 // files that changed while they went or waited
    QHash<QString, QString> shownNames;  // placeholder to the name shown for it
    int going = 0;                       // files handed to the queue and not yet ended
    bool ended = false;
    QString linkFolder;
    int links = 0;
};

// The folder stage of one call of uploadAssets. One try at a time writes it: the next goes
// only after the last has answered.
struct GDatabaseManager::FolderStage {
    UploadFiles folders;
    UploadFiles files;
    FileProgress fileProgress;
    std::shared_ptr<UploadRequest> request;
    std::shared_ptr<platform::Progress> progress;
    QMap<QString, QString> made;  // placeholders of the folders Drive made, by any try
    // Every try sends each folder under the same identifier, so one made by a try whose answer
    // was lost is found, not made again.
    std::shared_ptr<ReservedIdentifiers> reserved = std::make_shared<ReservedIdentifiers>();
    bool answered = false;        // a try answered which folders it made
    int tries = 0;
    int busyInARow = 0;           // tries Drive answered as busy since it last answered otherwise or made folders
    std::atomic<bool> ended{false};

    // The uploads it stands for until its files are queued: its files, or its folder alone.
    int counted() const { return std::max(int(files.size()), 1); }
};

namespace {

using UploadRequest = GDatabaseManager::UploadRequest;

// A link to the bytes `target` under a readable form of its name, in the request's own
// temporary folder; empty when none can be made.
QString linkTo(UploadRequest& request, const GTemporaryStorageManager& storage, const QString& user,
               const QByteArray& target, const QString& name)
{
    if (request.linkFolder.isEmpty()) {
        std::optional<platform::Error> error;
        const QString folder = storage.createUploadFolder(user, &error);
        if (error) {
            qWarning().noquote() << error->message;
            return QString();
        }
        request.linkFolder = folder;
    }
    // A folder per link: two names that differ only in their undecodable bytes read alike.
    const QString folder = request.linkFolder + QLatin1Char('/') + QString::number(++request.links);
    const QString link = folder + QLatin1Char('/') + platform::TemporaryRoot::safeComponent(name);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0
        || ::symlink(target.constData(), QFile::encodeName(link).constData()) != 0) {
        qWarning().noquote() << "Cannot reach" << name << "for its upload:" << std::strerror(errno);
        return QString();
    }
    return link;
}

// The item a chosen address names. A dropped item whose name is not UTF-8 keeps its bytes
// percent-encoded in the address: they are read from there.
std::optional<Entry> chosenEntry(const QUrl& url, UploadRequest& request, const GTemporaryStorageManager& storage,
                                 const QString& user)
{
    const QByteArray native =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const std::optional<QString> decoded = utf8Name(native);
    if (url.isLocalFile() && !decoded && native.startsWith('/')) {
        Entry entry;
        QByteArray bytes = native;
        while (bytes.size() > 1 && bytes.endsWith('/'))
            bytes.chop(1);
        entry.name = QString::fromUtf8(bytes.mid(bytes.lastIndexOf('/') + 1));
        entry.shown = entry.name;
        entry.path = linkTo(request, storage, user, bytes, entry.name);
        if (entry.path.isEmpty()) {
            request.leftOut.append(entry.shown);
            return std::nullopt;
        }
        entry.viaLink = true;
        return entry;
    }
    Entry entry;
    entry.path = QDir::cleanPath(url.toLocalFile());
    entry.name = QFileInfo(entry.path).fileName();
    entry.shown = entry.name.isEmpty() ? url.toDisplayString() : entry.name;
    return entry;
}

// The entries of a folder, read by their bytes; hidden items and links are left out.
// Entries that cannot be reached join the request's left-out items. False when the folder
// cannot be listed.
bool folderEntries(const Entry& folder, UploadRequest& request, const GTemporaryStorageManager& storage,
                   const QString& user, QList<Entry>& entries)
{
    const QByteArray native = QFile::encodeName(folder.path);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return false;
    std::vector<QByteArray> names;
    while (const dirent* found = ::readdir(dir)) {
        const QByteArray name(found->d_name);
        if (!name.startsWith('.'))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const QByteArray& bytes : names) {
        const QByteArray target = native + '/' + bytes;
        const std::optional<QString> decoded = utf8Name(bytes);
        Entry child;
        // Undecodable bytes read as U+FFFD.
        child.name = decoded ? *decoded : QString::fromUtf8(bytes);
        child.shown = folder.shown + QLatin1Char('/') + child.name;
        struct stat info {};
        if (::lstat(target.constData(), &info) != 0) {
            request.leftOut.append(child.shown);
            continue;
        }
        if (S_ISLNK(info.st_mode))
            continue;
        if (decoded) {
            child.path = folder.path + QLatin1Char('/') + *decoded;
        } else {
            child.path = linkTo(request, storage, user, target, child.name);
            child.viaLink = true;
            if (child.path.isEmpty()) {
                request.leftOut.append(child.shown);
                continue;
            }
        }
        entries.append(child);
    }
    return true;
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

// Folders before their contents; hidden items inside a folder and links are left out. An
// item that cannot be read is left out alone, named in the request.
void collectUploadFiles(const QList<Entry>& entries, const QString& parentIdentifier, UploadRequest& request,
                        const GTemporaryStorageManager& storage, const QString& user, UploadFiles& into)
{
    for (const Entry& entry : entries) {
        if (const QString why = whyUnreadable(entry.path); !why.isEmpty()) {
            qWarning().noquote() << "Cannot upload" << entry.shown << "because" << why;
            request.leftOut.append(entry.shown);
            continue;
        }
        const QFileInfo info(entry.path);
        const bool isFolder = info.isDir() && (entry.viaLink || !info.isSymLink());
        auto file = std::make_shared<UploadFile>(parentIdentifier, newUploadPlaceholder(), entry.name,
                                                 QUrl::fromLocalFile(entry.path), isFolder, uploadAttributes(entry.path));
        request.shownNames.insert(file->identifier(), entry.shown);
        into.append(file);
        if (!isFolder)
            continue;
        QList<Entry> children;
        if (!folderEntries(entry, request, storage, user, children)) {
            // The folder is made, empty; what it holds stays home and is named.
            qWarning().noquote() << "Cannot list" << entry.shown;
            request.leftOut.append(entry.shown);
        }
        collectUploadFiles(children, file->identifier(), request, storage, user, into);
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

    auto request = std::make_shared<UploadRequest>();
    QList<Entry> entries;
    for (const QUrl& url : std::as_const(chosen)) {
        if (std::optional<Entry> entry = chosenEntry(url, *request, *m_storageManager, m_user))
            entries.append(*entry);
    }
    UploadFiles all;
    collectUploadFiles(entries, parentIdentifier, *request, *m_storageManager, m_user, all);

    UploadFiles folders;
    UploadFiles files;
    for (const auto& file : std::as_const(all))
        (file->isFolder() ? folders : files).append(file);

    if (folders.isEmpty()) {
        if (!files.isEmpty()) {
            insertUploadPlaceholders(files);
            trackUploads(request, files);
            enqueueUploads(files, fileProgress);
        } else {
            endUploadRequest(request);
        }
        return;
    }

    // The files wait until their folders exist and have Drive identifiers.
    insertUploadPlaceholders(folders);
    if (!areWeConnected()) {
        // Nothing is sent: the folder placeholders go again and the user hears why.
        applyFolderCreationResult(std::nullopt, DatabaseErrors::noNetwork(), folders, files, fileProgress, request);
        return;
    }
    auto stage = std::make_shared<FolderStage>();
    stage->folders = folders;
    stage->files = files;
    stage->fileProgress = fileProgress;
    stage->request = request;
    stage->progress = platform::Progress::create();
    m_uploadsInFolderStages += stage->counted();
    {
        std::lock_guard lock(m_uploadRequestsMutex);
        m_folderStages.removeIf([](const std::weak_ptr<FolderStage>& weak) { return weak.expired(); });
        m_folderStages.append(stage);
    }
    sendFolderStage(stage);
    if (fileProgress)
        fileProgress(stage->progress);
}

// The folders not made yet go, each naming the Drive folder of a parent made by an earlier
// try; the placeholders stay as they are until the stage ends.
void GDatabaseManager::sendFolderStage(const std::shared_ptr<FolderStage>& stage)
{
    UploadFiles remaining;
    for (const auto& folder : std::as_const(stage->folders)) {
        if (stage->made.contains(folder->identifier()))
            continue;
        auto copy = std::make_shared<UploadFile>(*folder);
        copy->setParentIdentifier(stage->made.value(folder->parentIdentifier(), folder->parentIdentifier()));
        remaining.append(copy);
    }
    std::weak_ptr<GDatabaseManager> weak = weak_from_this();
    // Completes on the thread that delivers Drive's answer.
    m_backEnd->uploadFolders(remaining, stage->progress,
                             [weak, stage](std::optional<QMap<QString, QString>> folderMap,
                                           std::optional<platform::Error> error) {
                                 if (auto self = weak.lock())
                                     self->folderStageAnswered(stage, folderMap, error);
                             },
                             stage->reserved);
}

void GDatabaseManager::folderStageAnswered(const std::shared_ptr<FolderStage>& stage,
                                           const std::optional<QMap<QString, QString>>& folderMap,
                                           const std::optional<platform::Error>& error)
{
    const qsizetype madeBefore = stage->made.size();
    if (folderMap) {
        stage->answered = true;
        stage->made.insert(*folderMap);
    }
    if (!error || !GBackEnd::isWorthAnotherTry(*error) || stage->progress->isCancelled()) {
        endFolderStage(stage, error);
        return;
    }
    // As a new folder does: busy for the retry policy's tries in a row, Drive is only asked
    // which folders it made; the others go, told.
    const bool unreachable = error->code == DatabaseErrors::noNetwork().code;
    bool lastLookUp = false;
    {
        std::lock_guard lock(stage->reserved->mutex);
        lastLookUp = stage->reserved->lookUpOnly;
    }
    if (lastLookUp && !unreachable) {
        endFolderStage(stage, DatabaseErrors::keptBusy());
        return;
    }
    // A try that made folders is progress, however it ended; one that timed out says nothing
    // of how busy Drive is.
    if (stage->made.size() > madeBefore)
        stage->busyInARow = 0;
    else if (!unreachable)
        ++stage->busyInARow;
    if (stage->busyInARow >= m_backEnd->backendCachingActions()->retryPolicy().maxRetries) {
        std::lock_guard lock(stage->reserved->mutex);
        stage->reserved->lookUpOnly = true;
    }
    waitForDrive(stage);
}

// Drive out of reach or busy: the folders wait, shown, and are asked for again after a
// growing pause, as edits are.
void GDatabaseManager::waitForDrive(const std::shared_ptr<FolderStage>& stage)
{
    const auto& progress = stage->progress;
    progress->setPaused(true);
    std::weak_ptr<GDatabaseManager> weak = weak_from_this();
    // Weak: the stage holds this progress, which holds its handler.
    std::weak_ptr<FolderStage> weakStage = stage;
    progress->setCancellationHandler([weak, weakStage] {
        const auto self = weak.lock();
        const auto waiting = weakStage.lock();
        if (self && waiting)
            self->endFolderStage(waiting, DatabaseErrors::userCancelUploadDownload());
    });
    const googleapi::RetryPolicy policy = m_backEnd->backendCachingActions()->retryPolicy();
    platform::MainQueue::asyncAfter(int(policy.delayBeforeRetry(stage->tries++).count()), weak, [weak, stage] {
        const auto self = weak.lock();
        if (!self || stage->ended || stage->progress->isCancelled())
            return;
        if (!areWeConnected()) {
            self->waitForDrive(stage);
            return;
        }
        stage->progress->setPaused(false);
        self->sendFolderStage(stage);
    });
}

void GDatabaseManager::endFolderStage(const std::shared_ptr<FolderStage>& stage,
                                      const std::optional<platform::Error>& error)
{
    if (stage->ended.exchange(true))
        return;
    // The stage's part of the transfer display ends with it.
    const auto& progress = stage->progress;
    progress->setPaused(false);
    if (error) {
        progress->cancel();
    } else {
        if (progress->totalUnitCount() <= 0)
            progress->setTotalUnitCount(1);
        progress->setCompletedUnitCount(progress->totalUnitCount());
    }
    const std::optional<QMap<QString, QString>> made =
        stage->answered ? std::optional<QMap<QString, QString>>(stage->made) : std::nullopt;
    applyFolderCreationResult(made, error, stage->folders, stage->files, stage->fileProgress, stage->request);
    // Only now: its files are queued, so the count never drops to nothing in between.
    m_uploadsInFolderStages -= stage->counted();
}

int GDatabaseManager::unfinishedUploadCount()
{
    return uploadOperationQueue().operationCount() + m_uploadsInFolderStages.load();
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
                                                 const FileProgress& fileProgress,
                                                 const std::shared_ptr<UploadRequest>& request)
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
    const bool cancelled = error && error->code == DatabaseErrors::userCancelUploadDownload().code;
    const bool nothingGoes = !folderMap || offline || cancelled;

    // Drive stops at a folder it refuses: the files go into the folders it made, and what lay
    // beneath the refused one (or the ones after it) stays home, without a placeholder.
    UploadFiles ready;
    QStringList stayHome;
    for (const auto& file : files) {
        const QString parent = file->parentIdentifier();
        if (nothingGoes || (placeholders.contains(parent) && !map.contains(parent))) {
            stayHome.append(file->identifier());
            continue;
        }
        if (placeholders.contains(parent))
            file->setParentIdentifier(map.value(parent));
        ready.append(file);
    }
    // Drive refused them for no reason the back end told, or kept answering as busy: the user
    // hears which folder Drive did not make (the first: the others waited behind it) and why,
    // and the files that stay home or, when none, the other folders.
    const bool keptBusy = error && error->code == DatabaseErrors::keptBusy().code
        && error->domain == DatabaseErrors::keptBusy().domain;
    if (error && (error->code == DatabaseErrors::otherErrors().code || keptBusy)) {
        const bool filesStayHome = !stayHome.isEmpty();
        QString refused;
        for (const auto& folder : folders) {
            if (map.contains(folder->identifier()))
                continue;
            if (refused.isEmpty())
                refused = folder->identifier();
            else if (!filesStayHome)
                stayHome.append(folder->identifier());
        }
        QStringList names;
        QString refusedName;
        {
            std::lock_guard lock(m_uploadRequestsMutex);
            for (const QString& placeholder : std::as_const(stayHome))
                names.append(request->shownNames.value(placeholder));
            refusedName = request->shownNames.value(refused);
        }
        if (!refusedName.isEmpty())
            notifyError(TransferFailure::uploadRefused(
                refusedName, keptBusy ? error->message : TransferFailure::refusal(error), names, m_user));
        else if (!names.isEmpty())
            notifyError(TransferFailure::uploadsCancelled(names, m_user));
    }
    if (ready.isEmpty()) {
        endUploadRequest(request);
        return;
    }
    insertUploadPlaceholders(ready);
    trackUploads(request, ready);
    enqueueUploads(ready, fileProgress);
}

void GDatabaseManager::trackUploads(const std::shared_ptr<UploadRequest>& request, const UploadFiles& files)
{
    std::lock_guard lock(m_uploadRequestsMutex);
    for (const auto& file : files)
        m_uploadRequests.insert(file->identifier(), request);
    request->going += int(files.size());
}

void GDatabaseManager::uploadOfFileEnded(const QString& placeholder, bool unreadable, bool changed)
{
    std::shared_ptr<UploadRequest> ended;
    {
        std::lock_guard lock(m_uploadRequestsMutex);
        const std::shared_ptr<UploadRequest> request = m_uploadRequests.take(placeholder);
        if (!request)
            return;
        if (unreadable)
            (changed ? request->changed : request->leftOut).append(request->shownNames.value(placeholder));
        if (--request->going == 0)
            ended = request;
    }
    if (ended)
        endUploadRequest(ended);
}

void GDatabaseManager::endUploadRequest(const std::shared_ptr<UploadRequest>& request)
{
    QStringList leftOut;
    QStringList changed;
    QString linkFolder;
    {
        std::lock_guard lock(m_uploadRequestsMutex);
        if (request->ended)
            return;
        request->ended = true;
        leftOut = request->leftOut;
        changed = request->changed;
        linkFolder = request->linkFolder;
    }
    // Only links: the items they lead to are never touched.
    if (!linkFolder.isEmpty())
        QDir(linkFolder).removeRecursively();
    if (!changed.isEmpty())
        notifyError(TransferFailure::filesChanged(changed, m_user, leftOut));
    else if (!leftOut.isEmpty())
        notifyError(TransferFailure::filesNotUploaded(leftOut, m_user));
}

void GDatabaseManager::cancelAllUploadsAfterFailure(const QStringList& notArrived, const QString& refusal)
{
    uploadOperationQueue().cancelAllOperations();
    if (!refusal.isEmpty() && !notArrived.isEmpty())
        notifyError(TransferFailure::uploadRefused(notArrived.first(), refusal, notArrived.mid(1), m_user));
    else
        notifyError(TransferFailure::uploadsCancelled(notArrived, m_user));
}

QStringList GDatabaseManager::endUploadsAsAccountGoes()
{
    QList<std::shared_ptr<GUploadFileOperation>> operations;
    QStringList names;
    for (const auto& queued : uploadOperationQueue().operations()) {
        const auto operation = std::dynamic_pointer_cast<GUploadFileOperation>(queued);
        if (operation && !operation->isFinished())
            operations.append(operation);
    }
    QList<std::shared_ptr<FolderStage>> stages;
    {
        std::lock_guard lock(m_uploadRequestsMutex);
        for (const auto& operation : std::as_const(operations)) {
            const auto file = operation->file();
            if (!file || operation->isCancelled())
                continue;
            const auto request = m_uploadRequests.value(file->identifier());
            const QString shown = request ? request->shownNames.value(file->identifier()) : QString();
            names.append(shown.isEmpty() ? file->name() : shown);
        }
        for (const auto& weak : std::as_const(m_folderStages)) {
            const auto stage = weak.lock();
            if (!stage || stage->ended)
                continue;
            stages.append(stage);
            // Its files, or, when it has none, the folders it has not made yet.
            UploadFiles named = stage->files;
            if (named.isEmpty()) {
                for (const auto& folder : std::as_const(stage->folders)) {
                    if (!stage->made.contains(folder->identifier()))
                        named.append(folder);
                }
            }
            for (const auto& file : std::as_const(named))
                names.append(stage->request->shownNames.value(file->identifier(), file->name()));
        }
        m_folderStages.clear();
    }
    // Outside the lock: each end reaches the manager again. A cancelled progress ends a waiting
    // upload at once and stops one under way; the queue's cancel ends those not started.
    for (const auto& operation : std::as_const(operations)) {
        if (const auto progress = operation->progress())
            progress->cancel();
        operation->cancel();
    }
    for (const auto& stage : std::as_const(stages)) {
        stage->progress->cancel();
        endFolderStage(stage, DatabaseErrors::userCancelUploadDownload());
    }
    return names;
}

QStringList GDatabaseManager::uploadsStoppedBy(const QString& failed, const QString& failedName)
{
    // The failed file, and those the cancel stops: not started yet, or waiting for Drive. A
    // file already on its way goes on.
    QList<std::pair<QString, QString>> stopped;  // placeholder, file name
    if (!failed.isEmpty())
        stopped.append({failed, failedName});
    for (const auto& queued : uploadOperationQueue().operations()) {
        const auto operation = std::dynamic_pointer_cast<GUploadFileOperation>(queued);
        const auto file = operation ? operation->file() : nullptr;
        if (!file || file->identifier() == failed || operation->isFinished() || operation->isCancelled())
            continue;
        const auto progress = operation->progress();
        if (operation->isExecuting() && !(progress && progress->isPaused()))
            continue;
        stopped.append({file->identifier(), file->name()});
    }
    QStringList names;
    std::lock_guard lock(m_uploadRequestsMutex);
    for (const auto& [placeholder, name] : std::as_const(stopped)) {
        const auto request = m_uploadRequests.value(placeholder);
        const QString shown = request ? request->shownNames.value(placeholder) : QString();
        if (!shown.isEmpty() || !name.isEmpty())
            names.append(shown.isEmpty() ? name : shown);
    }
    return names;
}

void GDatabaseManager::uploadDidCancel(const std::optional<QString>& identifier)
{
    if (!identifier)
        return;
    replaceDummyItem(*identifier, std::nullopt);
    uploadOfFileEnded(*identifier, false, false);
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
    const QString shownName = created ? QString() : m_database.dataFilename(p).value_or(QString());
    // A placeholder the user deleted meanwhile is replaced all the same: the delete held on
    // it goes to Drive with the new identifier.
    if (!p.isEmpty())
        replaceDummyItem(p, created);
    // An answer without the created item is a failure too, never a silent success. A local
    // file that could not be read is its own failure: the other uploads go on.
    const bool cancelledByUser = error && error->code == DatabaseErrors::userCancelUploadDownload().code;
    const bool unreadable = error && error->code == DatabaseErrors::errorFileNotUploaded().code
        && error->domain == DatabaseErrors::errorFileNotUploaded().domain;
    if (error && error->code == DatabaseErrors::noAccess().code) {
        // The sign-in ended: the account goes, and this upload is named with the others it
        // ends as it goes, not on a banner of its own.
        platform::Error ended = withAccount(*error, m_user);
        ended.userInfo.insert(QString(unsentUploadsKey), uploadsStoppedBy(p, shownName).mid(0, 1));
        notifyError(ended);
    } else if (!created && !cancelledByUser && !unreadable) {
        cancelAllUploadsAfterFailure(uploadsStoppedBy(p, shownName), TransferFailure::refusal(error));
    }
    uploadOfFileEnded(p, !created && unreadable, TransferFailure::isChangedFile(error));
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(Notifications::KQSignalProviderUserInfoNeedUpdate));
}
