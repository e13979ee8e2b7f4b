/*
 * Runs the operation life cycle. start() finishes a cancelled operation at once, or else marks it
 * executing and runs main(). setState() stores the atomic state and announces both the old and the
 * new state key around the store, so observers see the two keys change together.
 */
#include "platform/AsyncOperation.h"

namespace platform {

QString operationStateKey(AsyncOperation::State state) {
    switch (state) {
    case AsyncOperation::State::Ready: return QString::fromLatin1(kOperationIsReadyKey);
    case AsyncOperation::State::Executing: return QString::fromLatin1(kOperationIsExecutingKey);
    case AsyncOperation::State::Finished: return QString::fromLatin1(kOperationIsFinishedKey);
    }
    return {};
}

AsyncOperation::AsyncOperation() = default;
AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::cancel() {
    // exchange returns the previous flag, so only the first cancel announces isCancelled; later
    // calls return without emitting.
    if (cancelled_.exchange(true)) return;
    const QString key = QString::fromLatin1(kOperationIsCancelledKey);
    willChangeValue(key);
    didChangeValue(key);
}

void AsyncOperation::start() {
    if (isFinished()) return;
    if (isCancelled()) {
        finish();
        return;
    }
    setState(State::Executing);
    main();
}

void AsyncOperation::setState(State state) {
    const State old = state_.load();
    // Once finished, the state never moves back, so a late setState from a callback cannot revive
    // the operation.
    if (old == State::Finished && state != State::Finished) return;  // finished is for good
    const QString oldKey = operationStateKey(old);
    const QString newKey = operationStateKey(state);
    willChangeValue(oldKey);
    willChangeValue(newKey);
    state_.store(state);
    didChangeValue(newKey);
    didChangeValue(oldKey);
}

}  // namespace platform
