#pragma once
// The folder shown as a list, in the folder page's area: the table of TableViewNS with its
// coordinator. Owns both; the table goes first.

#include <QWidget>

class CollectionViewPageModel;
class CoordinatorTVS;
class KQNSTableView;

class CollectionViewPageListView : public QWidget {
    Q_OBJECT

public:
    explicit CollectionViewPageListView(CollectionViewPageModel* collectionViewPageModel, QWidget* parent = nullptr);
    ~CollectionViewPageListView() override;

    KQNSTableView* tableView() const { return m_tableView; }
    CoordinatorTVS* coordinator() const { return m_coordinator; }

private:
    CoordinatorTVS* m_coordinator;
    KQNSTableView* m_tableView;
};
