// MediaUpload against real HTTP: how a resumable session answers failures, and that the
// session address gets the bearer token only on an authorised origin.

#include "googleapi/DriveError.h"
#include "googleapi/MediaUpload.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FixedAuthorizer.h"

using namespace googleapi;

namespace {

// A loopback HTTP/1.1 server that answers each whole request with what `answer` returns
// for its head (request line and headers): the status line and headers to send, and a body.
class TinyHttpServer : public QTcpServer {
public:
    using Answer = std::function<std::pair<QByteArray, QByteArray>(const QByteArray& head)>;
    explicit TinyHttpServer(Answer answer) : answer_(std::move(answer))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray& in = buffers_[socket];
                    in += socket->readAll();
                    const qsizetype headEnd = in.indexOf("\r\n\r\n");
                    if (headEnd < 0)
                        return;
                    static const QRegularExpression lengthHeader("\\ncontent-length:\\s*(\\d+)",
                                                                 QRegularExpression::CaseInsensitiveOption);
                    const QByteArray head = in.left(headEnd);
                    const auto match = lengthHeader.match(QString::fromLatin1(head));
                    if (in.size() < headEnd + 4 + (match.hasMatch() ? match.captured(1).toLongLong() : 0))
                        return;
                    buffers_.remove(socket);
                    const auto [statusAndHeaders, body] = answer_(head);
                    socket->write(statusAndHeaders + "\r\nContent-Length: " + QByteArray::number(body.size())
                                  + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path = {}) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()) + path);
    }

    static QByteArray header(const QByteArray& head, const QByteArray& name)
    {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

private:
    Answer answer_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

// A server on a slow line: it takes in `slice` bytes of each connection every 10 ms and
// answers once a request is whole. The session initiation gets a session address on this
// server; a chunk before the end gets 308 with all of it kept, the last a created file.
class SlowReadingServer : public QTcpServer {
public:
    explicit SlowReadingServer(qint64 slice) : slice_(slice)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                // Without a cap Qt would drain the line into memory at once.
                socket->setReadBufferSize(slice_);
                // Paced by the clock, not by the ticks: on a loaded machine ticks come late, and
                // a line read per tick would look stalled while the last bytes drain.
                auto* tick = new QTimer(socket);
                auto request = std::make_shared<Request>();
                request->since.start();
                connect(tick, &QTimer::timeout, socket, [this, socket, request] {
                    if (pauseAt >= 0 && received >= pauseAt)
                        return;
                    const qint64 due = slice_ * (request->since.elapsed() / 10 + 1) - request->taken;
                    if (due > 0)
                        take(socket, *request, std::min(due, slice_));
                });
                tick->start(1);
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path = {}) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()) + path);
    }
    qint64 received = 0;
    qint64 pauseAt = -1;  // once this much has come, the line takes nothing more until reset
    std::vector<std::string> ranges;  // the Content-Range of each request with a body
    bool finished = false;     // a last chunk came whole and got its file

private:
    // What a connection sent so far: the head is kept, the body only counted, so a tick's
    // work does not grow with the body.
    struct Request {
        QElapsedTimer since;
        qint64 taken = 0;
        QByteArray head;
        qint64 length = -1;  // the body's, once the head is whole
        qint64 bodySeen = 0;
        bool initiation = false;
        QByteArray range;
    };

    void take(QTcpSocket* socket, Request& request, qint64 most)
    {
        const QByteArray bytes = socket->read(most);
        request.taken += bytes.size();
        received += bytes.size();
        if (request.length < 0) {
            request.head += bytes;
            const qsizetype headEnd = request.head.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            static const QRegularExpression lengthHeader("\\ncontent-length:\\s*(\\d+)",
                                                         QRegularExpression::CaseInsensitiveOption);
            const auto match = lengthHeader.match(QString::fromLatin1(request.head.left(headEnd)));
            request.length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
            request.bodySeen = request.head.size() - (headEnd + 4);
            request.initiation = request.head.startsWith("POST");
            request.head.truncate(headEnd);
            request.range = TinyHttpServer::header(request.head, "Content-Range");
            if (!request.initiation && request.length > 0)
                ranges.push_back(request.range.toStdString());
        } else {
            request.bodySeen += bytes.size();
        }
        if (request.bodySeen < request.length)
            return;
        const bool initiation = request.initiation;
        // "bytes first-last/total": a chunk that ends short of the total is kept and asked past.
        static const QRegularExpression rangeRe(R"(^bytes (\d+)-(\d+)/(\d+)$)");
        const auto range = rangeRe.match(QString::fromLatin1(request.range));
        const bool more = range.hasMatch() && range.captured(2).toLongLong() + 1 < range.captured(3).toLongLong();
        request.length = -1;
        request.head.clear();
        if (more) {
            socket->write("HTTP/1.1 308 Resume Incomplete\r\nRange: bytes=0-" + range.captured(2).toLatin1()
                          + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        finished = finished || !initiation;
        const QByteArray body = initiation ? QByteArray() : QByteArray(R"({"id":"slow","name":"payload.bin"})");
        socket->write("HTTP/1.1 200 OK\r\n"
                      + (initiation ? "Location: " + url("session").toEncoded() + "\r\n" : QByteArray())
                      + "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    qint64 slice_;  // bytes read every 10 ms
};

struct UploadResult {
    int calls = 0;
    std::optional<QJsonObject> file;
    std::optional<platform::Error> error;

    MediaUpload::Completion completion()
    {
        return [this](std::optional<QJsonObject> f, std::optional<platform::Error> e) {
            ++calls;
            file = std::move(f);
            error = std::move(e);
        };
    }
};

DriveQuery createQuery(const QString& name)
{
    File metadata;
    metadata.name = name;
    metadata.parents = QStringList{"root"};
    return queries::filesCreate(metadata, QStringLiteral("id,name"));
}

class MediaUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("payload.bin");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(payload);
        // Every file goes through a resumable session, in chunks of one unit.
        options.multipartLimit = 0;
        options.chunkSize = UploadOptions::chunkGranularity;
        options.resumeDelay = std::chrono::milliseconds(5);
    }

    // A service on `server` signed in as the upload account; with `secondChunk`, the session's
    // first chunk goes through and the second meets that fault.
    static std::shared_ptr<DriveService> uploadService(fakedrive::FakeDriveServer& server,
                                                       const std::optional<fakedrive::Fault>& secondChunk = {})
    {
        server.addAccount("upload@example.com");
        auto service = DriveService::create(Endpoints::loopback(server.baseUrl()));
        service->setAuthorizer(std::make_shared<FixedAuthorizer>(server.issueAccessToken("upload@example.com")));
        if (secondChunk) {
            server.injectFault("PUT", "^/upload/drive/v3/files$", fakedrive::Fault{200, "", 1, 0, false, false});
            server.injectFault("PUT", "^/upload/drive/v3/files$", *secondChunk);
        }
        return service;
    }

    // The file to upload as SetUp wrote it, whatever the row before did to it.
    void restorePayload() const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(payload);
    }

    // The create of `name` under an identifier the fake reserved for the upload account, as
    // generateIds hands one out.
    static DriveQuery reservedCreateQuery(fakedrive::FakeDriveServer& server, const QString& name)
    {
        File metadata;
        metadata.id = server.model().newId();
        server.model().account("upload@example.com")->reservedIds.insert(*metadata.id);
        metadata.name = name;
        metadata.parents = QStringList{"root"};
        return queries::filesCreate(metadata, QStringLiteral("id,name"));
    }

    static fakedrive::Fault heldLine()
    {
        fakedrive::Fault held;
        held.holdConnection = true;
        return held;
    }

    QTemporaryDir dir;
    QString path;
    const QByteArray payload = QByteArray(UploadOptions::chunkGranularity * 2 + 100, 'x');
    UploadOptions options;
};

TEST_F(MediaUploadTest, ASessionGoesOnAfterAServerError)
{
    const auto failing = [](int status, const char* reason) { return fakedrive::Fault{status, reason, 1}; };
    struct Row {
        const char* name;
        fakedrive::Fault fault;  // on the second chunk
        std::optional<int> errorCode;
    };
    const std::vector<Row> rows{
        {"503 is asked about and resumed", failing(503, "backendError"), std::nullopt},
        {"429 is asked about and resumed", failing(429, "rateLimitExceeded"), std::nullopt},
        {"a stalled chunk times out, is asked about and resumed", heldLine(), std::nullopt},
    };
    options.idleTimeout = std::chrono::milliseconds(300);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fakedrive::FakeDriveServer server;
        ASSERT_TRUE(server.listen());
        auto service = uploadService(server, row.fault);

        UploadResult result;
        MediaUpload::start(service, createQuery("payload.bin"), path, "application/octet-stream", options, {},
                           result.completion());
        ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
        dt::test::spinFor(30);
        EXPECT_EQ(result.calls, 1);
        if (!row.errorCode) {
            EXPECT_FALSE(result.error) << result.error->message.toStdString();
            ASSERT_TRUE(result.file);
            EXPECT_TRUE(server.content("upload@example.com", result.file->value("id").toString()) == payload);
            // The failed chunk is followed by a status query, then the chunks from what the session holds.
            const auto log = server.requestLog();
            const auto query = std::find_if(log.begin(), log.end(), [](const fakedrive::RequestLogEntry& entry) {
                return entry.method == "PUT" && entry.bodySize == 0;
            });
            EXPECT_NE(query, log.end());
        } else {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->code, *row.errorCode);
            EXPECT_FALSE(result.file);
        }
    }
}

// The idle timeout is about a stalled line, not a slow one: every byte that moves starts it over.
TEST_F(MediaUploadTest, ASlowChunkThatKeepsMovingOutlastsTheIdleTimeout)
{
    // About 6 MB/s: the first chunk, 40 MiB streamed from the file, takes six seconds or more,
    // the idle timeout three. The line must not be much slower: once the last bytes are in the
    // kernel's socket buffers (several MB on loopback) no progress shows until the server has
    // read them all.
    SlowReadingServer slow(64 * 1024);
    ASSERT_TRUE(slow.listen(QHostAddress::LocalHost));
    const QString big = dir.filePath("big.bin");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(48 * 1024 * 1024, 'y'));
    }
    auto service = DriveService::create(Endpoints::loopback(slow.url()));
    options.chunkSize = 48 * 1024 * 1024;
    options.lastChunkSize = 8 * 1024 * 1024;
    options.idleTimeout = std::chrono::milliseconds(3000);
    options.maxResumeAttempts = 0;  // a timeout would fail the upload at once
    UploadResult result;
    QElapsedTimer clock;
    clock.start();
    MediaUpload::start(service, createQuery("big.bin"), big, "application/octet-stream", options, {},
                       result.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 60000));
    EXPECT_FALSE(result.error) << result.error->message.toStdString();
    EXPECT_GT(clock.elapsed(), 2 * options.idleTimeout.count());
    EXPECT_GE(slow.received, 48 * 1024 * 1024);
}

TEST_F(MediaUploadTest, ASessionOnAnotherOriginGetsNoBearerToken)
{
    QByteArray sessionAuthorization = "unset";
    TinyHttpServer elsewhere([&](const QByteArray& head) {
        sessionAuthorization = TinyHttpServer::header(head, "Authorization");
        return std::pair<QByteArray, QByteArray>("HTTP/1.1 200 OK\r\nContent-Type: application/json",
                                                 R"({"id":"uploaded","name":"payload.bin"})");
    });
    ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost));

    QByteArray initiationAuthorization;
    TinyHttpServer api([&](const QByteArray& head) {
        initiationAuthorization = TinyHttpServer::header(head, "Authorization");
        return std::pair<QByteArray, QByteArray>("HTTP/1.1 200 OK\r\nLocation: " + elsewhere.url("session").toEncoded(),
                                                 {});
    });
    ASSERT_TRUE(api.listen(QHostAddress::LocalHost));

    auto service = DriveService::create(Endpoints::loopback(api.url()));
    service->setAuthorizer(std::make_shared<FixedAuthorizer>("secret-token"));
    options.chunkSize = 8 * 1024 * 1024;
    UploadResult result;
    MediaUpload::start(service, createQuery("payload.bin"), path, "application/octet-stream", options, {},
                       result.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
    EXPECT_FALSE(result.error);
    EXPECT_EQ(initiationAuthorization, "Bearer secret-token");
    EXPECT_TRUE(sessionAuthorization.isEmpty()) << sessionAuthorization.toStdString();
}

// An authoriser that notes whether it was always asked on the main thread.
class MainThreadCheckingAuthorizer : public Authorizer {
public:
    explicit MainThreadCheckingAuthorizer(QString token) : token_(std::move(token)) {}
    void authorize(std::function<void(std::optional<QString>, std::optional<platform::Error>)> done) override
    {
        ++calls;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            elsewhere = true;
        done(token_, std::nullopt);
    }
    std::atomic<int> calls = 0;
    std::atomic<bool> elsewhere = false;

private:
    QString token_;
};

QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Chunks are sent from a thread of their own: each must still land at its own offset, and
// the caller must see its progress, in order, and then the completion, on the main thread.
TEST_F(MediaUploadTest, AFileOfManyChunksArrivesWholeWithItsProgressOnTheMainThread)
{
    const QByteArray content = randomBytes(UploadOptions::chunkGranularity * 5 + 1234);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
    }
    fakedrive::FakeDriveServer server;
    ASSERT_TRUE(server.listen());
    server.addAccount("upload@example.com");
    auto service = DriveService::create(Endpoints::loopback(server.baseUrl()));
    auto authorizer = std::make_shared<MainThreadCheckingAuthorizer>(server.issueAccessToken("upload@example.com"));
    service->setAuthorizer(authorizer);

    std::vector<qint64> reported;
    bool reportedElsewhere = false;
    bool reportedAfterCompletion = false;
    bool completedElsewhere = false;
    UploadResult result;
    auto record = result.completion();
    MediaUpload::start(
        service, createQuery("payload.bin"), path, "application/octet-stream", options,
        [&](qint64 sent, qint64 total) {
            reportedElsewhere |= QThread::currentThread() != QCoreApplication::instance()->thread();
            reportedAfterCompletion |= result.calls > 0;
            EXPECT_EQ(total, content.size());
            reported.push_back(sent);
        },
        [&](std::optional<QJsonObject> file, std::optional<platform::Error> error) {
            completedElsewhere = QThread::currentThread() != QCoreApplication::instance()->thread();
            record(std::move(file), std::move(error));
        });
    ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
    ASSERT_FALSE(result.error) << result.error->message.toStdString();
    ASSERT_TRUE(result.file);
    EXPECT_TRUE(server.content("upload@example.com", result.file->value("id").toString()) == content);
    EXPECT_FALSE(completedElsewhere);
    EXPECT_FALSE(reportedElsewhere);
    EXPECT_FALSE(reportedAfterCompletion);
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.back(), content.size());
    EXPECT_GE(authorizer->calls.load(), 7);  // the session, then each of its six chunks
    EXPECT_FALSE(authorizer->elsewhere.load());
}

// Between two chunks the file is what the user changed or removed: the upload stops with the
// file's own failure rather than send a mix, or retry a file that is gone.
TEST_F(MediaUploadTest, AFileChangedOrRemovedBetweenChunksFailsTheUpload)
{
    struct Row {
        const char* name;
        std::function<void(const QString&)> touch;
        QString message;
    };
    const std::vector<Row> rows{
        {"a file that grew",
         [](const QString& file) {
             QFile grown(file);
             ASSERT_TRUE(grown.open(QIODevice::Append));
             grown.write("more");
         },
         QStringLiteral("The file changed while it was being uploaded.")},
        {"a file that was removed", [](const QString& file) { ASSERT_TRUE(QFile::remove(file)); },
         QStringLiteral("The file to upload cannot be read.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(restorePayload());
        fakedrive::FakeDriveServer server;
        ASSERT_TRUE(server.listen());
        // The second chunk is held until the file has been touched, then its line drops: the
        // upload asks the session what it holds and reads that chunk again.
        auto service = uploadService(server, heldLine());

        UploadResult result;
        MediaUpload::start(service, createQuery("payload.bin"), path, "application/octet-stream", options, {},
                           result.completion());
        const auto chunksSent = [&] {
            const auto log = server.requestLog();
            return std::count_if(log.begin(), log.end(), [](const fakedrive::RequestLogEntry& entry) {
                return entry.method == "PUT" && entry.bodySize > 0;
            });
        };
        ASSERT_TRUE(dt::test::waitUntil([&] { return chunksSent() == 2; }, 30000));
        row.touch(path);
        server.refuseConnections(0);
        ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->domain, QString::fromLatin1(kUploadFileErrorDomain));
        EXPECT_EQ(result.error->message, row.message);
        EXPECT_FALSE(result.file);
        // Qt may send the held chunk again on a new line; nothing read after the change goes.
        EXPECT_LE(chunksSent(), 3);
    }
}

// A chunk before the last goes straight from the file as the line takes it: a file changed
// under it must stop the upload before another chunk goes, and never be finished on Drive. A
// file cut short fails at once, rather than wait out the idle timeout for bytes that never come.
TEST_F(MediaUploadTest, AFileChangedWhileAStreamedChunkGoesIsNeverFinished)
{
    struct Row {
        const char* name;
        std::function<void(const QString&)> touch;
        QString message;
    };
    const std::vector<Row> rows{
        {"a file rewritten in place",
         [](const QString& file) {
             QFile rewritten(file);
             ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
             rewritten.write(QByteArray(4096, 'z'));
         },
         QStringLiteral("The file changed while it was being uploaded.")},
        {"a file cut short",
         [](const QString& file) { ASSERT_TRUE(QFile::resize(file, 1024 * 1024)); },
         QStringLiteral("The file changed while it was being uploaded.")},
        {"a file removed, though it is still open",
         [](const QString& file) { ASSERT_TRUE(QFile::remove(file)); },
         QStringLiteral("The file to upload cannot be read.")},
    };
    // Two streamed chunks (32 MiB, then 4 MiB and a bit), then the last 4 MiB read whole. The
    // first is far larger than what the kernel buffers on loopback, so the line holds it
    // mid-way while the file is touched.
    options.chunkSize = 32 * 1024 * 1024;
    options.lastChunkSize = 4 * 1024 * 1024;
    const QByteArray content(40 * 1024 * 1024 + 100, 'x');
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(content), content.size());
        }
        SlowReadingServer line(1024 * 1024);
        ASSERT_TRUE(line.listen(QHostAddress::LocalHost));
        line.pauseAt = 2 * 1024 * 1024;
        auto service = DriveService::create(Endpoints::loopback(line.url()));
        UploadResult result;
        MediaUpload::start(service, createQuery("payload.bin"), path, "application/octet-stream", options, {},
                           result.completion());
        ASSERT_TRUE(dt::test::waitUntil([&] { return line.received >= line.pauseAt; }, 30000));
        row.touch(path);
        line.pauseAt = -1;
        ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->domain, QString::fromLatin1(kUploadFileErrorDomain));
        EXPECT_EQ(result.error->message, row.message);
        EXPECT_FALSE(line.finished);
        // Neither a second chunk nor, for the file cut short, a status query to resume.
        EXPECT_EQ(line.ranges, std::vector<std::string>{"bytes 0-33554431/41943140"});
    }
}

// The first chunk is read while the session opens: a file changed before the session's address
// comes must not go out as that early read saw it.
TEST_F(MediaUploadTest, AFileChangedWhileTheSessionOpensFailsBeforeAnyChunk)
{
    fakedrive::FakeDriveServer server;
    ASSERT_TRUE(server.listen());
    auto service = uploadService(server);
    server.injectFault("POST", "^/upload/drive/v3/files$", heldLine());

    UploadResult result;
    MediaUpload::start(service, createQuery("payload.bin"), path, "application/octet-stream", options, {},
                       result.completion());
    const auto count = [&](const char* method) {
        const auto log = server.requestLog();
        return std::count_if(log.begin(), log.end(), [method](const fakedrive::RequestLogEntry& entry) {
            return entry.method == method && entry.path == QLatin1String("/upload/drive/v3/files");
        });
    };
    ASSERT_TRUE(dt::test::waitUntil([&] { return count("POST") == 1; }, 30000));
    {
        QFile grown(path);
        ASSERT_TRUE(grown.open(QIODevice::Append));
        grown.write("more");
    }
    server.refuseConnections(0);
    ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message, QStringLiteral("The file changed while it was being uploaded."));
    EXPECT_EQ(count("PUT"), 0);
}

// A cancel in the middle of a session stops it on the uploads' thread: the completion never
// runs, what it held is let go, and no further chunk goes out.
TEST_F(MediaUploadTest, ACancelMidSessionStopsTheUploadWithoutItsCompletion)
{
    fakedrive::FakeDriveServer server;
    ASSERT_TRUE(server.listen());
    auto service = uploadService(server, heldLine());

    auto heldByCompletion = std::make_shared<int>(0);
    int calls = 0;
    auto ticket = MediaUpload::start(service, createQuery("payload.bin"), path, "application/octet-stream", options,
                                     {}, [&calls, heldByCompletion](auto, auto) { ++calls; });
    const auto puts = [&] {
        const auto log = server.requestLog();
        return std::count_if(log.begin(), log.end(),
                             [](const fakedrive::RequestLogEntry& entry) { return entry.method == "PUT"; });
    };
    ASSERT_TRUE(dt::test::waitUntil([&] { return puts() == 2; }, 30000));
    ticket->cancel();
    ASSERT_TRUE(dt::test::waitUntil([&] { return heldByCompletion.use_count() == 1; }, 30000));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(puts(), 2);
}

}  // namespace

// A caller that tries the same upload again after its failure names it with a resume key: the
// new try asks the session what it holds and sends only the rest, never a file changed since
// the first try began, and starts anew when the session is gone.
TEST_F(MediaUploadTest, ATryAgainGoesOnWhereTheSessionOfTheFailedTryStands)
{
    struct Row {
        const char* name;
        std::function<void(fakedrive::FakeDriveServer&)> meanwhile;
        bool arrives;
        qint64 bytesSentAgain;  // by the second try, in chunks
    };
    const qint64 unit = UploadOptions::chunkGranularity;
    const std::vector<Row> rows{
        {"the rest goes after the status query", {}, true, qint64(payload.size()) - unit},
        {"a file changed meanwhile is not sent",
         [this](fakedrive::FakeDriveServer&) {
             QFile grown(path);
             ASSERT_TRUE(grown.open(QIODevice::Append));
             grown.write("more");
         },
         false, 0},
        {"a session gone meanwhile starts over",
         [](fakedrive::FakeDriveServer& server) {
             server.injectFault("PUT", "^/upload/drive/v3/files$", fakedrive::Fault{404, "notFound", 1});
         },
         true, qint64(payload.size())},
    };
    options.maxResumeAttempts = 0;  // the first try gives up at its first failure
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(restorePayload());
        fakedrive::FakeDriveServer server;
        ASSERT_TRUE(server.listen());
        auto service = uploadService(server, fakedrive::Fault{503, "backendError", 1});
        options.resumeKey = QUuid::createUuid().toString();

        UploadResult first;
        MediaUpload::start(service, createQuery("payload.bin"), path, "application/octet-stream", options, {},
                           first.completion());
        ASSERT_TRUE(dt::test::waitUntil([&] { return first.calls > 0; }, 30000));
        ASSERT_TRUE(first.error);
        EXPECT_EQ(first.error->code, 503);

        if (row.meanwhile)
            row.meanwhile(server);
        server.clearRequestLog();
        UploadResult again;
        MediaUpload::start(service, createQuery("payload.bin"), path, "application/octet-stream", options, {},
                           again.completion());
        ASSERT_TRUE(dt::test::waitUntil([&] { return again.calls > 0; }, 30000));
        const auto log = server.requestLog();
        qint64 sent = 0;
        for (const auto& entry : log)
            sent += entry.method == "PUT" ? entry.bodySize : 0;
        EXPECT_EQ(sent, row.bytesSentAgain);
        if (!row.arrives) {
            ASSERT_TRUE(again.error);
            EXPECT_EQ(again.error->domain, QString::fromLatin1(kUploadFileErrorDomain));
            EXPECT_EQ(again.error->message, QStringLiteral("The file changed while it was being uploaded."));
            EXPECT_TRUE(log.isEmpty()) << "nothing goes";
            continue;
        }
        ASSERT_FALSE(again.error) << again.error->message.toStdString();
        ASSERT_TRUE(again.file);
        EXPECT_TRUE(server.content("upload@example.com", again.file->value("id").toString()) == payload);
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.first().method == "PUT" && log.first().bodySize == 0) << "the session is asked first";
        EXPECT_EQ(server.childrenOf("upload@example.com", "root").size(), 1) << "one file on Drive";
    }
}

namespace {

// A create whose identifier Drive already gave to a file (a try whose answer was lost made it)
// is refused with 409: the upload asks Drive for that file and ends with it, as one request or
// through a session, and Drive keeps the one file.
TEST_F(MediaUploadTest, ACreateWhoseIdentifierIsTakenEndsWithTheFileDriveHas)
{
    struct Row {
        const char* name;
        qint64 multipartLimit;
    };
    const std::vector<Row> rows{{"one request", 1024 * 1024}, {"a session", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fakedrive::FakeDriveServer server;
        ASSERT_TRUE(server.listen());
        auto service = uploadService(server);
        const QString made = server.addFile("upload@example.com", {{"name", "payload.bin"}, {"parents", QJsonArray{"root"}}});
        File metadata;
        metadata.id = made;
        metadata.name = "payload.bin";
        metadata.parents = QStringList{"root"};
        options.multipartLimit = row.multipartLimit;
        UploadResult result;
        QList<qint64> seen;
        MediaUpload::start(service, queries::filesCreate(metadata, QStringLiteral("id,name")), path,
                           "application/octet-stream", options, [&](qint64 sent, qint64) { seen << sent; },
                           result.completion());
        ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
        ASSERT_FALSE(result.error) << result.error->message.toStdString();
        ASSERT_TRUE(result.file);
        EXPECT_EQ(result.file->value("id").toString(), made);
        EXPECT_EQ(server.childrenOf("upload@example.com", "root"), QStringList{made}) << "no second file";
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.last(), qint64(payload.size())) << "its progress ends whole";
        const auto log = server.requestLog();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last().method, "GET") << "Drive was asked for the file";
    }
}

}  // namespace

namespace {

// A chunk's 409 is the session's own refusal, not a taken identifier: the session is asked
// where it stands and the upload goes on; a session that keeps refusing ends the upload with
// Drive's reason, and nobody asks Drive for the reserved identifier.
TEST_F(MediaUploadTest, AChunkRefusedWith409GoesOnFromTheSessionOrEndsWithDrivesReason)
{
    struct Row {
        const char* name;
        int refusals;  // of the chunk, then of the status queries
        bool arrives;
    };
    const std::vector<Row> rows{{"refused once", 1, true}, {"refused each time", 100, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fakedrive::FakeDriveServer server;
        ASSERT_TRUE(server.listen());
        auto service = uploadService(server, fakedrive::Fault{409, "conflict", row.refusals});
        // The upload reserves its file's identifier, as every upload of the program does.
        options.resumeKey = QUuid::createUuid().toString();
        UploadResult result;
        MediaUpload::start(service, reservedCreateQuery(server, "payload.bin"), path, "application/octet-stream",
                           options, {}, result.completion());
        ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
        for (const auto& entry : server.requestLog())
            EXPECT_TRUE(entry.method != "GET" || entry.path.endsWith("/generateIds"))
                << "no look-up of the identifier: " << entry.path.toStdString();
        if (row.arrives) {
            ASSERT_FALSE(result.error) << result.error->message.toStdString();
            ASSERT_TRUE(result.file);
            EXPECT_TRUE(server.content("upload@example.com", result.file->value("id").toString()) == payload);
            continue;
        }
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, 409);
        EXPECT_EQ(result.error->userInfo.value(QString::fromLatin1(platform::kErrorReasonKey)).toString(), "conflict");
        EXPECT_TRUE(server.childrenOf("upload@example.com", "root").isEmpty());
    }
}

}  // namespace

namespace {

// Drive answers 404 for a session that expired, and asks for the upload again from the
// beginning: a new session goes, once, under the same identifier; a session that may have made
// the file before it went has Drive asked for that file first; a second session gone ends it.
TEST_F(MediaUploadTest, AnExpiredSessionStartsOverOnceUnderTheSameIdentifier)
{
    using fakedrive::Fault;
    struct Row {
        const char* name;
        std::vector<Fault> puts;  // for the session's requests in turn
        bool arrives;
        int sessions;  // started
        bool lookUp;   // Drive asked for the identifier
    };
    const Fault passes{200, "", 1};
    const Fault gone{404, "notFound", 1};
    Fault madeAnswerLost{200, "", 1, 3000};  // made, and answered after the upload stopped waiting
    const std::vector<Row> rows{
        {"a chunk answered 404 goes again from the beginning in a new session", {passes, gone}, true, 2, false},
        {"a session that took the last byte and went is asked for its file", {passes, passes, madeAnswerLost, gone},
         true, 1, true},
        {"a new session gone too ends the upload", {Fault{404, "notFound", 100}}, false, 2, false},
    };
    options.idleTimeout = std::chrono::milliseconds(300);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fakedrive::FakeDriveServer server;
        ASSERT_TRUE(server.listen());
        auto service = uploadService(server);
        for (const Fault& fault : row.puts)
            server.injectFault("PUT", "^/upload/drive/v3/files$", fault);
        const DriveQuery create = reservedCreateQuery(server, "payload.bin");
        const QString reserved = create.jsonBody->value("id").toString();
        ASSERT_FALSE(reserved.isEmpty());

        UploadResult result;
        MediaUpload::start(service, create, path, "application/octet-stream", options, {}, result.completion());
        ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
        dt::test::spinFor(30);
        EXPECT_EQ(result.calls, 1);
        int sessions = 0;
        bool lookUp = false;
        for (const auto& entry : server.requestLog()) {
            if (entry.method == "POST" && entry.path == "/upload/drive/v3/files") {
                ++sessions;
                EXPECT_EQ(entry.jsonBody.toObject().value("id").toString(), reserved) << "under the same identifier";
            }
            lookUp = lookUp || (entry.method == "GET" && entry.path == "/drive/v3/files/" + reserved);
        }
        EXPECT_EQ(sessions, row.sessions);
        EXPECT_EQ(lookUp, row.lookUp);
        if (!row.arrives) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->code, 404);
            EXPECT_TRUE(server.childrenOf("upload@example.com", "root").isEmpty());
            continue;
        }
        ASSERT_FALSE(result.error) << result.error->message.toStdString();
        ASSERT_TRUE(result.file);
        EXPECT_EQ(result.file->value("id").toString(), reserved);
        EXPECT_EQ(server.childrenOf("upload@example.com", "root"), QStringList{reserved}) << "one file on Drive";
        EXPECT_TRUE(server.content("upload@example.com", reserved) == payload);
    }
}

}  // namespace
