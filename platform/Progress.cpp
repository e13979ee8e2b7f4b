/*
 * Keeps one piece of work's counts, flags and children behind a mutex, and emits changed only
 * after releasing it. A child's changes reach the parent through a connection whose lambda holds a
 * weak reference and calls childChanged, which re-emits. Cancelling runs the handler and then
 * cancels each child. Methods that call out to handlers or children copy what they need under the
 * lock and make the calls with the lock released.
 */
#include "platform/Progress.h"

#include <algorithm>

namespace platform {

Progress::Progress(qint64 totalUnitCount) : total_(totalUnitCount) {}

std::shared_ptr<Progress> Progress::create(qint64 totalUnitCount) {
    return std::make_shared<Progress>(totalUnitCount);
}

Progress::~Progress() {
    // A child still held elsewhere keeps emitting, so its connection is dropped rather than left
    // to call into a parent that is gone.
    for (auto& child : children_) QObject::disconnect(child.connection);
}

qint64 Progress::totalUnitCount() const {
    std::lock_guard lock(mutex_);
    return total_;
}

void Progress::setTotalUnitCount(qint64 count) {
    {
        std::lock_guard lock(mutex_);
        if (total_ == count) return;
        total_ = count;
    }
    emit changed();
}

qint64 Progress::completedUnitCount() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

void Progress::setCompletedUnitCount(qint64 count) {
    {
        std::lock_guard lock(mutex_);
        if (completed_ == count) return;
        completed_ = count;
    }
    emit changed();
}

double Progress::fractionCompleted() const {
    // Children are asked one at a time with no lock of ours held, so a parent and a child
    // changing on two threads cannot wait on each other.
    std::vector<std::pair<std::shared_ptr<Progress>, qint64>> children;
    double done;
    qint64 total;
    {
        std::lock_guard lock(mutex_);
        total = total_;
        done = double(completed_);
        children.reserve(children_.size());
        for (const auto& child : children_) children.emplace_back(child.progress, child.pendingUnitCount);
    }
    // With a total of 0 or less no share can be computed, so the children are not asked.
    if (total <= 0) return 0.0;
    // Each child adds its clamped fraction of its pending units on top of completed_: total 10,
    // completed 4 and one child of 5 pending at 0.5 give (4 + 2.5) / 10 = 0.65.
    for (const auto& [child, pending] : children) done += std::clamp(child->fractionCompleted(), 0.0, 1.0) * double(pending);
    return done / double(total);
}

bool Progress::isIndeterminate() const {
    std::lock_guard lock(mutex_);
    // Indeterminate when the total is negative, or when nothing has been announced and nothing
    // done.
    return total_ < 0 || (total_ == 0 && completed_ == 0);
}

bool Progress::isFinished() const {
    std::lock_guard lock(mutex_);
    return total_ > 0 && completed_ >= total_;
}

void Progress::addChild(const std::shared_ptr<Progress>& child, qint64 pendingUnitCount) {
    if (!child || child.get() == this) return;
    bool cancelNow;
    {
        std::lock_guard lock(mutex_);
        // The child reports through a weak reference: it never keeps its parent alive.
        std::weak_ptr<Progress> parent = weak_from_this();
        Child entry{child, pendingUnitCount, {}};
        entry.connection = QObject::connect(child.get(), &Progress::changed, [parent] {
            if (auto alive = parent.lock()) alive->childChanged();
        });
        children_.push_back(std::move(entry));
        // The flag is read in the same locked section that adds the child, so a concurrent cancel
        // either finds the child in children_ or leaves cancelNow true.
        cancelNow = cancelled_;
    }
    if (cancelNow) child->cancel();
    emit changed();
}

void Progress::childChanged() {
    emit changed();
}

void Progress::cancel() {
    std::function<void()> handler;
    std::vector<std::shared_ptr<Progress>> children;
    {
        std::lock_guard lock(mutex_);
        // The flag is set under the lock, so of two racing calls only one runs the handler and
        // cascades.
        if (cancelled_) return;
        cancelled_ = true;
        handler = cancellationHandler_;
        for (const auto& child : children_) children.push_back(child.progress);
    }
    if (handler) handler();
    // Children are cancelled after the handler, from the copy taken under the lock.
    for (const auto& child : children) child->cancel();
    emit cancelled();
    emit changed();
}

bool Progress::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void Progress::setPaused(bool paused) {
    {
        std::lock_guard lock(mutex_);
        if (paused_ == paused) return;
        paused_ = paused;
    }
    emit changed();
}

bool Progress::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

void Progress::setCancellationHandler(std::function<void()> handler) {
    bool runNow;
    {
        std::lock_guard lock(mutex_);
        cancellationHandler_ = handler;
        runNow = cancelled_;
    }
    if (runNow && handler) handler();
}

}  // namespace platform
