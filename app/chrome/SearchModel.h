#pragma once
// The model of the toolbar's search field, owned by GeneralModel. Every real change of the
// query starts (non-empty) or ends (empty) a search in the selected account's coordinator.
// Main thread only.

#include "platform/ObservableModel.h"

#include <QString>

class SearchModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit SearchModel(QObject* parent = nullptr);

    QString searchQuery() const { return m_searchQuery; }
    // Does nothing when the text is unchanged. A non-empty text makes the current coordinator
    // navigate to the search results; an emptied one ends the search through GeneralModel.
    // Then announces the change.
    void setSearchQuery(const QString& query);

private:
    QString m_searchQuery;
};
