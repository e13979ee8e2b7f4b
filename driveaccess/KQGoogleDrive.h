#pragma once
// The request layer for one Google account at a time: owns the Drive REST client's service,
// installs a signed-in session on it as the authoriser, and turns each Drive operation into
// v3 requests whose files come back as item dictionaries. Owned by a shared_ptr (make it
// with create()); page chains and token requests hold it weakly. Completions run on the
// main thread, where the REST client answers.

#include "driveaccess/KQItemDictionary.h"
#include "googleapi/DriveFile.h"
#include "googleapi/DriveQuery.h"
#include "googleapi/DriveService.h"
#include "googleapi/DriveStrings.h"
#include "googleapi/Endpoints.h"
#include "googleapi/SignInSession.h"
#include "platform/Error.h"
#include "driveaccess/ItemActionProtocol.h"
#include "driveaccess/ReservedIdentifiers.h"
#include "driveaccess/UploadFileProtocol.h"
#include "googleapi/MediaUpload.h"
#include "googleapi/MutationQueries.h"
#include "platform/Progress.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KQGoogleDrive : public std::enable_shared_from_this<KQGoogleDrive> {
public:
    using ItemsCompletion = std::function<void(QList<KQItemDictionary> items, std::optional<platform::Error> error)>;
    using AboutCompletion = std::function<void(QVariantMap about, std::optional<platform::Error> error)>;
    using RootIDCompletion =
        std::function<void(QMap<QString, std::optional<QString>> result, std::optional<platform::Error> error)>;

    static constexpr QLatin1StringView rootGenericIdentifier{"root"};
    static constexpr QLatin1StringView sharedWithMeIdentifier{"shared-with-me"};

    static constexpr QLatin1StringView listingFields{
        "kind,nextPageToken,files(name,id,capabilities,version,mimeType,createdTime,viewedByMeTime,fileExtension,"
        "modifiedTime,size,shortcutDetails,trashed,starred,sharingUser,shared,owners,webViewLink,thumbnailLink)"};
    static constexpr QLatin1StringView listingFieldsWithParents{
        "kind,nextPageToken,files(name,id,capabilities,version,mimeType,createdTime,viewedByMeTime,fileExtension,"
        "modifiedTime,size,shortcutDetails,trashed,starred,sharingUser,shared,owners,webViewLink,thumbnailLink,"
        "parents)"};
    static constexpr QLatin1StringView singleFileFields{
        "kind,name,id,capabilities,version,mimeType,createdTime,viewedByMeTime,fileExtension,modifiedTime,size,"
        "shortcutDetails,trashed,starred,sharingUser,shared,owners,webViewLink,thumbnailLink"};

    static constexpr int folderPageSize = 1000;
    static constexpr int shortListPageSize = 10;
    static constexpr qint64 recentWindowSeconds = 1209600;  // 14 days

    // Domain "AuthenticationError", code -100: an account without a usable authorisation.
    static platform::Error errorNotAuthorizedProperly();

    // endpoints: where new services send their requests (Google's unless tests or settings say).
    static std::shared_ptr<KQGoogleDrive> create(const QStringList& scopes,
                                                 const googleapi::Endpoints& endpoints = googleapi::Endpoints::google());
    KQGoogleDrive(const QStringList& scopes, const googleapi::Endpoints& endpoints);
    virtual ~KQGoogleDrive() = default;

    virtual std::shared_ptr<googleapi::DriveService> service() const;
    virtual void setService(std::shared_ptr<googleapi::DriveService> service);
    virtual std::optional<QString> rootID() const;
    virtual void setRootID(std::optional<QString> rootID);
    virtual std::optional<QString> lastToken() const;
    virtual void setLastToken(std::optional<QString> token);
    QStringList scopes() const { return scopes_; }

    virtual bool isServiceActive() const;
    // Accepts a session that covers the requested Google API scopes; otherwise drops the service.
    virtual void setAuthorization(std::shared_ptr<googleapi::SignInSession> session);
    virtual void getAboutInfo(AboutCompletion completion);
    virtual void getRootID(RootIDCompletion completion);
    // The folder holding the item on Drive now, named as listings name it ("root" for the top
    // of My Drive).
    using ParentCompletion = std::function<void(std::optional<QString> parent, std::optional<platform::Error> error)>;
    void fetchParent(const QString& identifier, ParentCompletion completion);
    // folder: absent or "root", "shared-with-me", or a folder identifier. All pages, in order.
    virtual void fetchFileList(const std::optional<QString>& folder, ItemsCompletion completion);

    // Drive's search answers trashed files too unless asked not to; the main window shows them
    // in the Trash, the companions' short lists and searches leave them out.
    enum class TrashedItems { included, excluded };
    void searchFile(const QString& searchTerm, ItemsCompletion completion,
                    TrashedItems trashed = TrashedItems::included);
    void searchFileRecent(ItemsCompletion completion);
    void searchFileStarred(ItemsCompletion completion);
    void searchFileShared(ItemsCompletion completion);
    void fetchStartPageToken();

    std::optional<QString> accessToken() const;
    std::shared_ptr<googleapi::SignInSession> serviceAuth() const;

    // Files as item dictionaries, in order; listingParent as the folder listing knows it.
    QList<KQItemDictionary> itemDictionary(const QList<googleapi::File>& files,
                                           const std::optional<QString>& listingParent) const;

    // The time the Recent list counts back from (the system clock unless tests set one).
    void setClock(std::function<QDateTime()> clock);

    // The `q` texts of the listing queries.
    static QString folderQuery(const std::optional<QString>& folder);
    static QString searchQuery(const QString& searchTerm, TrashedItems trashed = TrashedItems::included);
    static QString recentQuery(const QDateTime& now);
    static QString listingParentOf(const std::optional<QString>& folder);
    static bool sessionCoversScopes(const QString& grantedScope, const QStringList& scopes);

private:
    struct PageChain;
    void fetchAllPages(googleapi::FilesListParameters parameters, std::optional<QString> listingParent,
                       ItemsCompletion completion);
    static std::shared_ptr<googleapi::ServiceTicket> requestPage(const std::shared_ptr<PageChain>& chain,
                                                                 std::shared_ptr<googleapi::DriveService> service,
                                                                 const QString& pageToken);
    // Converts a page's files off the main thread and appends them to the chain; `end`, when
    // set, ends the chain after them with its error, if any.
    static void convertPage(std::shared_ptr<PageChain> chain, std::optional<QList<googleapi::File>> files,
                            std::optional<QString> rootID, std::optional<std::optional<platform::Error>> end);
    void fetchShortList(const QString& query, ItemsCompletion completion);
    QDateTime now() const;

    const QStringList scopes_;
    const googleapi::Endpoints endpoints_;
    mutable std::mutex mutex_;
    std::shared_ptr<googleapi::DriveService> service_;
    std::optional<QString> rootID_;
    std::optional<QString> lastToken_;
    std::function<QDateTime()> clock_;

    // ---- Mutating requests (KQGoogleDriveSingleItem.cpp, KQGoogleDriveBatch.cpp,
    // KQGoogleDriveFolderUpload.cpp). Completions run on the main thread, except where a
    // cancel through a progress completes on the cancelling thread.
public:
    using DataCompletion = std::function<void(std::optional<QByteArray> data, std::optional<platform::Error> error)>;
    // (the file written, error); neither when the user stopped the transfer.
    using FileCompletion = std::function<void(std::optional<QString> path, std::optional<platform::Error> error)>;
    using ItemCompletion =
        std::function<void(std::optional<KQItemDictionary> item, std::optional<platform::Error> error)>;
    // (placeholder identifier -> Drive identifier, the uploaded file's dictionary, error).
    using UploadCompletion = std::function<void(std::optional<QMap<QString, QString>> placeholders,
                                                std::optional<KQItemDictionary> item,
                                                std::optional<platform::Error> error)>;
    // Called once per flow: the flow's error, and each item Drive refused with its error.
    using BatchCompletion =
        std::function<void(std::optional<platform::Error> error, QMap<QString, platform::Error> failedItems)>;
    using FoldersCompletion = std::function<void(std::optional<QMap<QString, QString>> placeholders,
                                                 std::optional<platform::Error> error)>;

    static constexpr QLatin1StringView folderMimeType = googleapi::kFolderMimeType;
    static constexpr QLatin1StringView fileProviderRootIdentifier{"NSFileProviderRootContainerItemIdentifier"};
    static constexpr int generateIdsLimit = 1000;

    // Domain "UserDidCancel", code -7.
    static platform::Error userCancelError();

    void downloadFileID(const QString& fileID, qint64 ofSize, std::shared_ptr<platform::Progress> progress,
                        DataCompletion completion);
    void exportFileID(const QString& fileID, const QString& mimeType, std::shared_ptr<platform::Progress> progress,
                      DataCompletion completion);
    // The same transfers streamed into `toFile` as the bytes arrive, so a file of any size
    // costs one chunk of memory. `toFile` is replaced only once the answer is complete; a
    // failed or stopped transfer leaves it as it was. Errors, progress and cancel as above.
    void downloadFileID(const QString& fileID, qint64 ofSize, std::shared_ptr<platform::Progress> progress,
                        const QString& toFile, FileCompletion completion);
    void exportFileID(const QString& fileID, const QString& mimeType, std::shared_ptr<platform::Progress> progress,
                      const QString& toFile, FileCompletion completion);
    // Under an identifier reserved first and kept in `reserved` for the caller's next try,
    // which looks for a folder the last try may have made before it sends again.
    void createFolder(const QString& name, const QString& parentFolder, ItemCompletion completion,
                      std::shared_ptr<ReservedIdentifiers> reserved = {});
    // Copies and shortcuts are made once however often they are sent with the same `reserved`:
    // under a reserved identifier where Drive takes one, else carrying a private mark that is
    // looked for before the next try (a second item with it in `parentFolder`, shown later,
    // goes to the Trash; see MarkSearchTimings). A copy of a Google-native document takes the
    // mark, as Drive reserves no identifier for it; so does one whose `sourceMimeType` is not
    // given.
    void duplicate(const QString& fileID, const QString& newName, const QString& parentFolder,
                   ItemCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved = {},
                   const QString& sourceMimeType = {});
    void makeAlias(const QString& targetID, const QString& newName, const QString& parentFolder,
                   ItemCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved = {});
    // The appProperties key of that mark.
    static constexpr QLatin1StringView createMarkKey{"dtCreateMark"};
    void uploadFile(std::shared_ptr<UploadFileProtocol> file, const QString& mimeType,
                    std::shared_ptr<platform::Progress> progress, UploadCompletion completion);
    void performBatchActions(const QList<std::shared_ptr<ItemActionProtocol>>& actions,
                             const std::optional<QString>& permissionID, BatchCompletion completion);
    // Each folder under the identifier kept for its placeholder in `reserved`, reserved when
    // there is none yet; the caller keeps `reserved` for its next try.
    void updloadFilesCreatingFolders(const QList<std::shared_ptr<UploadFileProtocol>>& files,
                                     std::shared_ptr<platform::Progress> progress, FoldersCompletion completion,
                                     std::shared_ptr<ReservedIdentifiers> reserved = {});

    // Chunking and the multipart threshold of uploads (tests use small ones).
    void setUploadOptions(const googleapi::UploadOptions& options);
    googleapi::UploadOptions uploadOptions() const;

    // Drive's search, by which a create carrying a mark is found again, shows a new item only a
    // while after it is made. After a try whose outcome is unknown, the search that decides to
    // send again waits until `settle` has passed since that try. Once a create carrying a mark
    // is answered (or found, after more than one try), the mark is searched every `sweepPause`
    // until the kept item shows, for at most `sweepBound`, and any other item carrying it in the
    // create's folder goes to the Trash.
    struct MarkSearchTimings {
        // Drive's search mostly catches up within seconds and rarely takes about a minute:
        // ten seconds keep most tries from doubling a copy without holding each one for a
        // minute, and the sweep after a try again trashes what a longer lag let through.
        std::chrono::milliseconds settle{10000};
        std::chrono::milliseconds sweepPause{5000};
        std::chrono::milliseconds sweepBound{120000};
    };
    void setMarkSearchTimings(const MarkSearchTimings& timings);
    MarkSearchTimings markSearchTimings() const;

private:
    struct BatchFlow;
    struct FolderUpload;
    using CreateCompletion = std::function<void(std::optional<googleapi::File> file, std::optional<platform::Error> error)>;
    using TicketKeeper = std::function<void(std::shared_ptr<googleapi::ServiceTicket> ticket)>;
    // How a create is found on Drive again: by its reserved identifier, or by the mark it
    // carries; `folder` is where it is made, the one folder a sweep of the mark trashes in.
    // Every create goes once per try, never sent again by the fetcher: the caller's tries, each
    // after a look-up, are the one backoff, and a blind resend could make a second item where
    // no identifier is taken.
    struct CreateRules {
        bool byMark;
        QString folder;
    };
    // Sends `create`, which makes `identifier` (the reserved identifier, or the mark's value);
    // when an earlier create of it went unanswered, or Drive answers that the identifier is
    // taken, asks Drive for it first and answers the file found there instead.
    void createOnce(googleapi::DriveQuery create, QString identifier, std::shared_ptr<ReservedIdentifiers> reserved,
                    TicketKeeper keep, CreateCompletion completion, CreateRules rules = {false, {}},
                    std::optional<platform::Error> taken = std::nullopt);
    // The identifier kept in `reserved` for its one create, reserved first when there is none;
    // `mark` makes a private mark's value instead, which needs no request.
    void reserveOnce(std::shared_ptr<ReservedIdentifiers> reserved, googleapi::queries::ReservedKind kind, bool mark,
                     std::function<void(QString identifier, std::optional<platform::Error> error)> completion);
    // createOnce of an item made in `parentFolder`, answered as that folder's item.
    void createItemOnce(googleapi::DriveQuery create, QString identifier, std::shared_ptr<ReservedIdentifiers> reserved,
                        bool byMark, QString parentFolder, ItemCompletion completion);
    // Moves every item carrying the sweep's mark in the create's folder but the kept one to the
    // Trash as Drive's search shows them, until it shows the kept one (when that was made by
    // the last try) or the sweep's bound. One elsewhere was moved or copied there since: left.
    struct MarkSweep;
    void sweepMarked(std::shared_ptr<MarkSweep> sweep);
    void sendBatches(std::shared_ptr<BatchFlow> flow);
    void reserveFolderIdentifiers(std::shared_ptr<FolderUpload> call);
    void createNextFolder(std::shared_ptr<FolderUpload> call);
    googleapi::UploadOptions uploadOptions_;
    MarkSearchTimings markSearchTimings_;

    // Uploaded files go under identifiers reserved a batch at a time for the account: one round
    // trip each would nearly double the time of a folder of small files. A file keeps its own
    // until it arrives, so every try of it sends, and looks for, the same one.
    static constexpr int uploadIdentifierBatch = 100;
    struct UploadIdentifiers {
        ReservedIdentifiers reserved;  // by the files' placeholders; its mutex guards the rest too
        std::vector<std::function<void(std::optional<platform::Error> error)>> waiting;
        bool asking = false;  // a files.generateIds is out
        std::chrono::steady_clock::time_point reservedAt;  // of the spare ones
    };
    using IdentifierCompletion = std::function<void(QString identifier, std::optional<platform::Error> error)>;
    // The identifier for the file of `placeholder`, on the main thread when it had to be asked for.
    void uploadIdentifier(const QString& placeholder, IdentifierCompletion completion);
    void forgetUploadIdentifier(const QString& placeholder);
    const std::shared_ptr<UploadIdentifiers> uploadIdentifiers_ = std::make_shared<UploadIdentifiers>();
};
