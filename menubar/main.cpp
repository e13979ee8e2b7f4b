// menubartovra: DriveTovra's companion in the system tray. One instance per session: a
// later start hands its URLs to the running one and exits.

#include "menubar/app/AppDelegate.h"

#include "platform/BundleInfo.h"
#include "platform/TerminationSignals.h"
#include "platform/UrlSchemeHandoff.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

namespace {

bool runsFromBuildTree()
{
    return platform::BundleInfo::runsFrom(QStringLiteral(DT_BUILD_TREE));
}

}  // namespace

int main(int argc, char* argv[])
{
    // First: the identity decides the defaults suite, the URL scheme and the bus name.
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kMenuBarApplication));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("menubartovra"));
    QApplication::setDesktopFileName(QString::fromLatin1(platform::programs::kMenuBarApplication));
    QApplication::setQuitOnLastWindowClosed(menubar::AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    // SIGTERM at logout and Ctrl+C end the event loop, so the hot keys are let go of cleanly.
    platform::TerminationSignals::install(&app, [] { QCoreApplication::quit(); });

    const platform::BundleInfo bundle = platform::BundleInfo::main();
    const QStringList schemes = bundle.urlSchemes();
    const QList<QUrl> urls = platform::UrlSchemeHandoff::urlsInArguments(QApplication::arguments().mid(1), schemes);
    platform::UrlSchemeHandoff single(bundle.identifier(), schemes);
    switch (single.start(urls)) {
    case platform::UrlSchemeHandoff::Role::primary:
        break;
    case platform::UrlSchemeHandoff::Role::handedOff:
        return 0;
    case platform::UrlSchemeHandoff::Role::failed:
        // Alone and deaf to URLs, the tray icon and the hot key still work.
        qWarning("menubartovra: no session bus; URLs cannot reach this program");
        break;
    }
    if (runsFromBuildTree())
        platform::UrlSchemeHandoff::writeDesktopEntry(bundle.identifier(), QStringLiteral("Menubar Tovra"),
                                                      QCoreApplication::applicationFilePath(), schemes);

    menubar::AppDelegate delegate;
    // Each URL the bus hands over is one delivery of its own.
    QObject::connect(&single, &platform::UrlSchemeHandoff::urlReceived, &delegate,
                     [&delegate](const QUrl& url) { delegate.handleOpenURLs({url}); });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    app.exec();
    return 0;
}
