#include "datalayer/GDatabaseManager.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEndCachingActions.h"
#include "datalayer/Notifications.h"
#include "datalayer/TextHelpers.h"
#include "datalayer/TransferFailure.h"
#include "googleapi/DriveStrings.h"
#include "platform/MainQueue.h"

#include <QMap>
#include <QUuid>
#include <QVariant>

namespace {

QString newPlaceholderIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The name Drive should hold. Views show Google-native documents with an extension Drive's
// name lacks; only that added extension comes off, so "Report.pdf" stays whole.
QString driveName(const GData& record, const QString& newName)
{
    const QString shown = record.utType().appendingPathExtension(record.filename);
    if (shown == record.filename)
        return newName;
    const QString added = shown.mid(record.filename.size());
    if (newName.size() > added.size() && newName.endsWith(added, Qt::CaseInsensitive))
        return newName.chopped(added.size());
    return newName;
}

bool isString(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QString;
}

}  // namespace

// The lock is held across the mirror write too: a placeholder replaced in between would
// otherwise miss the change or strand the action on hold.
void GDatabaseManager::simpleAction(const QString& identifier, Actions action, const QVariant& value)
{
    std::lock_guard lock(m_itemActionsMutex);
    const auto record = m_database.data(identifier);
    if (!record)
        return;
    const QStringList placeholders = dummyNewCreatedItem();
    const bool held = placeholders.contains(identifier)
        || (action == Actions::move && placeholders.contains(value.toString()));
    m_backEnd->backendCachingActions()->add(*record, action, value, held);
    switch (action) {
    case Actions::delete_:
    case Actions::remove:
        m_database.removeData(identifier);
        break;
    case Actions::rename:
        m_database.renameData(identifier, value.toString());
        break;
    case Actions::trash:
        m_database.trashData(identifier, value.toBool());
        break;
    case Actions::starred:
        m_database.starData(identifier, value.toBool());
        break;
    case Actions::move:
        m_database.moveData(identifier, value.toString());
        break;
    }
}

void GDatabaseManager::deleteItem(const QString& identifier)
{
    simpleAction(identifier, Actions::delete_, true);
}

void GDatabaseManager::removeItem(const QString& identifier)
{
    simpleAction(identifier, Actions::remove, true);
}

void GDatabaseManager::renameItem(const QString& identifier, const QString& newName)
{
    // The views refuse such names already; nothing else may send one either.
    if (!TextHelpers::isAcceptableItemName(newName))
        return;
    const auto record = m_database.data(identifier);
    if (!record)
        return;
    simpleAction(identifier, Actions::rename, driveName(*record, newName));
}

void GDatabaseManager::trashItem(const QString& identifier)
{
    simpleAction(identifier, Actions::trash, true);
}

void GDatabaseManager::untrashItem(const QString& identifier)
{
    simpleAction(identifier, Actions::trash, false);
}

void GDatabaseManager::starItem(const QString& identifier)
{
    simpleAction(identifier, Actions::starred, true);
}

void GDatabaseManager::unStarItem(const QString& identifier)
{
    simpleAction(identifier, Actions::starred, false);
}

void GDatabaseManager::moveItem(const QString& identifier, const QString& parent)
{
    simpleAction(identifier, Actions::move, parent);
}

void GDatabaseManager::emptyTrash()
{
    const auto batcher = m_backEnd->backendCachingActions();
    for (const GData& trashed : m_database.trashedData()) {
        std::lock_guard lock(m_itemActionsMutex);
        const auto record = m_database.data(trashed.identifier);
        if (!record)
            continue;
        batcher->add(*record, Actions::delete_, true, dummyNewCreatedItem().contains(record->identifier));
        m_database.removeData(record->identifier);
    }
}

QString GDatabaseManager::createNewFolder(const QString& name, const QString& parent)
{
    if (!TextHelpers::isAcceptableItemName(name))
        return QString();
    const QString placeholder = newPlaceholderIdentifier();
    addDummyNewCreatedItem(placeholder);
    const GData folder = GData::newFolder(placeholder, name, m_user, parent);
    m_database.setData(placeholder, folder);
    signalDownloadingStateChange(placeholder);

    if (!areWeConnected()) {
        // The folder shows and goes again at once; the user hears why.
        replaceDummyItem(placeholder, std::nullopt);
        notifyError(TransferFailure::reported(DatabaseErrors::noNetwork(), m_user));
        return placeholder;
    }
    ++m_itemsBeingCreated;
    const auto reserved = std::make_shared<ReservedIdentifiers>();
    askDriveToCreate(
        placeholder,
        [folder, reserved](GBackEnd& backEnd, GBackEnd::ItemCompletion completion) {
            backEnd.createFolder(folder, std::move(completion), reserved);
        },
        false, m_newFolderDelayMs.load(), 0);
    return placeholder;
}

// Drive out of reach or busy leaves the new item shown and asks again after a growing pause,
// as the batcher does with actions; only Drive's refusal removes it. Every try sends it under
// what the first one reserved, so Drive makes it once.
void GDatabaseManager::askDriveToCreate(const QString& placeholder, const CreateRequest& send, bool usesQuota,
                                        int delayMs, int tries)
{
    std::weak_ptr<GDatabaseManager> weakSelf = weak_from_this();
    std::weak_ptr<GBackEnd> weakBackEnd = m_backEnd;
    platform::MainQueue::asyncAfter(delayMs, static_cast<QObject*>(nullptr), [weakSelf, weakBackEnd, placeholder, send,
                                                                              usesQuota, tries] {
        const auto backEnd = weakBackEnd.lock();
        if (!backEnd)
            return;
        send(*backEnd, [weakSelf, placeholder, send, usesQuota, tries](std::optional<GData> item, GBackEnd::Error error) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            if (error && GBackEnd::isPassing(*error)) {
                // Drive out of reach is told once; a busy Drive is no failure to tell while the
                // item waits with its progress mark.
                if (error->code == DatabaseErrors::noNetwork().code)
                    self->m_backEnd->reportPassingFailure(*error);
                const auto policy = self->m_backEnd->backendCachingActions()->retryPolicy();
                self->askDriveToCreate(placeholder, send, usesQuota, int(policy.delayBeforeRetry(tries).count()),
                                       tries + 1);
                return;
            }
            if (!error)
                self->m_backEnd->driveAnswered();
            --self->m_itemsBeingCreated;
            self->replaceDummyItem(placeholder, error ? std::nullopt : std::move(item));
            if (usesQuota)
                platform::NotificationCenter::defaultCenter().post(
                    QString::fromLatin1(Notifications::KQSignalProviderUserInfoNeedUpdate));
        });
    });
}

std::optional<QString> GDatabaseManager::makeAliasFile(const QString& source, const QString& parent)
{
    return makePlaceholderCopy(source, parent, true);
}

std::optional<QString> GDatabaseManager::duplicateFile(const QString& source, const QString& parent)
{
    return makePlaceholderCopy(source, parent, false);
}

std::optional<QString> GDatabaseManager::makePlaceholderCopy(const QString& source, const QString& parent, bool alias)
{
    // The source is read first: a placeholder listed for a copy never made would never leave.
    const auto original = m_database.data(source);
    if (!original)
        return std::nullopt;
    const QString placeholder = newPlaceholderIdentifier();
    addDummyNewCreatedItem(placeholder);

    GData copy = *original;
    copy.identifier = placeholder;
    copy.owner = m_user;
    copy.sharingUser.clear();
    copy.isShared = false;
    copy.isStarred = false;
    copy.isUploading = true;
    copy.createdTime = QDateTime::currentDateTimeUtc();
    copy.modifiedTime = QDateTime::currentDateTimeUtc();
    copy.lastOpened = QDateTime::currentDateTimeUtc();
    copy.capabilities.clear();
    copy.parentFolderID = parent;
    if (alias) {
        copy.filename = original->filename + QStringLiteral(" alias");
        copy.shortcut_targetID = original->identifier;
        copy.shortcut_targetMimeType = original->mimeType;
        copy.mimeType = QString(googleapi::kShortcutMimeType);
    } else {
        copy.filename = original->filename + QStringLiteral(" copy");
    }
    m_database.setData(placeholder, copy);
    signalDownloadingStateChange(placeholder);

    if (!areWeConnected()) {
        replaceDummyItem(placeholder, std::nullopt);
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(Notifications::KQSignalProviderUserInfoNeedUpdate));
        notifyError(TransferFailure::reported(DatabaseErrors::noNetwork(), m_user));
        return placeholder;
    }
    ++m_itemsBeingCreated;
    const auto reserved = std::make_shared<ReservedIdentifiers>();
    const QString name = copy.filename;
    const QString sourceMimeType = original->mimeType;
    askDriveToCreate(
        placeholder,
        [source, name, parent, alias, reserved, sourceMimeType](GBackEnd& backEnd, GBackEnd::ItemCompletion completion) {
            if (alias)
                backEnd.makeAlias(source, name, parent, std::move(completion), reserved);
            else
                backEnd.duplicate(source, name, parent, std::move(completion), reserved, sourceMimeType);
        },
        true, 0, 0);
    return placeholder;
}

void GDatabaseManager::replaceDummyItem(const QString& placeholder, std::optional<GData> driveRecord)
{
    const auto batcher = m_backEnd->backendCachingActions();
    QList<GData> removed;
    QList<GData> updated;
    QMap<QString, QString> replaced;
    {
        std::lock_guard lock(m_itemActionsMutex);
        if (const auto record = m_database.data(placeholder))
            removed.append(*record);
        m_database.removeData(placeholder);

        const QList<ActionsOnHold> held = batcher->actionsOnHold();
        QList<ActionsOnHold> ownHeld;
        for (const ActionsOnHold& entry : held) {
            if (entry.currentdata.identifier == placeholder)
                ownHeld.append(entry);
        }

        if (driveRecord) {
            GData record = *driveRecord;
            record.isUploading = false;
            // What the user did to the placeholder meanwhile reaches Drive with the released
            // actions; the mirror shows it now, and shows no item that is being deleted.
            bool gone = false;
            for (const ActionsOnHold& entry : std::as_const(ownHeld)) {
                switch (entry.action) {
                case Actions::delete_:
                case Actions::remove:
                    gone = true;
                    break;
                case Actions::rename:
                    record.filename = entry.newvalue.toString();
                    break;
                case Actions::trash:
                    record.trashed = entry.newvalue.toBool();
                    break;
                case Actions::starred:
                    record.isStarred = entry.newvalue.toBool();
                    break;
                case Actions::move:
                    record.parentFolderID = entry.newvalue.toString();
                    break;
                }
            }
            if (!gone) {
                m_database.setData(record.identifier, record);
                updated.append(record);
            }
            updated += m_database.moveChildren(placeholder, record.identifier);
            replaced.insert(placeholder, record.identifier);
            handOverPlaceholder(placeholder, record.identifier);
        } else {
            updated += abandonPlaceholder(placeholder, held);
        }
        removeDummyNewCreatedItem(placeholder);
    }
    if (!replaced.isEmpty())
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(Notifications::KQSignalProviderDidChangeFolders), QVariant::fromValue(replaced));
    addChangesToEnumerate(removed, updated);
}

void GDatabaseManager::handOverPlaceholder(const QString& placeholder, const QString& driveIdentifier)
{
    {
        std::lock_guard state(m_stateMutex);
        if (m_parentIdentifierAlreadyRequestedBackEnd.remove(placeholder))
            m_parentIdentifierAlreadyRequestedBackEnd.insert(driveIdentifier);
    }
    m_backEnd->backendCachingActions()->releaseActionsOnHold(placeholder, driveIdentifier);
}

QList<GData> GDatabaseManager::abandonPlaceholder(const QString& placeholder, const QList<ActionsOnHold>& held)
{
    QList<GData> restored;
    for (const ActionsOnHold& entry : held) {
        if (entry.action != Actions::move || !isString(entry.newvalue) || entry.newvalue.toString() != placeholder)
            continue;
        const auto child = m_database.data(entry.currentdata.identifier);
        if (!child || child->parentFolderID != placeholder)
            continue;
        m_database.moveData(child->identifier, entry.currentdata.parentFolderID);
        if (const auto record = m_database.data(child->identifier))
            restored.append(*record);
    }
    m_backEnd->backendCachingActions()->dropActionsOnHold(placeholder);
    return restored;
}
