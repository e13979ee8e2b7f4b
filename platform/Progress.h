#pragma once
// The progress of one piece of work: total and completed unit counts, children whose own
// fraction fills a share of the parent, and cancellation. Held by std::shared_ptr: whoever
// shows it keeps it alive, the code doing the work keeps a weak_ptr, and a parent keeps
// its children. Every member may be used from any thread; `changed` is emitted on the
// thread that made the change (connect with a receiver context to get it elsewhere).

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class Progress : public QObject, public std::enable_shared_from_this<Progress> {
    Q_OBJECT

public:
    explicit Progress(qint64 totalUnitCount = 0);
    static std::shared_ptr<Progress> create(qint64 totalUnitCount = 0);
    ~Progress() override;

    qint64 totalUnitCount() const;
    void setTotalUnitCount(qint64 count);
    qint64 completedUnitCount() const;
    void setCompletedUnitCount(qint64 count);

    // Completed units over total units, children counted in; 0 while the total is not
    // positive. Not capped: work that outgrows its announced total reads above 1. A child
    // fills at most its pending unit count.
    double fractionCompleted() const;
    bool isIndeterminate() const;
    bool isFinished() const;

    // `child` fills `pendingUnitCount` units of this progress with its own fraction, and its
    // changes are passed on as this progress's `changed` (for a parent held by shared_ptr).
    // A child added to a cancelled progress is cancelled at once.
    void addChild(const std::shared_ptr<Progress>& child, qint64 pendingUnitCount);

    // Marks this progress and its children cancelled and runs the cancellation handler once.
    // A later cancel does nothing.
    void cancel();
    bool isCancelled() const;
    // The work waits for something outside it before it can go on (its fraction stays).
    void setPaused(bool paused);
    bool isPaused() const;
    // Replaces the handler; set on a progress already cancelled it runs at once. The
    // handler runs on the thread that cancels, outside the progress's lock.
    void setCancellationHandler(std::function<void()> handler);

signals:
    void changed();
    void cancelled();

private:
    void childChanged();

    mutable std::mutex mutex_;
    qint64 total_ = 0;
    qint64 completed_ = 0;
    bool cancelled_ = false;
    bool paused_ = false;
    std::function<void()> cancellationHandler_;
    struct Child {
        std::shared_ptr<Progress> progress;
        qint64 pendingUnitCount = 0;
        QMetaObject::Connection connection;
    };
    std::vector<Child> children_;
};

}  // namespace platform
