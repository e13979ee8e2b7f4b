#pragma once
// The toolbar's sort pop-up: one entry per display order of the window's page model, the
// current one checked each time the menu opens (an order without an entry checks none).
// Main thread only.

#include "app/chrome/ui/ToolbarPopUpButton.h"

#include <QStringList>

class CollectionViewPageModel;

class ToolbarSortView : public ToolbarPopUpButton {
    Q_OBJECT

public:
    explicit ToolbarSortView(CollectionViewPageModel* sortSelectionModel, QWidget* parent = nullptr);

    // Position n is sorting type n; the same titles as the View menu's.
    static const QStringList& sortTitles();

    // Checks the entry of the page model's current order, and only that one.
    void updateCheckmark();

private:
    CollectionViewPageModel* m_sortSelectionModel;
};
