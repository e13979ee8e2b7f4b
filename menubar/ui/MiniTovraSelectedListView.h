#pragma once
// The list under the selector: the search field while Search is chosen, then "Updating",
// "No Items" or rows for the first ten items of the chosen category. Keeps copies of what
// the model last published for that category and never starts a load itself.

#include "datalayer/KQProviderItem.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace menubar {

class ContentViewModel;
class MiniTovraSearchView;
class MiniTovraRowView;

class MiniTovraSelectedListView : public QWidget {
    Q_OBJECT

public:
    static constexpr int searchSelection = 3;
    static constexpr int maximumRows = 10;

    // Starts as the root view makes it: no items, updating.
    MiniTovraSelectedListView(ContentViewModel* model, int selection, QWidget* parent = nullptr);

    int selection() const { return m_selection; }
    // Shows the selected category's held state at once; the same selection changes nothing.
    void setSelection(int selection);

    const QList<KQProviderItem>& data() const { return m_data; }
    bool isUpdating() const { return m_isUpdating; }

    MiniTovraSearchView* searchView() const { return m_search; }
    // The shown body: a placeholder or the rows' container.
    QWidget* body() const { return m_body; }
    QList<MiniTovraRowView*> rows() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateIsUpdating();
    void updateData();
    void showBody();

    QPointer<ContentViewModel> m_model;
    int m_selection;
    QList<KQProviderItem> m_data;
    bool m_isUpdating = true;
    QVBoxLayout* m_layout;
    MiniTovraSearchView* m_search = nullptr;
    QWidget* m_body = nullptr;
    // What the body shows, so an unchanged state keeps its widgets.
    enum class Shown { nothing, updating, noData, rows };
    Shown m_shown = Shown::nothing;
    QList<KQProviderItem> m_shownRows;
};

}  // namespace menubar
