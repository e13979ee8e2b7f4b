// The quick-look helper: started by the main application with its channel on standard input.
#include "platform/BundleInfo.h"
#include "quicklook/AppDelegate.h"
#include "quicklook/QuickLookPreviewPanel.h"

#include <QApplication>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// Sanitized builds only: Chromium inside Qt WebEngine frees some objects through a base of
// another size, which ASan would abort on whenever a page closes. That one check is off here;
// the environment's ASAN_OPTIONS still override every other default.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// What Chromium's browser side keeps until exit, in its own library and the system ones only
// it uses here (the device monitor's udev, fonts' fontconfig).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\nleak:libudev.so\nleak:libfontconfig.so\n";
}
#endif

int main(int argc, char* argv[])
{
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kQuickLookHelper));
    QApplication application(argc, argv);
    // The panel's closing ends the helper on its own schedule.
    application.setQuitOnLastWindowClosed(false);
    // The loopback fake Drive's web origin, when the shared settings name one, besides Google's.
    QuickLookPreviewPanel::shared().panelController()->webContext.rule = PreviewRequestRule::fromSettings();
    quicklook::AppDelegate delegate;
    const QStringList arguments = QCoreApplication::arguments();
    std::optional<QUrl> url;
    if (arguments.size() > 1)
        url = QUrl(arguments.at(1));
    delegate.applicationDidFinishLaunching(STDIN_FILENO, url);
    const int code = application.exec();
    // The page and its web process go while Qt WebEngine still runs, not with the application.
    QuickLookPreviewPanel::shared().panelController()->close();
    delegate.applicationWillTerminate();
    return code;
}
