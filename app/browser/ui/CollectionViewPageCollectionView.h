#pragma once
// The folder shown as icons, in the folder page's area: the grid of CollectionViewNS with its
// coordinator. Owns both; the grid goes first.

#include <QWidget>

class Cell;
class CollectionViewPageModel;
class CoordinatorCVS;
class KQNSCollectionView;

class CollectionViewPageCollectionView : public QWidget {
    Q_OBJECT

public:
    explicit CollectionViewPageCollectionView(CollectionViewPageModel* collectionViewPageModel,
                                              QWidget* parent = nullptr);
    ~CollectionViewPageCollectionView() override;

    KQNSCollectionView* collectionView() const { return m_collectionView; }
    CoordinatorCVS* coordinator() const { return m_coordinator; }
    Cell* cell() const;

private:
    CoordinatorCVS* m_coordinator;
    KQNSCollectionView* m_collectionView;
};
