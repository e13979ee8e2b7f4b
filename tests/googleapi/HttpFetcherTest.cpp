// Answers streamed into a destination file against the fake Drive and a bare loopback
// origin: the file is replaced only by a complete successful answer, and whatever ends a
// transfer early (an error answer, a cut-off body, a stop, a folder that cannot take the
// file) leaves the destination as it was and no partial file beside it.

#include "googleapi/DriveError.h"
#include "googleapi/DriveService.h"
#include "googleapi/HttpFetcher.h"
#include "googleapi/MutationQueries.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include "FixedAuthorizer.h"

using namespace googleapi;

namespace {

// Announces 100 bytes of content, sends 10 and closes: a transfer cut off part way.
struct CutOffOrigin {
    // The server lives as long as the struct, and url() reads its port. listen asks for port 0, so
    // the system picks a free one.
    QTcpServer server;

    CutOffOrigin()
    {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // The answer goes only once a single read holds the blank line that ends the
                    // request head; earlier partial reads are thrown away.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // Content-Length promises 100 bytes but only ten follow, so after the
                    // disconnect the client sees the body end 90 bytes short.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                  "Content-Length: 100\r\n\r\n0123456789");
                    socket->disconnectFromHost();
                });
                // Each socket deletes itself once the line closes, so no connection object
                // outlives its transfer.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/media").arg(server.serverPort())); }
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as the text `<missing>`. A destination that vanished then
    // fails the comparison instead of looking like empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The completion fills this struct. `calls` lets a test wait for the end, then check that the
// completion ran exactly once.
struct Result {
    int calls = 0;
    HttpResponse response;
    std::optional<platform::Error> error;
};

class HttpFetcherFileTest : public ::testing::Test {
protected:
    // Each test gets a temporary folder, a fake Drive on loopback with one account, and a service
    // pointed at it with a fixed token. Retries are off, so an error answer ends the transfer at
    // its first try.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(server.listen());
        server.addAccount(email);
        service = DriveService::create(Endpoints::loopback(server.baseUrl()));
        service->setAuthorizer(std::make_shared<FixedAuthorizer>(server.issueAccessToken(email)));
        service->setRetryEnabled(false);
    }

    QString addMedia(const QByteArray& bytes)
    {
        // The fake Drive creates the file in the account's root and returns its id; the content is
        // then set to the given bytes.
        const QString id = server.addFile(email, QJsonObject{{"name", "media.bin"}, {"parents", QJsonArray{"root"}}});
        server.setContent(email, id, bytes);
        return id;
    }

    std::shared_ptr<HttpFetcher> mediaFetcher(const QString& id)
    {
        // The files.get media URL is built from the service's endpoints, so the fetch goes to the
        // fake Drive with the service's authoriser.
        return service->fetcher(service->urlFor(queries::filesGetMedia(id)));
    }

    std::shared_ptr<Result> run(const std::shared_ptr<HttpFetcher>& fetcher, const QString& destination)
    {
        auto result = std::make_shared<Result>();
        // The destination is set before begin, so in every run this helper starts a transfer with
        // its file already named.
        fetcher->setDestinationFile(destination);
        fetcher->begin([result](HttpResponse response, std::optional<platform::Error> error) {
            ++result->calls;
            result->response = std::move(response);
            result->error = std::move(error);
        });
        return result;
    }

    // The destination's folder holds the destination and nothing else.
    QStringList leftovers() const
    {
        // Hidden files are listed too, so a dot-named partial file left beside the destination
        // would still be seen.
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir folder;
    const QString email = QStringLiteral("ann@example.com");
    fakedrive::FakeDriveServer server;
    std::shared_ptr<DriveService> service;
};

TEST_F(HttpFetcherFileTest, CompleteAnswerReplacesTheDestinationWithoutStayingInMemory)
{
    // Several read chunks' worth, with every byte value.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 131 % 251);
    const QString destination = folder.filePath("media.bin");
    QFile old(destination);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The destination already holds other content, so the check sees a replacement rather than a
    // new file.
    old.write("an earlier, longer answer than this one would leave behind if written in place");
    old.close();

    qint64 lastReported = 0;
    auto fetcher = mediaFetcher(addMedia(bytes));
    // The handler keeps the last total it was given; once the transfer completes, that total must
    // equal the full size.
    fetcher->setReceivedDataHandler([&](qint64, qint64 total) { lastReported = total; });
    const auto result = run(fetcher, destination);

    ASSERT_TRUE(dt::test::waitUntil([&] { return result->calls > 0; }, 30000));
    ASSERT_FALSE(result->error) << result->error->message.toStdString();
    EXPECT_EQ(result->response.status, 200);
    // With a destination file the body stays empty: the content went to disk, not into the
    // response.
    EXPECT_TRUE(result->response.body.isEmpty());
    EXPECT_EQ(lastReported, bytes.size());
    EXPECT_TRUE(readAll(destination) == bytes);
    // Only media.bin is left, so nothing else written during the transfer stays in the folder.
    EXPECT_EQ(leftovers(), QStringList{"media.bin"});
}

TEST_F(HttpFetcherFileTest, TransferEndedEarlyLeavesTheDestinationAsItWas)
{
    CutOffOrigin cutOff;
    QNetworkAccessManager network;
    // `whileRunning`, when set, acts on the running fetcher. `expectedCode` is compared with the
    // error code, which is an HTTP status, a library error constant or an errno value depending on
    // the row.
    struct Row {
        const char* what;
        std::function<std::shared_ptr<HttpFetcher>()> fetcher;
        QString destination;  // relative to the test's folder
        std::function<void(const std::shared_ptr<HttpFetcher>&)> whileRunning;
        qint64 expectedCode;
    };
    const std::vector<Row> rows{
        {"error answer", [&] { return mediaFetcher("no-such-file"); }, "kept.bin", {}, 404},
        {"body cut off part way", [&] { return HttpFetcher::create(&network, cutOff.url()); }, "kept.bin", {},
         kErrorConnectionLost},
        {"stopped while Drive holds the answer",
         [&] {
             // The injected fault on GETs under /files/ keeps Drive from answering, so the stop
             // comes while the answer is still held.
             server.injectFault("GET", "/files/", fakedrive::Fault{200, {}, 1, 600000});
             auto fetcher = mediaFetcher(addMedia("fresh content"));
             // With setStopCompletes, stop() ends in a completion; the row expects its code to be
             // kErrorUserCancelled.
             fetcher->setStopCompletes(true);
             return fetcher;
         },
         "kept.bin",
         [&](const std::shared_ptr<HttpFetcher>& fetcher) {
             // The stop waits until the fake Drive has logged the request, so it interrupts a
             // transfer already in flight rather than one not yet sent.
             ASSERT_TRUE(dt::test::waitUntil([&] { return !server.requestLog().isEmpty(); }, 30000));
             fetcher->stop();
         },
         kErrorUserCancelled},
        {"folder that does not exist", [&] { return mediaFetcher(addMedia("fresh content")); }, "missing/kept.bin",
         {}, ENOENT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Faults and the log are cleared for each row, so the held answer or the log of one row
        // cannot reach the next.
        server.clearFaults();
        server.clearRequestLog();
        const QString destination = folder.filePath(row.destination);
        // A destination with a slash lies in the missing folder, where no old file can be written.
        // Every other row starts from the text `kept`.
        if (!row.destination.contains('/')) {
            QFile old(destination);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("kept");
        }
        auto fetcher = row.fetcher();
        const auto result = run(fetcher, destination);
        if (row.whileRunning)
            row.whileRunning(fetcher);
        ASSERT_TRUE(dt::test::waitUntil([&] { return result->calls > 0; }, 30000));
        // The 50 ms spin runs after the first completion, so a late second completion would be
        // counted before calls is checked.
        dt::test::spinFor(50);
        EXPECT_EQ(result->calls, 1);
        ASSERT_TRUE(result->error);
        EXPECT_EQ(result->error->code, row.expectedCode) << result->error->message.toStdString();
        if (!row.destination.contains('/')) {
            EXPECT_EQ(readAll(destination), "kept");
        }
        // In every row the folder holds only kept.bin. For the missing-folder row it is the one
        // left by earlier rows, and no partial file appears beside it.
        EXPECT_EQ(leftovers(), QStringList{"kept.bin"});
    }
}

TEST(HttpFetcherMemoryTest, BodyCutOffPartWayIsAFailureNotContent)
{
    CutOffOrigin cutOff;
    QNetworkAccessManager network;
    auto result = std::make_shared<Result>();
    // Without a destination the answer collects in memory. A cut-off body must end with
    // kErrorConnectionLost and an empty body, not the ten bytes that did arrive.
    HttpFetcher::create(&network, cutOff.url())->begin([result](HttpResponse response,
                                                                std::optional<platform::Error> error) {
        ++result->calls;
        result->response = std::move(response);
        result->error = std::move(error);
    });
    ASSERT_TRUE(dt::test::waitUntil([&] { return result->calls > 0; }, 30000));
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->code, kErrorConnectionLost);
    EXPECT_TRUE(result->response.body.isEmpty());
}

}  // namespace
