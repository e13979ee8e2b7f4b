// The quick-look helper: started by the main application with its channel on standard input.
#include "platform/BundleInfo.h"
#include "quicklook/AppDelegate.h"

#include <QApplication>
#include <unistd.h>

int main(int argc, char* argv[])
{
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kQuickLookHelper));
    QApplication application(argc, argv);
    // The panel's closing ends the helper on its own schedule.
    application.setQuitOnLastWindowClosed(false);
    quicklook::AppDelegate delegate;
    const QStringList arguments = QCoreApplication::arguments();
    std::optional<QUrl> url;
    if (arguments.size() > 1)
        url = QUrl(arguments.at(1));
    delegate.applicationDidFinishLaunching(STDIN_FILENO, url);
    const int code = application.exec();
    delegate.applicationWillTerminate();
    return code;
}
