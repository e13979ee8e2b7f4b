/*
 * Builds the list from TableViewNS. The coordinator is made first, then the table made with it;
 * both are parented here, and the table fills the widget without margins.
 */
#include "app/browser/ui/CollectionViewPageListView.h"

#include "app/browser/ui/CoordinatorTVS.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/browser/ui/TableViewNS.h"

#include <QVBoxLayout>

CollectionViewPageListView::CollectionViewPageListView(CollectionViewPageModel* collectionViewPageModel,
                                                       QWidget* parent)
    : QWidget(parent)
{
    const TableViewNS view(collectionViewPageModel);
    m_coordinator = view.makeCoordinator(this);
    m_tableView = view.makeNSView(m_coordinator, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
}

CollectionViewPageListView::~CollectionViewPageListView()
{
    // The table's cells and events reach the coordinator; they go first.
    delete m_tableView;
    // Deleting both here fixes the order, rather than leaving it to the parent's cleanup.
    delete m_coordinator;
}
