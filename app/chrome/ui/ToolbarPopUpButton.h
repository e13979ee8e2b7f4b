#pragma once
// The face the toolbar's pop-up buttons share: an icon-only button whose menu opens on a
// click, its symbol and accessible description fixed when it is made. Main thread only.

#include <QToolButton>

class QMenu;

class ToolbarPopUpButton : public QToolButton {
    Q_OBJECT

public:
    ToolbarPopUpButton(const char* symbol, const QString& description, const QString& toolTip, QWidget* parent);

    QMenu* popUpMenu() const { return m_menu; }

private:
    QMenu* m_menu;
};
