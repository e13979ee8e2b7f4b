/*
 * Ties one account's back end, temporary storage and mirror together and answers account-wide
 * questions from the shared coordinator and connectivity singletons. create() builds the manager
 * with a deleter that keeps its deletion on the main thread, then wire() gives the back end its
 * monitoring, storage manager and action batcher and subscribes to back-end change notifications.
 * wire() needs weak_from_this, so it can only run once the shared_ptr owns the manager. The
 * callbacks made here that reach the manager hold it weakly, so an answer arriving after the
 * manager is gone does nothing. Pending-change queries add the items still being created to what
 * the batcher holds. When the batcher reports a failed batch, batchDidFail rolls the mirror back
 * field by field, tells the user once and republishes the restored records.
 */
#include "datalayer/GDatabaseManager.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEndCachingActions.h"
#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/GBackEndMonitoring.h"
#include "datalayer/GTemporaryStorageManager.h"
#include "datalayer/ItemAction.h"
#include "datalayer/Notifications.h"
#include "datalayer/TransferFailure.h"
#include "driveaccess/KQCoordinatorDriveInterface.h"
#include "driveaccess/UploadFileProtocol.h"
#include "platform/MainQueue.h"
#include "platform/WebAuthenticationSession.h"

#include <QVariant>

#include <algorithm>

// The identifier that stands for the top of My Drive.
QString GDatabaseManager::rootGenericIdentifier = QStringLiteral("root");

namespace {

// Posts on the process-wide default center; the name is converted as Latin-1.
void post(const char* name, const QVariant& object = {})
{
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), object);
}

}  // namespace

// Only builds members. The wiring needs weak_from_this, which stays empty until create's
// shared_ptr owns the object, so it is left to wire().
GDatabaseManager::GDatabaseManager(const QString& user, KQDriveInterface::AccountStore store,
                                   const googleapi::Endpoints& endpoints)
    : m_backEnd(GBackEnd::create(std::move(store), endpoints))
    , m_storageManager(std::make_shared<GTemporaryStorageManager>())
    , m_user(user)
{
}

std::shared_ptr<GDatabaseManager> GDatabaseManager::create(const QString& user, KQDriveInterface::AccountStore store,
                                                           const googleapi::Endpoints& endpoints)
{
    // The last owner may let go on any thread (a completion run on a pool thread); the
    // manager's queues and their timers belong to the main thread that made it, so it is
    // deleted there. Once the application is going, the main queue keeps it undeleted.
    const bool madeOnMainThread = platform::MainQueue::isMainThread();
    std::shared_ptr<GDatabaseManager> manager(
        new GDatabaseManager(user, std::move(store), endpoints), [madeOnMainThread](GDatabaseManager* m) {
            // A manager made off the main thread, or released on it, is deleted right here.
            if (!madeOnMainThread || platform::MainQueue::isMainThread()) {
                delete m;
                return;
            }
            // Otherwise the unique_ptr captured by this empty block owns the manager, so the
            // manager is deleted when the main queue is done with the block.
            platform::MainQueue::async(nullptr, [owned = std::make_shared<std::unique_ptr<GDatabaseManager>>(m)] {});
        });
    // Runs after the shared_ptr exists. In the constructor, weak_from_this would be empty and none
    // of the handlers could ever lock.
    manager->wire();
    return manager;
}

void GDatabaseManager::wire()
{
    m_backEnd->setUser(m_user);
    auto monitoring = std::make_shared<GBackEndMonitoring>();
    // The monitoring reports back to the very back end it is installed on.
    monitoring->delegate = m_backEnd;
    m_backEnd->setBackendMonitoring(monitoring);
    m_backEnd->setStorageManager(m_storageManager);

    auto batcher = GBackEndCachingActions::create();
    batcher->setDelegate(m_backEnd);
    std::weak_ptr<GDatabaseManager> weak = weak_from_this();
    // A failed batch and changes stuck behind a busy Drive both come back here. They are dropped
    // once the manager is gone.
    batcher->setFailureHandler([weak](QList<std::shared_ptr<ItemAction>> failed, platform::Error error) {
        if (auto self = weak.lock())
            self->batchDidFail(failed, std::move(error));
    });
    batcher->setWaitingHandler([weak](QStringList identifiers) {
        if (auto self = weak.lock())
            self->changesWaitForDrive(identifiers);
    });
    m_backEnd->setBackendCachingActions(batcher);

    // The token is kept so the destructor can remove this observer.
    m_backEndObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(Notifications::KQBackEndDidChange), nullptr,
        [weak](const platform::Notification& notification) {
            if (auto self = weak.lock())
                self->backendDidChange(notification);
        });
}

GDatabaseManager::~GDatabaseManager()
{
    // The center would otherwise keep a block for a manager that is gone.
    platform::NotificationCenter::defaultCenter().removeObserver(m_backEndObserver);
}

bool GDatabaseManager::areWeConnected()
{
    return GBackEndConnectivity::shared().areWeConnected();
}

QStringList GDatabaseManager::availableUsers()
{
    return KQCoordinatorDriveInterface::shared().availableUsers();
}

void GDatabaseManager::reloadListOfUsers()
{
    KQCoordinatorDriveInterface::shared().reloadListOfUsers();
}

void GDatabaseManager::signIn(std::function<void(bool)> completion)
{
    KQCoordinatorDriveInterface::shared().requestNewSignIn(
        [completion = std::move(completion)](bool success, std::optional<platform::Error> error) {
            // Why a sign-in failed reaches the error banner; the user's own cancel needs no telling.
            const bool cancelled = error && error->domain == QLatin1String(platform::kUserCancelDomain) &&
                                   error->code == platform::kUserCancelCode;
            if (!success && !cancelled)
                notifyError(error);
            if (completion)
                completion(success);
        });
}

void GDatabaseManager::signOutUser(const QString& email)
{
    KQCoordinatorDriveInterface::shared().signOutUser(email);
}

void GDatabaseManager::notifyError(const std::optional<platform::Error>& error)
{
    if (error)
        post(Notifications::KQDatabaseBackendErrorRaised, QVariant::fromValue(*error));
}

std::optional<QString> GDatabaseManager::userAccessToken() const
{
    if (!areWeConnected())
        return std::nullopt;
    return m_backEnd->driveInterface()->getTokenForUser(m_user);
}

std::optional<bool> GDatabaseManager::isTokenExpired() const
{
    if (!areWeConnected())
        return std::nullopt;
    return m_backEnd->driveInterface()->isTokenExpired(m_user);
}

void GDatabaseManager::refreshToken(std::function<void(std::optional<bool>)> completion)
{
    // Offline, the completion runs at once on the caller's thread with no answer. Otherwise it
    // gets Drive's bool.
    if (!areWeConnected()) {
        completion(std::nullopt);
        return;
    }
    m_backEnd->driveInterface()->refreshToken([completion = std::move(completion)](bool ok) { completion(ok); });
}

bool GDatabaseManager::areCachedActionsCompleted() const
{
    // Folders, copies or aliases still being created count as unfinished even when the batcher is
    // idle.
    return m_itemsBeingCreated.load() == 0 && m_backEnd->backendCachingActions()->areCachedActionsCompleted();
}

bool GDatabaseManager::isDriveOutOfReach() const
{
    return !areWeConnected() || m_backEnd->hasPassingFailure();
}

int GDatabaseManager::pendingChangeCount() const
{
    // For example, two folders being created plus three batcher changes give 5.
    return m_itemsBeingCreated.load() + m_backEnd->backendCachingActions()->pendingChangeCount();
}

QStringList GDatabaseManager::pendingChangeNames() const
{
    const auto batcher = m_backEnd->backendCachingActions();
    QStringList identifiers;
    // Actions waiting, under way or failing, plus those held, each give the identifier of their
    // item.
    for (const auto& action : batcher->actionsToPerform() + batcher->actionsOngoing() + batcher->actionsFailing())
        identifiers << action->identifier();
    for (const ActionsOnHold& held : batcher->actionsOnHold())
        identifiers << held.currentdata.identifier;
    // New folders and copies Drive has not made yet.
    for (const QString& placeholder : dummyNewCreatedItem()) {
        // Upload placeholders are left out here, because uploads are not changes.
        if (!UploadFileProtocol::isPlaceholder(placeholder))
            identifiers << placeholder;
    }
    // An item with several actions is named once. Identifiers the mirror no longer holds get no
    // name below.
    identifiers.removeDuplicates();
    QStringList names;
    for (const QString& identifier : std::as_const(identifiers)) {
        if (const std::optional<QString> name = m_database.dataFilename(identifier))
            names << *name;
    }
    return names;
}

void GDatabaseManager::performCachedActions()
{
    m_backEnd->backendCachingActions()->performActions();
}

void GDatabaseManager::getUserInfo(std::function<void(std::optional<GDataUserInfo>)> completion)
{
    std::weak_ptr<GDatabaseManager> weak = weak_from_this();
    auto result = [weak, completion = std::move(completion)](std::optional<GDataUserInfo> info,
                                                              std::optional<platform::Error> error) {
        // The manager may be gone by the time Drive answers; the completion still runs.
        auto self = weak.lock();
        // A failed fetch clears the cached account record and the back end's permission ID, so
        // neither keeps a stale value.
        if (error || !info) {
            if (self) {
                std::lock_guard lock(self->m_stateMutex);
                self->m_userInfo.reset();
            }
            if (self)
                self->m_backEnd->setPermissionID(std::nullopt);
            completion(std::nullopt);
            return;
        }
        if (self) {
            {
                std::lock_guard lock(self->m_stateMutex);
                self->m_userInfo = info;
            }
            self->m_backEnd->setPermissionID(info->permisionID);
        }
        completion(info);
    };
    // Delivered on the facade's thread, or here at once when offline.
    if (!areWeConnected()) {
        result(std::nullopt, DatabaseErrors::noNetwork());
        return;
    }
    m_backEnd->fetchUserInfo(std::move(result));
}

std::optional<GDataUserInfo> GDatabaseManager::userInfo() const
{
    std::lock_guard lock(m_stateMutex);
    return m_userInfo;
}

platform::OperationQueue& GDatabaseManager::uploadOperationQueue()
{
    // call_once makes the first creation safe from any thread. Both queues allow at most
    // maxConcurrentTransfers (10) operations at once.
    std::call_once(m_uploadQueueOnce, [this] {
        m_uploadOperationQueue = std::make_unique<platform::OperationQueue>(QStringLiteral("Upload"));
        m_uploadOperationQueue->setMaxConcurrentOperationCount(maxConcurrentTransfers);
    });
    return *m_uploadOperationQueue;
}

platform::OperationQueue& GDatabaseManager::downloadOperationQueue()
{
    std::call_once(m_downloadQueueOnce, [this] {
        m_downloadOperationQueue = std::make_unique<platform::OperationQueue>(QStringLiteral("Download"));
        m_downloadOperationQueue->setMaxConcurrentOperationCount(maxConcurrentTransfers);
    });
    return *m_downloadOperationQueue;
}

QStringList GDatabaseManager::dummyNewCreatedItem() const
{
    std::lock_guard lock(m_stateMutex);
    // Answers a copy, so the caller can iterate without holding the lock.
    return m_dummyNewCreatedItem;
}

void GDatabaseManager::addDummyNewCreatedItem(const QString& placeholder)
{
    std::lock_guard lock(m_stateMutex);
    m_dummyNewCreatedItem.append(placeholder);
}

void GDatabaseManager::removeDummyNewCreatedItem(const QString& placeholder)
{
    std::lock_guard lock(m_stateMutex);
    // removeAll drops every occurrence, even if the placeholder was added more than once.
    m_dummyNewCreatedItem.removeAll(placeholder);
}

void GDatabaseManager::changesWaitForDrive(const QStringList& identifiers)
{
    QStringList names;
    for (const QString& identifier : identifiers) {
        // Only items still in the mirror are named, each in curly quotes.
        if (const std::optional<QString> name = m_database.dataFilename(identifier))
            names << QStringLiteral("\u201C%1\u201D").arg(*name);
    }
    // If none of the waiting items is in the mirror any more, the user hears nothing.
    if (names.isEmpty())
        return;
    platform::Error told = DatabaseErrors::error429();
    told.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), m_user);
    const QString listed = TransferFailure::listed(names);
    // Example: three waiting items give the busy line, then kChangesWait filled with 3 and the
    // list. A single item gets kOneChangeWaits instead.
    told.message = QString::fromUtf8(DatabaseErrors::kBusyNow) + QLatin1Char('\n')
        + (names.size() == 1 ? QString::fromUtf8(DatabaseErrors::kOneChangeWaits).arg(listed)
                             : QString::fromUtf8(DatabaseErrors::kChangesWait).arg(names.size()).arg(listed));
    notifyError(told);
}

// Drive did not take these changes: the mirror goes back to what the item was before them,
// and the user hears of it once for the whole batch.
void GDatabaseManager::batchDidFail(const QList<std::shared_ptr<ItemAction>>& failed, platform::Error error)
{
    QList<GData> restored;
    // The sign-in ended: the account goes, and the user hears which changes it kept from Drive.
    const bool signInEnded = error.code == DatabaseErrors::noAccess().code;
    QStringList unsent;
    // Otherwise Drive refused them: each is named as it is again, under why it was refused.
    QList<std::pair<QString, QStringList>> undone;
    for (const auto& action : failed) {
        const QString id = action->identifier();
        const std::optional<QString> name = m_database.dataFilename(id);
        // An item that has left the mirror is skipped entirely: it is neither restored nor named.
        if (!name)
            continue;
        if (signInEnded)
            unsent << *name;
        // Only the fields the action recorded an original for are written back. Writes apply in
        // order, so the read just after them sees every restored field.
        if (action->original_name())
            m_database.renameData(id, *action->original_name());
        if (action->original_trashed())
            m_database.trashData(id, *action->original_trashed());
        if (action->original_starred())
            m_database.starData(id, *action->original_starred());
        if (action->original_parentIdentifier())
            m_database.moveData(id, *action->original_parentIdentifier());
        if (auto record = m_database.data(id))
            restored.append(*record);
        // When the sign-in ended, the items are only listed under unsentChangesKey, without any
        // grouping by reason.
        if (signInEnded)
            continue;
        // The action's own error is preferred; the batch error stands in for actions that carry
        // none.
        const QString reason = DatabaseErrors::refusalReason(action->error().value_or(error), error);
        // Groups keep the order reasons first appear. Example: two renames refused for one reason
        // and a move refused for another give two groups, each a reason line followed by its list.
        auto group = std::find_if(undone.begin(), undone.end(), [&](const auto& told) { return told.first == reason; });
        if (group == undone.end())
            group = undone.insert(undone.end(), {reason, {}});
        // The name is read again after the restore, so a rename that was undone shows the old
        // name.
        group->second << QStringLiteral("\u201C%1\u201D").arg(m_database.dataFilename(id).value_or(*name));
    }
    // An email already on the error is kept; only a missing one gets this account.
    if (!error.userInfo.contains(QString::fromLatin1(platform::kErrorEmailKey)))
        error.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), m_user);
    if (!unsent.isEmpty())
        error.userInfo.insert(QString(unsentChangesKey), unsent);
    if (!undone.isEmpty()) {
        QStringList lines;
        for (const auto& [reason, names] : std::as_const(undone)) {
            const QString listed = TransferFailure::listed(names);
            lines << reason
                  << (names.size() == 1 ? QString::fromUtf8(DatabaseErrors::kOneChangeUndone).arg(listed)
                                        : QString::fromUtf8(DatabaseErrors::kChangesUndone).arg(names.size()).arg(listed));
        }
        // The message is replaced only when refusals were grouped; after a sign-in ended, the
        // original message stays.
        error.message = lines.join(QLatin1Char('\n'));
    }
    notifyError(error);
    // The restored records go out as updates so the views redraw them in their old state.
    if (!restored.isEmpty())
        addChangesToEnumerate({}, restored);
}
