#pragma once
// The toolbar's back and forward buttons: a click goes one step through the selected
// account's folder history, pressing and holding opens the folders before or after the
// current one. The menus are rebuilt each time one opens; the enabled states follow the
// toolbar model. Main thread only.

#include <QWidget>

class QMenu;
class QToolButton;
class ToolbarModel;

class ToolbarNavigationButtons : public QWidget {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 70;

    explicit ToolbarNavigationButtons(ToolbarModel* model, QWidget* parent = nullptr);

    QToolButton* backButton() const { return m_back; }
    QToolButton* forwardButton() const { return m_forward; }
    QMenu* backMenu() const { return m_backMenu; }
    QMenu* forwardMenu() const { return m_forwardMenu; }

    // Fill the history menus as they are about to open.
    void fillBackMenu();
    void fillForwardMenu();

    // A folder name from Drive as a menu item's text: shown as it is, on one line.
    static QString menuTitle(const QString& name);

private:
    void update();

    ToolbarModel* m_model;
    QToolButton* m_back;
    QToolButton* m_forward;
    QMenu* m_backMenu;
    QMenu* m_forwardMenu;
};
