#pragma once
// The popover's model and the quick-search panel's back end: the signed-in accounts and the
// one whose files are shown (its e-mail kept under "selectedUser" in the program's standard
// defaults), that account's Recent, Starred and Shared files, and the results of the
// popover's search. Reaches Drive only through the selected account's GDatabaseManager.
// One per process (shared()), made on first use and kept until the process ends. Main
// thread: Drive's answers are handed to it before any field changes. Each load and search
// carries its account; an answer for an account no longer selected is dropped.

#include "app/shared/User.h"
#include "datalayer/GData.h"
#include "datalayer/KQProviderItem.h"
#include "menubar/quicksearch/QuickSearchErrorType.h"
#include "menubar/quicksearch/QuickSearchItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CoordinatorModel;
class ErrorPageModel;
class QTimer;

namespace menubar {

class GeneralModel;

class ContentViewModel : public QObject {
    Q_OBJECT

public:
    using QuickSearchCompletion = std::function<void(QList<QuickSearchItem>, QuickSearchErrorType)>;

    // Made on first use with GeneralModel::shared().
    static ContentViewModel& shared();

    // Reads the accounts at once and starts the selected account's three loads. Without a
    // model there are no accounts and nothing loads.
    explicit ContentViewModel(GeneralModel* model, QObject* parent = nullptr);
    ~ContentViewModel() override;

    GeneralModel* model() const { return m_model; }
    ErrorPageModel* errorPageModel() const { return m_errorPageModel; }

    // Seconds the popover search waits after the last change of its term; 1.0.
    double searchTimerToWaitBeforeCloudUpdate = 1.0;
    // The popover search field's text; the field calls restartMenubarSearchTimer() after it.
    QString searchTermMenubar;

    // Published fields, each with its own change signal.
    const QList<User>& users() const { return m_users; }
    const QList<KQProviderItem>& dataRecent() const { return m_recent.rows; }
    const QList<KQProviderItem>& dataStarred() const { return m_starred.rows; }
    const QList<KQProviderItem>& dataShared() const { return m_shared.rows; }
    const QList<KQProviderItem>& dataSearched() const { return m_search.rows; }
    bool recentIsUpdating() const { return m_recent.isUpdating; }
    bool starredIsUpdating() const { return m_starred.isUpdating; }
    bool sharedIsUpdating() const { return m_shared.isUpdating; }
    bool searchIsUpdating() const { return m_search.isUpdating; }
    std::optional<User> selectedUser() const { return m_selectedUser; }
    // Runs the change handler: another e-mail saves it and reloads the three lists; the
    // account model follows the selection.
    void setSelectedUser(std::optional<User> user);

    // The selected account's coordinator, if it has one yet.
    std::shared_ptr<CoordinatorModel> selectedUserAccount() const;

    void observeUserModel();
    void syncUsers();
    void loadRecent();
    void loadShared();
    void loadStarred();
    // Saves the selection and reloads the three lists; the picker's reload button.
    void selectedUserDidChange();
    void saveSelectedUser();
    void restoreSelectedUser();

    // The popover search: 1.0 s after the last call, the current term.
    void restartMenubarSearchTimer();
    void searchMenubar();
    bool isSearchTimerActive() const;

    // The quick-search panel's search: answers once, on the main thread, always with `none`
    // (an offline account answers an empty list).
    void quickSearch(const std::optional<QString>& term, QuickSearchCompletion completion);
    // Opens the item's page on the Docs web host in the preferred browser.
    void openItem(const QString& identifier);

    // The steps an answer goes through, on any thread: rows newest opened first (the lists)
    // or Z to A by lower-cased name (the searches), both keeping Drive's order for ties.
    static QList<KQProviderItem> rowsByLastOpened(const QList<GData>& records);
    static QList<KQProviderItem> rowsByNameDescending(const QList<GData>& records);
    // Drive's answer to a quick search: the rows in Drive's order and, in `order`, where each
    // goes Z to A. Any thread; the items are made from it without moving the rows twice.
    struct SearchAnswer {
        QList<KQProviderItem> rows;
        std::vector<qsizetype> order;
    };
    static SearchAnswer searchAnswer(const QList<GData>& records);
    // Main thread: the panel's items in order, icons from the per-type cache; each item holds
    // its row.
    static QList<QuickSearchItem> quickSearchItems(SearchAnswer answer);
    static QList<QuickSearchItem> quickSearchItems(QList<KQProviderItem> rows);
    // Terms shorter than this, in user-perceived characters, never reach Drive.
    static constexpr int minimumSearchLength = 3;
    static bool isSearchable(const QString& term);

signals:
    void usersChanged();
    void dataRecentChanged();
    void dataStarredChanged();
    void dataSharedChanged();
    void dataSearchedChanged();
    void recentIsUpdatingChanged();
    void starredIsUpdatingChanged();
    void sharedIsUpdatingChanged();
    void searchIsUpdatingChanged();
    void selectedUserChanged();

private:
    enum class Category { recent, starred, shared, search };

    // One list and the load that fills it. `ticket` names the newest load; `account` and
    // `term` what it was asked for.
    struct Load {
        QList<KQProviderItem> rows;
        bool isUpdating = false;
        quint64 ticket = 0;
        QString account;
        QString term;
    };

    Load& state(Category category);
    void setRows(Category category, QList<KQProviderItem> rows);
    void setUpdating(Category category, bool updating);
    void load(Category category);
    void finishLoading(Category category, quint64 ticket, QList<KQProviderItem> rows);
    void finishSearch(quint64 ticket, QList<KQProviderItem> rows);
    QString selectedEmail() const;

    GeneralModel* m_model = nullptr;
    ErrorPageModel* m_errorPageModel = nullptr;
    QMetaObject::Connection m_modeluserCancellable;
    QTimer* m_searchTimerMenubar = nullptr;

    QList<User> m_users;
    Load m_recent;
    Load m_starred;
    Load m_shared;
    Load m_search;
    std::optional<User> m_selectedUser;
};

}  // namespace menubar
