// The browser stand-in of sign-in trials: it follows the authorization server's redirect to
// the program's loopback listener, whatever the answer's length, and says why when it can't.

#include "TestSupport.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// DT_SOURCE_TREE must be a string literal, since it is joined to the script path at compile time
// inside QStringLiteral.
const QString kScript = QStringLiteral(DT_SOURCE_TREE "/tools/fakedrive/approve-sign-in.sh");

// Answers each connection's first request with `answer` and remembers the request line.
class OneAnswerServer {
public:
    // Port 0 lets the system choose a free localhost port, and url() reads the chosen port back.
    explicit OneAnswerServer(QByteArray answer) : answer_(std::move(answer))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // peek leaves the bytes buffered, so a request arriving in pieces is read
                    // again whole on the next readyRead until the blank line ending its headers
                    // shows up; only then is it consumed and answered once.
                    const QByteArray request = socket->peek(64 * 1024);
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // Only the request line is kept, e.g. "GET /?state=s1&code=c1 HTTP/1.1", which
                    // is what the tests compare.
                    requests << request.left(request.indexOf("\r\n"));
                    socket->readAll();
                    socket->write(answer_);
                    // Closing right after the write, with the Connection: close header, tells the
                    // client where the answer ends.
                    socket->disconnectFromHost();
                });
                // Each socket deletes itself once the peer is gone, so the server keeps no list of
                // its connections.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }

    QList<QByteArray> requests;

private:
    QByteArray answer_;
    QTcpServer server_;
};

QByteArray httpAnswer(const QByteArray& statusLine, const QByteArray& headers, const QByteArray& body)
{
    // Content-Length is the body's byte count, e.g. 28 for "<p>return to the program</p>".
    return "HTTP/1.1 " + statusLine + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

struct Outcome {
    int exitCode = -1;
    QString output;
};

Outcome approve(const QString& url)
{
    QProcess process;
    // Merged channels let one readAll collect the script's messages and its errors for the
    // assertions.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), {kScript, url});
    // The servers answer from this event loop.
    EXPECT_TRUE(dt::test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000));
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

TEST(ApproveSignInTest, FollowsTheRedirectToTheLoopbackListenerWhateverTheAnswersLength)
{
    struct Row {
        const char* name;
        int extraHeaderLines;
    };
    // An answer larger than a pipe holds, read through a pipe that ends after one line, once
    // stopped the script without a word.
    for (const Row& row : {Row{"a short answer", 0}, Row{"an answer of many lines", 3000}}) {
        SCOPED_TRACE(row.name);
        OneAnswerServer listener(httpAnswer("200 OK", "Content-Type: text/html\r\n", "<p>return to the program</p>"));
        QByteArray headers;
        // Each padding line is about 78 bytes, so 3000 of them put roughly 230 KB of headers
        // before the Location line that the script must find.
        for (int i = 0; i < row.extraHeaderLines; ++i)
            headers += "X-Padding-" + QByteArray::number(i) + ": " + QByteArray(60, 'x') + "\r\n";
        // The listener's port is only in the Location header, so the listener is reached only if
        // the script follows the redirect.
        const QString redirect = listener.url("/?state=s1&code=c1");
        OneAnswerServer authorization(
            httpAnswer("302 Found", headers + "Location: " + redirect.toUtf8() + "\r\n", "<html>Moved</html>"));

        const Outcome outcome = approve(authorization.url("/o/oauth2/v2/auth?state=s1"));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
        // Each server must see exactly one request: the authorization server the one with the
        // state, the listener the one carrying both state and code from the redirect.
        EXPECT_EQ(authorization.requests, QList<QByteArray>{"GET /o/oauth2/v2/auth?state=s1 HTTP/1.1"});
        EXPECT_EQ(listener.requests, QList<QByteArray>{"GET /?state=s1&code=c1 HTTP/1.1"});
    }
}

TEST(ApproveSignInTest, SaysWhyWhenThereIsNoRedirectToFollow)
{
    struct Row {
        const char* name;
        QByteArray answer;
        QStringList said;
    };
    // Each row is an answer with no usable Location header, paired with the phrases the merged
    // output must contain.
    const std::vector<Row> rows{
        {"the account page", httpAnswer("200 OK", "Content-Type: text/html\r\n", "<h1>Choose an account</h1>"),
         {"the fake shows its account page, which needs a browser"}},
        {"a refusal", httpAnswer("400 Bad Request", "", "<h1>Error 400: redirect_uri_mismatch</h1>"),
         {"the fake answered HTTP 400 without a redirect", "Error 400: redirect_uri_mismatch"}},
        {"a redirect without its address", httpAnswer("302 Found", "", "<html>Moved</html>"),
         {"the fake answered HTTP 302 without a redirect"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OneAnswerServer authorization(row.answer);
        const Outcome outcome = approve(authorization.url("/o/oauth2/v2/auth"));
        // The phrases are checked as substrings, so other output may surround them.
        EXPECT_EQ(outcome.exitCode, 1);
        for (const QString& said : row.said)
            EXPECT_TRUE(outcome.output.contains(said)) << outcome.output.toStdString();
    }
}

}  // namespace
