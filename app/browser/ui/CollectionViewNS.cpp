/*
 * Builds the icon view in two calls: a coordinator for the page model, then a grid that this
 * coordinator configures before it is returned.
 */
#include "app/browser/ui/CollectionViewNS.h"

#include "app/browser/ui/CoordinatorCVS.h"
#include "app/browser/ui/KQNSCollectionView.h"

CoordinatorCVS* CollectionViewNS::makeCoordinator(QObject* parent) const
{
    return new CoordinatorCVS(collectionViewPageModel, parent);
}

KQNSCollectionView* CollectionViewNS::makeNSView(CoordinatorCVS* coordinator, QWidget* parent) const
{
    auto* grid = new KQNSCollectionView(parent);
    coordinator->configureCollectionView(grid);
    return grid;
}
