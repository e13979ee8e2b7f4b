#pragma once
// Which program of the suite is running, the notice to the companions after the account list
// changed, and what the main window does with a URL delivered to it. Shared by every program;
// the notice and the URL handler act only in the main application.

#include <QUrl>

class OpenURLModel {
public:
    enum class App { main = 0, menubar = 1, widget = 2, other = 4 };

    OpenURLModel() = delete;

    static App currentApp();
    // Reloads the widget, and tells the menu-bar program while it runs.
    static void notifyCompanions();
    // Main thread.
    static void handle(const QUrl& url);
};
