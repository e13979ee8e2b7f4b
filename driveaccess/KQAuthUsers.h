#pragma once
// The signed-in Google accounts of the suite: their e-mails in the shared defaults, their
// authorisations in the keychain, the active one, the browser sign-in, renewal and
// sign-out. One per process (shared()); every program of the suite reads the same list
// and items, so each change re-reads the list and writes only itself, under the suite's
// lock. Main thread only: keychain work runs on the keychain's worker and its results come
// back to the main thread, where every completion of this class runs.

#include "driveaccess/KQAuthUsersDelegate.h"
#include "driveaccess/KQGooUser.h"
#include "driveaccess/KQKeychain.h"
#include "googleapi/OAuthState.h"
#include "platform/Error.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class UserDefaults;
}

class KQAuthUsers : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kUsersKey = "kqgoogletauth";
    static constexpr const char* kActiveUserKey = "kqgoogletauth-active";

    using SignInCompletion = std::function<void(std::optional<QString> email, std::optional<platform::Error> error)>;
    using RefreshCompletion = std::function<void(std::optional<QString> email, std::shared_ptr<googleapi::AuthSession> auth,
                                                 std::optional<platform::Error> error)>;
    using UserCompletion = std::function<void(std::optional<KQGooUser> user)>;

    static KQAuthUsers& shared();

    // The account items live in `keychain`; without one, in KQKeychainManager's.
    explicit KQAuthUsers(std::shared_ptr<KQKeychain> keychain = nullptr, QObject* parent = nullptr);
    ~KQAuthUsers() override;

    std::optional<QString> GID;
    std::optional<QString> KQAppGroupName;

    std::shared_ptr<KQAuthUsersDelegate> delegate() const { return delegate_.lock(); }
    // Held weakly. A new delegate reloads the list and restores the stored active account.
    void setDelegate(const std::shared_ptr<KQAuthUsersDelegate>& delegate);

    const std::optional<KQGooUser>& activeUser() const { return activeUser_; }

    void signIn();
    // The new account's e-mail, or an error: never neither (a sign-in without an account fails).
    void signIn(SignInCompletion completion);
    // Renews the active account's tokens. Without an active session: error of empty domain, -1.
    void refreshToken(RefreshCompletion completion);
    // By value: the caller may pass the active account's own e-mail, which this clears.
    void signOut(QString email);
    QSet<QString> loggedUsers() const { return listOfUsers_; }
    // Makes the stored account active. An account whose item the keyring definitely does not
    // have is dropped; a keyring that cannot be asked (locked, not running) drops nothing.
    void changeActiveUser(const QString& email);
    void isUserAuth(const QString& email, std::function<void(bool)> completion);
    void goUser(const QString& email, UserCompletion completion);
    void reloadListOfUsers();
    // Stores a renewed session of a signed-in account and makes it active. A renewal that
    // arrives after the account was signed out is not stored.
    KQGooUser updateAuth(const QString& email, const std::shared_ptr<googleapi::AuthSession>& auth);

    // The suite the list lives in.
    platform::UserDefaults& userDefaults() const;
    std::optional<QString> storedActiveUserEmail() const;
    KQKeychain& keychain() const { return *keychain_; }

private:
    void finishSignIn(std::shared_ptr<googleapi::AuthSession> session, std::optional<platform::Error> error,
                      const SignInCompletion& completion);
    void storeAuthState(const std::shared_ptr<googleapi::OAuthState>& state, const QString& email);
    void loadAuthState(const QString& email,
                       std::function<void(std::shared_ptr<googleapi::OAuthState> state, KQKeychain::Status status)> done);
    void finishRefresh(std::shared_ptr<googleapi::OAuthState> state, std::optional<platform::Error> error,
                       const QString& email, const RefreshCompletion& completion);

    // The one change to the stored list, applied to what is stored now under the lock.
    void insertUser(const QString& email);
    void removeUser(const QString& email);
    bool isStillSignedIn(const QString& email);
    void setActiveUser(std::optional<KQGooUser> user);

    std::shared_ptr<KQKeychain> keychain_;
    std::weak_ptr<KQAuthUsersDelegate> delegate_;
    QSet<QString> listOfUsers_;
    std::optional<KQGooUser> activeUser_;
};
