/*
 * Asks the item operations' questions over the main window, which is looked up afresh for each
 * question through the running VantrelApp.
 */
#include "app/core/ui/WindowPrompts.h"

#include "app/core/ui/EmptyTrashAlert.h"
#include "app/core/ui/UploadPanel.h"
#include "app/core/ui/VantrelApp.h"

namespace {

QWidget* mainWindow()
{
    // This is null when no instance or no window exists.
    VantrelApp* app = VantrelApp::instance();
    return app ? app->mainWindow() : nullptr;
}

}  // namespace

bool WindowPrompts::confirmEmptyTrash()
{
    return EmptyTrashAlert::confirm(mainWindow());
}

std::optional<QList<QUrl>> WindowPrompts::chooseFilesToUpload()
{
    return UploadPanel::choose(mainWindow());
}
