#include "app/core/DownloaderUploaderModel.h"

#include "app/core/DownloadProgessViewModel.h"
#include "app/core/GeneralModel.h"
#include "platform/Progress.h"

std::shared_ptr<GDatabaseManager> DownloaderUploaderModel::currentDatabaseManager()
{
    return GeneralModel::shared().currentDatabaseManager();
}

void DownloaderUploaderModel::registerProgress(std::shared_ptr<platform::Progress> progress)
{
    GeneralModel::shared().downloadProgressModel()->registerTransfer(std::move(progress));
}
