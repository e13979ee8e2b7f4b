/*
 * Connects a TransferProgressTracker to the shared toolbar and to this model's observers. The
 * tracker holds the registered transfers, their combined progress and their waiting state. This
 * model keeps only the bar's fraction, and its signal handlers turn tracker changes into toolbar
 * show and hide calls and deferred change notifications. Queries and commands pass straight
 * through to the tracker. cancel also stops the selected account's queued operations and then
 * zeroes everything.
 */
#include "app/core/DownloadProgessViewModel.h"

#include "app/chrome/ToolbarModel.h"
#include "app/core/DownloaderUploaderModel.h"
#include "app/core/GeneralModel.h"
#include "app/shared/TransferProgressTracker.h"
#include "datalayer/GDatabaseManager.h"
#include "platform/Progress.h"

namespace {

ToolbarModel* toolbar()
{
    return GeneralModel::shared().toolbarModel();
}

}  // namespace

DownloadProgessViewModel::DownloadProgessViewModel(QObject* parent)
    : platform::ObservableModel(parent), m_tracker(new TransferProgressTracker(this))
{
    // The indicator follows the tracker's own visible flag rather than the fraction, so a fraction
    // of 0 with transfers still registered does not hide it.
    connect(m_tracker, &TransferProgressTracker::visibleChanged, this, [](bool visible) {
        if (visible)
            toolbar()->showDownloadProgress();
        else
            toolbar()->hideDownloadProgress();
    });
    connect(m_tracker, &TransferProgressTracker::fractionChanged, this, [this](double fraction) {
        // The toolbar may have hidden its items meanwhile; running transfers bring it back.
        if (fraction > 0)
            toolbar()->showDownloadProgress();
        setProgressvalue(fraction);
    });
    // Waiting has no field here; observers are only told to read isWaiting() again.
    connect(m_tracker, &TransferProgressTracker::waitingChanged, this, [this] { notifyChangedLater(); });
}

DownloadProgessViewModel::~DownloadProgessViewModel() = default;

std::shared_ptr<platform::Progress> DownloadProgessViewModel::progress() const
{
    return m_tracker->progress();
}

int DownloadProgessViewModel::transferCount() const
{
    return m_tracker->transferCount();
}

bool DownloadProgessViewModel::isWaiting() const
{
    return m_tracker->isWaiting();
}

void DownloadProgessViewModel::registerTransfer(std::shared_ptr<platform::Progress> transfer)
{
    m_tracker->registerTransfer(std::move(transfer));
}

void DownloadProgessViewModel::reset()
{
    m_tracker->reset();
    setProgressvalue(0);
}

void DownloadProgessViewModel::recheck()
{
    m_tracker->recheck();
}

void DownloadProgessViewModel::cancel()
{
    m_tracker->cancelAll();
    // Without a selected account only the tracked transfers are cancelled and no queue is stopped.
    if (const auto manager = DownloaderUploaderModel::currentDatabaseManager())
        manager->userInitiatedCancelAllOperations();
    toolbar()->hideDownloadProgress();
    // Runs after the toolbar is hidden; it zeroes the tracker and the bar, so the next registered
    // transfer starts from 0 instead of the cancelled fraction.
    reset();
}

void DownloadProgessViewModel::setProgressvalue(double value)
{
    m_progressvalue = value;
    notifyChangedLater();
}
