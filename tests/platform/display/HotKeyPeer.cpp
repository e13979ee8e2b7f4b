// A second program on the test's display that asks for one hot key.
// Usage: dt_hotkey_peer <X keycode> <X modifier mask>. Prints "granted" or "refused <status>",
// then "pressed" for each press it receives; ends when its standard input closes.

#include "platform/X11GlobalHotKeys.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: dt_hotkey_peer <keycode> <modifiers>\n");
        return 2;
    }
    platform::X11GlobalHotKeys hotKeys;
    const auto registration = hotKeys.registerHotKey(quint32(std::atol(argv[1])), quint32(std::atol(argv[2])), 1, 1);
    if (registration.status == 0)
        std::printf("granted\n");
    else
        std::printf("refused %d\n", registration.status);
    std::fflush(stdout);
    hotKeys.setHandler([](const platform::HotKeyEvent&) {
        std::printf("pressed\n");
        std::fflush(stdout);
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) application.quit();
    });
    return application.exec();
}
