#include "app/shared/TransferProgressTracker.h"

#include "platform/MainQueue.h"
#include "platform/Progress.h"

#include <QPointer>
#include <algorithm>
#include <atomic>
#include <mutex>

// One registered transfer. Reached from the transfer's threads only through `queued`; the rest
// is main-thread state.
struct TransferProgressTracker::Entry {
    // Set by the first report after the last read; later reports then cost nothing.
    std::atomic<bool> queued{false};
    // Kept alive by the Tracked row while `tracked` is true.
    platform::Progress* progress = nullptr;
    std::size_t index = 0;
    double fraction = 0;
    bool finished = false;
    bool paused = false;
    bool tracked = true;
};

// What the transfers' threads share with the main thread; outlives the tracker while a
// report is on its way.
struct TransferProgressTracker::Relay {
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> changed;
    bool pending = false;
    // Read on the main thread only.
    QPointer<TransferProgressTracker> owner;

    void report(const std::shared_ptr<Entry>& entry, const std::shared_ptr<Relay>& self)
    {
        if (entry->queued.exchange(true))
            return;
        {
            std::lock_guard lock(mutex);
            changed.push_back(entry);
            if (pending)
                return;
            pending = true;
        }
        platform::MainQueue::async(static_cast<QObject*>(nullptr), [self] { self->deliver(); });
    }

    void deliver()
    {
        std::vector<std::shared_ptr<Entry>> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(changed);
            pending = false;
        }
        // Cleared before the figures are read, so a report made meanwhile comes again.
        for (const auto& entry : batch)
            entry->queued.store(false);
        if (owner)
            owner->applyReports(batch);
    }
};

struct TransferProgressTracker::Tracked {
    std::shared_ptr<platform::Progress> progress;
    std::shared_ptr<Entry> entry;
    QMetaObject::Connection connection;
};

TransferProgressTracker::TransferProgressTracker(QObject* parent)
    : QObject(parent), m_relay(std::make_shared<Relay>()), m_progress(platform::Progress::create(0))
{
    m_relay->owner = this;
}

TransferProgressTracker::~TransferProgressTracker()
{
    for (const Tracked& row : m_tracked)
        QObject::disconnect(row.connection);
}

int TransferProgressTracker::transferCount() const
{
    return int(m_tracked.size());
}

void TransferProgressTracker::registerTransfer(std::shared_ptr<platform::Progress> transfer)
{
    if (!transfer)
        return;
    if (!platform::MainQueue::isMainThread()) {
        platform::MainQueue::async(static_cast<QObject*>(nullptr), [relay = m_relay, transfer] {
            if (relay->owner)
                relay->owner->registerTransfer(transfer);
        });
        return;
    }
    m_progress->setTotalUnitCount(m_progress->totalUnitCount() + 1);
    m_progress->addChild(transfer, 1);

    auto entry = std::make_shared<Entry>();
    entry->progress = transfer.get();
    entry->index = m_tracked.size();
    // Runs on the thread that advanced the transfer.
    auto connection = QObject::connect(transfer.get(), &platform::Progress::changed,
                                       [relay = m_relay, entry] { relay->report(entry, relay); });
    m_tracked.push_back({std::move(transfer), entry, connection});
    setVisible(true);
    // It may have advanced, finished or been cancelled before it reached us.
    update(*entry);
    settle();
}

void TransferProgressTracker::recheck()
{
    std::vector<std::shared_ptr<Entry>> all;
    all.reserve(m_tracked.size());
    for (const Tracked& row : m_tracked)
        all.push_back(row.entry);
    applyReports(all);
}

void TransferProgressTracker::cancelAll()
{
    // Cancelling is passed on to every child, each transfer's own progress.
    m_progress->cancel();
    reset();
}

void TransferProgressTracker::reset()
{
    for (const Tracked& row : m_tracked) {
        QObject::disconnect(row.connection);
        row.entry->tracked = false;
    }
    m_tracked.clear();
    m_sum = 0;
    m_finished = 0;
    setWaiting(0);
    m_progress = platform::Progress::create(0);
    setFraction(0);
    setVisible(false);
}

void TransferProgressTracker::applyReports(const std::vector<std::shared_ptr<Entry>>& changed)
{
    for (const auto& entry : changed)
        update(*entry);
    settle();
}

void TransferProgressTracker::update(Entry& entry)
{
    if (!entry.tracked)
        return;
    const platform::Progress& progress = *entry.progress;
    if (progress.isCancelled()) {
        drop(entry);
        return;
    }
    // Work that outgrows its announced total counts as whole, no more.
    const double fraction = std::clamp(progress.fractionCompleted(), 0.0, 1.0);
    const bool finished = progress.isFinished() || fraction >= 1.0;
    m_sum += fraction - entry.fraction;
    entry.fraction = fraction;
    if (finished != entry.finished) {
        m_finished += finished ? 1 : -1;
        entry.finished = finished;
    }
    const bool paused = progress.isPaused() && !finished;
    if (paused != entry.paused) {
        setWaiting(m_waiting + (paused ? 1 : -1));
        entry.paused = paused;
    }
}

void TransferProgressTracker::drop(Entry& entry)
{
    m_sum -= entry.fraction;
    if (entry.finished)
        --m_finished;
    if (entry.paused)
        setWaiting(m_waiting - 1);
    entry.tracked = false;
    const std::size_t index = entry.index;
    QObject::disconnect(m_tracked[index].connection);
    // The last row takes the dropped one's place.
    if (index + 1 != m_tracked.size()) {
        m_tracked[index] = std::move(m_tracked.back());
        m_tracked[index].entry->index = index;
    }
    m_tracked.pop_back();
}

void TransferProgressTracker::settle()
{
    if (m_tracked.empty() || m_finished == int(m_tracked.size())) {
        reset();
        return;
    }
    setFraction(std::clamp(m_sum / double(m_tracked.size()), 0.0, 1.0));
}

void TransferProgressTracker::setFraction(double value)
{
    if (m_fraction == value)
        return;
    m_fraction = value;
    emit fractionChanged(value);
}

void TransferProgressTracker::setWaiting(int count)
{
    const bool was = m_waiting > 0;
    m_waiting = count;
    if (was != (count > 0))
        emit waitingChanged(count > 0);
}

void TransferProgressTracker::setVisible(bool value)
{
    if (m_visible == value)
        return;
    m_visible = value;
    emit visibleChanged(value);
}
