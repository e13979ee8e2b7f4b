#pragma once
// The toolbar's icon/list switch: two exclusive buttons when the toolbar has room, a menu
// button showing the current choice otherwise, as the width model decides. Every choice goes
// through the toolbar model's view type, also a choice of the current one. Main thread only.

#include <QWidget>

class QButtonGroup;
class QMenu;
class QToolButton;
class ToolbarModel;
class ToolbarWindowWidthModel;

class ViewStyleOptionButton : public QWidget {
    Q_OBJECT

public:
    ViewStyleOptionButton(ToolbarModel* model, ToolbarWindowWidthModel* windowSizeModel, QWidget* parent = nullptr);

    // The large form's two buttons, by option index, and the compact form's menu button.
    QWidget* large() const { return m_large; }
    QButtonGroup* largeButtons() const { return m_largeButtons; }
    QToolButton* small() const { return m_small; }
    QMenu* smallMenu() const { return m_smallMenu; }

    // The compact button shows the current option's symbol.
    QString smallImageName() const { return m_smallImageName; }

private:
    void update();

    ToolbarModel* m_model;
    ToolbarWindowWidthModel* m_windowSizeModel;
    QWidget* m_large;
    QButtonGroup* m_largeButtons;
    QToolButton* m_small;
    QMenu* m_smallMenu;
    QString m_smallImageName;
};
