/*
 * Shows the model's items in a list view whose rows come from a list model and are drawn by a
 * delegate, and mirrors the model's selection onto it. Every model change runs modelDidChange. It
 * reloads the rows only when the item revision has moved, and it re-applies the highlight only
 * when the list or the selected id has changed. A press on a row writes that row's id into the
 * model and announces it, and the same change path then highlights the row.
 */
#include "menubar/quicksearch/DTQuickSearchContentViewResultsView.h"

#include "menubar/quicksearch/DTQuickSearchContentViewModel.h"
#include "menubar/quicksearch/QuickSearchResultsListModel.h"
#include "menubar/quicksearch/QuickSearchStrings.h"
#include "menubar/quicksearch/QuickSearchViewItem.h"

#include <QVBoxLayout>

DTQuickSearchContentViewResultsView::DTQuickSearchContentViewResultsView(DTQuickSearchContentViewModel& model,
                                                                         QWidget* parent)
    : QWidget(parent), m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    // The side margins match the item padding; there are 4 pixels of space above the first row.
    layout->setContentsMargins(QuickSearchViewItem::padding, 4, QuickSearchViewItem::padding, 0);
    layout->setSpacing(0);

    m_list = new QListView(this);
    m_rows = new QuickSearchResultsListModel(this);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new QuickSearchViewItem(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFocusPolicy(Qt::NoFocus);
    // The model owns the selection; the view only shows it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Neither the list nor its viewport fills its background, so the panel's backdrop shows
    // through.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setAccessibleName(QuickSearchStrings::results);
    layout->addWidget(m_list);

    connect(m_list, &QListView::pressed, this, &DTQuickSearchContentViewResultsView::rowWasPressed);
    connect(&m_model, &DTQuickSearchContentViewModel::changed, this,
            &DTQuickSearchContentViewResultsView::modelDidChange);
    modelDidChange();
}

void DTQuickSearchContentViewResultsView::rowWasPressed(const QModelIndex& index)
{
    // The id is read from the row's idRole data. notifyChanged then comes back through
    // modelDidChange, which highlights the row.
    m_model.setSelectedItem(index.data(QuickSearchResultsListModel::idRole).toString());
    m_model.notifyChanged();
}

void DTQuickSearchContentViewResultsView::modelDidChange()
{
    // Both counters start at 0, so nothing is reloaded until the model first replaces its list;
    // after that, each setItems moves the revision.
    const bool newList = m_shownRevision != m_model.itemsRevision();
    if (newList) {
        m_rows->setItems(m_model.items());
        m_shownRevision = m_model.itemsRevision();
    }
    const std::optional<QString> selection = m_model.selectedItem();
    // Notifications that change neither the list nor the selection, such as the searching flag
    // flipping, stop here and leave the scroll position alone.
    if (!newList && selection == m_shownSelection) return;
    m_shownSelection = selection;

    const int row = m_model.indexOfSelectedItem();
    QItemSelectionModel* selectionModel = m_list->selectionModel();
    // The row is -1 when nothing is selected or the id is not in the list.
    if (row < 0) {
        selectionModel->clearSelection();
        return;
    }
    const QModelIndex index = m_rows->index(row);
    selectionModel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // EnsureVisible scrolls only when the row is outside the viewport.
    m_list->scrollTo(index, QAbstractItemView::EnsureVisible);
}
