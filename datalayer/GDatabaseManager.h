#pragma once
// The data layer's façade for one signed-in account: the item mirror, the back end with its
// action batcher, the temporary storage and the two transfer queues, folder listings and
// search, and the change lists the views follow. Made with create(), one per account, by the
// account's coordinator model, which owns it; callbacks hold it weakly.

#include "datalayer/GBackEnd.h"
#include "datalayer/GData.h"
#include "datalayer/GDataUserInfo.h"
#include "datalayer/GDatabase.h"
#include "datalayer/GTransferDelegate.h"
#include "driveaccess/KQDriveInterface.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class GTemporaryStorageManager;
class ItemAction;

class GDatabaseManager : public GTransferDelegate, public std::enable_shared_from_this<GDatabaseManager> {
public:
    using ListCompletion = std::function<void(QList<GData> items)>;
    using SearchCompletion = std::function<void(QList<GData> items, bool busy)>;

    static constexpr int maxConcurrentTransfers = 10;

    static std::shared_ptr<GDatabaseManager> create(
        const QString& user, KQDriveInterface::AccountStore store = KQDriveInterface::AccountStore::shared(),
        const googleapi::Endpoints& endpoints = googleapi::Endpoints::google());
    ~GDatabaseManager() override;
    GDatabaseManager(const GDatabaseManager&) = delete;
    GDatabaseManager& operator=(const GDatabaseManager&) = delete;

    static QString rootGenericIdentifier;
    static bool areWeConnected();

    // The process-wide account coordinator.
    static QStringList availableUsers();
    static void reloadListOfUsers();
    static void signIn(std::function<void(bool)> completion);
    static void signOutUser(const QString& email);
    // Posts "KQDatabaseBackendErrorRaised" with the error as its object; nothing without one.
    static void notifyError(const std::optional<platform::Error>& error);

    QString user() const { return m_user; }
    std::shared_ptr<GBackEnd> backEnd() const { return m_backEnd; }
    std::shared_ptr<GTemporaryStorageManager> storageManager() const { return m_storageManager; }

    // Offline: absent, without asking anything.
    std::optional<QString> userAccessToken() const;
    std::optional<bool> isTokenExpired() const;
    void refreshToken(std::function<void(std::optional<bool>)> completion);
    bool areCachedActionsCompleted() const;

    std::optional<GData> data(const QString& identifier) const { return m_database.data(identifier); }
    std::optional<QString> dataFilename(const QString& identifier) const { return m_database.dataFilename(identifier); }
    QList<GData> filterData(const QString& parentID, bool isTrashed) const
    {
        return m_database.filterData(parentID, isTrashed);
    }
    QList<GData> filterData(bool isTrashed) const { return m_database.filterData(isTrashed); }
    void changeDataDownloadingState(const QString& identifier, bool isDownloading, bool isUploading)
    {
        m_database.changeDataDownloadingState(identifier, isDownloading, isUploading);
    }

    // The completion runs on the thread that delivers Drive's answer, or at once offline.
    void getUserInfo(std::function<void(std::optional<GDataUserInfo>)> completion);
    std::optional<GDataUserInfo> userInfo() const;

    // Listing. Cached, offline and refused answers complete before the call returns.
    bool listDataParentIdentifier(const std::optional<QString>& parent, bool forcedRefresh, ListCompletion completion);
    void listTrashedDataParentIdentifier(const std::optional<QString>& parent, const ListCompletion& completion) const;
    void widgetListClearData();
    void widgetListForRecent(ListCompletion completion);
    void widgetListForStarred(ListCompletion completion);
    void widgetListForShared(ListCompletion completion);
    void widgetListForSearch(const QString& searchTerm, ListCompletion completion);
    bool listDataSearch(const QString& searchTerm, SearchCompletion completion);
    bool isSearchedAlready(const std::optional<QString>& searchTerm, bool forcedRefresh);
    void clearSearch();
    std::optional<QString> ongoingSearchTerm() const;
    bool wasFetched(const QString& parentKey) const;

    // Change lists and their coalesced signal.
    QList<GData> changeToEnumerateRemove() const;
    QList<GData> changeToEnumerateUpdate() const;
    void setChangeToEnumerateRemove(const QList<GData>& list);
    void setChangeToEnumerateUpdate(const QList<GData>& list);
    void clearChangesToEnumerate();
    void addChangesToEnumerate(const QList<GData>& removed, const QList<GData>& updated) override;
    void signalDidOccur();
    void signalDownloadingStateChange(const QString& identifier) override;
    void backendDidChange(const platform::Notification& notification);
    // Milliseconds between the last signal of a burst and "KQSignalProviderDidChange"; 300.
    void setSignalDelay(int milliseconds) { m_signalDelayMs = milliseconds; }

    // Placeholders of items being created here.
    QStringList dummyNewCreatedItem() const;
    void addDummyNewCreatedItem(const QString& placeholder);
    void removeDummyNewCreatedItem(const QString& placeholder) override;

    // GTransferDelegate.
    void fetchItemContent(const QString& identifier, qint64 size, const QString& filename,
                          std::shared_ptr<platform::Progress> progress, std::optional<platform::ContentType> type,
                          ContentCompletion completion) override;
    GDatabase& database() override { return m_database; }
    platform::OperationQueue& uploadOperationQueue() override;
    platform::OperationQueue& downloadOperationQueue() override;

private:
    GDatabaseManager(const QString& user, KQDriveInterface::AccountStore store, const googleapi::Endpoints& endpoints);
    void wire();
    void batchDidFail(const QList<std::shared_ptr<ItemAction>>& failed, platform::Error error);
    void storeListing(const QString& key, const QList<GData>& items);
    QSet<QString> protectedIdentifiers() const;

    // Main thread only.
    quint64 m_signalGeneration = 0;
    int m_signalDelayMs = 300;

    std::shared_ptr<GBackEnd> m_backEnd;
    std::shared_ptr<GTemporaryStorageManager> m_storageManager;
    GDatabase m_database;
    const QString m_user;

    // Listing state, dummy list and account record; results arrive on other threads.
    mutable std::mutex m_stateMutex;
    QSet<QString> m_parentIdentifierAlreadyRequestedBackEnd;
    QStringList m_dummyNewCreatedItem;
    QHash<QString, QStringList> m_lastSearch;
    std::optional<QString> m_ongoingSearchTerm;
    std::optional<GDataUserInfo> m_userInfo;

    // One lock for both lists, so no append is lost and no reader sees a list growing.
    mutable std::mutex m_changesMutex;
    QList<GData> m_changeToEnumerateRemove;
    QList<GData> m_changeToEnumerateUpdate;

    std::once_flag m_uploadQueueOnce;
    std::once_flag m_downloadQueueOnce;
    std::unique_ptr<platform::OperationQueue> m_uploadOperationQueue;
    std::unique_ptr<platform::OperationQueue> m_downloadOperationQueue;

    platform::NotificationCenter::Token m_backEndObserver = 0;
};
