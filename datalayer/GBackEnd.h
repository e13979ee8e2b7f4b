#pragma once
// The cloud side of one account's database manager: every Drive request of the data layer
// goes through here, to the account's facade, and comes back as the data layer's own
// values (GData, GDataUserInfo, a written file, a DatabaseErrors value). Some failures are
// also posted as "KQDatabaseBackendErrorRaised", with the account's e-mail, so whoever
// shows them acts on the right account. Owned by its manager through a shared_ptr (make it
// with create()); requests in flight hold the facade, and user information, downloads and
// exports hold the back end until Drive answers.

#include "datalayer/GData.h"
#include "datalayer/GDataUserInfo.h"
#include "datalayer/UploadFile.h"
#include "driveaccess/ItemActionProtocol.h"
#include "driveaccess/KQDriveInterface.h"
#include "driveaccess/KQItemDictionary.h"
#include "driveaccess/ReservedIdentifiers.h"
#include "platform/Error.h"
#include "platform/Progress.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class GTemporaryStorageManager;
class GBackEndMonitoring;
class GBackEndCachingActions;

class GBackEnd : public std::enable_shared_from_this<GBackEnd> {
public:
    using Error = std::optional<platform::Error>;
    using UserInfoCompletion = std::function<void(std::optional<GDataUserInfo> info, Error error)>;
    using ListCompletion = std::function<void(QList<GData> items, Error error)>;
    using ItemCompletion = std::function<void(std::optional<GData> item, Error error)>;
    using FileCompletion = std::function<void(std::optional<QString> path, Error error)>;
    using UploadCompletion =
        std::function<void(std::optional<QMap<QString, QString>> placeholders, std::optional<GData> item, Error error)>;
    using FoldersCompletion = std::function<void(std::optional<QMap<QString, QString>> placeholders, Error error)>;
    using BatchCompletion = std::function<void(bool success, Error error)>;

    static constexpr QLatin1StringView downloadFolderName{"Download"};

    static std::shared_ptr<GBackEnd> create(
        KQDriveInterface::AccountStore store = KQDriveInterface::AccountStore::shared(),
        const googleapi::Endpoints& endpoints = googleapi::Endpoints::google());
    GBackEnd(KQDriveInterface::AccountStore store, const googleapi::Endpoints& endpoints);

    std::shared_ptr<KQDriveInterface> driveInterface() const { return m_driveInterface; }

    std::shared_ptr<GTemporaryStorageManager> storageManager() const { return m_storageManager.lock(); }
    void setStorageManager(const std::shared_ptr<GTemporaryStorageManager>& storage);
    std::shared_ptr<GBackEndMonitoring> backendMonitoring() const { return m_backendMonitoring; }
    void setBackendMonitoring(std::shared_ptr<GBackEndMonitoring> monitoring);
    std::shared_ptr<GBackEndCachingActions> backendCachingActions() const { return m_backendCachingActions; }
    void setBackendCachingActions(std::shared_ptr<GBackEndCachingActions> batcher);

    // Written when the account's user information arrives, read by the batcher: any thread.
    std::optional<QString> permissionID() const;
    void setPermissionID(std::optional<QString> permissionID);
    // Set once, right after creation, before any request.
    QString user() const { return m_user; }
    void setUser(const QString& user) { m_user = user; }

    static GData gData(const std::optional<KQItemDictionary>& item);
    // Values of another type than Drive's count as missing.
    static GDataUserInfo userInfo(const std::optional<QVariantMap>& about);

    // Where a fetched item's bytes go: {root}/{user}/Download/{identifier}/{filename}, each
    // component reduced to one safe name, checked to stay under the root. Absent when the
    // temporary root cannot be used or the path would leave it.
    static std::optional<QString> downloadPath(const QString& user, const QString& identifier,
                                               const QString& filename);

    void fetchUserInfo(UserInfoCompletion completion);
    void fetchFolder(const std::optional<QString>& folder, ListCompletion completion);
    void fetchSearch(const QString& searchTerm, ListCompletion completion);
    void fetchRecent(ListCompletion completion);
    void fetchStarred(ListCompletion completion);
    void fetchShared(ListCompletion completion);
    void fetchWidgetSearch(const QString& searchTerm, ListCompletion completion);
    // Drive's answer streams into downloadPath(user, fileID, filename), whose folder the caller
    // has prepared; no folder is made here.
    void downloadFile(const QString& fileID, qint64 ofSize, const QString& filename,
                      std::shared_ptr<platform::Progress> progress, FileCompletion completion);
    void exportFile(const QString& fileID, const QString& mimeType, const QString& filename,
                    std::shared_ptr<platform::Progress> progress, FileCompletion completion);
    // `reserved` keeps the folder's Drive identifier for the caller's next try.
    void createFolder(const GData& placeholder, ItemCompletion completion,
                      std::shared_ptr<ReservedIdentifiers> reserved = {});
    // A copy or alias is made once however often it is sent with the same `reserved`. Its
    // failure passes as a new folder's does, for the caller to tell and send again; Drive's
    // refusal is told naming `newName`.
    void duplicate(const QString& fileID, const QString& newName, const QString& parentFolder,
                   ItemCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved = {},
                   const QString& sourceMimeType = {});
    void makeAlias(const QString& fileID, const QString& newName, const QString& parentFolder,
                   ItemCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved = {});
    // A failure that passes by itself (Drive out of reach or busy, a rate limit, and offline
    // the noNetwork it completes with before it returns) is marked so (isWorthAnotherTry): the
    // caller sends the same file again later, and the try goes on where the last one stopped.
    void uploadFile(const std::shared_ptr<UploadFile>& file, std::shared_ptr<platform::Progress> progress,
                    UploadCompletion completion);
    // Marks a passing failure as uploadFile does and tells only of Drive out of reach; of other
    // failures, tells those that say more than "An error occurred".
    // `reserved` keeps the folders' Drive identifiers for the caller's next try.
    void uploadFolders(const QList<std::shared_ptr<UploadFile>>& folders, std::shared_ptr<platform::Progress> progress,
                       FoldersCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved = {});
    // Whether an upload's failure, as uploadFile or uploadFolders answers it, passes by itself.
    static bool isWorthAnotherTry(const platform::Error& mapped);
    // Completes once per flow of the batch.
    void performBatch(const QList<std::shared_ptr<ItemActionProtocol>>& actions, BatchCompletion completion);

    // The mapped error of `error`; posted on "KQDatabaseBackendErrorRaised" when `report`,
    // carrying the account's e-mail.
    platform::Error mapError(const platform::Error& error, bool report) const;
    // Whether a mapped error passes by itself (Drive out of reach, a rate limit, and for a new
    // folder Drive busy), so the request is worth sending again later. A mapped error that
    // carries extra keys (a day's quota spent, see mapError) does not.
    static bool isPassing(const platform::Error& mapped);
    // Posts a passing failure of requests that are sent again by themselves, once until
    // driveAnswered(): a user is told that Drive is out of reach, not of every try.
    void reportPassingFailure(const platform::Error& mapped) const;
    void driveAnswered() const;
    // A passing failure was reported and no request has reached Drive since.
    bool hasPassingFailure() const;

    // Posts a mapped error on "KQDatabaseBackendErrorRaised" with the account's e-mail.
    void post(const platform::Error& mapped) const;

private:
    // Calls `send` with the item's download path and a completion that adapts the facade's
    // answer; a path that cannot be used fails at once, before any request.
    void streamDownload(const QString& fileID, const QString& filename, FileCompletion completion,
                        const std::function<void(const QString& path, FileCompletion written)>& send);

    std::shared_ptr<KQDriveInterface> m_driveInterface;
    std::weak_ptr<GTemporaryStorageManager> m_storageManager;
    bool m_hasStorageManager = false;
    std::shared_ptr<GBackEndMonitoring> m_backendMonitoring;
    std::shared_ptr<GBackEndCachingActions> m_backendCachingActions;
    mutable std::mutex m_mutex;
    std::optional<QString> m_permissionID;
    mutable bool m_passingFailureReported = false;
    QString m_user;
};
