#pragma once
// The result list under the search row: one row per item, the model's selection highlighted
// and scrolled into view with the least movement. A click selects a row; it never opens it
// (Return does). The list never takes the keyboard focus: the keys belong to the field.

#include <QListView>
#include <QWidget>

#include <optional>

class DTQuickSearchContentViewModel;
class QuickSearchResultsListModel;

class DTQuickSearchContentViewResultsView : public QWidget {
    Q_OBJECT

public:
    explicit DTQuickSearchContentViewResultsView(DTQuickSearchContentViewModel& model, QWidget* parent = nullptr);

    QListView* listView() const { return m_list; }

private:
    void modelDidChange();
    void rowWasPressed(const QModelIndex& index);

    DTQuickSearchContentViewModel& m_model;
    QListView* m_list = nullptr;
    QuickSearchResultsListModel* m_rows = nullptr;
    quint64 m_shownRevision = 0;
    std::optional<QString> m_shownSelection;
};
