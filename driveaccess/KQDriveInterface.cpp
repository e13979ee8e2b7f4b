/*
 * Sends each account's Drive requests through that account's own KQGoogleDrive service. runRequest
 * moves to a pool task. setAuthorization asks the account store, on the main queue, for the stored
 * authorisation once per account, and parks callers that arrive meanwhile in a shared Waiting
 * list. install gives the session to the service and releases the parked requests onto pool tasks.
 * afterRenewal wraps each request's completion so saveRenewedAuthorization writes back a renewed
 * token first. accounts_, lastEmail_ and firstDriveTaken_ are guarded by mutex_, which is released
 * before a completion, the store or a service's setAuthorization is called.
 */
#include "driveaccess/KQDriveInterface.h"

#include "driveaccess/GScopes.h"
#include "platform/MainQueue.h"

#include <QThreadPool>

namespace {

// Runs on Qt's global thread pool, so the public request methods return before any authorisation
// or network work starts.
void startTask(std::function<void()> task)
{
    QThreadPool::globalInstance()->start(std::move(task));
}

// Wraps a request's completion so the renewed token is stored before the caller hears.
template <typename... Args>
std::function<void(Args...)> afterRenewal(std::shared_ptr<KQDriveInterface> self, QString email,
                                          std::function<void(Args...)> completion)
{
    // The captured shared self keeps the facade alive until the request completes. The write-back
    // is only started before the caller hears: off the main thread it is queued, so it may land
    // after the completion ran.
    return [self = std::move(self), email = std::move(email), completion = std::move(completion)](Args... args) {
        self->saveRenewedAuthorization(email);
        completion(std::forward<Args>(args)...);
    };
}

}  // namespace

// Use this rather than the bare constructor: setAuthorization, saveRenewedAuthorization and every
// request call shared_from_this, which needs shared_ptr ownership.
std::shared_ptr<KQDriveInterface> KQDriveInterface::create(AccountStore store, const googleapi::Endpoints& endpoints)
{
    return std::make_shared<KQDriveInterface>(std::move(store), endpoints);
}

// firstDrive_ is built up front so drive() has a service to return before any account exists.
KQDriveInterface::KQDriveInterface(AccountStore store, const googleapi::Endpoints& endpoints)
    : store_(std::move(store)), endpoints_(endpoints), firstDrive_(KQGoogleDrive::create(GScopes::scopes(), endpoints))
{
}

// Before the first install, lastEmail_ is empty and the fallback service is returned; that same
// service later belongs to the first account created.
std::shared_ptr<KQGoogleDrive> KQDriveInterface::drive() const
{
    std::lock_guard lock(mutex_);
    if (lastEmail_) {
        auto it = accounts_.constFind(*lastEmail_);
        if (it != accounts_.cend())
            return it->drive;
    }
    return firstDrive_;
}

// lastEmail_ is set by install and by setAuthorization on an installed account; goo is absent
// there if the store answered with no user.
std::optional<KQGooUser> KQDriveInterface::lastGoo() const
{
    std::lock_guard lock(mutex_);
    if (!lastEmail_)
        return std::nullopt;
    auto it = accounts_.constFind(*lastEmail_);
    return it != accounts_.cend() ? it->goo : std::nullopt;
}

// This is the token recorded at install or by saveRenewedAuthorization, not a live read of the
// session, unlike getTokenForUser.
std::optional<QString> KQDriveInterface::lastGooAccessToken() const
{
    std::lock_guard lock(mutex_);
    if (!lastEmail_)
        return std::nullopt;
    auto it = accounts_.constFind(*lastEmail_);
    return it != accounts_.cend() ? it->accessToken : std::nullopt;
}

// No fallback, unlike drive(): an email never passed to setAuthorization yields null.
std::shared_ptr<KQGoogleDrive> KQDriveInterface::driveForUser(const QString& email) const
{
    std::lock_guard lock(mutex_);
    auto it = accounts_.constFind(email);
    return it != accounts_.cend() ? it->drive : nullptr;
}

// Caller must hold mutex_. Finds or creates the entry; the first entry ever created takes
// firstDrive_, and each later one gets a new service with the same scopes and endpoints. The
// reference points into accounts_ and is only good while the lock is held and nothing else is
// inserted.
KQDriveInterface::Account& KQDriveInterface::accountLocked(const QString& email)
{
    auto it = accounts_.find(email);
    if (it != accounts_.end())
        return *it;
    Account account;
    if (!firstDriveTaken_) {
        firstDriveTaken_ = true;
        account.drive = firstDrive_;
    } else {
        account.drive = KQGoogleDrive::create(GScopes::scopes(), endpoints_);
    }
    return *accounts_.insert(email, std::move(account));
}

void KQDriveInterface::setAuthorization(const QString& email, std::function<void()> done)
{
    // A no-op stands in so done can be called or queued below without null checks.
    if (!done)
        done = [] {};
    std::shared_ptr<Waiting> waiting;
    {
        std::unique_lock lock(mutex_);
        Account& account = accountLocked(email);
        // goo is set only after the store answered with a user, so no store call: the account
        // becomes the last one and done runs at once on this thread, after unlocking so it may
        // re-enter the facade. After an empty answer goo stays unset and the next call asks again.
        if (account.goo) {
            lastEmail_ = email;
            lock.unlock();
            done();
            return;
        }
        // Requests that arrive while the store is asked wait for that same answer.
        if (auto asked = account.waiting.lock()) {
            asked->requests.push_back(std::move(done));
            return;
        }
        // This caller becomes the one that asks the store; its done is the first entry install
        // releases.
        waiting = std::make_shared<Waiting>();
        waiting->requests.push_back(std::move(done));
        account.waiting = waiting;
    }
    // Strong self, so the store call and install still happen if every outside owner lets go
    // meanwhile.
    auto self = shared_from_this();
    platform::MainQueue::async(static_cast<QObject*>(nullptr), [self, email, waiting] {
        // Without a goUser hook the account is installed with no user; the queued requests are
        // still released, and each gets whatever activeDrive then returns.
        if (!self->store_.goUser) {
            self->install(email, std::nullopt, waiting);
            return;
        }
        // The answer may come on any thread; install takes the lock itself.
        self->store_.goUser(email, [self, email, waiting](std::optional<KQGooUser> goo) {
            self->install(email, std::move(goo), waiting);
        });
    });
}

// The service is configured outside mutex_, then the entry is updated under a second lock. A
// missing user or a user without a session hands the service a null session.
void KQDriveInterface::install(const QString& email, std::optional<KQGooUser> goo,
                               const std::shared_ptr<Waiting>& waiting)
{
    std::shared_ptr<KQGoogleDrive> drive;
    {
        std::lock_guard lock(mutex_);
        drive = accountLocked(email).drive;
    }
    drive->setAuthorization(goo ? goo->auth : nullptr);
    std::vector<std::function<void()>> requests;
    {
        std::lock_guard lock(mutex_);
        Account& account = accountLocked(email);
        // The token known now; saveRenewedAuthorization compares the service's live token with it
        // to tell that the session renewed.
        account.accessToken = goo && goo->auth ? goo->auth->lastAccessToken() : std::nullopt;
        account.goo = std::move(goo);
        lastEmail_ = email;
        // Clearing the link under the same lock that updates goo means a later setAuthorization
        // either sees goo or, after an empty answer, starts a fresh store call rather than joining
        // this finished one.
        account.waiting.reset();
        // Swapping moves the list out under the lock, so the requests are started after it is
        // released.
        requests.swap(waiting->requests);
    }
    // The store answers on its own thread; requests go on from background tasks.
    for (auto& done : requests)
        startTask(std::move(done));
}

// Null for an unknown account and for a service that reports inactive; the request wrappers turn
// null into errorNotAuthorizedProperly without sending anything.
std::shared_ptr<KQGoogleDrive> KQDriveInterface::activeDrive(const QString& email) const
{
    auto drive = driveForUser(email);
    return drive && drive->isServiceActive() ? drive : nullptr;
}

// Reads the service, so a token the session renewed shows here before it is saved.
std::optional<QString> KQDriveInterface::getTokenForUser(const QString& email) const
{
    auto drive = driveForUser(email);
    return drive ? drive->accessToken() : std::nullopt;
}

std::optional<bool> KQDriveInterface::isTokenExpired(const QString& email) const
{
    auto drive = driveForUser(email);
    // No service for email, or a service holding no session, gives absent rather than true.
    auto session = drive ? drive->serviceAuth() : nullptr;
    if (!session)
        return std::nullopt;
    // A session without a known expiry counts as expired.
    return KQGooUser{email, std::dynamic_pointer_cast<googleapi::AuthSession>(session)}.isTokenExpired();
}

void KQDriveInterface::refreshToken(std::function<void(bool)> completion)
{
    // The hook is copied before the hop so the queued lambda does not read the facade; the weak
    // self lets the facade go while the store renews.
    std::weak_ptr<KQDriveInterface> weak = weak_from_this();
    auto refresh = store_.refreshToken;
    platform::MainQueue::async(static_cast<QObject*>(nullptr), [weak, refresh, completion] {
        if (!refresh) {
            completion(false);
            return;
        }
        refresh([weak, completion](std::optional<QString> email, std::shared_ptr<googleapi::AuthSession> auth,
                                   std::optional<platform::Error>) {
            auto self = weak.lock();
            if (!self) {
                // With the facade gone, the result is true only when the store named no account.
                completion(!email.has_value());
                return;
            }
            // A renewal that failed leaves the account's authorisation as it was: installing
            // none would fail every later request of the account as not authorised, where the
            // next request renews by itself, and meets a refusal for good as a refusal.
            if (email && !auth) {
                completion(false);
                return;
            }
            std::shared_ptr<KQGoogleDrive> drive;
            {
                std::lock_guard lock(self->mutex_);
                // For example, the store renews a@x: if a@x was installed with a user, its service
                // takes the session and the result is true; if a@x is unknown here, or its store
                // answer was empty, the result is false and nothing changes.
                if (email) {
                    // Only an account this facade serves takes the renewed session.
                    auto it = self->accounts_.find(*email);
                    if (it != self->accounts_.end() && it->goo)
                        drive = it->drive;
                } else {
                    // With no email, the session goes to firstDrive_ only while no account here
                    // has a user; after one successful install of any account, a nameless renewal
                    // gives false.
                    bool anyAccount = false;
                    for (const Account& account : std::as_const(self->accounts_))
                        anyAccount = anyAccount || account.goo.has_value();
                    if (!anyAccount)
                        drive = self->firstDrive_;
                }
            }
            if (!drive) {
                completion(false);
                return;
            }
            drive->setAuthorization(auth);
            // Only a named account can be written back to the store.
            if (email)
                self->saveRenewedAuthorization(*email);
            completion(true);
        });
    });
}

// Worked case: recorded T1 with the service still on T1 returns early. Once the service has T2,
// updateAuth gets the session, its returned user replaces goo and the current token is recorded.
// Unknown accounts and accounts without a user are skipped.
void KQDriveInterface::saveRenewedAuthorization(const QString& email)
{
    std::shared_ptr<KQGoogleDrive> drive;
    {
        std::lock_guard lock(mutex_);
        auto it = accounts_.find(email);
        if (it == accounts_.end() || !it->goo)
            return;
        drive = it->drive;
        if (drive->accessToken() == it->accessToken)
            return;
    }
    // Read outside the lock. With no AuthSession or no updateAuth hook nothing is saved and the
    // old token stays recorded, so each later completion checks again.
    auto session = std::dynamic_pointer_cast<googleapi::AuthSession>(drive->serviceAuth());
    if (!session || !store_.updateAuth)
        return;
    auto self = shared_from_this();
    auto store = [self, email, drive, session] {
        // updateAuth runs without mutex_, so the entry is looked up again under the lock rather
        // than kept across the call.
        KQGooUser goo = self->store_.updateAuth(email, session);
        std::lock_guard lock(self->mutex_);
        auto it = self->accounts_.find(email);
        if (it == self->accounts_.end())
            return;
        it->goo = std::move(goo);
        // Records the token at this moment, which may be newer than the one that triggered the
        // save.
        it->accessToken = drive->accessToken();
    };
    // The store lives on the main thread, where the REST client answers; an answer given
    // on a background task hands the renewal over.
    if (platform::MainQueue::isMainThread())
        store();
    else
        platform::MainQueue::async(static_cast<QObject*>(nullptr), store);
}

// Two hops: a pool task so the caller's thread never waits, then setAuthorization, whose done runs
// inline on that task for an installed account or on a new pool task after install. activeDrive is
// read only then, when the account is installed.
void KQDriveInterface::runRequest(const QString& email, std::function<void(std::shared_ptr<KQGoogleDrive>)> send)
{
    auto self = shared_from_this();
    startTask([self, email, send = std::move(send)] {
        self->setAuthorization(email, [self, email, send] { send(self->activeDrive(email)); });
    });
}

void KQDriveInterface::getAboutInfo(const QString& forUser, AboutCompletion completion)
{
    // The plain completion is kept for the not-authorised path, where nothing was sent and nothing
    // can have renewed; done is passed to Drive so a renewal is saved first.
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [completion, done](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion({}, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->getAboutInfo(done);
    });
}

void KQDriveInterface::getRootID(const QString& forUser, RootIDCompletion completion)
{
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [completion, done](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion({}, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->getRootID(done);
    });
}

void KQDriveInterface::fetchParent(const QString& identifier, const QString& forUser,
                                   KQGoogleDrive::ParentCompletion completion)
{
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    // The identifier is captured by value because the caller's reference is gone by the time the
    // pool task runs.
    runRequest(forUser, [identifier, completion, done](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion(std::nullopt, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->fetchParent(identifier, done);
    });
}

void KQDriveInterface::listFile(const QString& forUser, const std::optional<QString>& folder,
                                ItemsCompletion completion)
{
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    // An absent folder is passed through unchanged to fetchFileList.
    runRequest(forUser, [folder, completion, done](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion({}, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->fetchFileList(folder, done);
    });
}

void KQDriveInterface::searchFile(const QString& forUser, const QString& searchTerm, ItemsCompletion completion,
                                  KQGoogleDrive::TrashedItems trashed)
{
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    // trashed is captured with the search term and forwarded as given; the header defaults it to
    // included.
    runRequest(forUser, [searchTerm, completion, done, trashed](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion({}, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->searchFile(searchTerm, done, trashed);
    });
}

void KQDriveInterface::fileListRecent(const QString& forUser, ItemsCompletion completion)
{
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [completion, done](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion({}, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->searchFileRecent(done);
    });
}

void KQDriveInterface::fileListStarred(const QString& forUser, ItemsCompletion completion)
{
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [completion, done](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion({}, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->searchFileStarred(done);
    });
}

void KQDriveInterface::fileListShared(const QString& forUser, ItemsCompletion completion)
{
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [completion, done](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion({}, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->searchFileShared(done);
    });
}

void KQDriveInterface::downloadFileID(const QString& fileID, qint64 ofSize, std::shared_ptr<platform::Progress> progress,
                                      const QString& forUser, DataCompletion completion)
{
    // progress is shared with the service, so the caller keeps watching the same object across the
    // task hops.
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [fileID, ofSize, progress, completion, done](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion(std::nullopt, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->downloadFileID(fileID, ofSize, progress, done);
    });
}

void KQDriveInterface::exportFileID(const QString& fileID, const QString& mimeType,
                                    std::shared_ptr<platform::Progress> progress, const QString& forUser,
                                    DataCompletion completion)
{
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [fileID, mimeType, progress, completion, done](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion(std::nullopt, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->exportFileID(fileID, mimeType, progress, done);
    });
}

void KQDriveInterface::downloadFileID(const QString& fileID, qint64 ofSize, std::shared_ptr<platform::Progress> progress,
                                      const QString& forUser, const QString& toFile, FileCompletion completion)
{
    // toFile is captured by value, as it is used only after two thread hops.
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [fileID, ofSize, progress, toFile, completion, done](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion(std::nullopt, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->downloadFileID(fileID, ofSize, progress, toFile, done);
    });
}

void KQDriveInterface::exportFileID(const QString& fileID, const QString& mimeType,
                                    std::shared_ptr<platform::Progress> progress, const QString& forUser,
                                    const QString& toFile, FileCompletion completion)
{
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [fileID, mimeType, progress, toFile, completion, done](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion(std::nullopt, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->exportFileID(fileID, mimeType, progress, toFile, done);
    });
}

void KQDriveInterface::performBatchActions(const QList<std::shared_ptr<ItemActionProtocol>>& actions,
                                           const std::optional<QString>& permissionID, const QString& forUser,
                                           BatchCompletion completion)
{
    // Not wrapped by afterRenewal because the Drive callback has no sent flag; this callback
    // supplies true and saves a renewed token on each of its calls.
    auto self = shared_from_this();
    runRequest(forUser, [self, forUser, actions, permissionID, completion](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion(false, KQGoogleDrive::errorNotAuthorizedProperly(), {});
        drive->performBatchActions(actions, permissionID,
                                   [self, forUser, completion](std::optional<platform::Error> error,
                                                               QMap<QString, platform::Error> failed) {
                                       self->saveRenewedAuthorization(forUser);
                                       // sent is true for every Drive answer and false only on the
                                       // null-service path above.
                                       completion(true, std::move(error), std::move(failed));
                                   });
    });
}

void KQDriveInterface::createFolder(const QString& name, const QString& parentFolder, const QString& forUser,
                                    ItemCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved)
{
    // reserved is forwarded as the same shared object, so identifiers it holds stay with the
    // caller.
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [name, parentFolder, completion, done, reserved](std::shared_ptr<KQGoogleDrive> drive) {
        // On the not-authorised path the item is an engaged empty dictionary, not absent, so
        // callers must judge by the error.
        if (!drive)
            return completion(KQItemDictionary{}, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->createFolder(name, parentFolder, done, reserved);
    });
}

void KQDriveInterface::duplicate(const QString& fileID, const QString& newName, const QString& parentFolder,
                                 const QString& forUser, ItemCompletion completion,
                                 std::shared_ptr<ReservedIdentifiers> reserved, const QString& sourceMimeType)
{
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [fileID, newName, parentFolder, completion, done, reserved,
                         sourceMimeType](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion(KQItemDictionary{}, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->duplicate(fileID, newName, parentFolder, done, reserved, sourceMimeType);
    });
}

void KQDriveInterface::makeAlias(const QString& fileID, const QString& newName, const QString& parentFolder,
                                 const QString& forUser, ItemCompletion completion,
                                 std::shared_ptr<ReservedIdentifiers> reserved)
{
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [fileID, newName, parentFolder, completion, done, reserved](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion(KQItemDictionary{}, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->makeAlias(fileID, newName, parentFolder, done, reserved);
    });
}

void KQDriveInterface::updloadFilesCreatingFolders(const QList<std::shared_ptr<UploadFileProtocol>>& files,
                                                   std::shared_ptr<platform::Progress> progress,
                                                   const QString& forUser, FoldersCompletion completion,
                                                   std::shared_ptr<ReservedIdentifiers> reserved)
{
    // Placeholders are reported through done, after any renewed token is saved.
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [files, progress, completion, done, reserved](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion(QMap<QString, QString>{}, KQGoogleDrive::errorNotAuthorizedProperly());
        drive->updloadFilesCreatingFolders(files, progress, done, reserved);
    });
}

void KQDriveInterface::uploadFile(std::shared_ptr<UploadFileProtocol> file, const QString& mimeType,
                                  std::shared_ptr<platform::Progress> progress, const QString& forUser,
                                  UploadCompletion completion)
{
    // On the not-authorised path both the placeholder map and the item are present but empty.
    auto done = afterRenewal(shared_from_this(), forUser, completion);
    runRequest(forUser, [file, mimeType, progress, completion, done](std::shared_ptr<KQGoogleDrive> drive) {
        if (!drive)
            return completion(QMap<QString, QString>{}, KQItemDictionary{},
                              KQGoogleDrive::errorNotAuthorizedProperly());
        drive->uploadFile(file, mimeType, progress, done);
    });
}
