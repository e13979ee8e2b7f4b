/*
 * Implements the application model's queries, navigation, quick look and notification handling.
 * All of them resolve the account through currentCoordinator: the first coordinator whose user
 * equals the selected user's email. WindowSteps adapts this model to the steps interfaces that the
 * collection page and the shared window code call. Through it they reach the toolbar, loading
 * page, error page, status bar and quick look without knowing this class. The constructor builds
 * the sub-models, installs the steps, then subscribes to main-thread notifications, with provider
 * changes followed only in the main application. When placeholders are replaced, rows and
 * selection are swapped in place and pending listings are superseded.
 */
#include "app/core/GeneralModel.h"

#include "app/shared/ErrorPageModel.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/CollectionViewPageSteps.h"
#include "app/browser/LoadingPageModel.h"
#include "app/browser/PageContainerModel.h"
#include "app/browser/StatusBarModel.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/SearchModel.h"
#include "app/chrome/ToolbarModel.h"
#include "app/core/DownloadProgessViewModel.h"
#include "app/core/GeneralModelQuickActions.h"
#include "app/core/KQQuickLookService.h"
#include "app/shared/AppStrings.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/MainWindowSteps.h"
#include "app/shared/OpenURLModel.h"
#include "app/shared/UserModel.h"
#include "datalayer/GDatabaseManager.h"
#include "datalayer/KQProviderItem.h"
#include "datalayer/Notifications.h"
#include "datalayer/TextHelpers.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "settings/SettingsPanelWebBrowserModel.h"

#include <QMap>
#include <QPointer>
#include <QThreadPool>
#include <utility>

namespace {

// Pseudo folder identifier that stands as the current stack while search results are shown;
// isSearching and signalProviderDidChange compare against it.
const QString kSearching = QString::fromLatin1(AppStrings::kSearchingItemsIdentifier);

// The window's part of the shared models' steps: this model's page, toolbar and search field;
// and what the page model asks of this model.
class WindowSteps final : public MainWindowSteps, public CollectionViewPageSteps {
public:
    // Holds a reference, not ownership: the model owns this object through m_steps.
    explicit WindowSteps(GeneralModel& model) : m_model(model) {}

    UserModel* userModel() const override { return m_model.userModel(); }
    std::shared_ptr<CoordinatorModel> currentCoordinator() const override { return m_model.currentCoordinator(); }
    void endSearch() override { m_model.endSearch(); }
    QString searchTerm() const override { return m_model.searchModel()->searchQuery(); }

    void setToolbarItemsShown(bool shown) override
    {
        if (shown)
            m_model.toolbarModel()->showToolbarItems();
        else
            m_model.toolbarModel()->hideToolbarItems();
    }

    // The three controls are disabled or enabled together, and observers are notified at once
    // rather than deferred.
    void setToolbarBusy(bool busy) override
    {
        ToolbarModel* toolbar = m_model.toolbarModel();
        toolbar->isSortingButtonDisabled = busy;
        toolbar->isMoreButtonDisabled = busy;
        toolbar->isSearchFieldDisabled = busy;
        toolbar->notifyChanged();
    }

    // Without buttons the back and forward flags keep their previous values, yet observers are
    // still notified and the copy flags recomputed.
    void setNavigationButtons(std::optional<NavigationButtons> buttons) override
    {
        ToolbarModel* toolbar = m_model.toolbarModel();
        if (buttons) {
            toolbar->isBackButtonDisabled = buttons->isBackButtonDisabled;
            toolbar->isForwardButtonDisabled = buttons->isForwardButtonDisabled;
        }
        toolbar->notifyChangedLater();
        // A listing may have changed the folder that Paste and Move go to.
        m_model.updateCopyFlags();
    }

    // std::exchange installs the new rows and returns the old list. Moving that list into the pool
    // task leaves its last reference there, so clearing it runs the items' destructors off the
    // main thread.
    void showRows(QList<KQProviderItem> rows) override
    {
        CollectionViewPageModel* page = m_model.pageContainerModel()->collectionViewPageModel();
        // The rows of the folder before go on a worker: destroying 100,000 takes a while.
        QList<KQProviderItem> before = std::exchange(page->items, std::move(rows));
        QThreadPool::globalInstance()->start([before = std::move(before)]() mutable { before = {}; });
        page->reloadSortedItems();
    }

    void setLoading(bool loading) override
    {
        LoadingPageModel* model = m_model.pageContainerModel()->loadingPageModel();
        model->isLoading = loading;
        model->notifyChanged();
    }

    void endLoadingAfter(int delayMs) override
    {
        LoadingPageModel* loading = m_model.pageContainerModel()->loadingPageModel();
        // After delayMs the page shows not loading regardless of any setLoading(true) made in
        // between.
        platform::MainQueue::asyncAfter(delayMs, loading, [loading] {
            loading->isLoading = false;
            loading->notifyChanged();
        });
    }

    void setSoftReload(bool softReload) override
    {
        m_model.pageContainerModel()->collectionViewPageModel()->isSoftReload = softReload;
    }

    bool isSoftReload() const override { return m_model.pageContainerModel()->collectionViewPageModel()->isSoftReload; }

    void showListingError(const QString& message, bool willLoad) override
    {
        m_model.pageContainerModel()->errorPageModel()->showFolderError(message, willLoad);
    }

    void clearListingError() override { m_model.pageContainerModel()->errorPageModel()->hideFolderError(); }

    void refreshStatusLine() override
    {
        m_model.pageContainerModel()->collectionViewPageModel()->statusBarModel()->refresh();
    }

    bool isRootFolder() const override { return m_model.isRootFolder(); }
    bool isTrashFolder() const override { return m_model.isTrashFolder(); }
    std::optional<QString> storageUsedText() const override { return m_model.storageUsedText(); }
    QString storageLimitText() const override { return m_model.storageLimitText(); }
    void updateQuickLook(const QList<KQProviderItem>& items) override { m_model.updateQuickLook(items); }

private:
    GeneralModel& m_model;
};

}  // namespace

// The static pointer is set on the first call only, so the constructor runs then and every later
// call returns the same object.
GeneralModel& GeneralModel::shared()
{
    // Lives until the process ends: views and queued blocks reach it without owning it.
    static GeneralModel* model = new GeneralModel();
    return *model;
}

GeneralModel::GeneralModel()
{
    // Each sub-model is parented to this model, placing it in Qt's object tree under it.
    m_searchModel = new SearchModel(this);
    m_toolbarModel = new ToolbarModel(this);
    m_userModel = new UserModel(this);
    m_pageContainerModel = new PageContainerModel(this);
    m_downloadProgressModel = new DownloadProgessViewModel(this);
    // The shared models reach this window through its steps; the model lives until the
    // process ends, so they are never uninstalled.
    auto steps = std::make_unique<WindowSteps>(*this);
    // The raw pointer handed to the page and to MainWindowSteps stays valid after the move into
    // m_steps, since moving a unique_ptr does not move the object it points to.
    m_pageContainerModel->collectionViewPageModel()->setSteps(steps.get());
    installQuickActionsSteps(*this, m_pageContainerModel->collectionViewPageModel()->fileDetailPageModel()->quickactionsModel());
    MainWindowSteps::install(steps.get());
    m_steps = std::move(steps);

    // Provider changes, placeholder replacements and loading the accounts are handled only in the
    // main application; connectivity and backend errors are followed in every app.
    const bool isMainApplication = OpenURLModel::currentApp() == OpenURLModel::App::main;
    auto& center = platform::NotificationCenter::defaultCenter();
    constexpr auto onMain = platform::NotificationCenter::Delivery::MainThread;
    if (isMainApplication) {
        // Each token is kept so the destructor can remove exactly these observers.
        m_observers << center.addObserver(
            QString::fromLatin1(Notifications::KQSignalProviderDidChange), this,
            [this](const platform::Notification&) { signalProviderDidChange(); }, onMain);
        // The notification's object carries the placeholder-to-item map that placeholdersReplaced
        // checks and reads.
        m_observers << center.addObserver(
            QString::fromLatin1(Notifications::KQSignalProviderDidChangeFolders), this,
            [this](const platform::Notification& n) { placeholdersReplaced(n); }, onMain);
    }
    m_observers << center.addObserver(
        QString::fromLatin1(Notifications::KQNetworkConnectionDidChange), this,
        [this](const platform::Notification&) { networkConnectiondidChange(); }, onMain);
    m_observers << center.addObserver(
        QString::fromLatin1(Notifications::KQDatabaseBackendErrorRaised), this,
        [this](const platform::Notification& n) { databaseBackEndErrorRaised(n); }, onMain);
    if (isMainApplication) {
        // After shared() has returned, so the accounts' coordinators can reach this model.
        platform::MainQueue::async(this, [this] { m_userModel->reloadUsers(); });
    }
}

GeneralModel::~GeneralModel()
{
    // Removing every token registered in the constructor keeps handlers from running on a
    // destroyed model.
    for (const auto token : std::as_const(m_observers))
        platform::NotificationCenter::defaultCenter().removeObserver(token);
}

QList<std::shared_ptr<CoordinatorModel>> GeneralModel::coordinatorsOfSelectedUser() const
{
    QList<std::shared_ptr<CoordinatorModel>> found;
    // Without a selected user the list stays empty, so every query built on currentCoordinator
    // gives its fallback.
    const std::optional<User> selected = m_userModel->selectedUser();
    if (!selected)
        return found;
    for (const auto& coordinator : std::as_const(m_userModel->coordinators)) {
        // Several coordinators can share one email; they are kept in the order of the user model's
        // list.
        if (coordinator->user == selected->email)
            found.append(coordinator);
    }
    return found;
}

std::shared_ptr<CoordinatorModel> GeneralModel::currentCoordinator() const
{
    const auto found = coordinatorsOfSelectedUser();
    // The first match is the current coordinator; nullptr when nothing matches.
    return found.isEmpty() ? nullptr : found.first();
}

std::optional<QString> GeneralModel::currentFolderIdentifier() const
{
    const auto coordinator = currentCoordinator();
    // nullopt both without a coordinator and while the coordinator shows no folder.
    return coordinator ? coordinator->currentStack : std::nullopt;
}

std::shared_ptr<GDatabaseManager> GeneralModel::currentDatabaseManager() const
{
    const auto coordinator = currentCoordinator();
    return coordinator ? coordinator->databaseManager : nullptr;
}

bool GeneralModel::hasTrashedItems() const
{
    const auto manager = currentDatabaseManager();
    // False without a manager; otherwise true as soon as filterData(true) returns at least one
    // record.
    return manager && !manager->filterData(true).isEmpty();
}

bool GeneralModel::isTrashFolder() const
{
    const auto coordinator = currentCoordinator();
    return coordinator && coordinator->isInside(QString(GData::trashItemIdentifier));
}

bool GeneralModel::isSharedWithMeFolder() const
{
    const auto coordinator = currentCoordinator();
    return coordinator && coordinator->isInside(QString(GData::sharedWithMeItemIdentifier));
}

bool GeneralModel::isSearching() const
{
    // An optional compared with a QString: false whenever no folder is current.
    return currentFolderIdentifier() == kSearching;
}

bool GeneralModel::isRootFolder() const
{
    // Like isSearching, false without a current folder.
    return currentFolderIdentifier() == QString(GData::rootGenericIdentifier);
}

std::optional<QString> GeneralModel::storageUsedText() const
{
    const auto coordinator = currentCoordinator();
    // A negative usage is no figure at all: the status line leaves storage out.
    if (!coordinator || !coordinator->userInfo || coordinator->userInfo->usage < 0)
        return std::nullopt;
    // Only a present, non-negative usage reaches the formatter; 0 is formatted like any other
    // figure.
    return TextHelpers::toString(coordinator->userInfo->usage);
}

QString GeneralModel::storageLimitText() const
{
    const auto coordinator = currentCoordinator();
    // Drive's -1 means no limit; any other negative figure cannot be a limit either.
    if (!coordinator || !coordinator->userInfo || !coordinator->userInfo->limit || *coordinator->userInfo->limit < 0)
        return QStringLiteral("unlimited");
    // Example: a limit of -1, or no limit value at all, gives "unlimited", while a limit of 0 is
    // formatted as a figure.
    return TextHelpers::toString(*coordinator->userInfo->limit);
}

std::optional<QString> GeneralModel::currentAccessToken() const
{
    const auto manager = currentDatabaseManager();
    return manager ? manager->userAccessToken() : std::nullopt;
}

std::optional<bool> GeneralModel::isCurrentAccessTokenExpired() const
{
    const auto manager = currentDatabaseManager();
    return manager ? manager->isTokenExpired() : std::nullopt;
}

void GeneralModel::refreshCurrentAccessToken(std::function<void(std::optional<bool>)> completion)
{
    // Without a manager the completion runs synchronously with nullopt, before this call returns.
    const auto manager = currentDatabaseManager();
    if (!manager) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    manager->refreshToken([completion = std::move(completion)](std::optional<bool> answer) {
        // The answer is handed to the main queue before the completion runs, so callers always see
        // it on the main thread whatever thread refreshToken answers on.
        platform::MainQueue::async(static_cast<QObject*>(nullptr), [completion, answer] {
            if (completion)
                completion(answer);
        });
    });
}

void GeneralModel::requestToForceRefresh()
{
    const auto coordinator = currentCoordinator();
    // Nothing happens without a current folder; loadFolder gets true here, where
    // goToNavigationStack passes false.
    if (coordinator && coordinator->currentStack)
        coordinator->loadFolder(*coordinator->currentStack, true);
}

void GeneralModel::endSearch()
{
    // The query is cleared even without a coordinator, so the search field empties in every case.
    if (const auto coordinator = currentCoordinator())
        coordinator->endSearch();
    m_searchModel->setSearchQuery(QString());
}

QList<StackForNavigationMenu> GeneralModel::backwardNavigationStack() const
{
    QList<StackForNavigationMenu> rows;
    const auto coordinator = currentCoordinator();
    if (!coordinator || !coordinator->currentStack)
        return rows;
    // indexOf gives -1 when the current folder is not in the stack, which leaves the loop empty.
    // Example: stack [root, A, B] with B current gives index 2, so rows for root and A only.
    const qsizetype current = coordinator->currentNavigationStack.indexOf(*coordinator->currentStack);
    for (qsizetype i = 0; i < current; ++i) {
        const QString& identifier = coordinator->currentNavigationStack.at(i);
        rows.append({identifier, coordinator->folderName(identifier), coordinator->folderIcon(identifier)});
    }
    return rows;
}

void GeneralModel::goToNavigationStack(const std::optional<QString>& identifier)
{
    const auto coordinator = currentCoordinator();
    if (!coordinator || !identifier)
        return;
    // Cleared before loadFolder so the listing it starts sees isSoftReload as false.
    m_pageContainerModel->collectionViewPageModel()->isSoftReload = false;
    coordinator->currentStack = *identifier;
    coordinator->loadFolder(*identifier, false);
}

bool GeneralModel::isQuickLookable(const KQProviderItem& row)
{
    // All four tests must hold. A downloadable file passes, while a folder, either pseudo folder,
    // or a row whose canDownload is false does not.
    return row.contentType() != platform::ContentType::folder() && row.mimeType() != KQProviderItem::trashMimeType
           && row.mimeType() != KQProviderItem::sharedWithMeMimeType && row.canDownload();
}

void GeneralModel::quickLook(const QList<KQProviderItem>& rows)
{
    // Only the first row counts; the rest of the selection is ignored, and an empty list opens
    // nothing.
    if (rows.isEmpty() || !isQuickLookable(rows.first()))
        return;
    // The browser choice is read from the settings on each call.
    KQQuickLookService::open(rows.first(), SettingsPanelWebBrowserModel::loadWebBrowser());
}

void GeneralModel::updateQuickLook(const QList<KQProviderItem>& rows)
{
    // A row that cannot be previewed closes the panel as no row does: left alone, the panel
    // would go on showing a file that is no longer selected.
    const std::optional<KQProviderItem> row =
        rows.isEmpty() || !isQuickLookable(rows.first()) ? std::nullopt : std::optional(rows.first());
    KQQuickLookService::update(row, SettingsPanelWebBrowserModel::loadWebBrowser());
}

void GeneralModel::selectItem(const GData& data)
{
    CollectionViewPageModel* page = m_pageContainerModel->collectionViewPageModel();
    // The selection becomes exactly this one item, and the signal carries the page's resulting
    // selection.
    page->setSelectedItems({KQProviderItem(data)});
    emit page->selectedItemsDidChangeExternally(page->selectedItems());
}

void GeneralModel::placeholdersReplaced(const platform::Notification& notification)
{
    // Notifications whose object is not a QString-to-QString map are ignored. Keys are placeholder
    // identifiers, and values are the identifiers of the items that replaced them.
    if (notification.object.metaType() != QMetaType::fromType<QMap<QString, QString>>())
        return;
    const QMap<QString, QString> replaced = notification.object.value<QMap<QString, QString>>();
    const auto manager = currentDatabaseManager();
    if (!manager || replaced.isEmpty())
        return;
    // The rows shown and the selection follow now, together, not with the change signal that
    // comes later: the mirror holds Drive's items already, and the page drops a selected row
    // its rows lack, so a listing or a sort before that signal would lose them for good. The
    // data layer's changes carry no pairing: the table says which item took whose place.
    CollectionViewPageModel* page = m_pageContainerModel->collectionViewPageModel();
    QList<KQProviderItem> rows;
    // Rows keep their order: a replacing item takes its placeholder's position.
    rows.reserve(page->items.size());
    bool rowsChanged = false;
    for (const KQProviderItem& item : std::as_const(page->items)) {
        const auto found = replaced.constFind(item.itemIdentifier);
        if (found == replaced.cend()) {
            rows.append(item);
            continue;
        }
        rowsChanged = true;
        // Moved elsewhere, trashed or deleted before Drive answered: the row goes.
        const std::optional<GData> record = manager->data(*found);
        // Example: placeholder P in folder F, not trashed, maps to D. If D's record is in F and
        // not trashed, D's row takes P's place; if D now sits in folder G, the row is dropped.
        if (record && record->parentFolderID == item.data->parentFolderID && record->trashed == item.data->trashed)
            rows.append(KQProviderItem(*record));
    }
    // Rows are replaced and re-sorted only when at least one row was in the map, so an unrelated
    // notification causes no re-sort.
    if (rowsChanged) {
        page->items = std::move(rows);
        page->reloadSortedItems();
    }

    // Built on a copy; the page's selection is replaced once, at the end.
    const QSet<KQProviderItem> before = page->selectedItems();
    QSet<KQProviderItem> selection;
    bool changed = false;
    for (const KQProviderItem& item : before) {
        const auto found = replaced.constFind(item.itemIdentifier);
        if (found == replaced.cend()) {
            selection.insert(item);
            continue;
        }
        // Unlike the rows, a selected item is kept whatever its folder or trash state, as long as
        // the mirror still has the replacing record.
        changed = true;
        // An item deleted before Drive answered is gone from the mirror: it leaves the selection.
        if (const std::optional<GData> record = manager->data(*found))
            selection.insert(KQProviderItem(*record));
    }
    if (changed) {
        page->setSelectedItems(selection);
        emit page->selectedItemsDidChangeExternally(selection);
    }
    // A listing read from the mirror before the swap, still on its way, would put the
    // placeholders back and take Drive's items out of the selection.
    if (rowsChanged || changed) {
        // Listings are superseded only when rows or selection actually changed.
        if (const auto coordinator = currentCoordinator())
            coordinator->supersedeListingsAsked();
    }
}

void GeneralModel::signalProviderDidChange()
{
    const auto coordinator = currentCoordinator();
    const auto manager = coordinator ? coordinator->databaseManager : nullptr;
    // Returning here leaves the pending change lists uncleared for the next notification.
    if (!manager)
        return;
    // Both lists are read first and cleared at the end, whether or not a listing starts.
    const QList<GData> removed = manager->changeToEnumerateRemove();
    const QList<GData> updated = manager->changeToEnumerateUpdate();

    const std::optional<QString> folder = coordinator->currentStack;
    bool mustList = false;
    if (folder) {
        // While searching, any change lists the results again. Otherwise a listing starts only if
        // a removed or updated record's parent is the folder shown. Example: with folder F shown,
        // an update to a record in F reloads F, but one in G does not.
        mustList = *folder == kSearching;
        for (const QList<GData>* list : {&removed, &updated}) {
            mustList = mustList || std::any_of(list->begin(), list->end(), [&](const GData& data) {
                           return data.parentFolderID == *folder;
                       });
        }
    }
    if (mustList)
        coordinator->loadFolder(*folder, false);
    manager->clearChangesToEnumerate();
}

void GeneralModel::networkConnectiondidChange()
{
    // Losing the connection does nothing; only a change to connected refreshes the current
    // coordinator.
    if (!GDatabaseManager::areWeConnected())
        return;
    if (const auto coordinator = currentCoordinator())
        coordinator->refresh();
}

void GeneralModel::databaseBackEndErrorRaised(const platform::Notification& notification)
{
    if (notification.object.metaType() != QMetaType::fromType<platform::Error>())
        return;
    const qint64 code = notification.object.value<platform::Error>().code;
    // Only codes 10 and 20 lead to a recheck; any other code, or an object that is not a
    // platform::Error, is ignored.
    if (code != 10 && code != 20)
        return;
    // The data layer cancelled that transfer's progress; the others still running stay shown.
    m_downloadProgressModel->recheck();
}
