#pragma once
// The object through which the data layer sends every Drive request of an account: it
// installs the account's stored authorisation, runs the request on a background task,
// stores a renewed access token in the account store, and relays the result unchanged.
// Owned by a shared_ptr (make it with create()); tasks and completions in flight hold it.
//
// Every request names its account, and each account gets a Drive service of its own, so
// requests of two accounts may overlap on one facade and each still carries its own
// account's token, on every page and every retry.

#include "driveaccess/ItemActionProtocol.h"
#include "driveaccess/KQGooUser.h"
#include "driveaccess/KQGoogleDrive.h"
#include "driveaccess/ReservedIdentifiers.h"
#include "driveaccess/UploadFileProtocol.h"
#include "googleapi/AuthSession.h"
#include "googleapi/Endpoints.h"
#include "platform/Error.h"
#include "platform/Progress.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KQAuthUsers;

class KQDriveInterface : public std::enable_shared_from_this<KQDriveInterface> {
public:
    // What the facade asks of the account store. Each call is made on the main thread,
    // where the store lives; the answers may come on any thread.
    struct AccountStore {
        std::function<void(const QString& email, std::function<void(std::optional<KQGooUser>)> done)> goUser;
        std::function<void(std::function<void(std::optional<QString> email,
                                              std::shared_ptr<googleapi::AuthSession> auth,
                                              std::optional<platform::Error> error)>
                               done)>
            refreshToken;
        std::function<KQGooUser(const QString& email, const std::shared_ptr<googleapi::AuthSession>& auth)> updateAuth;

        // The process-wide store, KQAuthUsers::shared().
        static AccountStore shared();
        // A given store, held by a guarded pointer: a store that is gone answers absent.
        static AccountStore of(KQAuthUsers& users);
    };

    using AboutCompletion = KQGoogleDrive::AboutCompletion;
    using RootIDCompletion = KQGoogleDrive::RootIDCompletion;
    using ItemsCompletion = KQGoogleDrive::ItemsCompletion;
    using DataCompletion = std::function<void(std::optional<QByteArray> data, std::optional<platform::Error> error)>;
    using FileCompletion = KQGoogleDrive::FileCompletion;
    using ItemCompletion =
        std::function<void(std::optional<KQItemDictionary> item, std::optional<platform::Error> error)>;
    // Placeholder identifiers mapped to the Drive identifiers that replaced them.
    using UploadCompletion = std::function<void(std::optional<QMap<QString, QString>> placeholders,
                                                std::optional<KQItemDictionary> item,
                                                std::optional<platform::Error> error)>;
    using FoldersCompletion = std::function<void(std::optional<QMap<QString, QString>> placeholders,
                                                 std::optional<platform::Error> error)>;
    // True whenever the batch reached Drive, whatever the error; callers judge by the error.
    // `failed` names the items Drive refused, with their errors.
    using BatchCompletion =
        std::function<void(bool sent, std::optional<platform::Error> error, QMap<QString, platform::Error> failed)>;

    static std::shared_ptr<KQDriveInterface> create(AccountStore store = AccountStore::shared(),
                                                    const googleapi::Endpoints& endpoints = googleapi::Endpoints::google());
    KQDriveInterface(AccountStore store, const googleapi::Endpoints& endpoints);

    // The Drive service of the account installed last (of the first one before any).
    std::shared_ptr<KQGoogleDrive> drive() const;
    // The account installed last and the access token the facade last knew for it.
    std::optional<KQGooUser> lastGoo() const;
    std::optional<QString> lastGooAccessToken() const;
    // The Drive service that serves `email`'s requests, once one was made for it.
    std::shared_ptr<KQGoogleDrive> driveForUser(const QString& email) const;

    // Installs `email`'s stored authorisation unless it is installed already; `done` runs
    // once it is: on a background task after the store answered, or at once, on the
    // calling thread, when the store was not asked.
    void setAuthorization(const QString& email, std::function<void()> done = {});
    // The access token installed for `email`, or absent.
    std::optional<QString> getTokenForUser(const QString& email) const;
    // Absent when `email` has no authorisation installed; true within a minute of expiry.
    std::optional<bool> isTokenExpired(const QString& email) const;
    // Renews the store's active account; true when it is one of this facade's accounts
    // (or when neither has one), after installing the renewed authorisation.
    void refreshToken(std::function<void(bool)> completion);

    void getAboutInfo(const QString& forUser, AboutCompletion completion);
    void getRootID(const QString& forUser, RootIDCompletion completion);
    void fetchParent(const QString& identifier, const QString& forUser, KQGoogleDrive::ParentCompletion completion);
    void listFile(const QString& forUser, const std::optional<QString>& folder, ItemsCompletion completion);
    void searchFile(const QString& forUser, const QString& searchTerm, ItemsCompletion completion,
                    KQGoogleDrive::TrashedItems trashed = KQGoogleDrive::TrashedItems::included);
    void fileListRecent(const QString& forUser, ItemsCompletion completion);
    void fileListStarred(const QString& forUser, ItemsCompletion completion);
    void fileListShared(const QString& forUser, ItemsCompletion completion);
    void downloadFileID(const QString& fileID, qint64 ofSize, std::shared_ptr<platform::Progress> progress,
                        const QString& forUser, DataCompletion completion);
    void exportFileID(const QString& fileID, const QString& mimeType, std::shared_ptr<platform::Progress> progress,
                      const QString& forUser, DataCompletion completion);
    // The same, streamed into `toFile` (KQGoogleDrive's streamed forms); inactive: no file.
    void downloadFileID(const QString& fileID, qint64 ofSize, std::shared_ptr<platform::Progress> progress,
                        const QString& forUser, const QString& toFile, FileCompletion completion);
    void exportFileID(const QString& fileID, const QString& mimeType, std::shared_ptr<platform::Progress> progress,
                      const QString& forUser, const QString& toFile, FileCompletion completion);
    // Completes once per flow of the batch, so usually twice.
    void performBatchActions(const QList<std::shared_ptr<ItemActionProtocol>>& actions,
                             const std::optional<QString>& permissionID, const QString& forUser,
                             BatchCompletion completion);
    // `reserved` as KQGoogleDrive takes it: the caller keeps it for its next try.
    void createFolder(const QString& name, const QString& parentFolder, const QString& forUser,
                      ItemCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved = {});
    void duplicate(const QString& fileID, const QString& newName, const QString& parentFolder, const QString& forUser,
                   ItemCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved = {},
                   const QString& sourceMimeType = {});
    void makeAlias(const QString& fileID, const QString& newName, const QString& parentFolder, const QString& forUser,
                   ItemCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved = {});
    void updloadFilesCreatingFolders(const QList<std::shared_ptr<UploadFileProtocol>>& files,
                                     std::shared_ptr<platform::Progress> progress, const QString& forUser,
                                     FoldersCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved = {});
    void uploadFile(std::shared_ptr<UploadFileProtocol> file, const QString& mimeType,
                    std::shared_ptr<platform::Progress> progress, const QString& forUser,
                    UploadCompletion completion);

    // Stores `email`'s access token in the account store when the session renewed it.
    void saveRenewedAuthorization(const QString& email);

private:
    // The requests of one account that wait for the store's answer. The asking owns them;
    // the account only links to them, so requests whose answer is lost (its block dropped
    // as the application ends) go with it and never keep this facade alive.
    struct Waiting {
        std::vector<std::function<void()>> requests;
    };
    struct Account {
        std::shared_ptr<KQGoogleDrive> drive;
        std::optional<KQGooUser> goo;
        std::optional<QString> accessToken;
        std::weak_ptr<Waiting> waiting;  // alive while the store is asked
    };
    // Runs `send` on a background task once `email` is installed, with that account's
    // service when it is active and null otherwise.
    void runRequest(const QString& email, std::function<void(std::shared_ptr<KQGoogleDrive> drive)> send);
    std::shared_ptr<KQGoogleDrive> activeDrive(const QString& email) const;
    Account& accountLocked(const QString& email);
    void install(const QString& email, std::optional<KQGooUser> goo, const std::shared_ptr<Waiting>& waiting);

    const AccountStore store_;
    const googleapi::Endpoints endpoints_;
    mutable std::mutex mutex_;
    std::shared_ptr<KQGoogleDrive> firstDrive_;  // handed to the first account installed
    bool firstDriveTaken_ = false;
    QHash<QString, Account> accounts_;
    std::optional<QString> lastEmail_;
};
