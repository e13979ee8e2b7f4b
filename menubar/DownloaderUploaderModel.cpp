/*
 * Reaches the shared GeneralModel for the selected account's database manager and to register new
 * transfers with its download progress model.
 */
#include "menubar/DownloaderUploaderModel.h"

#include "app/shared/CoordinatorModel.h"
#include "app/shared/UserModel.h"
#include "menubar/DownloadProgessViewModel.h"
#include "menubar/GeneralModel.h"

namespace menubar {

std::shared_ptr<GDatabaseManager> DownloaderUploaderModel::databaseManagerOfSelectedUser()
{
    const UserModel& users = *GeneralModel::shared().userModel();
    const std::optional<User> selected = users.selectedUser();
    // No selection and no coordinator yet both give null.
    if (!selected)
        return nullptr;
    // Coordinators are matched by e-mail, and the first match is used.
    for (const auto& coordinator : users.coordinators) {
        if (coordinator->user == selected->email)
            return coordinator->databaseManager;
    }
    return nullptr;
}

void DownloaderUploaderModel::addTransferProgress(std::shared_ptr<platform::Progress> progress)
{
    GeneralModel::shared().downloadProgressModel()->registerTransfer(std::move(progress));
}

}  // namespace menubar
