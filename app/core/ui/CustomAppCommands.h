#pragma once
// The main window's menu bar: File (new folder, new documents and templates, upload, close,
// quit), Edit (undo and redo, the focused text field's clipboard, Move, Find, settings), View
// (history, view type, order, sidebar and inspector, refresh, full screen) and Help. Each
// command's enabled state follows the toolbar and copy-and-paste models the moment they
// announce a change, since a disabled action's shortcut does not fire. Owned by its window.
// Main thread only.

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;

class CustomAppCommands : public QObject {
    Q_OBJECT

public:
    // The window's own actions, put into the menus as they are: Quit in File, Undo and Redo at
    // the top of Edit, Settings at its end. Any may be null.
    struct WindowActions {
        QAction* quit = nullptr;
        QAction* undo = nullptr;
        QAction* redo = nullptr;
        QAction* settings = nullptr;
    };

    // Builds the menu bar of `window`.
    CustomAppCommands(QMainWindow* window, const WindowActions& windowActions);

    QMenu* fileMenu() const { return m_file; }
    QMenu* editMenu() const { return m_edit; }
    QMenu* viewMenu() const { return m_view; }
    QMenu* helpMenu() const { return m_help; }

    // Recomputes every enabled state from the models.
    void updateEnabledStates();

private:
    void buildFileMenu(QAction* quit);
    void buildEditMenu(const WindowActions& windowActions);
    void buildViewMenu();
    void buildHelpMenu();
    QAction* addCommand(QMenu* menu, const QString& title, const QKeySequence& key, std::function<void()> action);

    QPointer<QMainWindow> m_window;
    QMenu* m_file = nullptr;
    QMenu* m_edit = nullptr;
    QMenu* m_view = nullptr;
    QMenu* m_help = nullptr;
    // Enabled with an account, outside the Trash, "Shared With Me" and search results.
    QList<QAction*> m_intoFolderCommands;
    // Enabled with an account.
    QList<QAction*> m_accountCommands;
    QMenu* m_sortBy = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
    QAction* m_move = nullptr;
    QList<QAction*> m_textCommands;
};
