#pragma once
// The page model of the current folder: the rows a listing delivered, the same rows in
// display order, and the selection. Owned by PageContainerModel; the account coordinator
// writes the rows, the icon and list views read them. Main thread only.

#include "datalayer/KQProviderItem.h"
#include "platform/ObservableModel.h"

#include <QList>
#include <QSet>

class CollectionViewPageModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit CollectionViewPageModel(QObject* parent = nullptr);

    QList<KQProviderItem> items;
    QList<KQProviderItem> sortedItems;
    // False while another folder is being loaded, true once its listing is shown.
    bool isSoftReload = false;

    // Sorts `items` into `sortedItems` (by lower-case name, then creation) and announces it.
    void reloadSortedItems();

    QSet<KQProviderItem> selectedItems() const { return m_selectedItems; }
    // Stores the selection and announces it; the views are told separately, through
    // selectedItemsDidChangeExternally, when the change did not come from them.
    void setSelectedItems(const QSet<KQProviderItem>& selection);

    // The account's storage figures changed: the status line below the rows reads them again.
    void refreshStatusLine() { notifyChanged(); }

    // True when `sortedItems` holds exactly the rows of `items`, in display order.
    bool checkConsistency() const;

signals:
    void selectedItemsDidChangeExternally(const QSet<KQProviderItem>& items);

private:
    QSet<KQProviderItem> m_selectedItems;
};
