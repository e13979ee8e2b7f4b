// The REST client against the loopback fake Drive: retries, error mapping, where the
// bearer token may go, cancelling, and following next-page tokens.

#include "googleapi/DriveError.h"
#include "googleapi/DriveService.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include "TestSupport.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "FixedAuthorizer.h"

using namespace googleapi;
using namespace std::chrono_literals;

namespace {

// A loopback origin of the test's own, on a bare QTcpServer: records the headers of what
// reaches it and answers every request with one fixed HTTP/1.1 response.
struct LoopbackOrigin {
    QTcpServer server;
    // Counts requests whose header block arrived complete.
    int hits = 0;
    // This and the Accept-Encoding value below are cleared for each request, so a header the
    // request lacked reads as empty.
    QByteArray lastAuthorization;
    QByteArray lastAcceptEncoding;
    // Content-Length 11 is the length of {"ok":true}; together with Connection: close and the
    // disconnect below, every exchange ends after one response.
    QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                          "Connection: close\r\n\r\n{\"ok\":true}";

    LoopbackOrigin()
    {
        // Each accepted socket gets its own buffer, shared with its readyRead handler, so headers
        // split over several reads are put back together.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // Only the blank line ending the headers is looked for; any request body is
                    // never read.
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    ++hits;
                    lastAuthorization.clear();
                    lastAcceptEncoding.clear();
                    // Splitting on \n leaves a \r on each line that trimmed() removes; a line
                    // without a colon gives -1, so left() returns the whole line, a name that
                    // matches neither header.
                    for (const QByteArray& line : buffer->left(end).split('\n')) {
                        const qsizetype colon = line.indexOf(':');
                        // Names are lowered because HTTP header names are case-insensitive.
                        const QByteArray name = line.left(colon).trimmed().toLower();
                        if (name == "authorization")
                            lastAuthorization = line.mid(colon + 1).trimmed();
                        else if (name == "accept-encoding")
                            lastAcceptEncoding = line.mid(colon + 1).trimmed();
                    }
                    buffer->clear();
                    socket->write(response);
                    socket->disconnectFromHost();
                });
                // Each socket deletes itself once the peer has disconnected.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port; port() reads 0 when listen failed, which the
        // tests assert against.
        server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server.serverPort(); }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port()).arg(path)); }
};

class DriveServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.addAccount(email);
        token = server.issueAccessToken(email);
        service = DriveService::create(Endpoints::loopback(server.baseUrl()));
        service->setAuthorizer(std::make_shared<FixedAuthorizer>(token));
        // From the rows below, the first value allows three retries: a fault that never clears
        // gives four requests, the first and three more.
        service->setRetryPolicy(RetryPolicy{3, 5ms, 20ms});
    }

    // Counts logged requests whose path ends with the suffix, so /about covers the full
    // /drive/v3/about path.
    int requestsTo(const QString& pathSuffix) const
    {
        int count = 0;
        for (const auto& entry : server.requestLog())
            count += entry.path.endsWith(pathSuffix) ? 1 : 0;
        return count;
    }

    // Done and calls are kept apart so a second completion shows up as calls 2.
    struct AboutResult {
        bool done = false;
        int calls = 0;
        std::optional<About> about;
        std::optional<platform::Error> error;
    };
    // The result is shared with the callback, so it stays alive however long the request takes.
    std::shared_ptr<AboutResult> getAbout(const RequestOptions& options = {})
    {
        auto result = std::make_shared<AboutResult>();
        service->getAbout(
            queries::aboutGet("user(permissionId)"),
            [result](auto about, auto error) {
                result->done = true;
                ++result->calls;
                result->about = about;
                result->error = error;
            },
            options);
        return result;
    }

    const QString email = QStringLiteral("ann@example.com");
    fakedrive::FakeDriveServer server;
    QString token;
    std::shared_ptr<DriveService> service;
};

TEST_F(DriveServiceTest, RetriesOnlyServerErrorsAndRateLimits)
{
    struct Row {
        const char* name;
        int status;
        const char* reason;
        int faults;
        bool retrySwitch;  // the service's default
        int expectedRequests;
        std::optional<int> expectedErrorCode;
        std::optional<bool> requestRetry = std::nullopt;  // the request's own option
    };
    // Faults says how many times the fake answers with the fault before the real answer: 500 twice
    // then success takes 3 requests, while 503 ten times outlasts the retries, making 4 requests
    // and surfacing the 503.
    const std::vector<Row> rows{
        {"500 twice then success", 500, "backendError", 2, true, 3, std::nullopt},
        {"429 once then success", 429, "rateLimitExceeded", 1, true, 2, std::nullopt},
        {"403 user rate limit is retried", 403, "userRateLimitExceeded", 1, true, 2, std::nullopt},
        {"403 rate limit is retried", 403, "rateLimitExceeded", 1, true, 2, std::nullopt},
        {"503 beyond the retry limit fails", 503, "backendError", 10, true, 4, 503},
        {"403 permission is not retried", 403, "insufficientPermissions", 1, true, 1, 403},
        {"404 is not retried", 404, "notFound", 1, true, 1, 404},
        {"switch off: 500 is not retried", 500, "backendError", 1, false, 1, 500},
        {"switch off, the request asks for retries: 500 is retried", 500, "backendError", 1, false, 2, std::nullopt,
         true},
        {"switch on, the request goes without: 500 is not retried", 500, "backendError", 1, true, 1, 500, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Faults and log are cleared so each row counts only its own requests.
        server.clearFaults();
        server.clearRequestLog();
        service->setRetryEnabled(row.retrySwitch);
        server.injectFault("GET", "/drive/v3/about", fakedrive::Fault{row.status, row.reason, row.faults});
        // The second option is the request's own retry choice, which overrides the service's
        // switch either way.
        auto result = getAbout(RequestOptions{std::nullopt, row.requestRetry});
        ASSERT_TRUE(dt::test::waitUntil([&] { return result->done; }, 60000));
        dt::test::spinFor(50);  // no late retry or second completion
        EXPECT_EQ(result->calls, 1);
        EXPECT_EQ(requestsTo("/about"), row.expectedRequests);
        if (row.expectedErrorCode) {
            ASSERT_TRUE(result->error);
            // A failed request reports kHttpStatusDomain with the HTTP status as its code and
            // Drive's reason under kErrorReasonKey.
            EXPECT_EQ(result->error->domain, kHttpStatusDomain);
            EXPECT_EQ(result->error->code, *row.expectedErrorCode);
            EXPECT_EQ(result->error->userInfo.value(platform::kErrorReasonKey).toString(), row.reason);
            EXPECT_FALSE(result->about);
        } else {
            EXPECT_FALSE(result->error) << result->error->message.toStdString();
            EXPECT_TRUE(result->about);
        }
    }
}

TEST_F(DriveServiceTest, TransportFailuresMapToUrlLoadingCodes)
{
    // A port that was open a moment ago and is closed now refuses connections.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    struct Row {
        const char* name;
        // Each row sends one request in its own way and reports through the JSON completion given
        // to it.
        std::function<std::shared_ptr<ServiceTicket>(DriveService::JsonCompletion)> send;
        qint64 expectedCode;
    };
    const std::vector<Row> rows{
        {"dropped connection is connection lost",
         [&](auto done) {
             // QtNetwork may resend once on a closed connection; keep dropping.
             server.injectFault("GET", "/drive/v3/about", fakedrive::Fault{500, "backendError", 3, 0, true});
             return service->executeQuery(queries::aboutGet("user(permissionId)"), done);
         },
         kErrorConnectionLost},
        {"unknown host is not connected",
         [&](auto done) {
             // The .invalid top-level domain is reserved and never resolves, so the lookup fails.
             auto fetcher = service->fetcher(QUrl("http://no-such-host.invalid/x"));
             // The raw fetch is adapted to the JSON completion by passing no object and only the
             // error.
             return fetcher->begin([done](HttpResponse, std::optional<platform::Error> error) { done({}, error); });
         },
         kErrorNotConnected},
        {"refused connection",
         [&](auto done) {
             auto fetcher = service->fetcher(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)));
             return fetcher->begin([done](HttpResponse, std::optional<platform::Error> error) { done({}, error); });
         },
         kErrorCannotConnect},
        {"error answer that is not JSON keeps its status",
         [&](auto done) {
             // Retries are switched off here so one 502 reaches the completion; this is the last
             // row, so no later row runs with the switch off.
             fakedrive::Fault fault{502, "", 1};
             fault.malformedBody = true;
             server.injectFault("GET", "/drive/v3/about", fault);
             service->setRetryEnabled(false);
             return service->executeQuery(queries::aboutGet("user(permissionId)"), done);
         },
         502},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.clearFaults();
        std::optional<platform::Error> error;
        int calls = 0;
        // Calls is counted to show exactly one completion per row.
        row.send([&](std::optional<QJsonObject>, std::optional<platform::Error> e) {
            ++calls;
            error = e;
        });
        ASSERT_TRUE(dt::test::waitUntil([&] { return calls > 0; }, 60000));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, row.expectedCode) << error->domain.toStdString();
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(DriveServiceTest, TokenGoesOnlyToTheConfiguredOrigin)
{
    LoopbackOrigin other;
    ASSERT_NE(other.port(), 0);

    // The API origin gets the token.
    auto result = getAbout();
    ASSERT_TRUE(dt::test::waitUntil([&] { return result->done; }, 60000));
    ASSERT_FALSE(result->error);
    // Exactly one request was logged, so first() is the about request.
    ASSERT_EQ(server.requestLog().size(), 1);
    EXPECT_TRUE(server.requestLog().first().authorized);

    // Another origin (a thumbnail host, say) gets the request without it, gzip offered.
    bool done = false;
    auto fetcher = service->fetcher(other.url("thumb"));
    fetcher->begin([&](HttpResponse response, std::optional<platform::Error> error) {
        done = true;
        EXPECT_FALSE(error);
        EXPECT_EQ(response.body, "{\"ok\":true}");
    });
    ASSERT_TRUE(dt::test::waitUntil([&] { return done; }, 60000));
    EXPECT_EQ(other.hits, 1);
    // LoopbackOrigin clears the value for each request, so empty means the header was absent.
    EXPECT_TRUE(other.lastAuthorization.isEmpty());
    EXPECT_TRUE(other.lastAcceptEncoding.contains("gzip"));
}

TEST_F(DriveServiceTest, AboutWithoutAFieldMaskIsRefusedBeforeItIsSent)
{
    // Drive answers about.get only with `fields`: the query says so where it is built.
    EXPECT_FALSE(queries::aboutGet({}).refusal.isEmpty());
    EXPECT_FALSE(queries::aboutGet(" ").refusal.isEmpty());
    const DriveQuery masked = queries::aboutGet("user(permissionId)");
    EXPECT_TRUE(masked.refusal.isEmpty());
    EXPECT_EQ(masked.parameter("fields"), std::optional<QString>("user(permissionId)"));

    int calls = 0;
    std::optional<platform::Error> error;
    // Even a refused query answers its completion, once, with an error and no About.
    service->getAbout(queries::aboutGet({}), [&](auto about, auto e) {
        ++calls;
        EXPECT_FALSE(about);
        error = e;
    });
    ASSERT_TRUE(dt::test::waitUntil([&] { return calls > 0; }, 10000)) << "the refusal is answered";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->userInfo.value("detail").toString(), "about.get needs a field mask");
    EXPECT_TRUE(server.requestLog().isEmpty()) << "nothing reached Drive";
    EXPECT_EQ(calls, 1);
}

TEST(DriveServiceOriginTest, AuthorisedRequestDoesNotFollowARedirectElsewhere)
{
    LoopbackOrigin other;
    // An API origin we control, answering every request with a redirect to the other origin.
    LoopbackOrigin api;
    const QByteArray target = other.url("stolen").toEncoded();
    // Every request to the API origin is answered with a 302 pointing at the other origin.
    api.response = "HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const quint16 apiPort = api.port();
    ASSERT_NE(apiPort, 0);

    auto service = DriveService::create(Endpoints::loopback(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(apiPort))));
    service->setAuthorizer(std::make_shared<FixedAuthorizer>("secret-token"));
    std::optional<platform::Error> error;
    bool done = false;
    service->executeQuery(queries::aboutGet("user(permissionId)"), [&](auto, auto e) {
        done = true;
        error = e;
    });
    ASSERT_TRUE(dt::test::waitUntil([&] { return done; }, 60000));
    // One hit with the token on the API origin and none on the other show the redirect was
    // refused, not followed with the token dropped.
    EXPECT_EQ(api.hits, 1);
    EXPECT_EQ(api.lastAuthorization, "Bearer secret-token");
    EXPECT_EQ(other.hits, 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kErrorRedirectRefused);
}

TEST(DriveServiceOriginTest, GzipAnswersAreOfferedAndDecoded)
{
    // {"kind":"drive#about","user":{"permissionId":"42"}}, gzip-compressed.
    static const char gzipped[] =
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\xab\x56\xca\xce\xcc\x4b\x51\xb2\x52\x4a\x29\xca\x2c\x4b"
        "\x55\x4e\x4c\xca\x2f\x2d\x51\xd2\x51\x2a\x2d\x4e\x2d\x52\xb2\xaa\x56\x2a\x48\x2d\xca\xcd\x2c\x2e"
        "\xce\xcc\xcf\xf3\x04\x29\x32\x31\x52\xaa\xad\x05\x00\x30\x73\xbb\x5b\x33\x00\x00\x00";
    // The trailing NUL of the literal is dropped; the body holds zero bytes itself, so the length
    // comes from sizeof, not from a search for the first NUL.
    const QByteArray body(gzipped, sizeof(gzipped) - 1);
    LoopbackOrigin api;
    // Content-Length is computed from the compressed body.
    api.response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    auto service = DriveService::create(Endpoints::loopback(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(api.port()))));
    service->setAuthorizer(std::make_shared<FixedAuthorizer>("t"));
    std::optional<About> about;
    bool done = false;
    service->getAbout(queries::aboutGet("kind,user(permissionId)"), [&](auto a, auto error) {
        done = true;
        EXPECT_FALSE(error);
        about = a;
    });
    ASSERT_TRUE(dt::test::waitUntil([&] { return done; }, 60000));
    // An About read from the answer shows the service offered gzip and decompressed what came
    // back.
    EXPECT_TRUE(api.lastAcceptEncoding.contains("gzip"));
    ASSERT_TRUE(about && about->user);
    EXPECT_EQ(about->user->permissionId, "42");
}

// Default Endpoints trust only https to the API host on port 443; endpoints naming plain http are
// not trusted even for their own URLs.
TEST(DriveServiceOriginTest, OnlyHttpsOrLoopbackOriginsAreAuthorised)
{
    Endpoints google;
    const AuthorizedOrigins googleOrigins(google);
    Endpoints plain;
    plain.apiRoot = "http://www.googleapis.com/drive/v3/";
    plain.uploadRoot = plain.apiRoot;
    plain.batchPath = plain.apiRoot;
    const AuthorizedOrigins plainOrigins(plain);
    struct Row {
        const char* name;
        // Rows hold references to the two origins objects, which outlive the loop.
        const AuthorizedOrigins& origins;
        const char* url;
        bool allowed;
    };
    const std::vector<Row> rows{
        {"api root", googleOrigins, "https://www.googleapis.com/drive/v3/files", true},
        {"upload root", googleOrigins, "https://www.googleapis.com/upload/drive/v3/files", true},
        {"explicit default port", googleOrigins, "https://www.googleapis.com:443/drive/v3/files", true},
        {"plain http to the api host", googleOrigins, "http://www.googleapis.com/drive/v3/files", false},
        {"other port", googleOrigins, "https://www.googleapis.com:8443/drive/v3/files", false},
        {"thumbnail host", googleOrigins, "https://lh3.googleusercontent.com/abc", false},
        {"look-alike host", googleOrigins, "https://www.googleapis.com.evil.example/drive/v3/", false},
        {"user info in the address", googleOrigins, "https://x@www.googleapis.com/drive/v3/files", false},
        {"plain http endpoint is never trusted", plainOrigins, "http://www.googleapis.com/drive/v3/files",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.origins.allows(QUrl(row.url)), row.allowed);
    }
}

TEST_F(DriveServiceTest, CancelledTicketNeverCompletesAndAStoppedFetchCompletesOnce)
{
    server.injectFault("GET", "/drive/v3/about", fakedrive::Fault{200, "", 2, 200});
    int calls = 0;
    auto ticket = service->executeQuery(queries::aboutGet("user(permissionId)"), [&](auto, auto) { ++calls; });
    dt::test::spinFor(20);
    // Cancelling twice must be harmless, and a cancelled ticket never calls its completion.
    ticket->cancel();
    ticket->cancel();

    std::optional<platform::Error> stopError;
    int stopCalls = 0;
    auto fetcher = service->fetcher(QUrl(service->endpoints().apiRoot + "about"));
    // With stop completes set, stop() delivers a single completion carrying a user-cancel error.
    fetcher->setStopCompletes(true);
    fetcher->begin([&](HttpResponse, std::optional<platform::Error> error) {
        ++stopCalls;
        stopError = error;
    });
    dt::test::spinFor(20);
    fetcher->stop();
    ASSERT_TRUE(dt::test::waitUntil([&] { return stopCalls > 0; }, 60000));
    dt::test::spinFor(400);  // both answers would have come by now
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(stopCalls, 1);
    ASSERT_TRUE(stopError);
    EXPECT_EQ(stopError->code, kErrorUserCancelled);
    EXPECT_EQ(stopError->domain, kUserCancelDomain);
}

TEST_F(DriveServiceTest, FetchAllPagesOptionMergesPagesOrAnswersOne)
{
    // Zero-padded names, f00 to f24, make name order match creation order.
    for (int i = 0; i < 25; ++i)
        server.addFile(email, QJsonObject{{"name", QStringLiteral("f%1").arg(i, 2, 10, QChar('0'))},
                                          {"mimeType", "text/plain"},
                                          {"parents", QJsonArray{"root"}}});
    FilesListParameters parameters;
    parameters.q = "'root' in parents and trashed=false";
    // Ten per page turns 25 files into pages of 10, 10 and 5: three requests when following pages,
    // one request and 10 files otherwise.
    parameters.pageSize = 10;
    parameters.orderBy = "name";
    parameters.fields = "nextPageToken,files(id,name)";

    struct Row {
        const char* name;
        bool serviceDefault;
        std::optional<bool> requestOption;
        bool followPages;
    };
    const std::vector<Row> rows{
        {"default on", true, std::nullopt, true},
        {"default off", false, std::nullopt, false},
        {"default on, the request asks for one page", true, false, false},
        {"default off, the request asks for all pages", false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool followPages = row.followPages;
        server.clearRequestLog();
        service->setShouldFetchNextPages(row.serviceDefault);
        std::optional<FileList> list;
        int calls = 0;
        // The first option is the request's own choice about following pages, which overrides the
        // service default either way.
        service->listFiles(
            queries::filesList(parameters),
            [&](auto answer, auto error) {
                ++calls;
                EXPECT_FALSE(error);
                list = answer;
            },
            {}, RequestOptions{row.requestOption, std::nullopt});
        // The default may change while the pages come in: the listing keeps what it began with.
        service->setShouldFetchNextPages(!row.serviceDefault);
        ASSERT_TRUE(dt::test::waitUntil([&] { return calls > 0; }, 60000));
        dt::test::spinFor(30);
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(list && list->files);
        EXPECT_EQ(list->files->size(), followPages ? 25 : 10);
        EXPECT_EQ(requestsTo("/files"), followPages ? 3 : 1);
        // A merged listing carries no nextPageToken; a single page keeps it so the caller can go
        // on.
        EXPECT_EQ(list->nextPageToken.has_value(), !followPages);
        if (followPages) {
            // The last merged file being f24 shows the pages were appended in order.
            EXPECT_EQ(list->files->last().name, "f24");
        }
    }
}

}  // namespace

namespace {

// peekNextPageToken reads the raw bytes for a nextPageToken at the top level and gives nullopt
// whenever that is not certain.
TEST(DriveServicePagingTest, NextPageTokenIsPeekedOnlyAtTheTopLevel)
{
    struct Row {
        const char* name;
        const char* body;
        std::optional<QString> token;
    };
    // A name inside a string or a nested object must be skipped, and escaped values, truncated
    // text and a top-level array all give nullopt.
    const std::vector<Row> rows{
        {"token after kind", R"({"kind":"drive#fileList","nextPageToken":"abc","files":[]})", QString("abc")},
        {"token after files that mention it",
         R"({"files":[{"name":"a \"}]\" nextPageToken","x":{"nextPageToken":"nested"}}],"nextPageToken":"right"})",
         QString("right")},
        {"indented answer", "{\n  \"files\" : [ ] ,\n  \"nextPageToken\" : \"t-1\"\n}\n", QString("t-1")},
        {"token only inside a file", R"({"files":[{"nextPageToken":"nested"}]})", std::nullopt},
        {"last page", R"({"kind":"drive#fileList","files":[{"id":"1"}]})", std::nullopt},
        {"escaped token is left to the full parse", R"({"nextPageToken":"a\u0062c"})", std::nullopt},
        {"truncated answer", R"({"files":[{"name":"x"},)", std::nullopt},
        {"not an object", R"(["nextPageToken","x"])", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(peekNextPageToken(QByteArray(row.body)), row.token);
    }
}

}  // namespace
