/*
 * Fills the sort pop-up with one checkable entry per title, tagged with its position as the
 * sorting type, and refreshes the checkmarks from the page model each time the menu is about to
 * open.
 */
#include "app/chrome/ui/ToolbarSortView.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/chrome/SortOrderTitles.h"
#include "app/shared/ChromeArtwork.h"

#include <QAction>
#include <QMenu>

ToolbarSortView::ToolbarSortView(CollectionViewPageModel* sortSelectionModel, QWidget* parent)
    : ToolbarPopUpButton(ChromeArtwork::kSortGrid, tr("Sorting"), tr("Sort your items by name, last opened date..."),
                         parent),
      m_sortSelectionModel(sortSelectionModel)
{
    const QStringList& titles = sortTitles();
    for (qsizetype tag = 0; tag < titles.size(); ++tag) {
        QAction* item = popUpMenu()->addAction(titles.at(tag));
        item->setCheckable(true);
        // updateCheckmark compares this tag against the model's sorting type.
        item->setData(int(tag));
        // Choosing an entry only sets the model; the checkmarks are redrawn the next time the menu
        // opens.
        connect(item, &QAction::triggered, this, [this, tag] { m_sortSelectionModel->setSortingType(int(tag)); });
    }
    connect(popUpMenu(), &QMenu::aboutToShow, this, &ToolbarSortView::updateCheckmark);
}

const QStringList& ToolbarSortView::sortTitles()
{
    return sortOrderTitles();
}

void ToolbarSortView::updateCheckmark()
{
    const int current = m_sortSelectionModel->sortingType();
    for (QAction* item : popUpMenu()->actions())
        item->setChecked(item->data().toInt() == current);
}
