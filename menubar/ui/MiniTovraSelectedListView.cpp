/*
 * Shows one category of the model. Any of the model's four data signals or four updating signals
 * refreshes this view's copies for the selected category. showBody then picks the body: an
 * Updating placeholder while loading, a No Items placeholder when empty, or one row per item up to
 * maximumRows. A body is rebuilt only when its kind or its first rows change. Selection 3 also
 * puts a search view above the body, created and deleted as that selection is entered and left.
 */
#include "menubar/ui/MiniTovraSelectedListView.h"

#include "app/shared/IconDocumentBuilder.h"
#include "menubar/ContentViewModel.h"
#include "menubar/ui/MiniTovraRowView.h"
#include "menubar/ui/MiniTovraSearchView.h"
#include "menubar/ui/MiniTovraSelectedNoDataView.h"
#include "menubar/ui/MiniTovraSelectedUpdatingView.h"

#include <QFileIconProvider>
#include <QVBoxLayout>

namespace menubar {

MiniTovraSelectedListView::MiniTovraSelectedListView(ContentViewModel* model, int selection, QWidget* parent)
    : QWidget(parent), m_model(model), m_selection(selection)
{
    // The rows' icons of types the icon theme does not know come from the widget style.
    IconDocumentBuilder::setFileIconProvider([](bool isFolder) {
        return QFileIconProvider().icon(isFolder ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
    });
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Without a model nothing is connected and the view stays as constructed: updating, with no
    // data.
    if (m_model) {
        // Whichever category changed, the selected one's state is copied.
        for (auto signal : {&ContentViewModel::dataRecentChanged, &ContentViewModel::dataStarredChanged,
                            &ContentViewModel::dataSharedChanged, &ContentViewModel::dataSearchedChanged})
            connect(m_model, signal, this, [this] {
                // The selected category's copy is refreshed whichever category fired; showBody
                // returns early when what is shown would not change.
                updateData();
                showBody();
            });
        for (auto signal : {&ContentViewModel::recentIsUpdatingChanged, &ContentViewModel::starredIsUpdatingChanged,
                            &ContentViewModel::sharedIsUpdatingChanged, &ContentViewModel::searchIsUpdatingChanged})
            connect(m_model, signal, this, [this] {
                updateIsUpdating();
                showBody();
            });
    }
    if (m_selection == searchSelection) {
        m_search = new MiniTovraSearchView(m_model, this);
        m_layout->addWidget(m_search);
    }
    // The constructor reads nothing from the model, so the Updating placeholder stays until a
    // signal or the first show.
    showBody();
}

void MiniTovraSelectedListView::setSelection(int selection)
{
    // A repeated choice returns here, so the search field keeps its text.
    if (selection == m_selection)
        return;
    m_selection = selection;
    // The field lives only while Search is chosen: leaving drops its text, returning starts empty.
    if (m_selection == searchSelection && !m_search) {
        m_search = new MiniTovraSearchView(m_model, this);
        // Index 0 puts the field above the body; show() is needed because a child added to an
        // already visible widget stays hidden until shown.
        m_layout->insertWidget(0, m_search);
        m_search->show();
    } else if (m_selection != searchSelection && m_search) {
        // Deleting the widget also takes it out of the layout and drops its text.
        delete m_search;
        m_search = nullptr;
    }
    updateIsUpdating();
    updateData();
    showBody();
}

void MiniTovraSelectedListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first read of the model's state happens here, replacing the constructed Updating state.
    updateIsUpdating();
    updateData();
    showBody();
}

void MiniTovraSelectedListView::updateIsUpdating()
{
    if (!m_model)
        return;
    // A selection outside 0 to 3 leaves the previous state in place.
    switch (m_selection) {
    case 0: m_isUpdating = m_model->recentIsUpdating(); break;
    case 1: m_isUpdating = m_model->starredIsUpdating(); break;
    case 2: m_isUpdating = m_model->sharedIsUpdating(); break;
    case 3: m_isUpdating = m_model->searchIsUpdating(); break;
    default: break;
    }
}

void MiniTovraSelectedListView::updateData()
{
    if (!m_model)
        return;
    // Copies share the model's arrays until either side writes.
    switch (m_selection) {
    case 0: m_data = m_model->dataRecent(); break;
    case 1: m_data = m_model->dataStarred(); break;
    case 2: m_data = m_model->dataShared(); break;
    case 3: m_data = m_model->dataSearched(); break;
    default: break;
    }
}

QList<MiniTovraRowView*> MiniTovraSelectedListView::rows() const
{
    if (m_shown != Shown::rows || !m_body)
        return {};
    return m_body->findChildren<MiniTovraRowView*>(Qt::FindDirectChildrenOnly);
}

void MiniTovraSelectedListView::showBody()
{
    // Loading wins: an updating category shows the placeholder even when it holds items. Example:
    // 25 items, not updating, gives rows for items 0 to 9.
    const Shown wanted = m_isUpdating ? Shown::updating : m_data.isEmpty() ? Shown::noData : Shown::rows;
    const QList<KQProviderItem> firstRows = wanted == Shown::rows ? m_data.mid(0, maximumRows) : QList<KQProviderItem>();
    // Only the first ten items are compared, so a change past the tenth rebuilds nothing.
    if (wanted == m_shown && firstRows == m_shownRows)
        return;
    m_shown = wanted;
    m_shownRows = firstRows;
    // The old body and its rows are deleted before the new body is made; on the first call m_body
    // is null and delete does nothing.
    delete m_body;
    switch (wanted) {
    case Shown::updating: m_body = new MiniTovraSelectedUpdatingView(this); break;
    case Shown::noData: m_body = new MiniTovraSelectedNoDataView(this); break;
    case Shown::rows:
    default: {
        m_body = new QWidget(this);
        auto* rows = new QVBoxLayout(m_body);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(5);
        for (const KQProviderItem& item : std::as_const(m_shownRows))
            rows->addWidget(new MiniTovraRowView(m_model, item, m_body));
        break;
    }
    }
    // Appended after the search view when there is one, so the body sits below it.
    m_layout->addWidget(m_body);
    // Shown now, not a turn later as a layout would: the list's state is whole at once.
    m_body->show();
}

}  // namespace menubar
