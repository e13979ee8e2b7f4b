#pragma once
// How the popover's row actions start a transfer: the selected account's database manager,
// and the registration of the transfer's progress with the status item's bar. Main thread.

#include <memory>

class GDatabaseManager;

namespace platform {
class Progress;
}

namespace menubar {

class DownloaderUploaderModel {
public:
    DownloaderUploaderModel() = delete;

    // The manager of the account model's selected account (kept equal to the popover's), or
    // none without a selection or a coordinator for it.
    static std::shared_ptr<GDatabaseManager> databaseManagerOfSelectedUser();
    // Registers the transfer with GeneralModel::shared()'s progress; none shows nothing.
    static void addTransferProgress(std::shared_ptr<platform::Progress> progress);
};

}  // namespace menubar
