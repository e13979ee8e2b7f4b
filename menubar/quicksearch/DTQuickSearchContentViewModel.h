#pragma once
// The state of the quick-search panel: the term, the debounce, the one outstanding search,
// the results with their selection and the content height. Owned by the window manager for
// the whole process, so a reopened panel finds its term and results again. Setters store
// only; the writer announces with notifyChanged(). Main thread only.

#include "menubar/quicksearch/QuickSearchErrorType.h"
#include "menubar/quicksearch/QuickSearchItem.h"
#include "platform/ObservableModel.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

class DTQuickSearchContentViewModel : public platform::ObservableModel {
    Q_OBJECT

public:
    // The host answers once, on any thread; a second answer is ignored.
    using SearchCompletion = std::function<void(QList<QuickSearchItem>, QuickSearchErrorType)>;
    using SearchFunction = std::function<void(std::optional<QString>, SearchCompletion)>;
    // The selected id and the item itself as a QuickSearchItem QVariant (invalid when none matched).
    using ValidateAction = std::function<void(std::optional<QString>, QVariant)>;
    using Termination = std::function<void()>;

    static constexpr double resultsHeight = 400.0;
    static constexpr double emptyHeight = 28.0;

    explicit DTQuickSearchContentViewModel(QObject* parent = nullptr);

    // The panel, held weakly: Return and Escape close it.
    QWidget* supportingWindow() const;
    void setSupportingWindow(QWidget* window);

    QString searchTerm() const { return m_searchTerm; }
    void setSearchTerm(const QString& term) { m_searchTerm = term; }

    // Seconds between the last change of the term and its search; 0.5.
    double searchTimerToWaitBeforeCloudUpdate() const { return m_searchTimerToWaitBeforeCloudUpdate; }
    void setSearchTimerToWaitBeforeCloudUpdate(double seconds) { m_searchTimerToWaitBeforeCloudUpdate = seconds; }
    bool isSearchTimerPending() const { return m_searchTimer.isActive(); }

    bool isSearching() const { return m_isSearching; }
    bool isResultShown() const { return m_isResultShown; }
    double windowHeight() const { return m_windowHeight; }

    std::optional<QString> selectedItem() const { return m_selectedItem; }
    void setSelectedItem(const std::optional<QString>& id) { m_selectedItem = id; }
    // Row of the first item carrying the selected id, or -1.
    int indexOfSelectedItem() const;

    const QList<QuickSearchItem>& items() const { return m_items; }
    void setItems(const QList<QuickSearchItem>& items);
    // Grows each time the list is replaced, so views rebuild their rows only then.
    quint64 itemsRevision() const { return m_itemsRevision; }

    ValidateAction validateAction() const { return m_validateAction; }
    void setValidateAction(ValidateAction action) { m_validateAction = std::move(action); }
    SearchFunction searchFunction() const { return m_searchFunction; }
    void setSearchFunction(SearchFunction function) { m_searchFunction = std::move(function); }
    Termination termination() const { return m_termination; }
    void setTermination(Termination termination) { m_termination = std::move(termination); }

    void restartSearchTimer();
    void performSearch();
    void selectPreviousItem();
    void selectNextItem();
    void selectFirstItem();
    void selectLastItem();
    void validateSelectedItem();

private:
    void resultsDidChange();
    void searchDidComplete(quint64 search, QList<QuickSearchItem> results, QuickSearchErrorType error);
    std::optional<QString> firstItemId() const;
    void moveSelection(int step);

    QPointer<QWidget> m_supportingWindow;
    QString m_searchTerm;
    QTimer m_searchTimer;
    double m_searchTimerToWaitBeforeCloudUpdate = 0.5;
    bool m_isSearching = false;
    bool m_isResultShown = false;
    double m_windowHeight = emptyHeight;
    std::optional<QString> m_selectedItem;
    QList<QuickSearchItem> m_items;
    // First row of each id: the keys move the selection without scanning the list. Made on
    // the first look-up away from the first row, so a new list is shown without waiting for it.
    mutable QHash<QString, int> m_rowOfId;
    mutable bool m_rowOfIdBuilt = false;
    quint64 m_itemsRevision = 0;
    // The outstanding search: its number and the term it was made for.
    quint64 m_searchNumber = 0;
    QString m_searchedTerm;
    ValidateAction m_validateAction;
    SearchFunction m_searchFunction;
    Termination m_termination;
};
