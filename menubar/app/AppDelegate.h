#pragma once
// The menu-bar program's delegate: it makes the popover and takes the popover model at
// construction; once the event loop runs it wires the quick-search panel and its hot key,
// and puts the status item in the tray. It also answers the program's URLs: a
// "reloaduser" re-reads the accounts a moment later. One per process, made by main().
// Main thread only.

#include "settings/ShortcutRecorderModelNotifier.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QSystemTrayIcon;

namespace menubar {

class ContentViewModel;
class MenuBarButtonView;
class MenuBarPopover;

class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    MenuBarPopover* popover() const { return m_popover; }
    ContentViewModel* model() const { return m_model; }
    MenuBarButtonView* buttonView() const { return m_buttonView; }

    // Milliseconds between a "reloaduser" URL and the reload; 1000.
    int reloadUsersDelayMs = 1000;

    // Made on first use and kept.
    QSystemTrayIcon* statusBarItem();

    void applicationDidFinishLaunching();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // Only the first URL counts; its query "reloaduser" schedules one reload.
    void handleOpenURLs(const QList<QUrl>& urls);
    void reloadUsers();

    virtual void observeQuickSearchHotKey();
    virtual void observeShortcutDidChange();
    virtual void setUpQuickSearch();

signals:
    // After each reload has run in full.
    void usersReloaded();

private:
    void setUpStatusBarButton();
    // Registers the quick-search shortcut anew from the shared suite, while this program starts
    // at login, and tells the settings pane how that went.
    void registerQuickSearchHotKey();
    void reportQuickSearchHotKey() const;

    MenuBarPopover* m_popover = nullptr;
    ContentViewModel* m_model = nullptr;
    QPointer<QSystemTrayIcon> m_statusBarItem;
    MenuBarButtonView* m_buttonView = nullptr;
    QMetaObject::Connection m_quicksearchConnection;
    ShortcutRecorderModelNotifier::Registration m_quickSearchRegistration =
        ShortcutRecorderModelNotifier::Registration::nothingStored;
};

}  // namespace menubar
