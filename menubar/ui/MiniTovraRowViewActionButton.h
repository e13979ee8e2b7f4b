#pragma once
// The round "…" button at the trailing end of a popover row: a pull-down menu of the row's
// actions, emptied and filled anew each time it opens, and empty while offline. Holds the
// row's action model, made once with the button. Main thread only.

#include "datalayer/KQProviderItem.h"

#include <QToolButton>

class QMenu;

namespace menubar {

class MiniTovraRowViewActionModelButton;

class MiniTovraRowViewActionButton : public QToolButton {
    Q_OBJECT

public:
    static constexpr int side = 28;

    // `account` is the e-mail whose list holds the row.
    MiniTovraRowViewActionButton(KQProviderItem item, QString account, QWidget* parent = nullptr);

    MiniTovraRowViewActionModelButton* quickactionModel() const { return m_quickactionModel; }
    QMenu* actionsMenu() const { return m_menu; }

    // What the menu shows when it opens; runs on aboutToShow.
    void menuWillOpen();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillMenu();

    MiniTovraRowViewActionModelButton* m_quickactionModel;
    QMenu* m_menu;
};

}  // namespace menubar
