#include "menubar/quicksearch/DTQuickSearchContentViewModel.h"

#include "platform/MainQueue.h"

#include <algorithm>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

DTQuickSearchContentViewModel::DTQuickSearchContentViewModel(QObject* parent) : platform::ObservableModel(parent)
{
    m_searchTimer.setSingleShot(true);
    connect(&m_searchTimer, &QTimer::timeout, this, &DTQuickSearchContentViewModel::performSearch);
}

QWidget* DTQuickSearchContentViewModel::supportingWindow() const
{
    return m_supportingWindow;
}

void DTQuickSearchContentViewModel::setSupportingWindow(QWidget* window)
{
    m_supportingWindow = window;
}

int DTQuickSearchContentViewModel::indexOfSelectedItem() const
{
    if (!m_selectedItem) return -1;
    // A new list selects its first row: that needs no table.
    if (!m_items.isEmpty() && m_items.first().id == *m_selectedItem) return 0;
    if (!m_rowOfIdBuilt) {
        m_rowOfId.reserve(m_items.size());
        for (int row = 0; row < m_items.size(); ++row)
            if (!m_rowOfId.contains(m_items[row].id)) m_rowOfId.insert(m_items[row].id, row);
        m_rowOfIdBuilt = true;
    }
    return m_rowOfId.value(*m_selectedItem, -1);
}

void DTQuickSearchContentViewModel::setItems(const QList<QuickSearchItem>& items)
{
    m_items = items;
    m_rowOfId.clear();
    m_rowOfIdBuilt = false;
    ++m_itemsRevision;
}

std::optional<QString> DTQuickSearchContentViewModel::firstItemId() const
{
    if (m_items.isEmpty()) return std::nullopt;
    return m_items.first().id;
}

void DTQuickSearchContentViewModel::restartSearchTimer()
{
    m_searchTimer.stop();
    m_searchTimer.start(std::max(0, int(std::lround(m_searchTimerToWaitBeforeCloudUpdate * 1000))));
}

void DTQuickSearchContentViewModel::performSearch()
{
    // One search at a time; its completion searches a term typed in the meantime.
    if (m_isSearching) return;
    // Without a search function nothing would ever end the search: the term ends at once,
    // empty, like an emptied field.
    if (m_searchTerm.isEmpty() || !m_searchFunction) {
        setItems({});
        resultsDidChange();
        return;
    }
    m_isSearching = true;
    m_searchedTerm = m_searchTerm;
    const quint64 search = ++m_searchNumber;
    notifyChanged();

    // Made here, on the main thread: the completion may run on any thread, and only checks
    // the guard once back on the main thread.
    QPointer<DTQuickSearchContentViewModel> guard(this);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const SearchFunction function = m_searchFunction;
    function(m_searchTerm, [guard, answered, search](QList<QuickSearchItem> results, QuickSearchErrorType error) {
        if (answered->exchange(true)) return;
        auto deliver = [guard, search, results = std::move(results), error]() mutable {
            if (guard) guard->searchDidComplete(search, std::move(results), error);
        };
        if (platform::MainQueue::isMainThread())
            deliver();
        else
            platform::MainQueue::async(static_cast<QObject*>(nullptr), std::move(deliver));
    });
}

void DTQuickSearchContentViewModel::searchDidComplete(quint64 search, QList<QuickSearchItem> results,
                                                      QuickSearchErrorType error)
{
    if (!m_isSearching || search != m_searchNumber) return;
    m_isSearching = false;
    notifyChanged();
    if (m_searchedTerm != m_searchTerm) {
        // The field changed while this search was out: its results would be another term's.
        // A pending debounce searches the new term itself; otherwise search it now.
        if (!m_searchTimer.isActive()) performSearch();
        return;
    }
    setItems(error == QuickSearchErrorType::none ? results : QList<QuickSearchItem>());
    resultsDidChange();
}

void DTQuickSearchContentViewModel::resultsDidChange()
{
    m_isResultShown = !m_items.isEmpty();
    m_windowHeight = m_items.isEmpty() ? emptyHeight : resultsHeight;
    notifyChanged();
    m_selectedItem = firstItemId();
    notifyChanged();
}

void DTQuickSearchContentViewModel::selectPreviousItem()
{
    moveSelection(-1);
}

void DTQuickSearchContentViewModel::selectNextItem()
{
    moveSelection(1);
}

// Without a selection either key selects the first row; otherwise one row, stopping at the ends.
void DTQuickSearchContentViewModel::moveSelection(int step)
{
    if (!m_selectedItem) {
        m_selectedItem = firstItemId();
        notifyChanged();
        return;
    }
    const int row = indexOfSelectedItem();
    if (m_items.isEmpty() || row < 0) return;
    // Read through a const list: the view's rows share it, and a writable index would copy
    // every item.
    m_selectedItem = std::as_const(m_items)[std::clamp<int>(row + step, 0, m_items.size() - 1)].id;
    notifyChanged();
}

void DTQuickSearchContentViewModel::selectFirstItem()
{
    m_selectedItem = firstItemId();
    notifyChanged();
}

void DTQuickSearchContentViewModel::selectLastItem()
{
    if (!m_selectedItem)
        m_selectedItem = firstItemId();
    else
        m_selectedItem = m_items.isEmpty() ? std::nullopt : std::optional<QString>(m_items.last().id);
    notifyChanged();
}

void DTQuickSearchContentViewModel::validateSelectedItem()
{
    if (!m_selectedItem) return;
    const std::optional<QString> id = m_selectedItem;
    const int row = indexOfSelectedItem();
    const QVariant item = row >= 0 ? QVariant::fromValue(std::as_const(m_items)[row]) : QVariant();
    if (const ValidateAction action = m_validateAction) action(id, item);
    if (m_supportingWindow) m_supportingWindow->close();
    if (const Termination termination = m_termination) termination();
}
