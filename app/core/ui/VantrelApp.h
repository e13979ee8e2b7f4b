#pragma once
// The main application: single instance and URL hand-off on the session bus, the main
// window (ContentView with its title) and the quit flow through AppDelegate. Keeps the one
// GeneralModel alive for the whole run. Made once by app/main.cpp. Main thread only.

#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class AppDelegate;
class QAction;
class UserModel;
class WindowTitleModel;
namespace platform {
class UrlSchemeHandoff;
}

class VantrelApp : public QObject {
    Q_OBJECT

public:
    explicit VantrelApp(QObject* parent = nullptr);
    ~VantrelApp() override;

    // The running instance, while one exists.
    static VantrelApp* instance();

    // Starts the program with the process's arguments and runs it until it quits. Answers the
    // exit code; at once when another instance took the arguments' URLs.
    int exec(const QStringList& arguments);

    // Shows the main window, making it when none is open; a second one is never made.
    QMainWindow* showMainWindow();
    QMainWindow* mainWindow() const { return m_window; }

    // Shows the one Settings window, building it with a new pane when none is open.
    QWidget* showSettingsWindow();
    QWidget* settingsWindow() const { return m_settingsWindow; }

    // A URL of one of the program's schemes, from the desktop or a later start.
    void openURL(const QUrl& url);

    // The quit flow; the event loop ends when AppDelegate lets it.
    void requestQuit();

    AppDelegate* appDelegate() const { return m_appDelegate; }
    // "Quit" (Ctrl+Q), for the menus.
    QAction* quitAction() const { return m_quitAction; }
    // "Settings…" (Ctrl+,), for the menus; the main window carries it so its shortcut works.
    QAction* settingsAction() const { return m_settingsAction; }

    // The window's sizes in pixels.
    static constexpr int kMinimumWidth = 600;
    static constexpr int kMinimumHeight = 400;
    static constexpr int kDefaultWidth = 1200;
    static constexpr int kDefaultHeight = 800;
    // The desktop-file id the program registers for its URL schemes.
    static QString desktopId();

private:
    void quitOnTerminationSignals();

    AppDelegate* m_appDelegate = nullptr;
    QAction* m_quitAction = nullptr;
    QAction* m_settingsAction = nullptr;
    platform::UrlSchemeHandoff* m_handoff = nullptr;
    QPointer<QMainWindow> m_window;
    WindowTitleModel* m_titleModel = nullptr;
    // The account model whose Sign Out asks over the window, once a window has been made.
    QPointer<UserModel> m_askingAccounts;
    QPointer<QWidget> m_settingsWindow;
};
