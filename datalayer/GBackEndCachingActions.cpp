#include "datalayer/GBackEndCachingActions.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEnd.h"
#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/Notifications.h"
#include "driveaccess/UploadFileProtocol.h"
#include "googleapi/DriveError.h"
#include "platform/MainQueue.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>

struct GBackEndCachingActions::Batch {
    QList<std::shared_ptr<ItemAction>> actions;
    // The facade completes once per flow, or once when it could not start at all.
    int flowsOwed = 2;
    std::optional<platform::Error> error;  // the first of the batch
    QMap<QString, platform::Error> failed;
    bool notSent = false;
    // Moves whose starting folder is asked of Drive before the batch goes, and the items
    // Drive could not be asked about (they are not sent, and count as failed with that error).
    int asksOwed = 0;
    QMap<QString, platform::Error> notAsked;
};

namespace {

int milliseconds(double seconds)
{
    return int(std::lround(std::max(0.0, seconds) * 1000.0));
}

bool isString(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QString;
}

bool isBool(const QVariant& value)
{
    return value.metaType().id() == QMetaType::Bool;
}

// Whether Drive may have carried out a request that failed so: its answer was lost on the
// way, or it was a server error.
bool mayHaveReachedDrive(const platform::Error& error)
{
    if (error.domain == QLatin1String(googleapi::kNetworkErrorDomain))
        return error.code == googleapi::kErrorTimedOut || error.code == googleapi::kErrorConnectionLost;
    return error.domain == QLatin1String(googleapi::kHttpStatusDomain) && error.code >= 500;
}

}  // namespace

std::shared_ptr<GBackEndCachingActions> GBackEndCachingActions::create()
{
    std::shared_ptr<GBackEndCachingActions> batcher(new GBackEndCachingActions);
    std::weak_ptr<GBackEndCachingActions> weak = batcher;
    batcher->m_networkObserver = platform::NotificationCenter::defaultCenter().addObserver(
        Notifications::KQNetworkConnectionDidChange, nullptr,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->networkDidChange();
        },
        platform::NotificationCenter::Delivery::MainThread);
    return batcher;
}

GBackEndCachingActions::~GBackEndCachingActions()
{
    // A scheduled timer block holds the batcher weakly and so never fires.
    platform::NotificationCenter::defaultCenter().removeObserver(m_networkObserver);
}

std::shared_ptr<GBackEnd> GBackEndCachingActions::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

void GBackEndCachingActions::setDelegate(const std::weak_ptr<GBackEnd>& delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = delegate;
}

double GBackEndCachingActions::timerToWaitBeforeCloudUpdate() const
{
    std::lock_guard lock(m_mutex);
    return m_timerToWaitBeforeCloudUpdate;
}

void GBackEndCachingActions::setTimerToWaitBeforeCloudUpdate(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_timerToWaitBeforeCloudUpdate = seconds;
}

double GBackEndCachingActions::userInfoUpdateDelay() const
{
    std::lock_guard lock(m_mutex);
    return m_userInfoUpdateDelay;
}

void GBackEndCachingActions::setUserInfoUpdateDelay(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_userInfoUpdateDelay = seconds;
}

QList<std::shared_ptr<ItemAction>> GBackEndCachingActions::actionsToPerform() const
{
    std::lock_guard lock(m_mutex);
    return m_actionsToPerform;
}

QList<std::shared_ptr<ItemAction>> GBackEndCachingActions::actionsOngoing() const
{
    std::lock_guard lock(m_mutex);
    QList<std::shared_ptr<ItemAction>> actions;
    for (const auto& batch : m_batchesOngoing)
        actions += batch->actions;
    return actions;
}

QList<ActionsOnHold> GBackEndCachingActions::actionsOnHold() const
{
    std::lock_guard lock(m_mutex);
    return m_actionsOnHold;
}

QList<std::shared_ptr<ItemAction>> GBackEndCachingActions::actionsFailing() const
{
    std::lock_guard lock(m_mutex);
    return m_actionsFailing;
}

bool GBackEndCachingActions::areCachedActionsCompleted() const
{
    std::lock_guard lock(m_mutex);
    // A refused change is not done until its handler has put the mirror back and told it.
    return m_actionsToPerform.isEmpty() && m_batchesOngoing.isEmpty() && m_actionsOnHold.isEmpty() &&
           m_actionsFailing.isEmpty();
}

int GBackEndCachingActions::pendingChangeCount() const
{
    std::lock_guard lock(m_mutex);
    QSet<QString> items;
    for (const auto& action : m_actionsToPerform)
        items.insert(action->identifier());
    for (const auto& batch : m_batchesOngoing) {
        for (const auto& action : batch->actions)
            items.insert(action->identifier());
    }
    // Held entries name placeholders; each is a change of its own.
    return int(items.size() + m_actionsOnHold.size());
}

int GBackEndCachingActions::retriesInARow() const
{
    std::lock_guard lock(m_mutex);
    return m_retriesInARow;
}

googleapi::RetryPolicy GBackEndCachingActions::retryPolicy() const
{
    std::lock_guard lock(m_mutex);
    return m_retryPolicy;
}

void GBackEndCachingActions::setRetryPolicy(const googleapi::RetryPolicy& policy)
{
    std::lock_guard lock(m_mutex);
    m_retryPolicy = policy;
}

void GBackEndCachingActions::setFailureHandler(FailureHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_failureHandler = std::move(handler);
}

void GBackEndCachingActions::setWaitingHandler(WaitingHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_waitingHandler = std::move(handler);
}

void GBackEndCachingActions::setPlaceholderTest(PlaceholderTest test)
{
    std::lock_guard lock(m_mutex);
    m_placeholderTest = std::move(test);
}

bool GBackEndCachingActions::looksLikePlaceholder(const QString& identifier)
{
    if (UploadFileProtocol::isPlaceholder(identifier))
        return true;
    // Drive identifiers are never 8-4-4-4-12 uppercase hexadecimal.
    return identifier.size() == 36 && identifier == identifier.toUpper() && !QUuid::fromString(identifier).isNull();
}

void GBackEndCachingActions::add(const GData& item, Actions action, const QVariant& value, bool isDummy)
{
    if (!isDummy) {
        enqueue(item, action, value);
        return;
    }
    std::lock_guard lock(m_mutex);
    m_actionsOnHold.append(ActionsOnHold::make(item, action, value));
}

void GBackEndCachingActions::enqueue(const GData& item, Actions action, const QVariant& value)
{
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<ItemAction> pending = m_actionsToPerformByIdentifier.value(item.identifier);
        // The starting values stay those of the first change in the wait.
        if (!pending) {
            pending = std::make_shared<ItemAction>(item.identifier);
            pending->setOriginal_parentIdentifier(item.parentFolderID);
            pending->setOriginal_name(item.filename);
            pending->setOriginal_trashed(item.trashed);
            pending->setOriginal_starred(item.isStarred);
            m_actionsToPerform.append(pending);
            m_actionsToPerformByIdentifier.insert(item.identifier, pending);
        }
        // A value of another type changes nothing; the last request of a kind wins.
        switch (action) {
        case Actions::trash:
            if (isBool(value))
                pending->setTrashed(value.toBool());
            break;
        case Actions::move:
            if (isString(value))
                pending->setParentIdentifier(value.toString());
            break;
        case Actions::delete_:
            if (isBool(value))
                pending->setToDelete(value.toBool() ? 1 : 0);
            break;
        case Actions::rename:
            // Whole, as the mirror stores it: Drive's name carries the extension.
            if (isString(value))
                pending->setNewname(value.toString());
            break;
        case Actions::remove:
            if (isBool(value))
                pending->setToRemove(value.toBool() ? 1 : 0);
            break;
        case Actions::starred:
            if (isBool(value))
                pending->setStarred(value.toBool());
            break;
        }
    }
    std::weak_ptr<GBackEndCachingActions> weak = weak_from_this();
    platform::MainQueue::async(weak, [weak] {
        if (auto self = weak.lock())
            self->restartTimer();
    });
}

bool GBackEndCachingActions::namesPlaceholder(const ActionsOnHold& entry) const
{
    PlaceholderTest placeholderTest;
    {
        std::lock_guard lock(m_mutex);
        placeholderTest = m_placeholderTest;
    }
    const auto test = [&placeholderTest](const QString& identifier) {
        if (identifier.isEmpty())
            return false;
        return placeholderTest ? placeholderTest(identifier) : looksLikePlaceholder(identifier);
    };
    return test(entry.currentdata.identifier) || test(entry.currentdata.parentFolderID) ||
           (isString(entry.newvalue) && test(entry.newvalue.toString()));
}

void GBackEndCachingActions::dropActionsOnHold(const QString& dummyIdentifier)
{
    std::lock_guard releasing(m_releaseMutex);
    std::lock_guard lock(m_mutex);
    m_actionsOnHold.removeIf([&](const ActionsOnHold& entry) {
        return entry.currentdata.identifier == dummyIdentifier || entry.currentdata.parentFolderID == dummyIdentifier
            || (isString(entry.newvalue) && entry.newvalue.toString() == dummyIdentifier);
    });
}

void GBackEndCachingActions::releaseActionsOnHold(const QString& dummyIdentifier, const QString& newIdentifier)
{
    // Replacements of two placeholders may arrive on two threads; each must see the
    // other's rewriting, or an entry would keep naming a placeholder already replaced.
    std::lock_guard releasing(m_releaseMutex);
    QList<ActionsOnHold> rewritten;
    {
        std::lock_guard lock(m_mutex);
        for (ActionsOnHold entry : std::as_const(m_actionsOnHold)) {
            bool matched = false;
            if (entry.currentdata.identifier == dummyIdentifier) {
                entry.currentdata.identifier = newIdentifier;
                matched = true;
            } else if (entry.currentdata.parentFolderID == dummyIdentifier) {
                entry.currentdata.parentFolderID = newIdentifier;
                matched = true;
            }
            if (isString(entry.newvalue) && entry.newvalue.toString() == dummyIdentifier) {
                entry.newvalue = newIdentifier;
                matched = true;
            }
            if (matched)
                rewritten.append(entry);
        }
    }
    // The placeholder test is the caller's and runs outside the lock.
    QList<ActionsOnHold> released;
    QMap<QString, ActionsOnHold> stillHeld;
    for (const ActionsOnHold& entry : std::as_const(rewritten)) {
        // An entry that still names another placeholder waits for that one too.
        if (namesPlaceholder(entry))
            stillHeld.insert(entry.id, entry);
        else
            released.append(entry);
    }
    {
        std::lock_guard lock(m_mutex);
        for (const ActionsOnHold& entry : std::as_const(released))
            m_actionsOnHold.removeAll(entry);
        for (ActionsOnHold& entry : m_actionsOnHold) {
            const auto rewrittenEntry = stillHeld.constFind(entry.id);
            if (rewrittenEntry != stillHeld.cend())
                entry = *rewrittenEntry;
        }
    }
    for (const ActionsOnHold& entry : std::as_const(released))
        enqueue(entry.currentdata, entry.action, entry.newvalue);
}

void GBackEndCachingActions::restartTimer()
{
    scheduleActions(milliseconds(timerToWaitBeforeCloudUpdate()));
}

void GBackEndCachingActions::scheduleActions(int delay)
{
    quint64 generation = 0;
    {
        std::lock_guard lock(m_mutex);
        generation = ++m_timerGeneration;
    }
    std::weak_ptr<GBackEndCachingActions> weak = weak_from_this();
    platform::MainQueue::asyncAfter(delay, weak, [weak, generation] {
        auto self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard lock(self->m_mutex);
            if (generation != self->m_timerGeneration)
                return;
        }
        self->performActions();
    });
}

void GBackEndCachingActions::networkDidChange()
{
    if (!GBackEndConnectivity::shared().areWeConnected())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_actionsToPerform.isEmpty())
            return;
    }
    // A full quiet period again: a flapping network should not split a burst.
    restartTimer();
}

void GBackEndCachingActions::performActions()
{
    std::shared_ptr<GBackEnd> delegate;
    std::shared_ptr<Batch> batch;
    double followUp = 1.0;
    bool askPermission = false;
    {
        std::lock_guard lock(m_mutex);
        // An item whose batch is still out keeps its next changes here until that batch ends:
        // sent alongside, they could reach Drive first and be overwritten by the older ones
        // sent again, or be merged into them as if they were older.
        QSet<QString> inFlight;
        for (const auto& ongoing : std::as_const(m_batchesOngoing)) {
            for (const auto& action : std::as_const(ongoing->actions))
                inFlight.insert(action->identifier());
        }
        QList<std::shared_ptr<ItemAction>> copies;
        QList<std::shared_ptr<ItemAction>> originals;
        QList<std::shared_ptr<ItemAction>> waiting;
        for (const auto& action : std::as_const(m_actionsToPerform)) {
            if (inFlight.contains(action->identifier())) {
                waiting.append(action);
                continue;
            }
            auto copy = action->copy();
            copy->clearChangesThatRestoreTheStart();
            if (copy->hasChanges()) {
                copies.append(copy);
                originals.append(action);
            }
        }
        const auto keepOnly = [this](const QList<std::shared_ptr<ItemAction>>& kept) {
            m_actionsToPerform = kept;
            m_actionsToPerformByIdentifier.clear();
            for (const auto& action : kept)
                m_actionsToPerformByIdentifier.insert(action->identifier(), action);
        };
        if (copies.isEmpty()) {
            keepOnly(waiting);
            return;
        }
        // Without a back end or a network the actions stay pending, merging what comes
        // next; the network's return sends them.
        delegate = m_delegate.lock();
        if (!delegate || !GBackEndConnectivity::shared().areWeConnected())
            return;
        keepOnly(waiting);
        // Removing the account's own access names its permission identifier; until that is
        // known those actions wait, and it is asked for, rather than being dropped unsent.
        if (!delegate->permissionID()) {
            for (qsizetype i = copies.size() - 1; i >= 0; --i) {
                if (copies[i]->toRemove()) {
                    m_actionsToPerform.prepend(originals[i]);
                    m_actionsToPerformByIdentifier.insert(originals[i]->identifier(), originals[i]);
                    copies.removeAt(i);
                    askPermission = true;
                }
            }
        }
        if (copies.isEmpty()) {
            batch.reset();
        } else {
            batch = std::make_shared<Batch>();
            batch->actions = copies;
            m_batchesOngoing.append(batch);
            followUp = m_userInfoUpdateDelay;
        }
    }
    if (askPermission) {
        std::weak_ptr<GBackEndCachingActions> weak = weak_from_this();
        std::weak_ptr<GBackEnd> weakDelegate = delegate;
        delegate->fetchUserInfo([weak, weakDelegate](std::optional<GDataUserInfo> info, std::optional<platform::Error>) {
            auto backEnd = weakDelegate.lock();
            if (!backEnd || !info || info->permisionID.isEmpty())
                return;  // they stay pending; the next action or the network's return tries again
            backEnd->setPermissionID(info->permisionID);
            if (auto self = weak.lock())
                self->restartTimer();
        });
    }
    if (!batch)
        return;
    askStartingParents(delegate, batch, followUp);
}

void GBackEndCachingActions::askStartingParents(const std::shared_ptr<GBackEnd>& delegate,
                                                const std::shared_ptr<Batch>& batch, double followUp)
{
    QList<std::shared_ptr<ItemAction>> unsure;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& action : std::as_const(batch->actions)) {
            if (action->parentUnsure())
                unsure.append(action);
        }
        batch->asksOwed = int(unsure.size());
    }
    if (unsure.isEmpty()) {
        sendBatch(delegate, batch, followUp);
        return;
    }
    std::weak_ptr<GBackEndCachingActions> weak = weak_from_this();
    std::weak_ptr<GBackEnd> weakDelegate = delegate;
    for (const auto& action : std::as_const(unsure)) {
        // Runs on the facade's thread.
        delegate->driveInterface()->fetchParent(
            action->identifier(), delegate->user(),
            [weak, weakDelegate, batch, action, followUp](std::optional<QString> parent,
                                                          std::optional<platform::Error> error) {
                auto self = weak.lock();
                if (!self)
                    return;
                bool last = false;
                {
                    std::lock_guard lock(self->m_mutex);
                    if (parent && !error) {
                        action->setOriginal_parentIdentifier(*parent);
                        action->setParentUnsure(false);
                        action->clearChangesThatRestoreTheStart();
                    } else {
                        batch->notAsked.insert(action->identifier(), error.value_or(DatabaseErrors::otherErrors()));
                    }
                    last = --batch->asksOwed == 0;
                }
                if (last)
                    self->sendBatch(weakDelegate.lock(), batch, followUp);
            });
    }
}

void GBackEndCachingActions::sendBatch(const std::shared_ptr<GBackEnd>& delegate, const std::shared_ptr<Batch>& batch,
                                       double followUp)
{
    QList<std::shared_ptr<ItemActionProtocol>> actions;
    {
        std::lock_guard lock(m_mutex);
        // A move Drive turned out to hold already may leave nothing to send for its item.
        batch->actions.removeIf([&batch](const std::shared_ptr<ItemAction>& action) {
            return !batch->notAsked.contains(action->identifier()) && !action->hasChanges();
        });
        for (const auto& action : std::as_const(batch->actions)) {
            if (!batch->notAsked.contains(action->identifier()))
                actions.append(action);
        }
        if (actions.isEmpty())
            batch->flowsOwed = 1;
    }
    if (!delegate) {
        flowDidComplete(batch, false, DatabaseErrors::otherErrors(), {});
        return;
    }
    if (actions.isEmpty()) {
        flowDidComplete(batch, true, std::nullopt, {});
        return;
    }
    std::weak_ptr<GBackEndCachingActions> weak = weak_from_this();
    // The facade's completion, not the back end's: only it names the items Drive refused.
    // It runs on the facade's thread, once per flow.
    delegate->driveInterface()->performBatchActions(
        actions, delegate->permissionID(), delegate->user(),
        [weak, batch, followUp](bool sent, std::optional<platform::Error> error, QMap<QString, platform::Error> failed) {
            if (auto self = weak.lock())
                self->flowDidComplete(batch, sent, error, failed);
            // Nothing changed on a Drive that was not reached; asking it for the storage
            // figures would only fail again.
            if (error && DatabaseErrors::isUnreachable(*error))
                return;
            platform::MainQueue::asyncAfter(milliseconds(followUp), weak, [] {
                platform::NotificationCenter::defaultCenter().post(Notifications::KQSignalProviderUserInfoNeedUpdate);
            });
        });
}

void GBackEndCachingActions::flowDidComplete(const std::shared_ptr<Batch>& batch, bool sent,
                                             const std::optional<platform::Error>& error,
                                             const QMap<QString, platform::Error>& failed)
{
    QList<std::shared_ptr<ItemAction>> failedActions;
    std::optional<platform::Error> batchError;
    FailureHandler handler;
    std::shared_ptr<GBackEnd> delegate;
    int retryDelay = -1;
    WaitingHandler waitingHandler;
    QStringList waiting;
    bool reportUnreachable = false;
    bool driveAnswered = false;
    bool heldBehind = false;
    {
        std::lock_guard lock(m_mutex);
        if (!batch->error)
            batch->error = error;
        for (auto it = failed.cbegin(); it != failed.cend(); ++it) {
            if (!batch->failed.contains(it.key()))
                batch->failed.insert(it.key(), it.value());
        }
        batch->notSent = batch->notSent || !sent;
        batch->flowsOwed = sent ? batch->flowsOwed - 1 : 0;
        if (batch->flowsOwed > 0)
            return;
        m_batchesOngoing.removeAll(batch);
        // An error that names no item (nothing could be sent) fails them all.
        const bool allFailed = batch->notSent || (batch->error && batch->failed.isEmpty());
        bool retried = false;
        bool unreachable = false;
        for (const auto& action : std::as_const(batch->actions)) {
            const auto notAsked = batch->notAsked.constFind(action->identifier());
            const bool sentToDrive = notAsked == batch->notAsked.cend();
            const auto itemError = batch->failed.constFind(action->identifier());
            if (!sentToDrive)
                action->setError(*notAsked);
            else if (itemError != batch->failed.cend())
                action->setError(*itemError);
            else if (allFailed)
                action->setError(batch->error);
            else
                continue;
            const platform::Error actionError = action->error().value_or(DatabaseErrors::otherErrors());
            // Passing trouble keeps the action for another try; the mirror stays as the user left it.
            if (!batch->notSent && DatabaseErrors::isTransient(actionError)) {
                unreachable = unreachable || DatabaseErrors::isUnreachable(actionError);
                action->setError(std::nullopt);
                requeue(action, sentToDrive && mayHaveReachedDrive(actionError));
                retried = true;
                continue;
            }
            failedActions.append(undo(action));
        }
        // Changes made while the batch was out waited for it.
        for (const auto& action : std::as_const(batch->actions))
            heldBehind = heldBehind || m_actionsToPerformByIdentifier.contains(action->identifier());
        if (retried) {
            retryDelay = int(m_retryPolicy.delayBeforeRetry(m_retriesInARow).count());
            ++m_retriesInARow;
            // A batch that timed out says nothing of how busy Drive is; only an answer resets it.
            if (!unreachable)
                ++m_busyInARow;
            if (m_busyInARow >= m_retryPolicy.maxRetries && !std::exchange(m_busyTold, true)) {
                waitingHandler = m_waitingHandler;
                for (const auto& action : std::as_const(m_actionsToPerform))
                    waiting << action->identifier();
            }
        } else {
            m_retriesInARow = 0;
            m_busyInARow = 0;
            m_busyTold = false;
        }
        reportUnreachable = unreachable;
        driveAnswered = !retried;
        if (!failedActions.isEmpty()) {
            batchError = batch->error ? batch->error : failedActions.first()->error();
            handler = m_failureHandler;
            if (handler && batchError)
                m_actionsFailing += failedActions;
        }
        delegate = m_delegate.lock();
    }
    std::weak_ptr<GBackEndCachingActions> weak = weak_from_this();
    if (retryDelay >= 0) {
        platform::MainQueue::async(weak, [weak, retryDelay] {
            if (auto self = weak.lock())
                self->scheduleActions(retryDelay);
        });
    } else if (heldBehind) {
        platform::MainQueue::async(weak, [weak] {
            if (auto self = weak.lock())
                self->restartTimer();
        });
    }
    if (waitingHandler && !waiting.isEmpty()) {
        platform::MainQueue::async(weak, [waitingHandler, waiting] { waitingHandler(waiting); });
    }
    // Drive out of reach is told once, until a request reaches it again.
    if (delegate && reportUnreachable)
        delegate->reportPassingFailure(DatabaseErrors::noNetwork());
    else if (delegate && driveAnswered)
        delegate->driveAnswered();
    if (!handler || !batchError)
        return;
    const platform::Error mapped = delegate ? delegate->mapError(*batchError, false) : *batchError;
    platform::MainQueue::async(weak, [weak, handler, failedActions, mapped] {
        // The handler names them itself, as the mirror knew them before it puts them back.
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->m_mutex);
            self->m_actionsFailing.removeIf([&](const auto& action) { return failedActions.contains(action); });
        }
        handler(failedActions, mapped);
    });
}

void GBackEndCachingActions::requeue(const std::shared_ptr<ItemAction>& action, bool startUnsure)
{
    const bool unsure = startUnsure || action->startUnsure();
    const bool parentUnsure = action->parentUnsure() || (startUnsure && action->parentIdentifier());
    // Only changes the user made after this batch went can be pending for its item.
    const std::shared_ptr<ItemAction> newer = m_actionsToPerformByIdentifier.value(action->identifier());
    if (!newer) {
        action->setStartUnsure(unsure);
        action->setParentUnsure(parentUnsure);
        m_actionsToPerform.prepend(action);
        m_actionsToPerformByIdentifier.insert(action->identifier(), action);
        return;
    }
    // The newer action started from the values the failed one asked for, which Drive has
    // not answered for: Drive holds the failed one's starting values, or, when it may have
    // carried it out, its values.
    newer->setStartUnsure(newer->startUnsure() || unsure);
    newer->setParentUnsure(newer->parentUnsure() || parentUnsure);
    newer->setOriginal_name(action->original_name());
    newer->setOriginal_trashed(action->original_trashed());
    newer->setOriginal_starred(action->original_starred());
    newer->setOriginal_parentIdentifier(action->original_parentIdentifier());
    if (!newer->newname())
        newer->setNewname(action->newname());
    if (!newer->trashed())
        newer->setTrashed(action->trashed());
    if (!newer->starred())
        newer->setStarred(action->starred());
    if (!newer->parentIdentifier())
        newer->setParentIdentifier(action->parentIdentifier());
    if (!newer->toDelete())
        newer->setToDelete(action->toDelete());
    if (!newer->toRemove())
        newer->setToRemove(action->toRemove());
}

std::shared_ptr<ItemAction> GBackEndCachingActions::undo(const std::shared_ptr<ItemAction>& refused)
{
    const std::shared_ptr<ItemAction> newer = m_actionsToPerformByIdentifier.value(refused->identifier());
    if (!newer)
        return refused;
    // Drive kept what the refused action found, which is where the newer changes start too.
    newer->setOriginal_name(refused->original_name());
    newer->setOriginal_trashed(refused->original_trashed());
    newer->setOriginal_starred(refused->original_starred());
    newer->setOriginal_parentIdentifier(refused->original_parentIdentifier());
    newer->setStartUnsure(newer->startUnsure() || refused->startUnsure());
    newer->setParentUnsure(newer->parentUnsure() || refused->parentUnsure());
    // What the user changed since stays as the user left it; only the rest goes back.
    auto undone = refused->copy();
    if (newer->newname())
        undone->setOriginal_name(std::nullopt);
    if (newer->trashed())
        undone->setOriginal_trashed(std::nullopt);
    if (newer->starred())
        undone->setOriginal_starred(std::nullopt);
    if (newer->parentIdentifier())
        undone->setOriginal_parentIdentifier(std::nullopt);
    return undone;
}
