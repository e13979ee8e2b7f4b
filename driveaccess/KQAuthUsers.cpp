/*
 * Keeps the list of signed-in accounts and the active account in UserDefaults, which other
 * programs of the same suite may also change, and each account's OAuth state in the keychain.
 * Sign-in and token refresh go through KQAuthorizations; their results come back to finishSignIn()
 * and finishRefresh(), which list the account, make it active and store its state. Keychain reads
 * and writes complete on the main queue and re-check through isStillSignedIn() that the suite
 * still lists the account, so a sign-out elsewhere is honoured. The delegate hears of each change
 * of active account asynchronously.
 */
#include "driveaccess/KQAuthUsers.h"

#include "driveaccess/AuthStateCodable.h"
#include "driveaccess/KQAuthError.h"
#include "driveaccess/KQAuthorizations.h"
#include "driveaccess/KQKeychainManager.h"
#include "platform/BundleInfo.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include <QPointer>

namespace {

QStringList storedList(const QVariant& value)
{
    // A list read back from settings may arrive as a QVariantList; only one made of strings alone
    // is accepted. Any other element, or any other type, gives an empty list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QStringList list;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return {};
        list << item.toString();
    }
    return list;
}

bool isStringList(const QVariant& value)
{
    // A QVariantList counts only when storedList() kept every element; an empty QVariantList also
    // passes, since 0 equals 0.
    return value.typeId() == QMetaType::QStringList ||
           (value.typeId() == QMetaType::QVariantList && storedList(value).size() == value.toList().size());
}

QSet<QString> toSet(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

platform::Error noActiveAccountError(const QString& message)
{
    // The error carries no domain and code -1, unlike KQAuthError's missing-info errors.
    return platform::Error{QString(), -1, message, {}};
}

}  // namespace

KQAuthUsers& KQAuthUsers::shared()
{
    // Never destroyed: keychain work may still come back while the process ends.
    static KQAuthUsers* users = new KQAuthUsers();
    // Intentionally leaked, so it outlives any pending keychain callback.
    return *users;
}

KQAuthUsers::KQAuthUsers(std::shared_ptr<KQKeychain> keychain, QObject* parent)
    : QObject(parent),
      keychain_(keychain ? std::move(keychain)
                         : std::shared_ptr<KQKeychain>(&KQKeychainManager::shared().keychain(), [](KQKeychain*) {}))
{
}

KQAuthUsers::~KQAuthUsers() = default;

platform::UserDefaults& KQAuthUsers::userDefaults() const
{
    // Suite name order: KQAppGroupName, then the table's app group name; with neither, the
    // standard defaults.
    QString name = KQAppGroupName.value_or(QString());
    if (name.isEmpty())
        name = platform::BundleInfo::main().string(platform::bundlekeys::kAppGroupName).value_or(QString());
    return name.isEmpty() ? platform::UserDefaults::standard() : platform::UserDefaults::suite(name);
}

std::optional<QString> KQAuthUsers::storedActiveUserEmail() const
{
    return userDefaults().string(QString::fromLatin1(kActiveUserKey));
}

void KQAuthUsers::setDelegate(const std::shared_ptr<KQAuthUsersDelegate>& delegate)
{
    delegate_ = delegate;
    // A null delegate is stored, and nothing is reloaded or restored.
    if (!delegate)
        return;
    reloadListOfUsers();
    // The restore is asynchronous: the active account is set only once the keychain answers.
    if (const std::optional<QString> email = storedActiveUserEmail())
        changeActiveUser(*email);
}

void KQAuthUsers::reloadListOfUsers()
{
    const QString key = QString::fromLatin1(kUsersKey);
    const QVariant stored = userDefaults().object(key);
    // The repair is skipped when our own copy is already empty; either way the copy below becomes
    // empty, since storedList() of a foreign value is empty.
    if (stored.isValid() && !isStringList(stored) && !listOfUsers_.isEmpty()) {
        // Something else under our key: make it an empty list again, unless it was mended meanwhile.
        userDefaults().update(key, [](const QVariant& current) {
            return isStringList(current) ? current : QVariant(QStringList());
        });
    }
    listOfUsers_ = toSet(storedList(stored));
}

void KQAuthUsers::insertUser(const QString& email)
{
    QStringList after;
    // The closure works on the stored value as update() finds it, so names added by another
    // program are kept. Stored ["a","a"] plus "b" gives ["a","b"]. If nothing was written, only
    // our copy gains the e-mail.
    const bool written = userDefaults().update(QString::fromLatin1(kUsersKey), [&](const QVariant& current) {
        after = storedList(current);
        if (!after.contains(email))
            after << email;
        after.removeDuplicates();
        return QVariant(after);
    });
    if (written)
        listOfUsers_ = toSet(after);
    else
        listOfUsers_.insert(email);
}

void KQAuthUsers::removeUser(const QString& email)
{
    QStringList after;
    const bool written = userDefaults().update(QString::fromLatin1(kUsersKey), [&](const QVariant& current) {
        // For a foreign value nothing is changed and `after` stays empty, so a successful update
        // leaves our copy empty too.
        if (!isStringList(current))
            return current;  // nothing of ours to take out
        after = storedList(current);
        after.removeAll(email);
        after.removeDuplicates();
        return QVariant(after);
    });
    if (written)
        listOfUsers_ = toSet(after);
    else
        listOfUsers_.remove(email);
}

bool KQAuthUsers::isStillSignedIn(const QString& email)
{
    // Another program may have signed the account out: ask the suite, not our copy.
    return storedList(userDefaults().object(QString::fromLatin1(kUsersKey))).contains(email);
}

void KQAuthUsers::setActiveUser(std::optional<KQGooUser> user)
{
    activeUser_ = std::move(user);
    QPointer<KQAuthUsers> self(this);
    // The delegate hears the account current when the block runs, not the one set here.
    platform::MainQueue::async(static_cast<QObject*>(nullptr), [self] {
        if (!self)
            return;
        if (std::shared_ptr<KQAuthUsersDelegate> delegate = self->delegate())
            delegate->activeUserDidChange(self->activeUser_);
    });
    const QString key = QString::fromLatin1(kActiveUserKey);
    // The stored e-mail changes at once, before the delegate hears of it.
    if (activeUser_)
        userDefaults().setString(key, activeUser_->email);
    else
        userDefaults().removeObject(key);
}

void KQAuthUsers::signIn()
{
    // Without a delegate this returns silently; the overload with a completion reports missingInfo
    // instead.
    if (!delegate())
        return;
    signIn(SignInCompletion());
}

void KQAuthUsers::signIn(SignInCompletion completion)
{
    const std::shared_ptr<KQAuthUsersDelegate> delegate = this->delegate();
    if (!delegate) {
        if (completion)
            completion(std::nullopt, KQAuthError::missingInfo(QStringLiteral("Sign-in is not configured.")));
        return;
    }
    QPointer<KQAuthUsers> self(this);
    // The handler runs on the main thread, where the OAuth client answers.
    KQAuthorizations::authotizationSignIn(
        delegate->scopes(), GID, KQAppGroupName,
        [self, completion = std::move(completion)](std::shared_ptr<googleapi::AuthSession> session,
                                                   std::optional<platform::Error> error) {
            if (self)
                self->finishSignIn(std::move(session), std::move(error), completion);
        });
}

void KQAuthUsers::finishSignIn(std::shared_ptr<googleapi::AuthSession> session, std::optional<platform::Error> error,
                               const SignInCompletion& completion)
{
    auto report = [&](std::optional<QString> email, std::optional<platform::Error> failure) {
        if (completion)
            completion(std::move(email), std::move(failure));
    };
    if (error || !session) {
        // A missing session without an error is still reported as a failure.
        report(std::nullopt, error ? error : KQAuthError::missingInfo(QStringLiteral("The sign-in did not complete.")));
        return;
    }
    const std::optional<QString> email = session->userEmail();
    if (!email) {
        report(std::nullopt, KQAuthError::missingInfo(QStringLiteral("The sign-in did not name an account.")));
        return;
    }
    // The account must be listed before storeAuthState(), which stores nothing for an account the
    // suite does not list.
    insertUser(*email);
    setActiveUser(KQGooUser{*email, session});
    // Once the keychain write finishes, storeAuthState() sets the active user again, with a
    // session rebuilt from `state`.
    storeAuthState(session->state(), *email);
    report(*email, std::nullopt);
}

void KQAuthUsers::storeAuthState(const std::shared_ptr<googleapi::OAuthState>& state, const QString& email)
{
    // Only a signed-in account is stored: a sign-in has just listed it, a late renewal may find it gone.
    if (!isStillSignedIn(email))
        return;
    // A null state leaves `data` absent, so the stored item has no "data" key.
    AuthStateCodable codable;
    if (state)
        codable.data = state->toJson();
    QPointer<KQAuthUsers> self(this);
    std::shared_ptr<KQKeychain> keychain = keychain_;
    // The keychain is captured so the clean-up below can still use it; the write's own result is
    // ignored.
    keychain_->set(codable, email, [self, keychain, state, email](bool, KQKeychain::Status) {
        platform::MainQueue::async(static_cast<QObject*>(nullptr), [self, keychain, state, email] {
            if (!self)
                return;
            if (!self->isStillSignedIn(email)) {
                // Signed out while the item was being written (maybe by another program): take it out again.
                keychain->removeObject(email, [](bool, KQKeychain::Status) {});
                return;
            }
            self->setActiveUser(KQGooUser{email, state ? std::make_shared<googleapi::AuthSession>(state) : nullptr});
        });
    });
}

void KQAuthUsers::loadAuthState(const QString& email,
                                std::function<void(std::shared_ptr<googleapi::OAuthState>, KQKeychain::Status)> done)
{
    QPointer<KQAuthUsers> self(this);
    keychain_->object<AuthStateCodable>(
        email, std::function<void(std::optional<AuthStateCodable>, KQKeychain::Status)>(
                   [self, done = std::move(done)](std::optional<AuthStateCodable> item, KQKeychain::Status status) {
                       platform::MainQueue::async(static_cast<QObject*>(nullptr), [self, done, item, status] {
                           if (!self)
                               return;
                           // Status seen by `done`: a decoded state gives ok. An item found but
                           // empty or undecodable (keychain ok) gives error. Otherwise the
                           // keychain's own status, such as notFound, passes through.
                           std::shared_ptr<googleapi::OAuthState> state =
                               item && item->data ? googleapi::OAuthState::fromJson(*item->data) : nullptr;
                           const KQKeychain::Status answered =
                               state ? KQKeychain::Status::ok
                                     : (status == KQKeychain::Status::ok ? KQKeychain::Status::error : status);
                           done(std::move(state), answered);
                       });
                   }));
}

void KQAuthUsers::refreshToken(RefreshCompletion completion)
{
    // With no account or no session the completion runs at once, with no e-mail.
    if (!activeUser_ || !activeUser_->auth) {
        completion(std::nullopt, nullptr, noActiveAccountError(QStringLiteral("There is no signed-in account.")));
        return;
    }
    // Captured now, so the answer names the account refreshed even if the active account changes
    // meanwhile.
    const QString email = activeUser_->email;
    QPointer<KQAuthUsers> self(this);
    KQAuthorizations::refreshToken(activeUser_->auth->state(),
                                   [self, email, completion = std::move(completion)](
                                       std::shared_ptr<googleapi::OAuthState> state, std::optional<platform::Error> error) {
                                       if (self)
                                           self->finishRefresh(std::move(state), std::move(error), email, completion);
                                   });
}

void KQAuthUsers::finishRefresh(std::shared_ptr<googleapi::OAuthState> state, std::optional<platform::Error> error,
                                const QString& email, const RefreshCompletion& completion)
{
    // A failed refresh passes the error on and leaves the active account as it was.
    if (!state) {
        completion(email, nullptr, error);
        return;
    }
    // An account signed out during the refresh gets no new session and no stored state.
    if (!isStillSignedIn(email)) {
        completion(email, nullptr, noActiveAccountError(QStringLiteral("The account was signed out.")));
        return;
    }
    auto session = std::make_shared<googleapi::AuthSession>(state);
    setActiveUser(KQGooUser{email, session});
    storeAuthState(state, email);
    completion(email, session, std::nullopt);
}

void KQAuthUsers::signOut(QString email)
{
    // Order matters: the list changes first, so a keychain write still in flight finds the account
    // gone and removes its item again.
    removeUser(email);
    if (activeUser_ && activeUser_->email == email)
        setActiveUser(std::nullopt);
    keychain_->removeObject(email, [](bool, KQKeychain::Status) {});
}

void KQAuthUsers::changeActiveUser(const QString& email)
{
    QPointer<KQAuthUsers> self(this);
    loadAuthState(email, [self, email](std::shared_ptr<googleapi::OAuthState> state, KQKeychain::Status status) {
        // A state makes the account active; notFound drops it from the list and clears the active
        // account.
        if (state) {
            self->setActiveUser(KQGooUser{email, std::make_shared<googleapi::AuthSession>(state)});
        } else if (status == KQKeychain::Status::notFound) {
            self->removeUser(email);
            self->setActiveUser(std::nullopt);
        }
        // A locked or absent keyring says nothing about the account: it stays signed in.
    });
}

void KQAuthUsers::isUserAuth(const QString& email, std::function<void(bool)> completion)
{
    // True only when a state is found and decodes; every other status gives false.
    loadAuthState(email, [completion = std::move(completion)](std::shared_ptr<googleapi::OAuthState> state,
                                                             KQKeychain::Status) { completion(state != nullptr); });
}

void KQAuthUsers::goUser(const QString& email, UserCompletion completion)
{
    loadAuthState(email, [email, completion = std::move(completion)](std::shared_ptr<googleapi::OAuthState> state,
                                                                    KQKeychain::Status) {
        if (state)
            completion(KQGooUser{email, std::make_shared<googleapi::AuthSession>(state)});
        else
            completion(std::nullopt);
    });
}

KQGooUser KQAuthUsers::updateAuth(const QString& email, const std::shared_ptr<googleapi::AuthSession>& auth)
{
    // The user is not made active here; storeAuthState() does that once the keychain write
    // finishes, and only if the account is still listed.
    if (auth)
        storeAuthState(auth->state(), email);
    return KQGooUser{email, auth};
}
