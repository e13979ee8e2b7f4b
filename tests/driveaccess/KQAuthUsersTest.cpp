/*
 * Drives KQAuthUsers through the fixture's fake sign-in server, test-played browser and desktop
 * hand-off: browser sign-in, sharing with a second program, renewal, revocation, sign-out, the
 * redirect's state check, failure codes, an unreachable keyring and list changes made by other
 * programs. Some tests start this binary again as a child filtered to the same test, and an
 * environment variable makes the child take the branch at the top of the test body and return.
 * Keychain reads and writes answer asynchronously, so tests call settleKeychain before inspecting
 * stored items.
 */
#include "driveaccess/GScopes.h"
#include "driveaccess/KQAuthError.h"
#include "googleapi/OAuthErrors.h"
#include "tests/driveaccess/KQAuthUsersFixture.h"

#include <QCryptographicHash>

using namespace dt::test;
using namespace dt::test::accounts;

namespace {

// Set in the child that plays another program of the suite, or a login whose keyring is not up.
constexpr const char* kSecondProgramVariable = "DT_TEST_SECOND_PROGRAM";
// The parent passes only the hex SHA-256 of the access token, so the token itself never enters the
// child's environment.
constexpr const char* kTokenHashVariable = "DT_TEST_TOKEN_HASH";
// Set in a child whose session bus address names a socket that does not exist, so its keyring
// cannot be asked at all.
constexpr const char* kDeadBusVariable = "DT_TEST_DEAD_BUS";

QByteArray hashOf(const QString& token)
{
    // Hex output is a QByteArray, which the child compares directly with qgetenv's value.
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

class KQAuthUsersTest : public AccountsTest {
protected:
    // Runs this test again as another process with `variables` set.
    void runChild(const QList<std::pair<QString, QString>>& variables)
    {
        // The child inherits XDG_CONFIG_HOME and the keychain service the parent's SetUp set. It
        // therefore reads the same defaults suites and keychain items, and because the service is
        // already set, it leaves cleanup to the parent.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : variables)
            environment.insert(name, value);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {currentTestFilter()});
        // The wait keeps this process's event loop running for up to 60000 ms while the child
        // works.
        ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 60000));
        // A crash counts as a failure even if its exit code reads 0.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    }

    std::optional<KQGooUser> goUser(const QString& email)
    {
        // The outer optional tells "not answered yet" apart from "answered with no user".
        std::optional<std::optional<KQGooUser>> answer;
        users->goUser(email, [&](std::optional<KQGooUser> user) { answer = user; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    }

    // Holds one refreshToken answer. done is set by the callback, so a test can wait for an answer
    // whose other fields are all empty.
    struct Refresh {
        bool done = false;
        std::optional<QString> email;
        std::shared_ptr<googleapi::AuthSession> auth;
        std::optional<platform::Error> error;
    };
    void refresh(Refresh& answer)
    {
        users->refreshToken([&answer](std::optional<QString> email, std::shared_ptr<googleapi::AuthSession> auth,
                                      std::optional<platform::Error> error) {
            answer = {true, email, auth, error};
        });
    }

    QString storedAccessToken(const QString& email)
    {
        // Reads the keychain item directly rather than through users, so it shows what another
        // program would find. The result is empty when the item, its data or the parsed state is
        // missing.
        const std::optional<AuthStateCodable> item = readItem(email);
        if (!item || !item->data)
            return {};
        const auto state = googleapi::OAuthState::fromJson(*item->data);
        return state ? state->lastTokenResponse().accessToken : QString();
    }
};

}  // namespace

TEST_F(KQAuthUsersTest, BrowserSignInIsSharedWithOtherProgramsRenewedAndSignedOut)
{
    // The child plays a second program: it has no sign-in of its own, so the account must come
    // from the shared suite and the session from the keychain item the parent wrote.
    if (qEnvironmentVariableIsSet(kSecondProgramVariable)) {
        // Another program of the suite starting up: it finds the account and its authorisation.
        makeCoordinator();
        EXPECT_EQ(coordinator->availableUsers(), QStringList{kAlice});
        // The active user is restored asynchronously, so it is waited for rather than read at
        // once.
        ASSERT_TRUE(waitUntil([&] { return users->activeUser().has_value(); }));
        const std::optional<KQGooUser> user = goUser(kAlice);
        ASSERT_TRUE(user && user->auth);
        EXPECT_TRUE(user->isAuthorized());
        EXPECT_FALSE(user->isTokenExpired());
        EXPECT_EQ(user->auth->userEmail(), kAlice);
        EXPECT_EQ(hashOf(user->auth->lastAccessToken().value_or(QString())), qgetenv(kTokenHashVariable));
        return;
    }
    startSignInWorld();
    makeCoordinator();
    // The parent signs alice in, has a second program find her, then renews, revokes and signs
    // out.
    EXPECT_TRUE(coordinator->availableUsers().isEmpty());

    ASSERT_TRUE(signInThroughBrowser());
    EXPECT_EQ(coordinator->availableUsers(), QStringList{kAlice});
    EXPECT_FALSE(coordinator->isAuthorized(kAlice));
    EXPECT_EQ(storedUsers(), QStringList{kAlice});
    EXPECT_EQ(sharedSuite().string(KQAuthUsers::kActiveUserKey), kAlice);
    ASSERT_TRUE(users->activeUser());
    EXPECT_EQ(users->activeUser()->email, kAlice);
    // The first item is written asynchronously; settling lets the read below see it.
    settleKeychain();
    const QString firstToken = storedAccessToken(kAlice);
    ASSERT_FALSE(firstToken.isEmpty());
    // The authorization request asked for the coordinator's scopes.
    QStringList asked;
    // Only requests to the authorization endpoint count. The scope is fully decoded, so the
    // separator compares as a plain space.
    for (const auto& entry : server.requestLog()) {
        if (entry.path == server.authorizationEndpoint().path())
            asked << QUrlQuery(entry.rawQuery).queryItemValue("scope", QUrl::FullyDecoded);
    }
    EXPECT_EQ(asked, QStringList{fakedrive::kDriveScope + QStringLiteral(" email")});

    // runChild blocks until the child has checked the account, the session and the token hash.
    runChild({{kSecondProgramVariable, "1"}, {kTokenHashVariable, QString::fromLatin1(hashOf(firstToken))}});

    // Renewal: a new access token, stored for every program.
    Refresh renewed;
    refresh(renewed);
    ASSERT_TRUE(waitUntil([&] { return renewed.done; }));
    ASSERT_FALSE(renewed.error) << renewed.error->message.toStdString();
    ASSERT_TRUE(renewed.auth);
    EXPECT_EQ(renewed.email, kAlice);
    const QString secondToken = renewed.auth->lastAccessToken().value_or(QString());
    // A renewal must bring a token different from the one the sign-in stored.
    EXPECT_NE(secondToken, firstToken);
    settleKeychain();
    EXPECT_EQ(storedAccessToken(kAlice), secondToken);

    // A revoked grant answers invalid_grant and the account stays for the user to decide.
    server.revokeRefreshToken(renewed.auth->state()->refreshToken());
    Refresh revoked;
    refresh(revoked);
    ASSERT_TRUE(waitUntil([&] { return revoked.done; }));
    ASSERT_TRUE(revoked.error);
    EXPECT_EQ(revoked.error->code, googleapi::oauth::invalidGrant);
    EXPECT_FALSE(revoked.auth);
    // The failed renewal leaves the stored account list untouched.
    EXPECT_EQ(storedUsers(), QStringList{kAlice});

    coordinator->signOutUser(kAlice);
    // The account list and the active-user key change at once on sign-out; only the keychain
    // removal is asynchronous, hence the settle below.
    EXPECT_TRUE(coordinator->availableUsers().isEmpty());
    EXPECT_TRUE(storedUsers().isEmpty());
    EXPECT_FALSE(sharedSuite().contains(KQAuthUsers::kActiveUserKey));
    EXPECT_FALSE(users->activeUser());
    settleKeychain();
    KQKeychain::Status status = KQKeychain::Status::ok;
    EXPECT_FALSE(readItem(kAlice, &status));
    // notFound, not a failed read, shows that the item is really gone.
    EXPECT_EQ(status, KQKeychain::Status::notFound);
}

TEST_F(KQAuthUsersTest, SigningInAgainReplacesTheItemAndKeepsOneEntry)
{
    // Records every active-user change the delegate hears. The scopes start from GScopes::scopes()
    // and can be replaced through setScopes.
    struct RecordingDelegate : KQAuthUsersDelegate {
        QList<std::optional<QString>> heard;
        QStringList asked = GScopes::scopes();
        void activeUserDidChange(const std::optional<KQGooUser>& user) override
        {
            heard << (user ? std::optional(user->email) : std::nullopt);
        }
        QStringList scopes() const override { return asked; }
        void setScopes(const QStringList& scopes) override { asked = scopes; }
    };
    startSignInWorld();
    auto delegate = std::make_shared<RecordingDelegate>();
    users->setDelegate(delegate);
    // No coordinator here, so the client prefix is set on users directly.
    users->GID = QString::fromLatin1(kPrefix);

    QStringList tokens;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::optional<QString> signedIn;
        users->signIn([&](std::optional<QString> email, std::optional<platform::Error>) { signedIn = email; });
        ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
        openThroughDesktop(followAuthorization(opened.takeFirst()));
        ASSERT_TRUE(waitUntil([&] { return signedIn.has_value(); }));
        EXPECT_EQ(signedIn, kAlice);
        settleKeychain();
        // The token comes from the live session, and the next line checks that the stored item
        // holds the same one.
        tokens << users->activeUser()->auth->lastAccessToken().value_or(QString());
        EXPECT_EQ(storedAccessToken(kAlice), tokens.last());
        EXPECT_EQ(storedUsers(), QStringList{kAlice});
    }
    // Each round must mint a new token, while the stored list still holds one entry.
    EXPECT_NE(tokens.first(), tokens.last());
    // Each sign-in is heard at once and again once its item is written.
    EXPECT_EQ(delegate->heard, (QList<std::optional<QString>>(4, QString(kAlice))));
}

TEST_F(KQAuthUsersTest, RedirectWithAnotherStateIsRefusedAndTheSignInKeepsWaiting)
{
    startSignInWorld();
    makeCoordinator();
    std::optional<bool> result;
    coordinator->requestNewSignIn([&](bool ok, std::optional<platform::Error>) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // The genuine redirect is fetched but held back, so the forged one reaches the running
    // instance first.
    const QUrl genuine = followAuthorization(opened.first());

    QUrl forged = genuine;
    // Removing before adding leaves exactly one state item, set to "forged".
    QUrlQuery query(forged);
    query.removeQueryItem("state");
    query.addQueryItem("state", "forged");
    forged.setQuery(query);
    openThroughDesktop(forged);
    // Gives the forged hand-off time to be handled. An empty result and a still-pending holder
    // then show that the redirect was refused without ending the sign-in.
    spinFor(100);
    EXPECT_FALSE(result);
    EXPECT_TRUE(users->loggedUsers().isEmpty());
    ASSERT_TRUE(KQAuthorizationsRedirectURI::shared().authHolder());
    EXPECT_TRUE(KQAuthorizationsRedirectURI::shared().authHolder()->isPending());

    openThroughDesktop(genuine);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(users->loggedUsers(), QSet<QString>{kAlice});
    // Once the genuine redirect completes, the pending authorization holder is cleared.
    EXPECT_FALSE(KQAuthorizationsRedirectURI::shared().authHolder());
}

// Only a keyring that answers "no such item" drops an account; one that cannot be asked
// (locked, or not started yet at login) keeps it.
TEST_F(KQAuthUsersTest, OnlyAMissingItemDropsAnAccount)
{
    // Child with no reachable session bus: isUserAuth answers false because the keyring cannot be
    // asked, yet the account must stay.
    if (qEnvironmentVariableIsSet(kDeadBusVariable)) {
        makeCoordinator();
        bool answered = false;
        users->isUserAuth(kAlice, [&](bool authorised) {
            EXPECT_FALSE(authorised);
            answered = true;
        });
        // The keychain's calls run in order: the start-up restore has been answered too.
        ASSERT_TRUE(waitUntil([&] { return answered; }, 30000));
        // A drop would happen in the restore's block, which ran before this answer's; one more
        // turn runs what that block posted.
        ASSERT_TRUE(nextTurn()) << "the main queue did not run what the restore posted";
        EXPECT_EQ(users->loggedUsers(), QSet<QString>{kAlice});
        EXPECT_EQ(storedUsers(), QStringList{kAlice});
        return;
    }
    startSignInWorld();
    makeCoordinator();
    ASSERT_TRUE(signInThroughBrowser());
    settleKeychain();

    QTemporaryDir busless;
    // The temporary folder holds no socket, so the bus address points at nothing.
    runChild({{kDeadBusVariable, "1"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busless.filePath("no-bus")}});
    EXPECT_EQ(storedUsers(), QStringList{kAlice});

    // With the item gone for certain, the account goes too.
    removeItem(kAlice);
    // With the item removed for certain, changing to that user has the restore read notFound,
    // which drops the account.
    users->changeActiveUser(kAlice);
    ASSERT_TRUE(waitUntil([&] { return users->loggedUsers().isEmpty(); }));
    EXPECT_TRUE(storedUsers().isEmpty());
    EXPECT_FALSE(users->activeUser());
}

TEST_F(KQAuthUsersTest, RenewalThatEndsAfterSignOutIsNotStored)
{
    startSignInWorld();
    makeCoordinator();
    ASSERT_TRUE(signInThroughBrowser());
    settleKeychain();
    const std::shared_ptr<googleapi::AuthSession> session = users->activeUser()->auth;

    Refresh late;
    // The renewal is still unanswered when sign-out runs on the next line.
    refresh(late);  // answered by the server only once the event loop runs again
    users->signOut(kAlice);
    ASSERT_TRUE(waitUntil([&] { return late.done; }));
    EXPECT_FALSE(late.auth);
    ASSERT_TRUE(late.error);
    EXPECT_EQ(late.error->code, -1);

    // A session's own renewal handed back later is not stored either.
    const KQGooUser handedBack = users->updateAuth(kAlice, session);
    EXPECT_EQ(handedBack.email, kAlice);
    settleKeychain();
    EXPECT_TRUE(users->loggedUsers().isEmpty());
    EXPECT_TRUE(storedUsers().isEmpty());
    EXPECT_FALSE(users->activeUser());
    KQKeychain::Status status = KQKeychain::Status::ok;
    EXPECT_FALSE(readItem(kAlice, &status));
    EXPECT_EQ(status, KQKeychain::Status::notFound);
}

TEST_F(KQAuthUsersTest, SignInWithoutAnAccountIsAFailure)
{
    startSignInWorld();
    struct Row {
        const char* name;
        std::function<void()> arrange;
        QString domain;
        qint64 code;
        bool opensBrowser;
    };
    const std::vector<Row> rows{
        {"no client identifier", [&] { users->GID.reset(); }, googleapi::oauth::kGeneralErrorDomain,
         googleapi::oauth::clientNotConfigured, false},
        {"no window to present from", [] { KQAuthorizations::setWindowCheck([] { return false; }); },
         KQAuthError::kDomain, KQAuthError::kMissingInfoCode, false},
        {"sign-in names no e-mail", [&] { coordinator->setScopes({fakedrive::kDriveScope}); }, KQAuthError::kDomain,
         KQAuthError::kMissingInfoCode, true},
        {"user denies access", [&] { server.setSignInDenied(true); }, googleapi::oauth::kOAuthErrorDomain,
         googleapi::oauth::accessDenied, true},
    };
    // Each row starts from a fresh coordinator, with denial, window check and opened URLs reset
    // before its own arrange, so no row's setup carries into the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        makeCoordinator();
        server.setSignInDenied(false);
        KQAuthorizations::setWindowCheck(nullptr);
        opened.clear();
        row.arrange();

        std::optional<std::pair<std::optional<QString>, std::optional<platform::Error>>> answer;
        users->signIn([&](std::optional<QString> email, std::optional<platform::Error> error) { answer = {email, error}; });
        if (row.opensBrowser) {
            ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
            // These rows resume the redirect in-process rather than through the desktop hand-off.
            EXPECT_TRUE(KQAuthorizationsRedirectURI::shared().resume(followAuthorization(opened.first())));
        }
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_FALSE(answer->first);
        ASSERT_TRUE(answer->second);
        EXPECT_EQ(answer->second->domain, row.domain);
        EXPECT_EQ(answer->second->code, row.code);
        // Only the rows that get past the client and window checks open the browser.
        EXPECT_EQ(opened.isEmpty(), !row.opensBrowser);
        EXPECT_TRUE(users->loggedUsers().isEmpty());
        EXPECT_TRUE(storedUsers().isEmpty());
    }

    // The coordinator answers false for such a sign-in with the error that ended it, and
    // without a delegate nothing starts.
    makeCoordinator();
    // A refused window check makes the coordinator's sign-in fail before any browser opens.
    KQAuthorizations::setWindowCheck([] { return false; });
    std::optional<bool> result;
    std::optional<platform::Error> carried;
    coordinator->requestNewSignIn([&](bool ok, std::optional<platform::Error> error) {
        result = ok;
        carried = error;
    });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->domain, KQAuthError::kDomain);
    EXPECT_EQ(carried->message, "There is no window to sign in from.");

    // A KQAuthUsers with no delegate answers before signIn returns, which is why the check follows
    // at once without a wait.
    KQAuthUsers orphan(keychain);
    std::optional<platform::Error> orphanError;
    orphan.signIn([&](std::optional<QString>, std::optional<platform::Error> error) { orphanError = error; });
    ASSERT_TRUE(orphanError);
    EXPECT_EQ(orphanError->domain, KQAuthError::kDomain);
}

// The user's cancel is -7; the server's refusals keep codes of their own.
TEST_F(KQAuthUsersTest, ServerErrorsAreNotTakenForTheUsersCancel)
{
    startSignInWorld();
    makeCoordinator();
    struct Row {
        const char* error;
        QString domain;
        qint64 code;
    };
    // The last row has no server error: a second signIn replaces the first, and the first then
    // answers with the user-cancel domain and code.
    const std::vector<Row> rows{
        {"server_error", googleapi::oauth::kOAuthErrorDomain, googleapi::oauth::serverError},
        {"temporarily_unavailable", googleapi::oauth::kOAuthErrorDomain, googleapi::oauth::temporarilyUnavailable},
        {"access_denied", googleapi::oauth::kOAuthErrorDomain, googleapi::oauth::accessDenied},
        {nullptr, platform::kUserCancelDomain, platform::kUserCancelCode},  // a new sign-in replaces this one
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error ? row.error : "replaced by a new sign-in");
        opened.clear();
        std::optional<platform::Error> error;
        bool done = false;
        users->signIn([&](std::optional<QString>, std::optional<platform::Error> e) {
            error = e;
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
        if (row.error) {
            QUrl answer = followAuthorization(opened.first());
            QUrlQuery query(answer);
            const QString state = query.queryItemValue("state");
            // The rebuilt redirect keeps only the genuine state and adds the error, so it passes
            // the state check and reaches error handling.
            answer.setQuery(QUrlQuery{{"state", state}, {"error", row.error}});
            EXPECT_TRUE(KQAuthorizationsRedirectURI::shared().resume(answer));
        } else {
            // The replacing sign-in has no callback and is left pending.
            users->signIn();
        }
        ASSERT_TRUE(waitUntil([&] { return done; }));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, row.domain);
        EXPECT_EQ(error->code, row.code);
    }
}

// Several programs change the list: each change is applied to what is stored now.
TEST_F(KQAuthUsersTest, ListChangesKeepOtherProgramsAccounts)
{
    startSignInWorld();
    makeCoordinator();
    ASSERT_TRUE(signInThroughBrowser());
    // Another program signs bob in meanwhile.
    sharedSuite().setStringList(KQAuthUsers::kUsersKey, {kAlice, "bob@example.com"});
    coordinator->signOutUser(kAlice);
    // Bob survives because sign-out removes alice from the list stored now, not from the one
    // loaded at start.
    EXPECT_EQ(storedUsers(), QStringList{"bob@example.com"});
    EXPECT_EQ(users->loggedUsers(), QSet<QString>{"bob@example.com"});

    // Signing out an account that is not there leaves the stored list as it is.
    int writes = 0;
    // Counts only writes to the users key.
    QObject::connect(&sharedSuite(), &platform::UserDefaults::valueChanged, [&](const QString& key) {
        writes += key == KQAuthUsers::kUsersKey;
    });
    coordinator->signOutUser("carol@example.com");
    EXPECT_EQ(writes, 0);
    // Lets the keychain calls the sign-outs queued finish before the test ends.
    settleKeychain();
}

TEST_F(KQAuthUsersTest, ListUnderAnotherTypeLoadsAsEmpty)
{
    sharedSuite().setStringList(KQAuthUsers::kUsersKey, {kAlice, kAlice});
    makeCoordinator();
    // A list holding alice twice loads as a single account.
    EXPECT_EQ(users->loggedUsers(), QSet<QString>{kAlice});  // duplicates fold

    sharedSuite().setString(KQAuthUsers::kUsersKey, "not a list");
    coordinator->reloadListOfUsers();
    // A string stored under the key loads as no accounts.
    EXPECT_TRUE(users->loggedUsers().isEmpty());
    // Comparing the optional with an empty list shows that an empty list was written in place of
    // the string, not that the key was removed.
    EXPECT_EQ(sharedSuite().stringList(KQAuthUsers::kUsersKey), QStringList());
    settleKeychain();
}

TEST(KQGooUserTest, TokenCountsAsExpiredWithinAMinute)
{
    // One fixed now is passed to isTokenExpired, so the 59 s and 60 s rows sit exactly on either
    // side of the one-minute margin.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto userExpiringIn = [&](std::optional<qint64> seconds) {
        googleapi::OAuthTokenResponse tokens;
        tokens.accessToken = "ya29.token";
        tokens.refreshToken = "1//refresh";
        // With no seconds, expiresAt stays unset, which the "no expiry date" row expects to count
        // as expired.
        if (seconds)
            tokens.expiresAt = now.addSecs(*seconds);
        auto state = std::make_shared<googleapi::OAuthState>(googleapi::OAuthAuthorizationRequest(), tokens, kAlice);
        return KQGooUser{kAlice, std::make_shared<googleapi::AuthSession>(state)};
    };
    struct Row {
        const char* name;
        KQGooUser user;
        bool expired;
        bool authorized;
    };
    const std::vector<Row> rows{
        {"no session", KQGooUser{kAlice, nullptr}, true, false},
        {"no expiry date", userExpiringIn(std::nullopt), true, true},
        {"59 s left", userExpiringIn(59), true, true},
        {"60 s left", userExpiringIn(60), false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.user.isTokenExpired(now), row.expired);
        EXPECT_EQ(row.user.isAuthorized(), row.authorized);
    }
}
