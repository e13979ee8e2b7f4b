#include "app/chrome/SearchModel.h"

#include "app/shared/AppStrings.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/MainWindowSteps.h"

SearchModel::SearchModel(QObject* parent) : platform::ObservableModel(parent) {}

void SearchModel::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery) return;
    m_searchQuery = query;
    if (!query.isEmpty()) {
        // Each keystroke restarts the coordinator's delayed Drive search.
        MainWindowSteps* steps = MainWindowSteps::installed();
        if (const auto coordinator = steps ? steps->currentCoordinator() : nullptr)
            coordinator->navigate(QString::fromLatin1(AppStrings::kSearchingItemsIdentifier));
    } else if (MainWindowSteps* steps = MainWindowSteps::installed()) {
        // Ends the search and clears the query again, which finds no change here.
        steps->endSearch();
    }
    notifyChanged();
}
