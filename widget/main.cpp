// drivetovra-widgets: the host of DriveTovra's desktop widget. One instance per session: a
// later start leaves the running one alone and exits.

#include "widget/DriveTovraWidget.h"

#include "intents/IntentHandler.h"

#include "platform/BundleInfo.h"
#include "platform/UrlSchemeHandoff.h"
#include "platform/UserDefaults.h"
#include "platform/widgetkit/WidgetHost.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int terminationSockets[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationSockets[1], &byte, 1);
}

// The session's SIGTERM at logout, and Ctrl+C, end the event loop: the host then stores
// where its widgets are, as a Quit from the menu does.
void quitOnTerminationSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationSockets[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(terminationSockets[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[])
{
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kWidget));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("drivetovra-widgets"));
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnTerminationSignals(app);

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
    QObject::connect(&host, &platform::widgetkit::WidgetHost::quitRequested, &app, &QCoreApplication::quit);
    host.exportOnBus();
    host.start();
    return app.exec();
}
