#pragma once
// Builds the icon view: its coordinator, and the grid that the coordinator is then given.
// The grid is its own scroll area. Keeps nothing but the page model it shows.

class CollectionViewPageModel;
class CoordinatorCVS;
class KQNSCollectionView;
class QObject;
class QWidget;

class CollectionViewNS {
public:
    explicit CollectionViewNS(CollectionViewPageModel* model) : collectionViewPageModel(model)
    {
    }

    CoordinatorCVS* makeCoordinator(QObject* parent) const;
    KQNSCollectionView* makeNSView(CoordinatorCVS* coordinator, QWidget* parent) const;

    CollectionViewPageModel* collectionViewPageModel;
};
