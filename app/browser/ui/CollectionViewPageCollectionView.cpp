/*
 * Builds the icon grid from CollectionViewNS. The coordinator is made first because the grid is
 * made with it. Both are parented to this widget, and the grid fills it edge to edge.
 */
#include "app/browser/ui/CollectionViewPageCollectionView.h"

#include "app/browser/ui/CollectionViewNS.h"
#include "app/browser/ui/CoordinatorCVS.h"
#include "app/browser/ui/KQNSCollectionView.h"

#include <QVBoxLayout>

CollectionViewPageCollectionView::CollectionViewPageCollectionView(CollectionViewPageModel* collectionViewPageModel,
                                                                   QWidget* parent)
    : QWidget(parent)
{
    const CollectionViewNS view(collectionViewPageModel);
    m_coordinator = view.makeCoordinator(this);
    m_collectionView = view.makeNSView(m_coordinator, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_collectionView);
}

CollectionViewPageCollectionView::~CollectionViewPageCollectionView()
{
    // The grid's cell and events reach the coordinator; they go first.
    delete m_collectionView;
    // Deleting both here fixes the order, rather than leaving it to the parent's cleanup of its
    // children.
    delete m_coordinator;
}

Cell* CollectionViewPageCollectionView::cell() const
{
    return m_coordinator->cell();
}
