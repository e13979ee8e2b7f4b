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
        reserved, false, m_newFolderDelayMs.load(), 0, 0);
    return placeholder;
}

// Drive out of reach or busy leaves the new item shown and asks again after a growing pause,
// as the batcher does with actions; only Drive's refusal removes it. Every try sends it under
// what the first one reserved, so Drive makes it once. Busy for the retry policy's tries in a
// row, Drive is only asked whether it made the item: found, it is made; else it goes, told.
void GDatabaseManager::askDriveToCreate(const QString& placeholder, const CreateRequest& send,
                                        const std::shared_ptr<ReservedIdentifiers>& reserved, bool usesQuota,
                                        int delayMs, int tries, int busyInARow)
{
    std::weak_ptr<GDatabaseManager> weakSelf = weak_from_this();
    std::weak_ptr<GBackEnd> weakBackEnd = m_backEnd;
    platform::MainQueue::asyncAfter(delayMs, static_cast<QObject*>(nullptr), [weakSelf, weakBackEnd, placeholder, send,
                                                                              reserved, usesQuota, tries, busyInARow] {
        const auto backEnd = weakBackEnd.lock();
        if (!backEnd)
            return;
        send(*backEnd, [weakSelf, placeholder, send, reserved, usesQuota, tries, busyInARow](std::optional<GData> item,
                                                                                          GBackEnd::Error error) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            if (error && GBackEnd::isPassing(*error)) {
                const bool unreachable = error->code == DatabaseErrors::noNetwork().code;
                bool lastLookUp = false;
                {
                    std::lock_guard lock(reserved->mutex);
                    lastLookUp = reserved->lookUpOnly;
                }
                // The last look-up found nothing, or met a busy Drive again.
                if (lastLookUp && !unreachable) {
                    self->createDidFail(placeholder, DatabaseErrors::keptBusy(), usesQuota);
                    return;
                }
                // Drive out of reach is told once; a busy Drive is no failure to tell while the
                // item waits with its progress mark.
                if (unreachable)
                    self->m_backEnd->reportPassingFailure(*error);
                const auto policy = self->m_backEnd->backendCachingActions()->retryPolicy();
                // A try that timed out says nothing of how busy Drive is: an overloaded Drive
                // answers busy and times out by turns, and the wait must still end.
                const int busy = unreachable ? busyInARow : busyInARow + 1;
                if (busy >= policy.maxRetries) {
                    std::lock_guard lock(reserved->mutex);
                    reserved->lookUpOnly = true;
                }
                self->askDriveToCreate(placeholder, send, reserved, usesQuota,
                                       int(policy.delayBeforeRetry(tries).count()), tries + 1, busy);
                return;
            }
            if (error) {
                self->createDidFail(placeholder, *error, usesQuota);
                return;
            }
            self->m_backEnd->driveAnswered();
            --self->m_itemsBeingCreated;
            self->replaceDummyItem(placeholder, std::move(item));
            if (usesQuota)
                platform::NotificationCenter::defaultCenter().post(
                    QString::fromLatin1(Notifications::KQSignalProviderUserInfoNeedUpdate));
        });
    });
}

void GDatabaseManager::createDidFail(const QString& placeholder, const platform::Error& error, bool usesQuota)
{
    const auto record = m_database.data(placeholder);
    const QString name = record ? record->filename : QString();
    // The user threw the waiting item away: that it was not made is no news to them.
    const bool thrownAway = !record || record->trashed;
    --m_itemsBeingCreated;
    replaceDummyItem(placeholder, std::nullopt);
    if (usesQuota)
        platform::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(Notifications::KQSignalProviderUserInfoNeedUpdate));
    if (error.code == DatabaseErrors::noAccess().code) {
        // The sign-in ended: the account goes, naming the item among what it could not send.
        platform::Error ended = error;
        ended.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), m_user);
        if (!name.isEmpty())
            ended.userInfo.insert(QString(unsentChangesKey), QStringList{name});
        notifyError(ended);
    } else if (error.code == DatabaseErrors::keptBusy().code && !thrownAway) {
        platform::Error told = error;
        told.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), m_user);
        told.message = QString::fromUtf8(DatabaseErrors::kNotMade).arg(name, error.message);
        notifyError(told);
    }
    // Drive's refusal has been told by the back end, naming the item.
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
        reserved, true, 0, 0, 0);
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
