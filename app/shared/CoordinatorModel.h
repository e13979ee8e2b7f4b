#pragma once
// The browsing state of one signed-in account: its GDatabaseManager, the window's folder
// history for the account, folder, Trash and search listings handed to the page model, the
// storage record, and the account's copy buffer. Made by UserModel, held by
// std::shared_ptr; deferred work and data-layer completions hold it weakly. Main thread.

#include "datalayer/GData.h"
#include "datalayer/GDataUserInfo.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class GDatabaseManager;
class KQProviderItem;
class QTimer;

class CoordinatorModel : public QObject, public std::enable_shared_from_this<CoordinatorModel> {
    Q_OBJECT

public:
    explicit CoordinatorModel(const QString& email);
    ~CoordinatorModel() override;

    double searchTimerToWaitBeforeCloudUpdate = 1.0;
    bool newSearchNeeded = false;
    const QString user;
    std::optional<GDataUserInfo> userInfo;
    std::shared_ptr<GDatabaseManager> databaseManager;
    QStringList currentNavigationStack;
    std::optional<QString> currentStack;
    bool isItFirstTimeInSearch = true;
    QSet<QString> copiedItems;
    std::optional<QString> parentCopiedItems;
    // Seconds between a listing being shown and the loading page going away; 0.05.
    double loadingPageEndDelay = 0.05;

    // History.
    void navigate(std::optional<QString> identifier);
    void goBack();
    void goForward();
    void refresh();
    void loadFolder(const QString& identifier, bool forcedRefresh);
    void endSearch();
    void updateNavigationButtons();
    void postWindowTitle();
    QString folderName(const QString& identifier) const;
    // A null icon without a GUI application; folders without a picture of their own get the
    // desktop's folder icon when the view layer has installed its provider.
    QIcon folderIcon(const QString& identifier) const;
    static void setGenericFolderIconProvider(std::function<QIcon()> provider);
    bool isInside(const QString& identifier) const;

    // Storage record and placeholder replacement.
    void updateUserInfo();
    void didReceiveUserInfo(std::optional<GDataUserInfo> info);
    void databaseFolderDidChange(const platform::Notification& notification);

    // The steps of a listing and a search.
    void listFolder(const QString& identifier, bool forcedRefresh);
    void listTrash(const QString& identifier);
    // Whether this is the selected account's coordinator, whose answers the page shows.
    bool isShown() const;
    void showItems(const QList<GData>& items);
    // showItems() with the rows built on a worker; dropped when a newer listing was shown or
    // is being built, or when `stillWanted` says the window moved on.
    void showItemsAfterBuilding(const QList<GData>& items, std::function<bool(CoordinatorModel&)> stillWanted);
    // The window changed the page's rows itself (a paste's copies, Drive's items in place of
    // placeholders): answers to the folder and Trash listings asked before now were read from
    // the mirror before that change, and would take it back. They are dropped.
    void supersedeListingsAsked();
    // A listing of `identifier` Drive did not answer; `known` is what the mirror holds of it.
    // A folder never listed shows why in its place, never as empty, and is listed again
    // while it stays on show, until Drive answers.
    void showListingFailure(const QString& identifier, const QList<GData>& known, const platform::Error& error);
    // The folder on show in place of which the page says why it could not be listed.
    std::optional<QString> folderNotListed() const { return m_folderNotListed; }
    void scheduleSearch();
    void runSearch();
    void searchDidFinish(const QList<GData>& items, bool busy);

    bool isSearchTimerActive() const;

private:
    void showRows(QList<KQProviderItem> rows);
    // Asks the mirror or Drive for the folder's rows; true when Drive was asked.
    bool askListing(const QString& identifier, bool forcedRefresh);
    void listAgain();
    // Whether the answer to listing number `asked` came before supersedeListingsAsked(); if
    // so, and no listing was asked since, the folder shown is listed again.
    bool isListingSuperseded(quint64 asked);

    QTimer* m_searchTimer = nullptr;
    QTimer* m_listingRetryTimer = nullptr;
    std::optional<QString> m_folderNotListed;
    int m_listingRetries = 0;
    quint64 m_rowsBuildSequence = 0;
    quint64 m_listingsAsked = 0;
    quint64 m_firstListingNotSuperseded = 0;
    int m_listingsQueued = 0;  // loadFolder() calls whose listing is not asked yet
    platform::NotificationCenter::Token m_foldersObserver = 0;
    platform::NotificationCenter::Token m_userInfoObserver = 0;
};
