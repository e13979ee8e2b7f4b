#pragma once
// Base of the transfer operations: an asynchronous operation whose state is kept under its
// own lock, so the queue may ask isReady/isExecuting/isFinished from any thread while a
// completion on another thread sets the state. A subclass does its work in
// startCustomProcessing() and ends by setting the state to finished from its completion.

#include "platform/AsyncOperation.h"

#include <QString>
#include <optional>
#include <shared_mutex>

class GAsyncOperation : public platform::AsyncOperation {
    Q_OBJECT

public:
    enum class State { ready, executing, finished };
    static QString rawValue(State state);
    static std::optional<State> stateFromRawValue(const QString& rawValue);
    // The change key of a state: "is" and its raw value.
    static QString keyPath(State state) { return QStringLiteral("is") + rawValue(state); }

    GAsyncOperation();

    virtual State state() const;
    // Announces will-change of the old and new keys, stores, then did-change of the new and old
    // keys, all on the calling thread. A finished operation stays finished.
    virtual void setState(State newState);

    bool isAsynchronous() const override { return true; }
    bool isReady() const override { return state() == State::ready; }
    bool isExecuting() const override { return state() == State::executing; }
    bool isFinished() const override { return state() == State::finished; }
    void start() override;

protected:
    // Cancelled before the queue started it; the operation is finished right after.
    virtual void cleanupOnCancel() {}
    // The work; must eventually set the state to finished.
    virtual void startCustomProcessing() {}

private:
    mutable std::shared_mutex m_stateMutex;
    State m_stateStore = State::ready;
};
