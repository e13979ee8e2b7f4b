#pragma once
// The transfers a program shows as one progress indicator. Each registered transfer's
// progress is one unit of an overall progress; the indicator is visible while a registered
// transfer still runs, and its fraction is the mean of the transfers' own (each capped at 1).
// A cancelled transfer (the user's cancel or a failure the data layer cancelled) drops out;
// a finished one counts as whole until none is left running, then the tracker hides and
// resets. Transfers advance on worker threads: their reports reach the main thread through
// at most one pending hand-off, however many transfers report, and only the transfers that
// changed are read again there. Owned by a program's progress model. Main thread only,
// except registerTransfer().

#include <QObject>
#include <memory>
#include <vector>

namespace platform {
class Progress;
}

class TransferProgressTracker : public QObject {
    Q_OBJECT

public:
    explicit TransferProgressTracker(QObject* parent = nullptr);
    ~TransferProgressTracker() override;

    // The transfer becomes one unit of the overall progress and the indicator shows. Without
    // a progress nothing was started, so nothing shows. From another thread the registration
    // happens one main-thread turn later.
    void registerTransfer(std::shared_ptr<platform::Progress> transfer);

    // The parent of every transfer registered since the last reset; cancelling it cancels them.
    std::shared_ptr<platform::Progress> progress() const { return m_progress; }
    // 0 to 1; 0 while idle.
    double fraction() const { return m_fraction; }
    bool isVisible() const { return m_visible; }
    // A transfer still counted waits (for Drive to answer again, say) before it can go on.
    bool isWaiting() const { return m_waiting > 0; }
    // Transfers still counted: running ones and the finished ones waiting for the rest.
    int transferCount() const;

    // Reads every transfer again (after a reported cancellation, say): cancelled ones drop out,
    // and when none still runs the tracker hides and resets.
    void recheck();
    // Cancels the overall progress, and with it every registered transfer, then resets.
    void cancelAll();
    // Forgets every transfer: hidden, fraction 0, a new overall progress.
    void reset();

signals:
    // On the main thread, each only when the value changes.
    void fractionChanged(double fraction);
    void visibleChanged(bool visible);
    void waitingChanged(bool waiting);

private:
    struct Entry;
    struct Relay;
    struct Tracked;

    void update(Entry& entry);
    void drop(Entry& entry);
    void settle();
    void applyReports(const std::vector<std::shared_ptr<Entry>>& changed);
    void setFraction(double value);
    void setVisible(bool value);
    void setWaiting(int count);

    std::shared_ptr<Relay> m_relay;
    std::shared_ptr<platform::Progress> m_progress;
    std::vector<Tracked> m_tracked;
    // Sum of the tracked transfers' capped fractions, and how many of them have finished.
    double m_sum = 0;
    int m_finished = 0;
    // How many of them wait.
    int m_waiting = 0;
    double m_fraction = 0;
    bool m_visible = false;
};
