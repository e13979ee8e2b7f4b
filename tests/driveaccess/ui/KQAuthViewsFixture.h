/*
 * Gives the sign-in and sign-out view tests their accounts. AuthViewsTest points XDG_CONFIG_HOME
 * at a temporary folder, clears the client id variable, and makes a keychain service with a fresh
 * UUID and a KQAuthUsers over it. Tests create the coordinator themselves, mostly through
 * signInAliceAndBob. TearDown releases the coordinator before the users it was created from,
 * clears the sign-in hooks and removes both accounts' items. SignInServerTest adds a listening
 * fake server as issuer and records, instead of opening, each browser address.
 */
#pragma once
// Two signed-in accounts (alice active, bob not) in a private config folder and a keychain
// service of their own, for the sign-in and sign-out views.

#include "driveaccess/AuthStateCodable.h"
#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQAuthorizations.h"
#include "driveaccess/KQAuthorizationsRedirectURI.h"
#include "driveaccess/KQCoordinatorDriveInterface.h"
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace dt::test::accounts {

inline constexpr const char* kAlice = "alice@example.com";
inline constexpr const char* kBob = "bob@example.com";

class AuthViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        // This is set before KQAuthUsers is made below, so the settings it reads come from this
        // test's folder.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // Cleared so a client id from the environment does not reach the code under test.
        qunsetenv(platform::kClientIdVariable);
        keychain = std::make_shared<KQKeychain>(std::nullopt, "dt-test-gauth-" + QUuid::createUuid().toString(QUuid::Id128),
                                                false);
        users = std::make_unique<KQAuthUsers>(keychain);
    }

    void TearDown() override
    {
        coordinator.reset();
        users.reset();
        KQAuthorizationsRedirectURI::shared().setAuthHolder(nullptr);
        KQAuthorizations::setWindowCheck(nullptr);
        // Both items are removed whether or not the test wrote them; removing a missing item only
        // reports notFound.
        for (const char* email : {kAlice, kBob})
            store(email, std::nullopt);
    }

    // Writes (or, without a state, removes) an account's keychain item and waits for it.
    void store(const QString& email, std::optional<QByteArray> state)
    {
        // The completion runs on the store's worker, so the helper waits for done and returns only
        // once the item is written or removed.
        bool done = false;
        if (state)
            keychain->set(AuthStateCodable{state}, email, [&done](bool, KQKeychain::Status) { done = true; });
        else
            keychain->removeObject(email, [&done](bool, KQKeychain::Status) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    static QByteArray stateOf(const QString& email)
    {
        googleapi::OAuthTokenResponse tokens;
        tokens.accessToken = "ya29.token";
        tokens.refreshToken = "1//refresh";
        // The token expires an hour ahead, far outside the one-minute renewal margin, so a
        // restored account needs no renewal.
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        const googleapi::OAuthServiceConfiguration configuration{QUrl("https://accounts.google.com"),
                                                                 QUrl("https://accounts.google.com/o/oauth2/v2/auth"),
                                                                 QUrl("https://oauth2.googleapis.com/token")};
        const auto request = googleapi::OAuthAuthorizationRequest::make(
            configuration, "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com", std::nullopt,
            {"https://www.googleapis.com/auth/drive", "email"},
            QUrl("com.googleusercontent.apps.123456789012-abcdefghijklmnopqrstuvwxyz012345:/oauthredirect"));
        // The serialized state, in the form the keychain holds for an account.
        return googleapi::OAuthState(request, tokens, email).toJson();
    }

    // Alice and bob signed in, alice active; answers once the store has restored alice.
    void signInAliceAndBob()
    {
        // The items and the user lists are written before the coordinator is created, because it
        // restores the active account from them.
        store(kAlice, stateOf(kAlice));
        store(kBob, stateOf(kBob));
        sharedSuite().setStringList(KQAuthUsers::kUsersKey, {kAlice, kBob});
        sharedSuite().setString(KQAuthUsers::kActiveUserKey, kAlice);
        coordinator = KQCoordinatorDriveInterface::create(*users);
        ASSERT_TRUE(waitUntil([&] { return users->activeUser().has_value(); }));
    }

    platform::UserDefaults& sharedSuite() { return platform::UserDefaults::suite(platform::kAppGroupName); }
    QStringList storedUsers()
    {
        // A missing list reads as empty, and sorting makes comparisons independent of the stored
        // order.
        QStringList list = sharedSuite().stringList(KQAuthUsers::kUsersKey).value_or(QStringList());
        list.sort();
        return list;
    }

    QTemporaryDir config;
    std::shared_ptr<KQKeychain> keychain;
    std::unique_ptr<KQAuthUsers> users;
    std::shared_ptr<KQCoordinatorDriveInterface> coordinator;
};

// The same with a fake sign-in server for an installed client that knows alice; the browser
// is played by the test, which finds each address the sign-in opened in `opened`.
class SignInServerTest : public AuthViewsTest {
protected:
    static constexpr const char* kPrefix = "123456789012-abcdefghijklmnopqrstuvwxyz012345";

    void SetUp() override
    {
        AuthViewsTest::SetUp();
        ASSERT_TRUE(server.listen());
        // The fake server is set to the installed client's id: kPrefix followed by the installed
        // suffix.
        server.setClientId(QString::fromLatin1(kPrefix) + platform::kInstalledClientIdSuffix);
        server.addAccount(kAlice);
        KQAuthorizations::setIssuer(server.issuer());
        // Records each address and returns true as if a browser had opened it; the test then
        // follows the address itself.
        KQAuthorizations::setBrowserOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }

    fakedrive::FakeDriveServer server;
    QList<QUrl> opened;
};

}  // namespace dt::test::accounts
