/*
 * Forwards every query and call to a TransferProgressTracker that it creates as its own child, and
 * passes on the tracker's fraction and visibility changes as its own signals. It keeps no state
 * apart from that tracker.
 */
#include "menubar/DownloadProgessViewModel.h"

#include "app/shared/TransferProgressTracker.h"
#include "platform/Progress.h"

namespace menubar {

DownloadProgessViewModel::DownloadProgessViewModel(QObject* parent)
    : QObject(parent), m_tracker(new TransferProgressTracker(this))
{
    // These connect signal to signal, so listeners of this model hear each tracker change with no
    // handler in between.
    connect(m_tracker, &TransferProgressTracker::fractionChanged, this,
            &DownloadProgessViewModel::progressvalueChanged);
    connect(m_tracker, &TransferProgressTracker::visibleChanged, this,
            &DownloadProgessViewModel::transferringChanged);
}

DownloadProgessViewModel::~DownloadProgessViewModel() = default;

std::shared_ptr<platform::Progress> DownloadProgessViewModel::progress() const
{
    return m_tracker->progress();
}

double DownloadProgessViewModel::progressvalue() const
{
    return m_tracker->fraction();
}

bool DownloadProgessViewModel::isTransferring() const
{
    return m_tracker->isVisible();
}

void DownloadProgessViewModel::registerTransfer(std::shared_ptr<platform::Progress> transfer)
{
    m_tracker->registerTransfer(std::move(transfer));
}

void DownloadProgessViewModel::transferWasCancelled()
{
    // What a cancellation does to the bar is decided by the tracker's recheck; no transfer is
    // removed here.
    m_tracker->recheck();
}

void DownloadProgessViewModel::reset()
{
    m_tracker->reset();
}

}  // namespace menubar
