#pragma once
// The overflow chevron at the end of the toolbar: shown while the view switch is folded, so
// the commands of every folded button stay reachable. Main thread only.

#include <QToolButton>

class QMenu;
class ToolbarChevronButtonMenuContent;

class ToolbarChevronButton : public QToolButton {
    Q_OBJECT

public:
    explicit ToolbarChevronButton(QWidget* parent = nullptr);

    ToolbarChevronButtonMenuContent* content() const { return m_content; }
    QMenu* overflowMenu() const { return m_menu; }

private:
    QMenu* m_menu;
    ToolbarChevronButtonMenuContent* m_content;
};
