#pragma once
// Gives the main window its toolbar: one fixed row holding, above the sidebar, the settings
// and new-document buttons; then the sidebar toggle and the history buttons; the principal
// item (the transfer progress) centred; and the view switch, sort and actions pop-ups,
// inspector toggle, search, account pop-up and the overflow chevron. Each item follows its
// toolbar-model flag and its fold; the folds are worked out from this window's own width,
// so another active window (Settings) never refolds it. Main thread only.

#include <QObject>
#include <QPointer>

class ContentView;
class QAction;
class QMainWindow;
class QToolBar;
class QWidget;

class ToolbarModifier : public QObject {
    Q_OBJECT

public:
    // Installs the toolbar on `window`, whose central widget is `content`. `principalItem`
    // (may be null) is centred; `settings` is the application's Settings command.
    static QToolBar* apply(QMainWindow* window, ContentView* content, QWidget* principalItem, QAction* settings);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ToolbarModifier(QToolBar* toolbar, ContentView* content, QWidget* sidebarSection);
    void updateSidebarSection();
    // Centres the principal item in the window, kept between the two groups.
    void placePrincipalItem();

    // The window takes the toolbar and the content down in either order.
    QPointer<QToolBar> m_toolbar;
    // The modifier is the sidebar's child: the sidebar outlives it.
    QWidget* m_sideBar;
    QPointer<QWidget> m_sidebarSection;
    QPointer<QWidget> m_row;
    QPointer<QWidget> m_principalItem;
    QPointer<QWidget> m_trailingStart;  // the spacer before the trailing group
};
