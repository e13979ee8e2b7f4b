#pragma once
// The handle of one request in flight (with its retries and pages). Whoever sends the
// request keeps it to cancel; the client keeps it to make sure the completion runs exactly
// once: at most once however the reply ends (an aborted QNetworkReply still emits finished),
// and not at all after a cancel unless the request was set to complete on a stop.
// Shared between the caller's thread and the client's thread; cancel() is safe from any.

#include "platform/CompletionOnce.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace googleapi {

class ServiceTicket {
public:
    explicit ServiceTicket(QObject* context);

    // Stops the request. Its completion does not run, unless completesOnCancel is set, in
    // which case it runs once with the user-cancel error (code -7).
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isFinished() const { return finished_.isClaimed(); }

    void setCompletesOnCancel(bool completes) { completesOnCancel_ = completes; }
    bool completesOnCancel() const { return completesOnCancel_.load(); }

    // What cancel() does on the context's thread for the current step (abort the reply,
    // stop the retry timer...). Replaced as the request moves from step to step.
    void setCanceller(std::function<void()> canceller);

    // True exactly once, for the one caller that may run the completion; false after a
    // cancel unless completesOnCancel is set.
    bool claimCompletion();

private:
    QPointer<QObject> context_;
    std::atomic<bool> cancelled_{false};
    platform::OnceFlag finished_;
    std::atomic<bool> completesOnCancel_{false};
    std::mutex mutex_;
    std::function<void()> canceller_;
};

}  // namespace googleapi
