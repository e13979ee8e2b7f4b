#pragma once
// What every upload and download command of the window shares: the selected account's
// database manager, and the registration of a transfer's progress with the toolbar's
// indicator (the `fileProgress` callback of the manager's transfer calls). No instances.

#include <memory>

class GDatabaseManager;
namespace platform {
class Progress;
}

class DownloaderUploaderModel {
public:
    DownloaderUploaderModel() = delete;

    // The first coordinator's manager of the selected account; none without one.
    static std::shared_ptr<GDatabaseManager> currentDatabaseManager();

    // Shows the indicator and makes the transfer one unit of the overall progress; without a
    // progress (nothing was started) nothing shows. Callable from any thread.
    static void registerProgress(std::shared_ptr<platform::Progress> progress);
};
