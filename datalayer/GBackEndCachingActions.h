#pragma once
// The batcher of one account's item actions: the mirror changes at once, Drive later. Keeps
// at most one pending ItemAction per item, merges further changes into it, and sends all
// pending actions as one call of the facade once no new action has come for the quiet
// period; changes that cancel out are never sent. An item with a batch still out keeps its
// next changes pending until that batch ends. Actions naming a placeholder (an item
// or folder Drive has not created yet) are held until its Drive identifier is known.
// Offline, pending actions wait for the network instead of being dropped; actions that could
// not reach Drive, or that Drive put off (a rate limit, a server error), go back into the
// queue and are sent again after a growing pause. Only Drive's refusal of an action is final.
// Owned by its back end (make it with create()); queued blocks hold it weakly.

#include "datalayer/ActionsOnHold.h"
#include "datalayer/GData.h"
#include "datalayer/ItemAction.h"
#include "googleapi/HttpFetcher.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

class GBackEnd;

class GBackEndCachingActions : public std::enable_shared_from_this<GBackEndCachingActions> {
public:
    // The actions of one batch that Drive did not take, as they were sent (requested and
    // starting values; `error` holds each item's own error), and the batch's mapped error.
    using FailureHandler = std::function<void(QList<std::shared_ptr<ItemAction>> failed, platform::Error error)>;
    // Whether an identifier is a placeholder Drive has not replaced yet.
    using PlaceholderTest = std::function<bool(const QString& identifier)>;
    // The items whose changes Drive has answered as busy too many times in a row: they stay
    // queued, and the user hears once that they wait.
    using WaitingHandler = std::function<void(QStringList identifiers)>;

    static std::shared_ptr<GBackEndCachingActions> create();
    ~GBackEndCachingActions();
    GBackEndCachingActions(const GBackEndCachingActions&) = delete;
    GBackEndCachingActions& operator=(const GBackEndCachingActions&) = delete;

    std::shared_ptr<GBackEnd> delegate() const;
    void setDelegate(const std::weak_ptr<GBackEnd>& delegate);
    // Seconds; 5.0 unless set. Takes effect from the next restart of the timer.
    double timerToWaitBeforeCloudUpdate() const;
    void setTimerToWaitBeforeCloudUpdate(double seconds);
    // Seconds between a batch completion and "KQSignalProviderUserInfoNeedUpdate"; 1.0.
    double userInfoUpdateDelay() const;
    void setUserInfoUpdateDelay(double seconds);
    // The pauses before actions that did not reach Drive go again: those of a rate-limited
    // request, growing with every batch in a row that fails so, without a limit of tries.
    // maxRetries is how many busy answers in a row are waited through silently: then the
    // waiting changes are told once, and a new item is looked up a last time instead.
    googleapi::RetryPolicy retryPolicy() const;
    void setRetryPolicy(const googleapi::RetryPolicy& policy);

    // Snapshots, any thread.
    QList<std::shared_ptr<ItemAction>> actionsToPerform() const;
    // The actions of every batch that has completions still owed.
    QList<std::shared_ptr<ItemAction>> actionsOngoing() const;
    QList<ActionsOnHold> actionsOnHold() const;
    // Actions Drive refused whose failure handler has not run yet.
    QList<std::shared_ptr<ItemAction>> actionsFailing() const;
    // Nothing pending, held, on its way to Drive, or refused and not yet told.
    bool areCachedActionsCompleted() const;
    // How many items have changes pending, held or on their way to Drive.
    int pendingChangeCount() const;
    // Batches in a row whose actions did not reach Drive and wait for another try.
    int retriesInARow() const;

    // Called on the main thread, once per batch that had failures.
    void setFailureHandler(FailureHandler handler);
    // Called on the main thread, once per run of busy answers past the retry policy's tries.
    void setWaitingHandler(WaitingHandler handler);
    // Defaults to the shapes the data layer gives placeholders ("fab#…" and bare UUID text);
    // the manager may hand in its list of live ones. Called outside the batcher's lock.
    void setPlaceholderTest(PlaceholderTest test);
    static bool looksLikePlaceholder(const QString& identifier);

    // Any thread. isDummy: the item or the target names a placeholder; the action is held.
    void add(const GData& item, Actions action, const QVariant& value, bool isDummy);
    void enqueue(const GData& item, Actions action, const QVariant& value);
    void releaseActionsOnHold(const QString& dummyIdentifier, const QString& newIdentifier);
    // Forgets every held entry that names the placeholder (as item, parent or target): Drive
    // never created it, so they can never be sent.
    void dropActionsOnHold(const QString& dummyIdentifier);
    // Main thread.
    void restartTimer();
    void performActions();

private:
    struct Batch;
    GBackEndCachingActions() = default;
    void flowDidComplete(const std::shared_ptr<Batch>& batch, bool sent, const std::optional<platform::Error>& error,
                         const QMap<QString, platform::Error>& failed);
    void networkDidChange();
    // Asks Drive where the items of the batch whose moves may have reached it stand, then
    // sends the batch: a move names the folder it leaves.
    void askStartingParents(const std::shared_ptr<GBackEnd>& delegate, const std::shared_ptr<Batch>& batch,
                            double followUp);
    void sendBatch(const std::shared_ptr<GBackEnd>& delegate, const std::shared_ptr<Batch>& batch, double followUp);
    bool namesPlaceholder(const ActionsOnHold& entry) const;
    // Under m_mutex. Puts an action Drive did not take back in front of the queue; changes
    // the user made meanwhile win over it, its starting values stay Drive's. startUnsure:
    // Drive may have carried it out all the same.
    void requeue(const std::shared_ptr<ItemAction>& action, bool startUnsure);
    // Under m_mutex. The action Drive refused, as the mirror is to be put back: newer changes
    // of the item keep their values and take its starting ones.
    std::shared_ptr<ItemAction> undo(const std::shared_ptr<ItemAction>& refused);
    void scheduleActions(int delayMs);

    mutable std::mutex m_mutex;
    std::mutex m_releaseMutex;  // taken before m_mutex, never inside it
    std::weak_ptr<GBackEnd> m_delegate;
    double m_timerToWaitBeforeCloudUpdate = 5.0;
    double m_userInfoUpdateDelay = 1.0;
    // Drive's guide asks for a backoff growing to about a minute: eight busy answers in a row
    // take about three minutes.
    googleapi::RetryPolicy m_retryPolicy{8, std::chrono::seconds(1), std::chrono::seconds(60)};
    int m_retriesInARow = 0;
    int m_busyInARow = 0;  // of those retries, the ones Drive answered as busy
    bool m_busyTold = false;
    WaitingHandler m_waitingHandler;
    QList<std::shared_ptr<ItemAction>> m_actionsToPerform;
    // The same actions by item, so a burst of changes finds an item's pending action at once.
    QHash<QString, std::shared_ptr<ItemAction>> m_actionsToPerformByIdentifier;
    QList<std::shared_ptr<Batch>> m_batchesOngoing;
    QList<ActionsOnHold> m_actionsOnHold;
    // Out of every batch, not yet told: an ended sign-in told by another request meanwhile
    // must still find them to name them.
    QList<std::shared_ptr<ItemAction>> m_actionsFailing;
    // The timer: only the block of the latest restart fires.
    quint64 m_timerGeneration = 0;
    FailureHandler m_failureHandler;
    PlaceholderTest m_placeholderTest;
    platform::NotificationCenter::Token m_networkObserver = 0;
};
