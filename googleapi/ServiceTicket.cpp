#include "googleapi/ServiceTicket.h"

#include <QThread>

namespace googleapi {

ServiceTicket::ServiceTicket(QObject* context) : context_(context) {}

void ServiceTicket::cancel()
{
    if (finished_.isClaimed() || cancelled_.exchange(true))
        return;
    std::function<void()> canceller;
    {
        std::lock_guard lock(mutex_);
        canceller = canceller_;
    }
    QObject* context = context_.data();
    if (!canceller || !context)
        return;
    // Cancellers hold what they stop weakly, so running one late is harmless.
    if (QThread::currentThread() == context->thread())
        canceller();
    else
        QMetaObject::invokeMethod(context, std::move(canceller), Qt::QueuedConnection);
}

void ServiceTicket::setCanceller(std::function<void()> canceller)
{
    std::lock_guard lock(mutex_);
    canceller_ = std::move(canceller);
}

bool ServiceTicket::claimCompletion()
{
    if (cancelled_.load() && !completesOnCancel_.load()) {
        finished_.claim();
        return false;
    }
    if (!finished_.claim())
        return false;
    // Drop what the canceller holds (replies, fetchers) now that nothing is left to stop.
    std::lock_guard lock(mutex_);
    canceller_ = nullptr;
    return true;
}

}  // namespace googleapi
