/*
 * Names the three operation states and maps them back, keeps the state behind a reader-writer
 * lock, and starts an operation. start() acts only from ready: a cancelled operation is cleaned up
 * and finished without doing its work. setState() never leaves finished, and it announces the old
 * and new keys around the store.
 */
#include "datalayer/GAsyncOperation.h"

#include <mutex>

QString GAsyncOperation::rawValue(State state)
{
    switch (state) {
    case State::ready: return QStringLiteral("Ready");
    case State::executing: return QStringLiteral("Executing");
    case State::finished: return QStringLiteral("Finished");
    }
    // Reached only for a value outside the three cases; the name is then empty.
    return {};
}

std::optional<GAsyncOperation::State> GAsyncOperation::stateFromRawValue(const QString& raw)
{
    for (State state : {State::ready, State::executing, State::finished}) {
        if (rawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

GAsyncOperation::GAsyncOperation() = default;

GAsyncOperation::State GAsyncOperation::state() const
{
    std::shared_lock lock(m_stateMutex);
    return m_stateStore;
}

void GAsyncOperation::setState(State newState)
{
    const State old = state();
    // Leaving finished would make the queue start or count the operation again.
    if (old == State::finished && newState != State::finished)
        return;
    willChangeValue(keyPath(old));
    willChangeValue(keyPath(newState));
    {
        std::unique_lock lock(m_stateMutex);
        m_stateStore = newState;
    }
    didChangeValue(keyPath(state()));
    didChangeValue(keyPath(old));
}

void GAsyncOperation::start()
{
    if (state() != State::ready)
        return;
    if (isCancelled()) {
        cleanupOnCancel();
        setState(State::finished);
        return;
    }
    // Executing is set before the work begins, so a completion that finishes at once still ends at
    // finished.
    setState(State::executing);
    startCustomProcessing();
}
