#include "app/chrome/SearchModel.h"

#include "app/core/AppStrings.h"
#include "app/core/CoordinatorModel.h"
#include "app/core/GeneralModel.h"

SearchModel::SearchModel(QObject* parent) : platform::ObservableModel(parent) {}

void SearchModel::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery) return;
    m_searchQuery = query;
    if (!query.isEmpty()) {
        // Each keystroke restarts the coordinator's delayed Drive search.
        const auto coordinators = GeneralModel::shared().coordinatorsOfSelectedUser();
        if (!coordinators.isEmpty())
            coordinators.first()->navigate(QString::fromLatin1(AppStrings::kSearchingItemsIdentifier));
    } else {
        // Ends the search and clears the query again, which finds no change here.
        GeneralModel::shared().endSearch();
    }
    notifyChanged();
}
