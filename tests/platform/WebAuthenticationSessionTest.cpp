/*
 * Tests drive WebAuthenticationSession through its public calls. start opens an authorization
 * address through an injected opener. A redirect then arrives either through resume or through the
 * session's own loopback listener. cancel, a failed launch or a time limit can also end the
 * session, and the completion callback must run exactly once in every case. makeSession builds
 * custom-scheme sessions that record into an Outcome. ask plays a browser against the listener
 * over a real TCP socket, so the tests spin the event loop while they wait.
 */
#include "platform/WebAuthenticationSession.h"

#include "tests/support/TestSupport.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <gtest/gtest.h>

using platform::Error;
using platform::WebAuthenticationSession;

namespace {

const QUrl kAuthorizationUrl("https://accounts.example/o/oauth2/v2/auth?state=s-123");
const QUrl kRedirect("com.googleusercontent.apps.123-abc:/oauthredirect");

// What the completion callback received. calls counts the invocations, so a test can prove there
// was exactly one. redirect and error keep the values from the last call.
struct Outcome {
    int calls = 0;
    std::optional<QUrl> redirect;
    std::optional<Error> error;
};

// The session's callback captures outcome by reference, so the Outcome must outlive the returned
// session. opened, when given, collects each URL the session asks to open. browserStarts is what
// the opener reports back to the session.
std::unique_ptr<WebAuthenticationSession> makeSession(Outcome& outcome, QList<QUrl>* opened = nullptr,
                                                      bool browserStarts = true)
{
    return std::make_unique<WebAuthenticationSession>(
        kAuthorizationUrl, kRedirect, "s-123",
        [&outcome](std::optional<QUrl> redirect, std::optional<Error> error) {
            ++outcome.calls;
            outcome.redirect = redirect;
            outcome.error = error;
        },
        [opened, browserStarts](const QUrl& url) {
            if (opened)
                opened->append(url);
            // Returning false means the browser could not be launched. EndsExactlyOnce shows that
            // start then ends the session with a non-cancel error.
            return browserStarts;
        });
}

}  // namespace

TEST(WebAuthenticationSessionTest, AcceptsOnlyItsOwnRedirect)
{
    struct Row {
        const char* name;
        QString url;
        bool accepted;
    };
    // The accepted rows differ from kRedirect only in their query and the letter case of the
    // scheme. The refused rows cover the state check (exactly one state, equal to "s-123"), a
    // different path, a different scheme and an added authority part.
    const std::vector<Row> rows = {
        {"matching code redirect", "com.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s-123", true},
        {"matching error redirect", "com.googleusercontent.apps.123-abc:/oauthredirect?error=access_denied&state=s-123", true},
        {"scheme case does not matter", "COM.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s-123", true},
        {"wrong state", "com.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s-999", false},
        {"missing state", "com.googleusercontent.apps.123-abc:/oauthredirect?code=c", false},
        {"two states", "com.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s-123&state=s-999", false},
        {"wrong path", "com.googleusercontent.apps.123-abc:/other?code=c&state=s-123", false},
        {"wrong scheme", "com.googleusercontent.apps.999-zzz:/oauthredirect?code=c&state=s-123", false},
        {"host added", "com.googleusercontent.apps.123-abc://evil/oauthredirect?code=c&state=s-123", false},
    };
    // Each row gets a fresh session, so a refused URL in one row cannot leave state behind for the
    // next. start has to run before resume.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Outcome outcome;
        QList<QUrl> opened;
        auto session = makeSession(outcome, &opened);
        session->start();
        ASSERT_EQ(opened, QList<QUrl>{kAuthorizationUrl});
        // A refused URL returns false, runs no callback and leaves the session pending. An
        // accepted one returns true, completes it once and ends the pending state.
        EXPECT_EQ(session->resume(QUrl(row.url)), row.accepted);
        EXPECT_EQ(outcome.calls, row.accepted ? 1 : 0);
        EXPECT_EQ(session->isPending(), !row.accepted);
        if (row.accepted) {
            // The completion receives the URL exactly as it was handed in, query included.
            EXPECT_EQ(outcome.redirect, QUrl(row.url));
            EXPECT_FALSE(outcome.error);
        }
    }
}

TEST(WebAuthenticationSessionTest, EndsExactlyOnce)
{
    const QUrl good("com.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s-123");

    Outcome resumed;
    auto session = makeSession(resumed);
    session->start();
    EXPECT_TRUE(session->resume(good));
    // Once the session has completed, the same good URL is refused. The cancel that follows adds
    // no second call and no error.
    EXPECT_FALSE(session->resume(good));
    session->cancel();
    EXPECT_EQ(resumed.calls, 1);
    EXPECT_FALSE(resumed.error);

    Outcome cancelled;
    session = makeSession(cancelled);
    session->start();
    session->cancel();
    EXPECT_FALSE(session->resume(good));
    ASSERT_EQ(cancelled.calls, 1);
    ASSERT_TRUE(cancelled.error);
    // For a custom-scheme session, a cancel reports the domain "UserDidCancel" with code -7.
    EXPECT_EQ(cancelled.error->domain, "UserDidCancel");
    EXPECT_EQ(cancelled.error->code, -7);

    Outcome noBrowser;
    session = makeSession(noBrowser, nullptr, false);
    session->start();
    // When the opener returns false, the session completes inside start itself, with no event loop
    // run. Its error code differs from the cancel code, so a caller can tell a failed launch apart
    // from a user's cancel.
    EXPECT_EQ(noBrowser.calls, 1);
    ASSERT_TRUE(noBrowser.error);
    EXPECT_NE(noBrowser.error->code, -7);
    EXPECT_FALSE(session->resume(good));
}

namespace {

// One raw request to the session's listener, as a browser sends it; answers the status line and
// body, or "refused" when no connection could be made.
QString ask(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray answer;
    bool refused = false;
    // The request is written only once the connection exists. Writing earlier would go to an
    // unconnected socket.
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    // Appends each chunk, because the answer may arrive in several readyRead signals before the
    // listener closes.
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError error) {
        // Only a refusal is remembered. Any other failure ends the wait when the socket falls back
        // to UnconnectedState.
        refused = error == QAbstractSocket::ConnectionRefusedError;
    });
    // The listener lives on this thread: the event loop has to run for it to answer.
    dt::test::waitUntil([&] { return refused || socket.state() == QAbstractSocket::UnconnectedState; });
    if (refused)
        return QStringLiteral("refused");
    const QString text = QString::fromUtf8(answer);
    // Joins the status line and the body after the first blank line. For example, "HTTP/1.1 200
    // OK\r\nA: b\r\n\r\nhi" becomes "HTTP/1.1 200 OK | hi".
    return text.section("\r\n", 0, 0) + " | " + text.section("\r\n\r\n", 1);
}

}  // namespace

// A desktop client's redirect comes back to a listener of the session's own: on a free port of
// the loopback interface, taking one GET of the expected path with the session's state, and
// closed as soon as it has it. Everything else is answered 400 and the session waits on.
TEST(WebAuthenticationSessionTest, LoopbackListenerTakesOnlyItsOwnRedirect)
{
    Outcome outcome;
    QList<QUrl> opened;
    // The listener's port is chosen only when start runs. This constructor therefore takes a
    // function that builds the authorization address from the final redirect URL.
    WebAuthenticationSession session(
        [](const QUrl& redirect) { return QUrl("https://accounts.example/auth?redirect_uri=" + redirect.toString()); },
        WebAuthenticationSession::loopbackRedirectUrl(), "s-123",
        [&outcome](std::optional<QUrl> redirect, std::optional<Error> error) {
            ++outcome.calls;
            outcome.redirect = redirect;
            outcome.error = error;
        },
        [&opened](const QUrl& url) {
            opened << url;
            return true;
        });
    session.start();
    const QUrl redirect = session.redirectUrl();
    ASSERT_EQ(redirect.host(), "127.0.0.1");
    ASSERT_GT(redirect.port(), 0);
    ASSERT_EQ(opened, QList<QUrl>{QUrl("https://accounts.example/auth?redirect_uri=" + redirect.toString())});
    const quint16 port = quint16(redirect.port());

    struct Row {
        const char* name;
        QByteArray request;
    };
    // Each request must be answered with 400 and leave the session pending. The last one sends
    // over 20000 header bytes with no blank line, so the listener must answer it instead of
    // waiting for the headers to end.
    const std::vector<Row> refused{
        {"wrong state", "GET /?code=c&state=s-999 HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"no state", "GET /?code=c HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"two states", "GET /?code=c&state=s-123&state=s-999 HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"another path", "GET /favicon.ico?state=s-123 HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"not a GET", "POST /?code=c&state=s-123 HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"},
        {"not HTTP", "hello\r\n\r\n"},
        {"headers without end", "GET /?code=c&state=s-123 HTTP/1.1\r\nX: " + QByteArray(20000, 'a')},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(ask(port, row.request).startsWith("HTTP/1.1 400")) << ask(port, row.request).toStdString();
        EXPECT_TRUE(session.isPending());
    }
    // Handed in from outside, even the right address does nothing: only the listener delivers.
    EXPECT_FALSE(session.resume(QUrl(redirect.toString() + "?code=c&state=s-123")));
    EXPECT_EQ(outcome.calls, 0);

    const QString answer = ask(port, "GET /?state=s-123&code=c HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("return to DriveTovra")) << answer.toStdString();
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.redirect, QUrl("http://127.0.0.1:" + QString::number(port) + "/?state=s-123&code=c"));
    EXPECT_EQ(ask(port, "GET /?state=s-123&code=c HTTP/1.1\r\n\r\n"), "refused") << "closed at once";
}

// Only a peer on this computer's loopback interface may deliver the redirect. The listener binds
// the loopback interface only, so no other peer can even connect here; the rule is checked as well.
TEST(WebAuthenticationSessionTest, OnlyLoopbackPeersMayDeliver)
{
    struct Row {
        const char* address;
        bool loopback;
    };
    const std::vector<Row> rows{
        {"127.0.0.1", true},     {"127.45.6.7", true},         {"::1", true},          {"::ffff:127.0.0.1", true},
        {"192.168.1.20", false}, {"10.0.0.1", false},          {"0.0.0.0", false},     {"::", false},
        {"2001:db8::1", false},  {"::ffff:192.168.1.20", false}, {"fe80::1", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        // isLoopbackPeer is static and needs no session. Any 127.x.x.x address counts, as do ::1
        // and the IPv4-mapped 127.0.0.1. Unspecified, private, link-local and documentation
        // addresses do not.
        EXPECT_EQ(WebAuthenticationSession::isLoopbackPeer(QHostAddress(QString::fromLatin1(row.address))), row.loopback);
    }
}

// A sign-in whose browser never comes back ends with a message after its time limit, and a
// loopback one stops listening; the user's cancel stops it as well.
TEST(WebAuthenticationSessionTest, TimeLimitAndCancelEndTheWaiting)
{
    // The same flow runs twice. In one run the time limit ends the session, and in the other
    // cancel does.
    for (const bool timesOut : {true, false}) {
        SCOPED_TRACE(timesOut ? "time limit" : "cancel");
        Outcome outcome;
        int ended = 0;
        WebAuthenticationSession session(
            kAuthorizationUrl, WebAuthenticationSession::loopbackRedirectUrl(), "s-123",
            [&outcome, &ended](std::optional<QUrl> redirect, std::optional<Error> error) {
                // Checked inside the completion itself: the end observer must already have fired
                // once.
                EXPECT_EQ(ended, 1) << "the end is announced before the completion";
                ++outcome.calls;
                outcome.redirect = redirect;
                outcome.error = error;
            },
            [](const QUrl&) { return true; });
        // The 60000 ms limit keeps the timer from firing during the cancel run. The 50 ms limit
        // makes the other run end quickly.
        session.setTimeout(std::chrono::milliseconds(timesOut ? 50 : 60000));
        session.setEndObserver([&ended] { ++ended; });
        session.start();
        const quint16 port = quint16(session.redirectUrl().port());
        if (!timesOut)
            session.cancel();
        // A timeout completes later from the event loop, so the test waits for it. After a cancel
        // the condition may already hold.
        ASSERT_TRUE(dt::test::waitUntil([&] { return outcome.calls > 0; }));
        EXPECT_EQ(ended, 1);
        ASSERT_TRUE(outcome.error);
        if (timesOut) {
            EXPECT_EQ(outcome.error->domain, WebAuthenticationSession::kErrorDomain);
            EXPECT_EQ(outcome.error->code, WebAuthenticationSession::kTimedOutCode);
            EXPECT_TRUE(outcome.error->message.contains("No answer came back from the browser"));
        } else {
            EXPECT_EQ(outcome.error->code, platform::kUserCancelCode);
        }
        // In both runs the listener is closed once the session ends, so a late browser is refused.
        EXPECT_EQ(ask(port, "GET /?state=s-123&code=c HTTP/1.1\r\n\r\n"), "refused");
        // Spinning for 100 ms more, well past the 50 ms limit, shows that no stray timer produces
        // a second completion.
        dt::test::spinFor(100);
        EXPECT_EQ(outcome.calls, 1);
    }
}
