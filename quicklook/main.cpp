// The quick-look helper: started by the main application with its channel on standard input.
#include "platform/BundleInfo.h"
#include "quicklook/AppDelegate.h"
#include "quicklook/QLWebView.h"
#include "quicklook/QuickLookPreviewPanel.h"

#include "app/core/handover/QuickLookMessages.h"

#include <QApplication>
#include <cstdio>
#include <unistd.h>

namespace {

QtMessageHandler previousHandler = nullptr;

// The main application reads this line off our standard output and shows the cause.
void reportFailure(const QString& cause)
{
    const QByteArray line = QByteArray(quicklookmessages::kFailed) + ' ' + cause.simplified().toUtf8().left(1024) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Qt WebEngine ends the process with a fatal message when it cannot start at all.
void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg)
        reportFailure(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

}  // namespace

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
    previousHandler = qInstallMessageHandler(handleMessage);
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kQuickLookHelper));
    QApplication application(argc, argv);
    QLWebView::chooseRendering();
    // The panel's closing ends the helper on its own schedule.
    application.setQuitOnLastWindowClosed(false);
    // The loopback fake Drive's web origin, when the shared settings name one, besides Google's.
    PreviewWebContext& web = QuickLookPreviewPanel::shared().panelController()->webContext;
    web.rule = PreviewRequestRule::fromSettings();
    web.webEngineFailed = [](const QString& cause) {
        reportFailure(cause);
        QCoreApplication::exit(1);
    };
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
