#include "menubar/ContentViewModel.h"

#include "app/shared/CoordinatorModel.h"
#include "app/shared/ErrorPageModel.h"
#include "app/shared/IconDocumentBuilder.h"
#include "app/shared/OpenInPreferredBrowser.h"
#include "app/shared/UserModel.h"
#include "datalayer/GDatabaseManager.h"
#include "datalayer/GDownloadWorker.h"
#include "menubar/GeneralModel.h"
#include "menubar/MenuBarStrings.h"
#include "platform/CompletionOnce.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <vector>

namespace menubar {

namespace {

QString selectedUserKey()
{
    return QString::fromLatin1(MenuBarStrings::kSelectedUserKey);
}

QList<KQProviderItem> rowsOf(const QList<GData>& records)
{
    QList<KQProviderItem> rows;
    rows.reserve(records.size());
    for (const GData& record : records)
        rows.append(KQProviderItem(record));
    return rows;
}

// Where each row goes, greatest key first, stable. The rows are large: their order is worked
// out on their keys alone.
template <class KeyOf>
std::vector<qsizetype> orderDescending(const QList<KQProviderItem>& rows, KeyOf keyOf)
{
    using Key = decltype(keyOf(rows.first()));
    std::vector<std::pair<Key, qsizetype>> keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys.emplace_back(keyOf(rows[i]), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<qsizetype> order;
    order.reserve(keys.size());
    for (const auto& key : keys)
        order.push_back(key.second);
    return order;
}

// Position i takes the row at order[i]; each row moves once, in place, along the cycles of
// the order.
QList<KQProviderItem> inOrder(QList<KQProviderItem> rows, const std::vector<qsizetype>& order)
{
    const qsizetype count = rows.size();
    KQProviderItem* const row = rows.data();
    std::vector<bool> placed(count, false);
    for (qsizetype start = 0; start < count; ++start) {
        if (placed[start] || order[start] == start)
            continue;
        KQProviderItem first = std::move(row[start]);
        qsizetype at = start;
        while (true) {
            placed[at] = true;
            const qsizetype from = order[at];
            if (from == start) {
                row[at] = std::move(first);
                break;
            }
            row[at] = std::move(row[from]);
            at = from;
        }
    }
    return rows;
}

QStringView nameKey(const KQProviderItem& row)
{
    return row.filenamelowercase;
}

// What a row's icon depends on (see KQProviderItem::contentImageType()).
QString iconKey(const KQProviderItem& row)
{
    if (row.isAlias())
        return QStringLiteral("alias:") + row.data->shortcut_targetMimeType;
    if (row.itemIdentifier == KQProviderItem::rootItemIdentifier)
        return QStringLiteral("root");
    return row.data->mimeType;
}

}  // namespace

ContentViewModel& ContentViewModel::shared()
{
    // Never destroyed: the panel and the status item may still call in while the process ends.
    static ContentViewModel* const instance = new ContentViewModel(&GeneralModel::shared());
    return *instance;
}

ContentViewModel::ContentViewModel(GeneralModel* model, QObject* parent)
    : QObject(parent), m_model(model), m_errorPageModel(new ErrorPageModel(this))
{
    if (m_model)
        m_model->userModel()->loadUsers();
    observeUserModel();
    syncUsers();
}

ContentViewModel::~ContentViewModel()
{
    disconnect(m_modeluserCancellable);
}

QString ContentViewModel::selectedEmail() const
{
    return m_selectedUser ? m_selectedUser->email : QString();
}

void ContentViewModel::setSelectedUser(std::optional<User> user)
{
    const std::optional<User> old = std::exchange(m_selectedUser, std::move(user));
    if (old != m_selectedUser)
        emit selectedUserChanged();
    const bool sameAccount = old.has_value() == m_selectedUser.has_value() && (!old || old->email == m_selectedUser->email);
    if (!sameAccount)
        selectedUserDidChange();
    if (m_model)
        m_model->userModel()->setSelectedUser(m_selectedUser);
}

std::shared_ptr<CoordinatorModel> ContentViewModel::selectedUserAccount() const
{
    if (!m_model || !m_selectedUser)
        return nullptr;
    for (const auto& coordinator : std::as_const(m_model->userModel()->coordinators)) {
        if (coordinator->user == m_selectedUser->email)
            return coordinator;
    }
    return nullptr;
}

void ContentViewModel::observeUserModel()
{
    disconnect(m_modeluserCancellable);
    if (!m_model)
        return;
    // The account model announces its new list before it makes the coordinators of new
    // e-mails: the lists of an account added now would find none and stay empty.
    m_modeluserCancellable = connect(m_model->userModel(), &platform::ObservableModel::changed, this, [this] {
        QPointer<ContentViewModel> self(this);
        platform::MainQueue::async(static_cast<QObject*>(nullptr), [self] {
            if (self)
                self->syncUsers();
        });
    });
}

void ContentViewModel::syncUsers()
{
    m_users = m_model ? m_model->userModel()->users : QList<User>();
    emit usersChanged();
    if (!m_selectedUser) {
        restoreSelectedUser();
        return;
    }
    if (m_users.contains(*m_selectedUser))
        return;
    // A re-read makes new identifiers: the selection passes through none and is found again
    // by its e-mail, which reloads its lists.
    setSelectedUser(std::nullopt);
    restoreSelectedUser();
}

void ContentViewModel::restoreSelectedUser()
{
    // Anything but a string under the key counts as nothing saved.
    const std::optional<QString> saved = platform::UserDefaults::standard().string(selectedUserKey());
    if (saved) {
        const auto found =
            std::find_if(m_users.begin(), m_users.end(), [&](const User& user) { return user.email == *saved; });
        if (found != m_users.end()) {
            setSelectedUser(*found);
            return;
        }
    }
    setSelectedUser(m_users.isEmpty() ? std::nullopt : std::optional<User>(m_users.first()));
}

void ContentViewModel::selectedUserDidChange()
{
    // The results on show are the previous account's: they go, and the term on show is
    // searched in the account now selected. A search still running for the previous account
    // searches again when it ends; a pending keystroke delay will search by itself.
    setRows(Category::search, {});
    if (!m_search.isUpdating && !isSearchTimerActive())
        searchMenubar();
    if (!m_selectedUser)
        return;
    saveSelectedUser();
    loadRecent();
    loadShared();
    loadStarred();
}

void ContentViewModel::saveSelectedUser()
{
    if (m_selectedUser)
        platform::UserDefaults::standard().setString(selectedUserKey(), m_selectedUser->email);
    else
        platform::UserDefaults::standard().removeObject(selectedUserKey());
}

ContentViewModel::Load& ContentViewModel::state(Category category)
{
    switch (category) {
    case Category::recent:
        return m_recent;
    case Category::starred:
        return m_starred;
    case Category::shared:
        return m_shared;
    case Category::search:
        break;
    }
    return m_search;
}

void ContentViewModel::setRows(Category category, QList<KQProviderItem> rows)
{
    state(category).rows = std::move(rows);
    switch (category) {
    case Category::recent:
        emit dataRecentChanged();
        break;
    case Category::starred:
        emit dataStarredChanged();
        break;
    case Category::shared:
        emit dataSharedChanged();
        break;
    case Category::search:
        emit dataSearchedChanged();
        break;
    }
}

void ContentViewModel::setUpdating(Category category, bool updating)
{
    Load& load = state(category);
    if (load.isUpdating == updating)
        return;
    load.isUpdating = updating;
    switch (category) {
    case Category::recent:
        emit recentIsUpdatingChanged();
        break;
    case Category::starred:
        emit starredIsUpdatingChanged();
        break;
    case Category::shared:
        emit sharedIsUpdatingChanged();
        break;
    case Category::search:
        emit searchIsUpdatingChanged();
        break;
    }
}

void ContentViewModel::loadRecent()
{
    load(Category::recent);
}

void ContentViewModel::loadShared()
{
    load(Category::shared);
}

void ContentViewModel::loadStarred()
{
    load(Category::starred);
}

void ContentViewModel::load(Category category)
{
    Load& current = state(category);
    const QString account = selectedEmail();
    // The same account's list is on its way; another account's answer will be dropped.
    if (current.isUpdating && current.account == account)
        return;
    const quint64 ticket = ++current.ticket;
    current.account = account;
    setUpdating(category, true);
    setRows(category, {});
    const std::shared_ptr<CoordinatorModel> coordinator = selectedUserAccount();
    if (!coordinator) {
        setUpdating(category, false);
        setRows(category, {});
        return;
    }
    // Drive answers on its own thread (offline: at once, here); the rows are built there and
    // handed to the main thread.
    QPointer<ContentViewModel> self(this);
    auto answer = [self, category, ticket](QList<GData> records) {
        QList<KQProviderItem> rows = rowsByLastOpened(records);
        platform::MainQueue::async(static_cast<QObject*>(nullptr), [self, category, ticket, rows = std::move(rows)] {
            if (self)
                self->finishLoading(category, ticket, rows);
        });
    };
    GDatabaseManager& manager = *coordinator->databaseManager;
    switch (category) {
    case Category::recent:
        manager.widgetListForRecent(std::move(answer));
        break;
    case Category::starred:
        manager.widgetListForStarred(std::move(answer));
        break;
    case Category::shared:
        manager.widgetListForShared(std::move(answer));
        break;
    case Category::search:
        break;
    }
}

void ContentViewModel::finishLoading(Category category, quint64 ticket, QList<KQProviderItem> rows)
{
    Load& current = state(category);
    if (ticket != current.ticket)
        return;  // a newer load of the category owns the flag and the list
    setUpdating(category, false);
    if (current.account != selectedEmail())
        return;  // another account's files; the list stays empty
    setRows(category, std::move(rows));
}

void ContentViewModel::restartMenubarSearchTimer()
{
    if (!m_searchTimerMenubar) {
        m_searchTimerMenubar = new QTimer(this);
        m_searchTimerMenubar->setSingleShot(true);
        connect(m_searchTimerMenubar, &QTimer::timeout, this, &ContentViewModel::searchMenubar);
    }
    m_searchTimerMenubar->start(int(searchTimerToWaitBeforeCloudUpdate * 1000));
}

bool ContentViewModel::isSearchTimerActive() const
{
    return m_searchTimerMenubar && m_searchTimerMenubar->isActive();
}

bool ContentViewModel::isSearchable(const QString& term)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, term);
    int count = 0;
    while (count < minimumSearchLength && finder.toNextBoundary() != -1)
        ++count;
    return count >= minimumSearchLength;
}

void ContentViewModel::searchMenubar()
{
    // One search at a time; when it ends it searches the term typed meanwhile.
    if (m_search.isUpdating)
        return;
    setRows(Category::search, {});
    if (searchTermMenubar.isEmpty())
        return;
    setUpdating(Category::search, true);
    const std::shared_ptr<CoordinatorModel> coordinator = selectedUserAccount();
    if (!coordinator || !isSearchable(searchTermMenubar)) {
        setUpdating(Category::search, false);
        setRows(Category::search, {});
        return;
    }
    const quint64 ticket = ++m_search.ticket;
    m_search.account = selectedEmail();
    m_search.term = searchTermMenubar;
    QPointer<ContentViewModel> self(this);
    // Drive's thread sorts; the main thread takes the rows.
    coordinator->databaseManager->widgetListForSearch(m_search.term, [self, ticket](QList<GData> records) {
        QList<KQProviderItem> rows = rowsByNameDescending(records);
        platform::MainQueue::async(static_cast<QObject*>(nullptr), [self, ticket, rows = std::move(rows)] {
            if (self)
                self->finishSearch(ticket, rows);
        });
    });
}

void ContentViewModel::finishSearch(quint64 ticket, QList<KQProviderItem> rows)
{
    if (ticket != m_search.ticket)
        return;
    setUpdating(Category::search, false);
    // The user typed on, or picked another account, while Drive searched: what is shown must
    // belong to the field's term and the shown account.
    if (m_search.term != searchTermMenubar || m_search.account != selectedEmail()) {
        searchMenubar();
        return;
    }
    setRows(Category::search, std::move(rows));
}

void ContentViewModel::quickSearch(const std::optional<QString>& term, QuickSearchCompletion completion)
{
    const QString text = term.value_or(QString());
    const std::shared_ptr<CoordinatorModel> coordinator = selectedUserAccount();
    if (!coordinator || !isSearchable(text)) {
        completion({}, QuickSearchErrorType::none);
        return;
    }
    auto done = std::make_shared<platform::CompletionOnce<QList<QuickSearchItem>, QuickSearchErrorType>>(
        std::move(completion));
    // Sorted on Drive's thread; icons are made on the main thread, where the panel is called,
    // also once this model is gone.
    coordinator->databaseManager->widgetListForSearch(text, [done](QList<GData> records) {
        SearchAnswer answer = searchAnswer(records);
        platform::MainQueue::async(static_cast<QObject*>(nullptr), [done, answer = std::move(answer)]() mutable {
            (*done)(quickSearchItems(std::move(answer)), QuickSearchErrorType::none);
        });
    });
}

void ContentViewModel::openItem(const QString& identifier)
{
    if (identifier.isEmpty())
        return;
    const QUrl url = GDownloadWorker::linkFileURL(identifier);
    if (!url.isValid())
        return;
    openInPreferredBrowser(url);
}

QList<KQProviderItem> ContentViewModel::rowsByLastOpened(const QList<GData>& records)
{
    QList<KQProviderItem> rows = rowsOf(records);
    const auto order = orderDescending(rows, [](const KQProviderItem& row) { return row.data->lastOpened; });
    return inOrder(std::move(rows), order);
}

QList<KQProviderItem> ContentViewModel::rowsByNameDescending(const QList<GData>& records)
{
    QList<KQProviderItem> rows = rowsOf(records);
    const auto order = orderDescending(rows, nameKey);
    return inOrder(std::move(rows), order);
}

ContentViewModel::SearchAnswer ContentViewModel::searchAnswer(const QList<GData>& records)
{
    SearchAnswer answer{rowsOf(records), {}};
    answer.order = orderDescending(answer.rows, nameKey);
    return answer;
}

QList<QuickSearchItem> ContentViewModel::quickSearchItems(QList<KQProviderItem> rows)
{
    std::vector<qsizetype> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    return quickSearchItems(SearchAnswer{std::move(rows), std::move(order)});
}

QList<QuickSearchItem> ContentViewModel::quickSearchItems(SearchAnswer answer)
{
    IconDocumentBuilder& icons = IconDocumentBuilder::shared();
    // A variant can only copy a row in: it is made from an empty row, cheap to copy, and the
    // row then moves into it, sparing a large answer a copy of every field.
    static const KQProviderItem blank{GData()};
    // An answer holds few types: each is looked up once.
    QHash<QString, QIcon> byType;
    QList<QuickSearchItem> items;
    items.reserve(answer.rows.size());
    KQProviderItem* const rows = answer.rows.data();
    for (const qsizetype index : answer.order) {
        KQProviderItem& row = rows[index];
        const QString key = iconKey(row);
        auto icon = byType.constFind(key);
        if (icon == byType.constEnd())
            icon = byType.insert(key, icons.icon(row.contentImageType()));
        QuickSearchItem item{row.itemIdentifier, row.filenameNoExt, *icon, QVariant::fromValue(blank)};
        *static_cast<KQProviderItem*>(item.representedObject.data()) = std::move(row);
        items.append(std::move(item));
    }
    return items;
}

}  // namespace menubar
