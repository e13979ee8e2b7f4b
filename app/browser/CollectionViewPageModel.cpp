#include "app/browser/CollectionViewPageModel.h"

#include <algorithm>

namespace {

bool isDisplayedBefore(const KQProviderItem& a, const KQProviderItem& b)
{
    // By lower-case name, no locale rules; the older of two equal names first.
    if (a.filenamelowercase != b.filenamelowercase)
        return a.filenamelowercase < b.filenamelowercase;
    return a.data.createdTime < b.data.createdTime;
}

}  // namespace

CollectionViewPageModel::CollectionViewPageModel(QObject* parent) : platform::ObservableModel(parent) {}

void CollectionViewPageModel::reloadSortedItems()
{
    QList<KQProviderItem> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), isDisplayedBefore);
    sortedItems = std::move(sorted);
    notifyChanged();
}

void CollectionViewPageModel::setSelectedItems(const QSet<KQProviderItem>& selection)
{
    m_selectedItems = selection;
    notifyChanged();
}

bool CollectionViewPageModel::checkConsistency() const
{
    if (sortedItems.size() != items.size())
        return false;
    if (!std::is_sorted(sortedItems.begin(), sortedItems.end(), isDisplayedBefore))
        return false;
    QList<KQProviderItem> a = items;
    std::stable_sort(a.begin(), a.end(), isDisplayedBefore);
    return a == sortedItems;
}
