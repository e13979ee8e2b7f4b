#include "app/core/DownloadProgessViewModel.h"

#include "app/chrome/ToolbarModel.h"
#include "app/core/GeneralModel.h"
#include "datalayer/GDatabaseManager.h"
#include "platform/Progress.h"

#include <algorithm>

DownloadProgessViewModel::DownloadProgessViewModel(QObject* parent) : platform::ObservableModel(parent)
{
    reset();
}

DownloadProgessViewModel::~DownloadProgessViewModel()
{
    disconnect(m_observation);
}

void DownloadProgessViewModel::registerProgress(std::shared_ptr<platform::Progress> transfer)
{
    GeneralModel::shared().toolbarModel()->showDownloadProgress();
    if (!transfer)
        return;
    m_progress->setTotalUnitCount(m_progress->totalUnitCount() + 1);
    m_progress->addChild(transfer, 1);
}

void DownloadProgessViewModel::reset()
{
    setProgressvalue(0);
    disconnect(m_observation);
    m_progress = platform::Progress::create(0);
    std::weak_ptr<platform::Progress> observed = m_progress;
    // Transfers advance on their own threads; the model reads the figures on the main thread.
    m_observation = connect(
        m_progress.get(), &platform::Progress::changed, this,
        [this, observed] {
            if (auto progress = observed.lock())
                progressDidChange(progress);
        },
        Qt::QueuedConnection);
}

void DownloadProgessViewModel::cancel()
{
    m_progress->cancel();
    if (const auto manager = GeneralModel::shared().currentDatabaseManager())
        manager->userInitiatedCancelAllOperations();
    GeneralModel::shared().toolbarModel()->hideDownloadProgress();
    reset();
}

void DownloadProgessViewModel::setProgressvalue(double value)
{
    m_progressvalue = value;
    notifyChangedLater();
}

void DownloadProgessViewModel::progressDidChange(const std::shared_ptr<platform::Progress>& observed)
{
    const double fraction = observed->fractionCompleted();
    ToolbarModel* toolbar = GeneralModel::shared().toolbarModel();
    if (fraction > 0)
        toolbar->showDownloadProgress();
    setProgressvalue(std::min(fraction, 1.0));
    // A finished child counts as its whole unit here, as its fraction is full.
    const bool allDone = m_progress->totalUnitCount() == 0 || m_progress->fractionCompleted() >= 1.0;
    if (allDone) {
        toolbar->hideDownloadProgress();
        reset();
    }
}
