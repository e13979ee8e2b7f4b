#include "app/shared/CoordinatorModel.h"

#include "app/shared/AppStrings.h"
#include "app/shared/MainWindowSteps.h"
#include "datalayer/GBackEnd.h"
#include "datalayer/GBackEndCachingActions.h"
#include "datalayer/GDatabaseManager.h"
#include "datalayer/KQProviderItem.h"
#include "datalayer/Notifications.h"
#include "datalayer/ui/KQProviderItemImages.h"
#include "googleapi/EndpointSettings.h"
#include "platform/MainQueue.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

const QString kRoot = QString(GData::rootGenericIdentifier);
const QString kTrash = QString(GData::trashItemIdentifier);
const QString kSharedWithMe = QString(GData::sharedWithMeItemIdentifier);
const QString kSearching = QString::fromLatin1(AppStrings::kSearchingItemsIdentifier);

// The main window's part of each step; a companion program has none.
MainWindowSteps* window()
{
    return MainWindowSteps::installed();
}

void setLoading(bool loading)
{
    if (MainWindowSteps* steps = window())
        steps->setLoading(loading);
}

void setToolbarBusy(bool busy)
{
    if (MainWindowSteps* steps = window())
        steps->setToolbarBusy(busy);
}

void setSoftReload(bool softReload)
{
    if (MainWindowSteps* steps = window())
        steps->setSoftReload(softReload);
}

QString searchTerm()
{
    MainWindowSteps* steps = window();
    return steps ? steps->searchTerm() : QString();
}

std::function<QIcon()>& genericFolderIconProvider()
{
    static std::function<QIcon()> provider;
    return provider;
}

// Runs `step` on the main thread with the coordinator, if it is still there: at once when
// already on the main thread (answers from the mirror arrive inside the call), else queued.
template <class Step>
void onMainThread(const std::weak_ptr<CoordinatorModel>& weak, Step step)
{
    if (platform::MainQueue::isMainThread()) {
        if (auto self = weak.lock())
            step(*self);
        return;
    }
    platform::MainQueue::async(static_cast<QObject*>(nullptr), [weak, step = std::move(step)]() mutable {
        if (auto self = weak.lock())
            step(*self);
    });
}

}  // namespace

CoordinatorModel::CoordinatorModel(const QString& email)
    : user(email),
      databaseManager(GDatabaseManager::create(email, KQDriveInterface::AccountStore::shared(),
                                               googleapi::endpointsFromSettings())),
      m_searchTimer(new QTimer(this)),
      m_listingRetryTimer(new QTimer(this))
{
    m_searchTimer->setSingleShot(true);
    connect(m_searchTimer, &QTimer::timeout, this, &CoordinatorModel::runSearch);
    m_listingRetryTimer->setSingleShot(true);
    connect(m_listingRetryTimer, &QTimer::timeout, this, &CoordinatorModel::listAgain);

    auto& center = platform::NotificationCenter::defaultCenter();
    m_foldersObserver = center.addObserver(
        QString::fromLatin1(Notifications::KQSignalProviderDidChangeFolders), this,
        [this](const platform::Notification& n) { databaseFolderDidChange(n); },
        platform::NotificationCenter::Delivery::MainThread);
    m_userInfoObserver = center.addObserver(
        QString::fromLatin1(Notifications::KQSignalProviderUserInfoNeedUpdate), this,
        [this](const platform::Notification&) { updateUserInfo(); },
        platform::NotificationCenter::Delivery::MainThread);
}

CoordinatorModel::~CoordinatorModel()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(m_foldersObserver);
    center.removeObserver(m_userInfoObserver);
    m_searchTimer->stop();
    m_listingRetryTimer->stop();
    std::fputs("DEINIT CoordinatorModel\n", stdout);
    std::fflush(stdout);
}

// History.

namespace {

// The position of the current entry; 0 when there is none or it is not in the history.
qsizetype currentIndex(const QStringList& stack, const std::optional<QString>& current)
{
    if (!current)
        return 0;
    return std::max<qsizetype>(stack.indexOf(*current), 0);
}

}  // namespace

void CoordinatorModel::navigate(std::optional<QString> identifier)
{
    if (!identifier)
        return;
    setSoftReload(false);
    const qsizetype i = currentIndex(currentNavigationStack, currentStack);
    if (currentStack && i < currentNavigationStack.size() - 1)
        currentNavigationStack = currentNavigationStack.mid(0, i + 1);
    else if (!currentStack && currentNavigationStack.size() >= 2)
        currentNavigationStack = currentNavigationStack.mid(0, 1);
    // An entry already in the history becomes current again; what follows it stays as
    // forward history.
    if (!currentNavigationStack.contains(*identifier))
        currentNavigationStack.append(*identifier);
    currentStack = *identifier;
    loadFolder(*identifier, false);
}

void CoordinatorModel::goBack()
{
    if (!currentStack || currentNavigationStack.isEmpty())
        return;
    const qsizetype position = std::max<qsizetype>(currentIndex(currentNavigationStack, currentStack) - 1, 0);
    currentStack = currentNavigationStack.at(position);
    setSoftReload(false);
    loadFolder(*currentStack, false);
}

void CoordinatorModel::goForward()
{
    if (!currentStack || currentNavigationStack.isEmpty())
        return;
    const qsizetype position = std::min<qsizetype>(currentIndex(currentNavigationStack, currentStack) + 1,
                                                   currentNavigationStack.size() - 1);
    currentStack = currentNavigationStack.at(position);
    setSoftReload(false);
    loadFolder(*currentStack, false);
}

void CoordinatorModel::updateNavigationButtons()
{
    postWindowTitle();
    MainWindowSteps* steps = window();
    if (!steps)
        return;
    std::optional<MainWindowSteps::NavigationButtons> buttons;
    if (currentNavigationStack.size() < 2) {
        buttons = MainWindowSteps::NavigationButtons{true, true};
    } else if (currentStack) {
        const qsizetype found = currentNavigationStack.indexOf(*currentStack);
        buttons = MainWindowSteps::NavigationButtons{
            found <= 0, currentIndex(currentNavigationStack, currentStack) == currentNavigationStack.size() - 1};
    }
    steps->setNavigationButtons(buttons);
}

void CoordinatorModel::postWindowTitle()
{
    const QString name = QString::fromLatin1(AppStrings::KQUpdateWindowTitle);
    auto& center = platform::NotificationCenter::defaultCenter();
    if (currentStack)
        center.post(name, folderName(*currentStack));
    else
        center.post(name);
}

QString CoordinatorModel::folderName(const QString& identifier) const
{
    if (identifier == kRoot)
        return QString::fromLatin1(AppStrings::kDefaultTitle);
    if (identifier == kTrash)
        return KQProviderItem(GData::trashItem()).filename;
    if (identifier == kSharedWithMe)
        return KQProviderItem(GData::sharedWithMeItem()).filename;
    if (identifier == kSearching)
        return KQProviderItem(GData::searchingItem()).filename;
    return databaseManager->dataFilename(identifier).value_or(QString::fromLatin1(AppStrings::kDefaultTitle));
}

QIcon CoordinatorModel::folderIcon(const QString& identifier) const
{
    // Pictures need a GUI application; a program without one gets no icon.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QIcon();
    if (identifier == kTrash)
        return QIcon(QPixmap::fromImage(KQProviderItemImages::trashLightEmpty()));
    if (identifier == kSharedWithMe)
        return QIcon(QPixmap::fromImage(KQProviderItemImages::sharedIcon()));
    if (identifier == kSearching)
        return QIcon(QPixmap::fromImage(KQProviderItemImages::searchIcon()));
    const auto& provider = genericFolderIconProvider();
    return provider ? provider() : QIcon();
}

void CoordinatorModel::setGenericFolderIconProvider(std::function<QIcon()> provider)
{
    genericFolderIconProvider() = std::move(provider);
}

bool CoordinatorModel::isInside(const QString& identifier) const
{
    if (currentStack == identifier)
        return true;
    if (!currentStack)
        return false;
    // The Trash, "Shared With Me" and search results each begin a place of their own: the
    // nearest of them at or before the current entry is the one it lies inside. Reached
    // from the Trash, "Shared With Me" or a search is not a Trash listing.
    const auto beginsAPlace = [](const QString& entry) {
        return entry == kTrash || entry == kSharedWithMe || entry == kSearching;
    };
    const qsizetype found = currentNavigationStack.indexOf(*currentStack);
    if (found <= 0 || beginsAPlace(*currentStack))
        return false;
    for (qsizetype i = found - 1; i >= 0; --i) {
        const QString& entry = currentNavigationStack.at(i);
        if (entry == identifier)
            return true;
        if (beginsAPlace(entry))
            return false;
    }
    return false;
}

// Loading.

void CoordinatorModel::loadFolder(const QString& identifier, bool forcedRefresh)
{
    if (m_folderNotListed != identifier) {
        // The page that said why a folder was not listed gives way to the one asked for now.
        m_folderNotListed.reset();
        m_listingRetryTimer->stop();
        if (MainWindowSteps* steps = window(); steps && isShown())
            steps->clearListingError();
    }
    setToolbarBusy(true);
    // Decided now: a folder opened from the Trash lists its trashed children.
    const bool trashListing = isInside(kTrash);
    ++m_listingsQueued;
    // Runs only while the coordinator is alive.
    platform::MainQueue::async(weak_from_this(), [this, identifier, forcedRefresh, trashListing] {
        --m_listingsQueued;
        if (trashListing)
            listTrash(identifier);
        else
            listFolder(identifier, forcedRefresh);
    });
}

void CoordinatorModel::listTrash(const QString& identifier)
{
    const std::optional<QString> parent = identifier == kTrash ? std::nullopt : std::optional<QString>(identifier);
    const quint64 asked = ++m_listingsAsked;
    databaseManager->listTrashedDataParentIdentifier(parent, [weak = weak_from_this(), asked](QList<GData> items) {
        onMainThread(weak, [items = std::move(items), asked](CoordinatorModel& self) {
            if (self.isListingSuperseded(asked))
                return;
            self.showItemsAfterBuilding(items, [asked](CoordinatorModel& now) { return !now.isListingSuperseded(asked); });
        });
    });
}

void CoordinatorModel::listFolder(const QString& identifier, bool forcedRefresh)
{
    if (currentStack == kSearching) {
        const QString query = searchTerm();
        if (databaseManager->isSearchedAlready(query, forcedRefresh))
            runSearch();
        else
            scheduleSearch();
        return;
    }
    if (askListing(identifier, forcedRefresh))
        setLoading(true);
}

bool CoordinatorModel::askListing(const QString& identifier, bool forcedRefresh)
{
    const quint64 asked = ++m_listingsAsked;
    return databaseManager->listFolder(
        identifier, forcedRefresh,
        [weak = weak_from_this(), identifier, asked](QList<GData> items, std::optional<platform::Error> error) {
            onMainThread(weak, [identifier, items = std::move(items), error, asked](CoordinatorModel& self) {
                // A listing that arrives after the window moved on to another folder would
                // show that folder with the wrong items.
                if (self.currentStack != identifier || self.isListingSuperseded(asked))
                    return;
                if (error)
                    self.showListingFailure(identifier, items, *error);
                else
                    self.showItemsAfterBuilding(items, [identifier, asked](CoordinatorModel& now) {
                        return now.currentStack == identifier && !now.isListingSuperseded(asked);
                    });
            });
        });
}

void CoordinatorModel::supersedeListingsAsked()
{
    m_firstListingNotSuperseded = m_listingsAsked + 1;
}

bool CoordinatorModel::isListingSuperseded(quint64 asked)
{
    if (asked >= m_firstListingNotSuperseded)
        return false;
    // Nothing newer on its way: the folder as the mirror holds it since the change.
    if (m_listingsAsked < m_firstListingNotSuperseded && m_listingsQueued == 0 && currentStack)
        loadFolder(*currentStack, false);
    return true;
}

void CoordinatorModel::showListingFailure(const QString& identifier, const QList<GData>& known,
                                          const platform::Error& error)
{
    MainWindowSteps* steps = window();
    if (!steps || !isShown())
        return;
    // A folder listed before is shown as the mirror holds it, with the user's own changes
    // since; so is one made here that Drive has not made yet, which the mirror holds whole.
    if (databaseManager->wasFetched(identifier) || databaseManager->dummyNewCreatedItem().contains(identifier)) {
        // With nothing held, rows of the folder already on show stay.
        if (!known.isEmpty() || !steps->isSoftReload()) {
            showItems(known);
            return;
        }
        updateNavigationButtons();
        steps->setToolbarBusy(false);
        steps->endLoadingAfter(int(loadingPageEndDelay * 1000));
        return;
    }
    // Of a folder never listed the mirror holds at most a few rows: shown alone they would
    // pass for the whole folder, or for an empty one. The page says why instead and, when
    // the trouble passes by itself, the folder is asked for again until Drive answers.
    const bool willLoad = GBackEnd::isPassing(error);
    if (m_folderNotListed != identifier)
        m_listingRetries = 0;
    m_folderNotListed = identifier;
    steps->showRows({});
    steps->showListingError(error.message, willLoad);
    m_listingRetryTimer->stop();
    if (willLoad) {
        const auto policy = databaseManager->backEnd()->backendCachingActions()->retryPolicy();
        m_listingRetryTimer->start(int(policy.delayBeforeRetry(m_listingRetries++).count()));
    }
    updateNavigationButtons();
    steps->setToolbarBusy(false);
    steps->endLoadingAfter(int(loadingPageEndDelay * 1000));
}

void CoordinatorModel::listAgain()
{
    // Quietly, without the loading page: the page keeps saying why until the rows come. A
    // window that moved on, to another folder or account, lists when it comes back.
    if (!m_folderNotListed || currentStack != m_folderNotListed || !isShown() || m_listingsQueued > 0)
        return;
    askListing(*m_folderNotListed, false);
}

bool CoordinatorModel::isShown() const
{
    const MainWindowSteps* steps = window();
    return steps && steps->currentCoordinator().get() == this;
}

namespace {

QList<KQProviderItem> rowsOf(const QList<GData>& items)
{
    QList<KQProviderItem> rows;
    rows.reserve(items.size());
    for (const GData& data : items)
        rows.append(KQProviderItem(data));
    return rows;
}

}  // namespace

void CoordinatorModel::showItems(const QList<GData>& items)
{
    // Shown now: a listing whose rows are still being built is older than this one.
    ++m_rowsBuildSequence;
    // An answer for an account the user has left stays in that account's mirror; the page
    // belongs to the selected account's coordinator.
    if (!window() || !isShown())
        return;
    showRows(rowsOf(items));
}

void CoordinatorModel::showItemsAfterBuilding(const QList<GData>& items,
                                              std::function<bool(CoordinatorModel&)> stillWanted)
{
    // The rows of 100,000 items take longer to build than the window may stop for: a worker
    // builds them, and they are shown if no newer listing came meanwhile and the window is
    // still where it asked for them. A few thousand are built at once.
    constexpr qsizetype itemsBuiltInPlace = 2000;
    if (items.size() <= itemsBuiltInPlace) {
        showItems(items);
        return;
    }
    const quint64 sequence = ++m_rowsBuildSequence;
    QThreadPool::globalInstance()->start(
        [weak = weak_from_this(), items, sequence, stillWanted = std::move(stillWanted)] {
            QList<KQProviderItem> rows = rowsOf(items);
            platform::MainQueue::async(weak, [weak, rows = std::move(rows), sequence, stillWanted] {
                const auto self = weak.lock();
                if (self && self->m_rowsBuildSequence == sequence && stillWanted(*self) && window() &&
                    self->isShown())
                    self->showRows(rows);
            });
        });
}

void CoordinatorModel::showRows(QList<KQProviderItem> rows)
{
    MainWindowSteps* steps = window();
    steps->showRows(std::move(rows));
    steps->clearListingError();
    m_folderNotListed.reset();
    m_listingRetryTimer->stop();
    updateNavigationButtons();
    steps->setSoftReload(true);
    steps->setToolbarBusy(false);
    steps->endLoadingAfter(int(loadingPageEndDelay * 1000));
}

void CoordinatorModel::refresh()
{
    if (!userInfo)
        updateUserInfo();
    setSoftReload(false);
    if (currentNavigationStack.isEmpty())
        navigate(kRoot);
    else if (currentStack)
        loadFolder(*currentStack, false);
}

// Search.

bool CoordinatorModel::isSearchTimerActive() const
{
    return m_searchTimer->isActive();
}

void CoordinatorModel::scheduleSearch()
{
    m_searchTimer->stop();
    if (isItFirstTimeInSearch && isInside(kSearching)) {
        // The previous folder's rows go at once when a search period starts.
        isItFirstTimeInSearch = false;
        showItems({});
    }
    m_searchTimer->start(int(searchTimerToWaitBeforeCloudUpdate * 1000));
}

void CoordinatorModel::runSearch()
{
    const QString query = searchTerm();
    if (query.isEmpty()) {
        m_searchTimer->stop();
        return;
    }
    if (databaseManager->ongoingSearchTerm()) {
        newSearchNeeded = true;
        setLoading(true);
        return;
    }
    const bool askedDrive =
        databaseManager->listDataSearch(query, [weak = weak_from_this()](QList<GData> items, bool busy) {
            onMainThread(weak, [items = std::move(items), busy](CoordinatorModel& self) {
                self.searchDidFinish(items, busy);
            });
        });
    if (askedDrive)
        setLoading(true);
}

void CoordinatorModel::searchDidFinish(const QList<GData>& items, bool busy)
{
    // Nor does a left account search again with the text typed for another one.
    if (busy || !isShown())
        return;
    if (newSearchNeeded) {
        newSearchNeeded = false;
        runSearch();
        return;
    }
    // Results that arrive after the search ended would replace the folder shown since.
    if (currentStack != kSearching)
        return;
    showItemsAfterBuilding(items, [](CoordinatorModel& now) { return now.currentStack == kSearching; });
}

void CoordinatorModel::endSearch()
{
    m_searchTimer->stop();
    isItFirstTimeInSearch = true;
    databaseManager->clearSearch();
    const qsizetype s = currentNavigationStack.indexOf(kSearching);
    if (s <= 0)
        return;
    const qsizetype i = currentIndex(currentNavigationStack, currentStack);
    currentNavigationStack = currentNavigationStack.mid(0, s);
    if (i >= s - 1) {
        currentStack = currentNavigationStack.at(s - 1);
        setSoftReload(false);
        loadFolder(*currentStack, false);
    } else {
        updateNavigationButtons();
    }
}

// Storage record and placeholders.

void CoordinatorModel::updateUserInfo()
{
    databaseManager->getUserInfo([weak = weak_from_this()](std::optional<GDataUserInfo> info) {
        onMainThread(weak, [info](CoordinatorModel& self) { self.didReceiveUserInfo(info); });
    });
}

void CoordinatorModel::didReceiveUserInfo(std::optional<GDataUserInfo> info)
{
    userInfo = std::move(info);
    if (MainWindowSteps* steps = window())
        steps->refreshStatusLine();
}

void CoordinatorModel::databaseFolderDidChange(const platform::Notification& notification)
{
    QMap<QString, QString> table;
    if (notification.object.metaType() == QMetaType::fromType<QMap<QString, QString>>()) {
        table = notification.object.value<QMap<QString, QString>>();
    } else if (notification.object.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap map = notification.object.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it.value().metaType() != QMetaType::fromType<QString>())
                return;
            table.insert(it.key(), it.value().toString());
        }
    } else {
        return;
    }
    if (currentStack && table.contains(*currentStack))
        currentStack = table.value(*currentStack);
    for (QString& entry : currentNavigationStack) {
        if (table.contains(entry))
            entry = table.value(entry);
    }
}
