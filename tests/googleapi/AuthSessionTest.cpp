/*
 * Tests AuthSession, which hands out an access token through authorize and renews it at the fake
 * server's token endpoint when needed. signedInState builds a state holding tokens the server
 * issued with a chosen lifetime. tokenRequests counts calls to /token in the server's log, and
 * authorize records the one answer each caller gets. The tests show that a token with under a
 * minute left is renewed before use and that callers waiting together share one renewal. They also
 * show that a failed or refused renewal leaves the state and its JSON unchanged.
 */
#include "googleapi/AuthSession.h"

#include "googleapi/OAuthErrors.h"
#include "tests/support/TestSupport.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace googleapi;

namespace {

// Filled by the completion; done tells the wait that it has run.
struct Answer {
    bool done = false;
    std::optional<QString> token;
    std::optional<platform::Error> error;
};

class AuthSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    // A state as a sign-in leaves it, with an access token that has `lifetime` seconds left.
    std::shared_ptr<OAuthState> signedInState(qint64 lifetime)
    {
        // The endpoints come from the listening fake server, so renewals go to it.
        OAuthServiceConfiguration configuration{server.issuer(), server.authorizationEndpoint(), server.tokenEndpoint()};
        OAuthAuthorizationRequest request = OAuthAuthorizationRequest::make(
            configuration, server.clientId(), std::nullopt, {fakedrive::kDriveScope, "email"},
            QUrl("com.googleusercontent.apps.x:/oauthredirect"));
        OAuthTokenResponse tokens;
        tokens.accessToken = server.issueAccessToken("alice@example.com", lifetime);
        tokens.tokenType = "Bearer";
        // The local expiry agrees with the lifetime the server gave the token.
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(lifetime);
        tokens.refreshToken = server.issueRefreshToken("alice@example.com");
        return std::make_shared<OAuthState>(request, tokens, "alice@example.com");
    }

    int tokenRequests() const
    {
        int count = 0;
        // Counts over the server's whole log, which every session of a test shares, so tests that
        // make several sessions compare against a count taken beforehand.
        for (const auto& entry : server.requestLog())
            count += entry.path == "/token";
        return count;
    }

    void authorize(AuthSession& session, Answer& answer)
    {
        // answer is captured by reference and must outlive the completion, so each test waits for
        // done before answer goes out of scope.
        session.authorize([&answer](std::optional<QString> token, std::optional<platform::Error> error) {
            answer.done = true;
            answer.token = token;
            answer.error = error;
        });
    }

    fakedrive::FakeDriveServer server;
};

}  // namespace

TEST_F(AuthSessionTest, FreshTokenIsAnsweredWithoutARefresh)
{
    auto state = signedInState(3600);
    AuthSession session(state);
    int changed = 0;
    QObject::connect(&session, &AuthSession::stateChanged, [&] { ++changed; });
    Answer answer;
    authorize(session, answer);
    EXPECT_FALSE(answer.done);  // never inside the call
    ASSERT_TRUE(dt::test::waitUntil([&] { return answer.done; }));
    EXPECT_EQ(answer.token, state->lastTokenResponse().accessToken);
    EXPECT_EQ(session.currentToken(), answer.token) << "a fresh token is there to be sent at once";
    EXPECT_EQ(tokenRequests(), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(session.userEmail(), "alice@example.com");
}

TEST_F(AuthSessionTest, ConcurrentCallersShareOneRefresh)
{
    // 30 s left is inside the minute's margin: the token is renewed before use.
    auto state = signedInState(30);
    const QString oldToken = state->lastTokenResponse().accessToken;
    AuthSession session(state);
    EXPECT_FALSE(session.currentToken()) << "a token inside the margin is not sent as it is";
    int changed = 0;
    QObject::connect(&session, &AuthSession::stateChanged, [&] { ++changed; });
    Answer first, second;
    authorize(session, first);
    authorize(session, second);
    ASSERT_TRUE(dt::test::waitUntil([&] { return first.done && second.done; }));
    ASSERT_TRUE(first.token);
    // The state is updated in place, because the session and the test share the same OAuthState.
    EXPECT_NE(*first.token, oldToken);
    EXPECT_EQ(first.token, second.token);
    EXPECT_EQ(first.token, state->lastTokenResponse().accessToken);
    EXPECT_EQ(tokenRequests(), 1);
    // stateChanged fires once for the one renewal, not once per caller.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(session.currentToken(), first.token);

    // Renewed for the server's full lifetime: the next caller needs no refresh.
    Answer third;
    authorize(session, third);
    ASSERT_TRUE(dt::test::waitUntil([&] { return third.done; }));
    EXPECT_EQ(third.token, first.token);
    EXPECT_EQ(tokenRequests(), 1);
}

TEST_F(AuthSessionTest, RevokedGrantFailsEveryWaitingCaller)
{
    // Lifetime 0 leaves the token expired, and the revoked refresh token makes the single renewal
    // fail.
    auto state = signedInState(0);
    server.revokeRefreshToken(state->refreshToken());
    const QByteArray before = state->toJson();
    AuthSession session(state);
    EXPECT_FALSE(session.currentToken()) << "a token inside the margin is not sent as it is";
    int changed = 0;
    QObject::connect(&session, &AuthSession::stateChanged, [&] { ++changed; });
    Answer first, second;
    authorize(session, first);
    authorize(session, second);
    ASSERT_TRUE(dt::test::waitUntil([&] { return first.done && second.done; }));
    for (const Answer* answer : {&first, &second}) {
        EXPECT_FALSE(answer->token);
        ASSERT_TRUE(answer->error);
        EXPECT_EQ(answer->error->code, -10);
    }
    EXPECT_EQ(tokenRequests(), 1);
    EXPECT_EQ(changed, 0);
    // Nothing from the failed renewal reaches the stored state.
    EXPECT_EQ(state->toJson(), before);
}

TEST_F(AuthSessionTest, ImpossibleLifetimeIsRefusedAndNotStored)
{
    // The lifetimes are one below zero and one second past the longest accepted, one on each side
    // of the range.
    for (const qint64 lifetime : {qint64(-5), OAuthTokenResponse::kLongestLifetimeSeconds + 1}) {
        SCOPED_TRACE(lifetime);
        // The server keeps a lifetime until it is changed, so each iteration sets its own and then
        // sets 3600 below.
        server.setTokenLifetime(lifetime);
        auto state = signedInState(0);
        const QByteArray before = state->toJson();
        AuthSession session(state);
        int changed = 0;
        QObject::connect(&session, &AuthSession::stateChanged, [&] { ++changed; });
        Answer answer;
        authorize(session, answer);
        ASSERT_TRUE(dt::test::waitUntil([&] { return answer.done; }));
        EXPECT_FALSE(answer.token);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->code, oauth::invalidTokenResponse);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(state->toJson(), before);

        // The account is not lost: once the server answers sensibly the token is renewed.
        server.setTokenLifetime(3600);
        Answer again;
        authorize(session, again);
        ASSERT_TRUE(dt::test::waitUntil([&] { return again.done; }));
        // The message is streamed only when the check fails, so error is read only then.
        EXPECT_TRUE(again.token) << again.error->message.toStdString();
        EXPECT_TRUE(session.isTokenFresh());
    }
}

TEST_F(AuthSessionTest, StoredExpiryThatCannotBeRightIsRenewed)
{
    struct Row {
        const char* name;
        QJsonValue expiresAt;
    };
    const std::vector<Row> rows = {
        {"beyond any integer (1e300)", 1e300},
        {"a word", "abc"},
        {"readable but years ahead", double(QDateTime::currentDateTimeUtc().addYears(5).toMSecsSinceEpoch())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Takes a valid stored state as JSON and replaces only expires_at inside
        // last_token_response.
        QJsonObject stored = QJsonDocument::fromJson(signedInState(3600)->toJson()).object();
        QJsonObject tokens = stored.value("last_token_response").toObject();
        tokens.insert("expires_at", row.expiresAt);
        stored.insert("last_token_response", tokens);
        // The state still loads; the bad expiry only makes the token count as stale.
        auto state = OAuthState::fromJson(QJsonDocument(stored).toJson(QJsonDocument::Compact));
        ASSERT_TRUE(state);
        const QString oldToken = state->lastTokenResponse().accessToken;
        AuthSession session(state);
        EXPECT_FALSE(session.isTokenFresh());
        const int requestsBefore = tokenRequests();
        Answer answer;
        authorize(session, answer);
        ASSERT_TRUE(dt::test::waitUntil([&] { return answer.done; }));
        ASSERT_TRUE(answer.token) << answer.error->message.toStdString();
        EXPECT_NE(*answer.token, oldToken);
        // Exactly one renewal per row, counted against the log taken before this row.
        EXPECT_EQ(tokenRequests(), requestsBefore + 1);
        EXPECT_TRUE(session.isTokenFresh());
    }
}
