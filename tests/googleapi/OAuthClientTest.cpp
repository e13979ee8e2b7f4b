/*
 * Drives OAuthClient end to end against FakeDriveServer, with the test acting as the user's
 * browser. The fixture registers the kPrefix client with the fake and discovers its configuration.
 * It then starts a sign-in whose opener only records the authorization URL and loads that URL
 * without following the 302. The Location goes back to the flow either by a session-bus OpenURL
 * call to UrlSchemeHandoff, which resumes the pending WebAuthenticationSession, or by resuming
 * that session directly. Every completion is observed by spinning the event loop with waitUntil,
 * since discovery, authorization and refresh all answer asynchronously.
 */
#include "googleapi/OAuthClient.h"

#include "googleapi/OAuthClientRegistration.h"
#include "googleapi/OAuthErrors.h"
#include "platform/UrlSchemeHandoff.h"
#include "tests/support/TestSupport.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QUuid>
#include <gtest/gtest.h>

using namespace googleapi;

namespace {

// One prefix supplies the fake's registered client, the handoff's scheme and every request, so the
// redirect the fake sends back is one the flow and the handoff both accept.
const QString kPrefix = "123456789012-fakedrivefakedrivefakedrivefake";

// Filled by authorize's completion; done turns true once the flow ends, with either a state or an
// error.
struct SignInOutcome {
    bool done = false;
    std::shared_ptr<OAuthState> state;
    std::optional<platform::Error> error;
};

// The fake server, a client registered with it, and the test as the user's browser.
class OAuthClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.addAccount("alice@example.com");
        // The fake accepts only this client identifier, derived from kPrefix the same way
        // request() derives it.
        server.setClientId(OAuthClientRegistration::clientIdForPrefix(kPrefix));
        // The redirect reaches the flow as a desktop hands it over: over the session bus.
        identity = "com.quandelmorrix.drivetovra.test.t" + QUuid::createUuid().toString(QUuid::Id128);
        // The bus name gets a random UUID suffix per test, so repeated runs don't compete for the
        // same session-bus name; the handoff claims the reversed client id as its scheme.
        handoff = std::make_unique<platform::UrlSchemeHandoff>(identity, QStringList{platform::reversedClientId(kPrefix)});
        // This process must own the name, because handOver sends OpenURL to that name and the
        // urlReceived signal is expected here.
        ASSERT_EQ(handoff->start(), platform::UrlSchemeHandoff::Role::primary);
        // Each handed-over URL resumes the current session if there is one; a URL arriving while
        // pending is null is dropped.
        QObject::connect(handoff.get(), &platform::UrlSchemeHandoff::urlReceived, [this](const QUrl& url) {
            if (pending)
                pending->resume(url);
        });
    }

    // Waits on the event loop for discovery; on failure it records test failures and returns a
    // default configuration so the caller can continue.
    OAuthServiceConfiguration discover()
    {
        std::optional<OAuthServiceConfiguration> configuration;
        bool done = false;
        client.discover(server.issuer(), [&](auto c, auto) { configuration = c; done = true; });
        EXPECT_TRUE(dt::test::waitUntil([&] { return done; }));
        EXPECT_TRUE(configuration);
        return configuration.value_or(OAuthServiceConfiguration{});
    }

    // A client without a secret, asking for the Drive and email scopes, with the custom-scheme
    // redirect derived from kPrefix.
    OAuthAuthorizationRequest request(const OAuthServiceConfiguration& configuration)
    {
        return OAuthAuthorizationRequest::make(configuration, OAuthClientRegistration::clientIdForPrefix(kPrefix),
                                               std::nullopt, {"https://www.googleapis.com/auth/drive", "email"},
                                               QUrl(OAuthClientRegistration::redirectUriForPrefix(kPrefix)));
    }

    // Starts the sign-in; the opener records the address the browser would load.
    SignInOutcome& signIn(const OAuthAuthorizationRequest& r)
    {
        // The returned session is kept in pending so the handoff connection and the tests can
        // resume or cancel it; the opener returns true, reporting the browser as opened without
        // loading anything.
        pending = client.authorize(
            r,
            [this](std::shared_ptr<OAuthState> state, std::optional<platform::Error> error) {
                outcome.done = true;
                outcome.state = state;
                outcome.error = error;
            },
            [this](const QUrl& url) {
                opened = url;
                return true;
            });
        // The reference is to the fixture's single outcome, so a test running a second sign-in
        // must reset outcome first, as the denied/forged/cancelled test does.
        return outcome;
    }

    // Loads the authorization address without following its redirect; answers the Location.
    QUrl browse(const QUrl& url)
    {
        QNetworkRequest httpRequest(url);
        // Manual redirect policy stops at the 302, so its Location, which carries the code and
        // state, can be given to the flow instead of being fetched.
        httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = browser.get(httpRequest);
        EXPECT_TRUE(dt::test::waitUntil([&] { return reply->isFinished(); }));
        // deleteLater defers deletion to the event loop, so the status and header reads below
        // still see a live reply.
        reply->deleteLater();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        return QUrl::fromEncoded(reply->rawHeader("Location"));
    }

    // The call is asynchronous and its reply is never read; tests wait on the outcome instead.
    void handOver(const QUrl& url)
    {
        // Same path a second instance takes: the running instance's OpenURL over the bus.
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
                                                    busName(), platform::UrlSchemeHandoff::kObjectPath,
                                                    platform::UrlSchemeHandoff::kInterface, "OpenURL")
                                                << url.toString(QUrl::FullyEncoded));
    }

    QString busName() const { return identity; }

    // Declared first, so it is destroyed after the client, handoff and session that talk to it.
    fakedrive::FakeDriveServer server;
    QString identity;
    OAuthClient client;
    QNetworkAccessManager browser;
    std::unique_ptr<platform::UrlSchemeHandoff> handoff;
    // The session from the latest authorize; each signIn replaces it.
    std::shared_ptr<platform::WebAuthenticationSession> pending;
    QUrl opened;
    SignInOutcome outcome;
};

}  // namespace

TEST_F(OAuthClientTest, SignsInRefreshesAndReportsARevokedGrant)
{
    const OAuthAuthorizationRequest r = request(discover());
    SignInOutcome& result = signIn(r);
    ASSERT_TRUE(opened.isValid());
    // The authorization URL must carry the request's state and the S256 challenge of its verifier,
    // while the verifier itself never appears in it.
    const QUrlQuery query(opened);
    EXPECT_EQ(query.queryItemValue("state"), r.state);
    EXPECT_EQ(query.queryItemValue("code_challenge"), OAuthAuthorizationRequest::codeChallengeS256(r.codeVerifier));
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    EXPECT_FALSE(opened.toString().contains(r.codeVerifier));

    // The 302's Location returns over the session bus, then the test waits for the completion.
    handOver(browse(opened));
    ASSERT_TRUE(dt::test::waitUntil([&] { return result.done; }));
    ASSERT_TRUE(result.state) << result.error->message.toStdString();
    std::shared_ptr<OAuthState> state = result.state;
    EXPECT_EQ(state->userEmail(), "alice@example.com");
    EXPECT_TRUE(state->isAuthorized());
    EXPECT_FALSE(state->refreshToken().isEmpty());
    ASSERT_TRUE(state->lastTokenResponse().expiresAt);
    // expiresAt is an absolute UTC time, and more than 3000 seconds of it remain right after
    // sign-in.
    EXPECT_GT(QDateTime::currentDateTimeUtc().secsTo(*state->lastTokenResponse().expiresAt), 3000);

    // What the keychain keeps must refresh on its own.
    const QByteArray stored = state->toJson();
    // The serialized state must not contain the PKCE verifier, and restoring then serializing
    // again must reproduce the same bytes.
    EXPECT_FALSE(stored.contains(r.codeVerifier.toUtf8()));
    std::shared_ptr<OAuthState> restored = OAuthState::fromJson(stored);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->userEmail(), "alice@example.com");
    EXPECT_EQ(restored->toJson(), stored);

    const QString firstToken = restored->lastTokenResponse().accessToken;
    std::shared_ptr<OAuthState> refreshed;
    bool done = false;
    client.refresh(restored, [&](auto s, auto) { refreshed = s; done = true; });
    ASSERT_TRUE(dt::test::waitUntil([&] { return done; }));
    // refresh updates the state it was given in place and hands back that same pointer.
    EXPECT_EQ(refreshed, restored);  // the same object, updated
    EXPECT_NE(restored->lastTokenResponse().accessToken, firstToken);
    EXPECT_EQ(restored->refreshToken(), state->refreshToken());  // kept: refresh answers carry none

    // After revocation the refresh must fail with invalidGrant, which the test pins to -10, hand
    // back no state, and leave the stored form byte-for-byte as it was.
    server.revokeRefreshToken(restored->refreshToken());
    const QByteArray beforeFailure = restored->toJson();
    std::optional<platform::Error> error;
    done = false;
    client.refresh(restored, [&](auto s, auto e) { refreshed = s; error = e; done = true; });
    ASSERT_TRUE(dt::test::waitUntil([&] { return done; }));
    EXPECT_FALSE(refreshed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, oauth::invalidGrant);
    EXPECT_EQ(error->code, -10);
    EXPECT_EQ(restored->toJson(), beforeFailure);
}

TEST_F(OAuthClientTest, DeniedCancelledAndForgedSignInsEndInErrors)
{
    const OAuthServiceConfiguration configuration = discover();

    // With denial switched on, the fake's redirect reports an error and the flow ends with
    // accessDenied and no state.
    server.setSignInDenied(true);
    SignInOutcome& denied = signIn(request(configuration));
    handOver(browse(opened));
    ASSERT_TRUE(dt::test::waitUntil([&] { return denied.done; }));
    ASSERT_TRUE(denied.error);
    EXPECT_EQ(denied.error->code, oauth::accessDenied);
    EXPECT_FALSE(denied.state);

    // A redirect with another state is refused; the real one still completes the flow.
    server.setSignInDenied(false);
    // Resetting the shared outcome lets the next signIn's reference start from done == false.
    outcome = {};
    SignInOutcome& forged = signIn(request(configuration));
    const QUrl location = browse(opened);
    QUrl forgedLocation = location;
    QUrlQuery forgedQuery(forgedLocation);
    // The copy keeps the code and every other parameter and replaces only state.
    forgedQuery.removeAllQueryItems("state");
    forgedQuery.addQueryItem("state", "attacker");
    forgedLocation.setQuery(forgedQuery);
    // resume returns false on a state mismatch and leaves the session running, so the genuine
    // Location afterwards still completes it.
    EXPECT_FALSE(pending->resume(forgedLocation));
    EXPECT_FALSE(forged.done);
    EXPECT_TRUE(pending->resume(location));
    ASSERT_TRUE(dt::test::waitUntil([&] { return forged.done; }));
    EXPECT_TRUE(forged.state);

    outcome = {};
    SignInOutcome& cancelled = signIn(request(configuration));
    // cancel completes synchronously: done is asserted without waiting, with domain UserDidCancel
    // and code -7.
    pending->cancel();
    ASSERT_TRUE(cancelled.done);
    ASSERT_TRUE(cancelled.error);
    EXPECT_EQ(cancelled.error->domain, "UserDidCancel");
    EXPECT_EQ(cancelled.error->code, -7);
}

// A desktop client, the kind with a secret, comes back over the session's loopback listener:
// the browser follows the server's redirect to it, and the code exchange and the refresh name
// the same loopback address and carry the secret, as the fake insists for such a client.
TEST_F(OAuthClientTest, DesktopClientSignsInOverTheLoopbackListener)
{
    // From here the fake requires this secret from the client, so the code exchange and the
    // refresh below must both send it.
    server.setClientSecret("desktop-secret");
    const OAuthAuthorizationRequest r = OAuthAuthorizationRequest::make(
        discover(), OAuthClientRegistration::clientIdForPrefix(kPrefix), QString("desktop-secret"),
        {"https://www.googleapis.com/auth/drive", "email"}, platform::WebAuthenticationSession::loopbackRedirectUrl());
    SignInOutcome& result = signIn(r);
    ASSERT_TRUE(opened.isValid());
    // The redirect_uri the flow chose is a loopback address with a nonzero port, the same one the
    // session reports.
    const QUrl redirect(QUrlQuery(opened).queryItemValue("redirect_uri", QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), "127.0.0.1");
    EXPECT_GT(redirect.port(), 0);
    EXPECT_EQ(redirect, pending->redirectUrl());

    const QUrl location = browse(opened);
    // The 302 points at the listener's scheme, authority and path; only its query, with code and
    // state, differs.
    ASSERT_EQ(location.scheme() + "://" + location.authority() + location.path(), redirect.toString());
    // Here the browser fetches the redirect itself; the listener answers 200 with a page telling
    // the user to return to the application.
    QNetworkReply* page = browser.get(QNetworkRequest(location));
    ASSERT_TRUE(dt::test::waitUntil([&] { return page->isFinished(); }));
    page->deleteLater();
    EXPECT_EQ(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(page->readAll().contains("return to DriveTovra"));

    ASSERT_TRUE(dt::test::waitUntil([&] { return result.done; }));
    ASSERT_TRUE(result.state) << result.error->message.toStdString();
    EXPECT_EQ(result.state->userEmail(), "alice@example.com");
    std::shared_ptr<OAuthState> refreshed;
    bool done = false;
    // Refresh of a secret-bearing client must also succeed and update the same state object.
    client.refresh(result.state, [&](auto s, auto) { refreshed = s; done = true; });
    ASSERT_TRUE(dt::test::waitUntil([&] { return done; }));
    EXPECT_EQ(refreshed, result.state);
}

TEST_F(OAuthClientTest, ServerAndNetworkFailuresKeepTheirOwnCodes)
{
    struct Row {
        const char* name;
        int status;
        QByteArray body;
        qint64 code;
    };
    // httpFailure maps by the body's error field first: invalid_grant to -10, server_error to
    // serverError even at status 500, and a non-JSON page to httpError; none may come out as the
    // cancel code -7.
    const std::vector<Row> rows = {
        {"invalid_grant", 400, R"({"error":"invalid_grant"})", -10},
        {"server_error is not a cancel", 500, R"({"error":"server_error"})", oauth::serverError},
        {"HTML error page", 502, "<html>Bad Gateway</html>", oauth::httpError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const platform::Error error = oauth::httpFailure(row.status, row.body);
        EXPECT_EQ(error.code, row.code);
        EXPECT_NE(error.code, -7);
    }

    // Nothing listens on the port any more.
    auto gone = std::make_unique<fakedrive::FakeDriveServer>();
    ASSERT_TRUE(gone->listen());
    const QUrl issuer = gone->issuer();
    gone.reset();
    std::optional<platform::Error> error;
    bool done = false;
    client.discover(issuer, [&](auto, auto e) { error = e; done = true; });
    ASSERT_TRUE(dt::test::waitUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, oauth::kNetworkErrorDomain);
    // The same failure has the same code as in the REST client.
    EXPECT_EQ(error->code, kErrorCannotConnect);

    // An issuer whose document names another issuer is not trusted.
    platform::Error documentError;
    EXPECT_FALSE(OAuthServiceConfiguration::fromDiscoveryDocument(
        QJsonObject{{"issuer", "https://evil.example"},
                    {"authorization_endpoint", "https://evil.example/auth"},
                    {"token_endpoint", "https://evil.example/token"}},
        server.issuer(), &documentError));
    EXPECT_EQ(documentError.code, oauth::invalidDiscoveryDocument);
    // The issuer matches here, but a plain-http token endpoint is refused with insecureEndpoint.
    EXPECT_FALSE(OAuthServiceConfiguration::fromDiscoveryDocument(
        QJsonObject{{"issuer", "https://accounts.example"},
                    {"authorization_endpoint", "https://accounts.example/auth"},
                    {"token_endpoint", "http://accounts.example/token"}},
        QUrl("https://accounts.example"), &documentError));
    EXPECT_EQ(documentError.code, oauth::insecureEndpoint);
}

TEST(OAuthPkceTest, ChallengeIsTheBase64UrlSha256OfTheVerifier)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(OAuthAuthorizationRequest::codeChallengeS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // 43 characters is the unpadded base64url length of 32 bytes; no padding or standard-alphabet
    // characters may appear, and two calls must differ.
    const QString a = OAuthAuthorizationRequest::randomToken();
    EXPECT_EQ(a.size(), 43);
    EXPECT_NE(a, OAuthAuthorizationRequest::randomToken());
    EXPECT_FALSE(a.contains('=') || a.contains('+') || a.contains('/'));
}

// The client is destroyed while discovery is still in flight; its handler must still run, with the
// configuration the fixture discovered.
TEST_F(OAuthClientTest, HandlerRunsAfterTheClientIsGone)
{
    const OAuthServiceConfiguration configuration = discover();
    bool done = false;
    {
        OAuthClient shortLived;
        shortLived.discover(server.issuer(), [&](auto c, auto) {
            EXPECT_EQ(c, configuration);
            done = true;
        });
    }
    EXPECT_TRUE(dt::test::waitUntil([&] { return done; }));
}
