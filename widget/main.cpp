// drivetovra-widgets: the host of DriveTovra's desktop widget. One instance per session: a
// later start leaves the running one alone and exits.

#include "widget/DriveTovraWidget.h"

#include "intents/IntentHandler.h"

#include "platform/BundleInfo.h"
#include "platform/TerminationSignals.h"
#include "platform/UrlSchemeHandoff.h"
#include "platform/UserDefaults.h"
#include "platform/widgetkit/WidgetHost.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kWidget));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drivetovra-widgets"));
    QApplication::setQuitOnLastWindowClosed(false);
    // SIGTERM at logout and Ctrl+C end the event loop: the host then stores where its
    // widgets are, as a Quit from the menu does.
    platform::TerminationSignals::install(&app, [] { QCoreApplication::quit(); });

    // Owning the identity's bus name is what makes this the one host.
    platform::UrlSchemeHandoff single(QString::fromLatin1(platform::programs::kWidget), {});
    switch (single.start()) {
    case platform::UrlSchemeHandoff::Role::primary:
        break;
    case platform::UrlSchemeHandoff::Role::handedOff:
        return 0;
    case platform::UrlSchemeHandoff::Role::failed:
        qWarning("drivetovra-widgets: no session bus to run on");
        return 1;
    }

    DriveTovraWidget widget;
    // The configuration handler, asked only by the host's Edit Widget dialog; made first, as
    // the host holds it.
    IntentHandler intents;
    platform::widgetkit::WidgetHost host({widget.body()}, platform::UserDefaults::standard());
    host.setIntentsExtension(&intents);
    // Started again at login while a widget is on the desktop.
    host.setLoginItem(QString::fromLatin1(platform::programs::kWidget), QStringLiteral("Drive Tovra Widgets"),
                      QCoreApplication::applicationFilePath());
    QObject::connect(&host, &platform::widgetkit::WidgetHost::quitRequested, &app, &QCoreApplication::quit);
    host.exportOnBus();
    host.start();
    return app.exec();
}
