#pragma once
// The data layer's façade for one signed-in account: the item mirror, the back end with its
// action batcher, the temporary storage and the two transfer queues, folder listings and
// search, and the change lists the views follow. Made with create(), one per account, by the
// account's coordinator model, which owns it; callbacks hold it weakly.

#include "datalayer/ActionsOnHold.h"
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
#include <QUrl>

#include <atomic>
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
    // The key under which an error that ends the sign-in lists the names of the items whose
    // changes it kept from Drive.
    static constexpr QLatin1StringView unsentChangesKey{"unsentChanges"};
    // The same for the uploads it kept from Drive.
    static constexpr QLatin1StringView unsentUploadsKey{"unsentUploads"};
    static bool areWeConnected();

    // The process-wide account coordinator.
    static QStringList availableUsers();
    static void reloadListOfUsers();
    // The browser sign-in of a new account. A failure other than the user's cancel is also
    // posted as "KQDatabaseBackendErrorRaised", so the error banner says why.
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
    // Changes not in Drive yet: items with actions pending, held or under way, and new folders.
    int pendingChangeCount() const;
    // The names of the items whose changes have not reached Drive, each once; uploads are not
    // changes (endUploadsAsAccountGoes names those).
    QStringList pendingChangeNames() const;
    // Offline, or Drive could not be reached since the last request that got through.
    bool isDriveOutOfReach() const;
    // Sends the batcher's pending actions now, without waiting for its quiet period. Main thread.
    void performCachedActions();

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

    // Listing. Every answer comes on the main thread, in the order the listings were asked or,
    // for those Drive answers, stored; cached and offline answers are read from the mirror off
    // the main thread. A listing Drive did not answer gives what the mirror already holds of the
    // folder, never an empty folder in its place.
    bool listDataParentIdentifier(const std::optional<QString>& parent, bool forcedRefresh, ListCompletion completion);
    // The same, with the failure: on one, the items are the mirror's and the error is set.
    using ListResultCompletion = std::function<void(QList<GData> items, std::optional<platform::Error> error)>;
    bool listFolder(const std::optional<QString>& parent, bool forcedRefresh, ListResultCompletion completion);
    // The trashed records under `parent`, or all of them; answered as listings are.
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

    // Item actions: the mirror changes at once, Drive hears later through the batcher.
    void deleteItem(const QString& identifier);
    void removeItem(const QString& identifier);
    void renameItem(const QString& identifier, const QString& newName);
    void trashItem(const QString& identifier);
    void untrashItem(const QString& identifier);
    void starItem(const QString& identifier);
    void unStarItem(const QString& identifier);
    void moveItem(const QString& identifier, const QString& parent);
    void emptyTrash();
    // These answer the placeholder's temporary identifier at once; a name that is blank or
    // holds a control character makes no folder and answers an empty identifier.
    QString createNewFolder(const QString& name, const QString& parent);
    std::optional<QString> makeAliasFile(const QString& source, const QString& parent);
    std::optional<QString> duplicateFile(const QString& source, const QString& parent);
    // Milliseconds a new folder waits before Drive is asked for it; 1000.
    void setNewFolderDelay(int milliseconds) { m_newFolderDelayMs = milliseconds; }

    // GTransferDelegate.
    void fetchItemContent(const QString& identifier, qint64 size, const QString& filename,
                          std::shared_ptr<platform::Progress> progress, std::optional<platform::ContentType> type,
                          ContentCompletion completion) override;
    GDatabase& database() override { return m_database; }
    QString transferAccount() const override { return m_user; }
    platform::OperationQueue& uploadOperationQueue() override;
    platform::OperationQueue& downloadOperationQueue() override;

    // Downloads and exports. The place an item's content is fetched to, prepared empty.
    // A place that cannot be prepared is posted on "KQDatabaseBackendErrorRaised" and, when
    // asked for, answered in `error`.
    QUrl downloadURL(const QString& identifier, const QString& filename,
                     const std::optional<platform::ContentType>& type,
                     std::optional<platform::Error>* error = nullptr);
    using FileProgress = std::function<void(std::shared_ptr<platform::Progress>)>;
    // Into a folder the user chose, under the item's own name; fileProgress gets nothing
    // at once when the item is not in the mirror.
    void downloadAsset(const QString& identifier, const QUrl& toFolderUrl, std::optional<platform::ContentType> type,
                       bool isAConvertion, FileProgress fileProgress);
    // To a given file (a free name beside it when taken). Returns before the operation exists;
    // fileProgress gets its progress on the main thread.
    void downloadAsset(const QString& identifier, const QUrl& toUrl, qint64 size, const QString& filename,
                       std::optional<platform::ContentType> type, FileProgress fileProgress);
    // Uploads first, then downloads; waiting ones run only their cleanup when started.
    void userInitiatedCancelAllOperations();

    // Uploads of local files and folders into a Drive folder ("root" for My Drive). Placeholders
    // show at once; fileProgress gets one new progress per file and one for the folders, to keep.
    void uploadAssets(const QList<QUrl>& urls, const QString& parentIdentifier, FileProgress fileProgress);
    // Uploads not in Drive yet and not ended: files queued, going or waiting for Drive, and
    // those whose folders are still being made.
    int unfinishedUploadCount();
    // What one call of uploadAssets keeps while its files go (GDatabaseManagerUploads.cpp).
    struct UploadRequest;
    // Cancels every upload of the account and reports it, naming the files that did not arrive;
    // with Drive's `refusal`, the first of them is the one Drive refused, named with it.
    void cancelAllUploadsAfterFailure(const QStringList& notArrived = {}, const QString& refusal = {});
    // The account goes: every upload not in Drive yet (queued, going, waiting for Drive, or
    // waiting for its folders) ends now, quietly, its progress with it. Answers the names of
    // those that will not arrive, one per upload. Main thread.
    QStringList endUploadsAsAccountGoes();
    void uploadDidCancel(const std::optional<QString>& identifier) override;
    void uploadDidFinish(const std::optional<QString>& placeholder,
                         const std::optional<QMap<QString, QString>>& identifiers, const std::optional<GData>& data,
                         const std::optional<platform::Error>& error) override;

private:
    GDatabaseManager(const QString& user, KQDriveInterface::AccountStore store, const googleapi::Endpoints& endpoints);
    void wire();
    void batchDidFail(const QList<std::shared_ptr<ItemAction>>& failed, platform::Error error);
    // `stored` receives the folder's records once the listing is stored, on the writing thread.
    void storeListing(const QString& key, QList<GData> items, std::function<void(QList<GData> children)> stored);
    void answerFromMirror(const QString& key, std::optional<platform::Error> error, ListResultCompletion completion);
    void simpleAction(const QString& identifier, Actions action, const QVariant& value);
    std::optional<QString> makePlaceholderCopy(const QString& source, const QString& parent, bool alias);
    // Sends one new item's create through the back end; what it reserves travels inside.
    using CreateRequest = std::function<void(GBackEnd& backEnd, GBackEnd::ItemCompletion completion)>;
    // `reserved` is what the create keeps between tries; busyInARow counts Drive's busy answers
    // since it last answered otherwise.
    void askDriveToCreate(const QString& placeholder, const CreateRequest& send,
                          const std::shared_ptr<ReservedIdentifiers>& reserved, bool usesQuota, int delayMs, int tries,
                          int busyInARow);
    // Drive refused a new item, or kept answering as busy: it goes, and the user hears why.
    void createDidFail(const QString& placeholder, const platform::Error& error, bool usesQuota);
    // Changes Drive keeps answering as busy: they stay queued, and the user hears it once.
    void changesWaitForDrive(const QStringList& identifiers);
    void replaceDummyItem(const QString& placeholder, std::optional<GData> driveRecord);
    // Under m_itemActionsMutex. Drive's item takes the placeholder's place: a listing asked of
    // the placeholder counts for the item, and the actions held on it go to Drive.
    void handOverPlaceholder(const QString& placeholder, const QString& driveIdentifier);
    // Under m_itemActionsMutex. Drive made no item: what the user moved into the placeholder
    // goes back where it was, the actions held on it are dropped. Returns the records moved back.
    QList<GData> abandonPlaceholder(const QString& placeholder, const QList<ActionsOnHold>& held);
    QSet<QString> protectedIdentifiers() const;
    // Upload steps (GDatabaseManagerUploads.cpp).
    using UploadFiles = QList<std::shared_ptr<UploadFile>>;
    void insertUploadPlaceholders(const UploadFiles& files);
    void enqueueUploads(const UploadFiles& files, const FileProgress& fileProgress);
    void applyFolderCreationResult(const std::optional<QMap<QString, QString>>& folderMap,
                                   const std::optional<platform::Error>& error, const UploadFiles& folders,
                                   const UploadFiles& files, const FileProgress& fileProgress,
                                   const std::shared_ptr<UploadRequest>& request);
    // The folders of one upload, made on Drive before its files go; waits while Drive is out
    // of reach or busy (GDatabaseManagerUploads.cpp).
    struct FolderStage;
    void sendFolderStage(const std::shared_ptr<FolderStage>& stage);
    void folderStageAnswered(const std::shared_ptr<FolderStage>& stage,
                             const std::optional<QMap<QString, QString>>& folderMap,
                             const std::optional<platform::Error>& error);
    void waitForDrive(const std::shared_ptr<FolderStage>& stage);
    void endFolderStage(const std::shared_ptr<FolderStage>& stage, const std::optional<platform::Error>& error);
    // The names of the files a failure of `failed` stops: it, and those not yet on their way.
    QStringList uploadsStoppedBy(const QString& failed, const QString& failedName);
    // Files of one upload that could not be read are told once, when its last file has ended.
    void trackUploads(const std::shared_ptr<UploadRequest>& request, const UploadFiles& files);
    void uploadOfFileEnded(const QString& placeholder, bool unreadable, bool changed);
    void endUploadRequest(const std::shared_ptr<UploadRequest>& request);

    // Main thread only.
    quint64 m_signalGeneration = 0;
    int m_signalDelayMs = 300;
    std::atomic<int> m_newFolderDelayMs{1000};
    // New folders, copies and aliases Drive has not made yet; they count as changes still on
    // their way.
    std::atomic<int> m_itemsBeingCreated{0};
    // Files of uploads whose folders Drive has not made yet (unfinishedUploadCount).
    std::atomic<int> m_uploadsInFolderStages{0};
    // Serialises item actions with placeholder replacements; taken before m_stateMutex.
    std::mutex m_itemActionsMutex;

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

    // Uploads still going, by the placeholders of their files, and the folder stages that
    // may still be under way.
    std::mutex m_uploadRequestsMutex;
    QHash<QString, std::shared_ptr<UploadRequest>> m_uploadRequests;
    QList<std::weak_ptr<FolderStage>> m_folderStages;

    std::once_flag m_uploadQueueOnce;
    std::once_flag m_downloadQueueOnce;
    std::unique_ptr<platform::OperationQueue> m_uploadOperationQueue;
    std::unique_ptr<platform::OperationQueue> m_downloadOperationQueue;

    platform::NotificationCenter::Token m_backEndObserver = 0;
};
