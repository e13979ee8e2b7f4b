#pragma once
// Builds the list view: its coordinator, and the table with the four columns (titles, widths
// and limits by position) that the coordinator is then given. A column dragged past its
// limits is put back within them. Keeps nothing but the page model it shows.

class CollectionViewPageModel;
class CoordinatorTVS;
class KQNSTableView;
class QObject;
class QWidget;

class TableViewNS {
public:
    explicit TableViewNS(CollectionViewPageModel* model) : collectionViewPageModel(model)
    {
    }

    CoordinatorTVS* makeCoordinator(QObject* parent) const;
    KQNSTableView* makeNSView(CoordinatorTVS* coordinator, QWidget* parent) const;

    CollectionViewPageModel* collectionViewPageModel;
};
