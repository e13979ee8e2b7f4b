#include "app/core/DownloaderUploaderModel.h"

#include "app/core/DownloadProgessViewModel.h"
#include "app/core/GeneralModel.h"
#include "platform/MainQueue.h"
#include "platform/Progress.h"

std::shared_ptr<GDatabaseManager> DownloaderUploaderModel::currentDatabaseManager()
{
    return GeneralModel::shared().currentDatabaseManager();
}

void DownloaderUploaderModel::registerProgress(std::shared_ptr<platform::Progress> progress)
{
    // Uploads that waited for their folders are registered from the thread of Drive's answer;
    // the application model is only ever reached from the main thread.
    if (!platform::MainQueue::isMainThread()) {
        platform::MainQueue::async(static_cast<QObject*>(nullptr),
                                   [progress = std::move(progress)] { registerProgress(progress); });
        return;
    }
    GeneralModel::shared().downloadProgressModel()->registerTransfer(std::move(progress));
}
