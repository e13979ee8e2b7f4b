// BatchRequest: the multipart/mixed body it sends and the answers it reads, matched by
// Content-ID whatever their order, against the fake Drive and on hand-written answers.

#include "googleapi/BatchRequest.h"
#include "googleapi/DriveError.h"
#include "googleapi/MutationQueries.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "FixedAuthorizer.h"

using namespace googleapi;

namespace {

// Holds what a batch's completion hands back, so a test can wait until `calls` turns positive and
// then inspect the parts and the error of the latest call.
struct BatchResult {
    int calls = 0;
    QHash<QString, BatchPartResponse> parts;
    std::optional<platform::Error> error;

    // The callback captures this, so the BatchResult must outlive the batch's execution; each call
    // replaces parts and error instead of merging them.
    BatchRequest::Completion completion()
    {
        return [this](QHash<QString, BatchPartResponse> p, std::optional<platform::Error> e) {
            ++calls;
            parts = std::move(p);
            error = std::move(e);
        };
    }
};

// Each test gets a fresh fake Drive with one account, and a service whose authorizer hands out a
// token that this fake issued for that account, so calls reach it authorized.
class BatchRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Listening comes first because the loopback endpoints below are built from the server's
        // base URL; an ASSERT in SetUp ends the test when it fails.
        ASSERT_TRUE(server.listen());
        server.addAccount(email);
        service = DriveService::create(Endpoints::loopback(server.baseUrl()));
        service->setAuthorizer(std::make_shared<FixedAuthorizer>(server.issueAccessToken(email)));
    }

    const QString email = QStringLiteral("batch@example.com");
    fakedrive::FakeDriveServer server;
    std::shared_ptr<DriveService> service;
};

TEST_F(BatchRequestTest, AnswersAreMatchedByContentIdWithEachPartsOwnStatus)
{
    // Enough calls that a shuffled answer read in order would mismatch.
    BatchRequest batch;
    // Ids are kept in call order so the answer under get-i can be checked against ids[i].
    QStringList ids;
    for (int i = 0; i < 20; ++i) {
        ids.append(server.addFile(email, QJsonObject{{"name", QStringLiteral("f%1").arg(i)},
                                                     {"mimeType", "text/plain"},
                                                     {"parents", QJsonArray{"root"}}}));
        // Each get asks for id and name only, so the id in a part's body shows which file actually
        // answered under that Content-ID.
        batch.add(QStringLiteral("get-%1").arg(i), queries::filesGet(ids.last(), QStringLiteral("id,name")));
    }
    // A file that does not exist yields a part with its own 404, while the batch as a whole still
    // completes without an error.
    batch.add("missing", queries::filesGet("no-such-file", QStringLiteral("id")));
    File renamed;
    renamed.name = QStringLiteral("renamed");
    // Rename and delete touch ids[0] and ids[1], which the gets also read; their effect is checked
    // on the server's state below, not through the order the parts ran in.
    batch.add("rename", queries::filesUpdate(ids[0], renamed));
    batch.add("delete", queries::filesDelete(ids[1]));

    BatchResult result;
    batch.execute(*service, result.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
    EXPECT_FALSE(result.error);
    // Twenty gets plus missing, rename and delete make 23 parts, one per Content-ID.
    ASSERT_EQ(result.parts.size(), 23);
    for (int i = 0; i < 20; ++i) {
        const BatchPartResponse part = result.parts.value(QStringLiteral("get-%1").arg(i));
        EXPECT_EQ(part.status, 200);
        EXPECT_FALSE(part.error);
        // Streaming i into the expectation names the mismatched index in a failure message.
        EXPECT_EQ(QJsonDocument::fromJson(part.body).object().value("id").toString(), ids[i]) << i;
    }
    EXPECT_EQ(result.parts.value("missing").status, 404);
    ASSERT_TRUE(result.parts.value("missing").error);
    // The part's error carries the part's own HTTP status as its code.
    EXPECT_EQ(result.parts.value("missing").error->code, 404);
    EXPECT_FALSE(result.parts.value("rename").error);
    EXPECT_EQ(server.file(email, ids[0]).value("name").toString(), "renamed");
    EXPECT_EQ(result.parts.value("delete").status, 204);
    EXPECT_TRUE(server.file(email, ids[1]).isEmpty());

    // One HTTP request carried every call, with the bearer token.
    const auto log = server.requestLog();
    // Calls carried inside a batch are logged with a batchId; the outer HTTP request is the only
    // kind without one, so a count of one means a single request carried all 23 calls.
    const auto outer = std::count_if(log.cbegin(), log.cend(), [](const auto& e) { return e.batchId.isEmpty(); });
    EXPECT_EQ(outer, 1);
    // The count above being one means the log is not empty, so first() is always an entry here.
    EXPECT_TRUE(log.first().authorized);
}

TEST_F(BatchRequestTest, ABatchOverDrivesLimitFailsWithoutBeingSent)
{
    BatchRequest batch;
    // Because the loop uses <=, it adds maxCalls + 1 calls, one more than the limit.
    for (int i = 0; i <= BatchRequest::maxCalls; ++i)
        batch.add(QString::number(i), queries::filesDelete(QStringLiteral("file-%1").arg(i)));
    BatchResult result;
    batch.execute(*service, result.completion());
    // The wait covers a completion delivered either at once or later; either way it must carry an
    // error and no parts.
    ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
    EXPECT_TRUE(result.error);
    EXPECT_TRUE(result.parts.isEmpty());
    // An empty request log shows the batch was refused before any HTTP request was made.
    EXPECT_TRUE(server.requestLog().isEmpty());
}

TEST(BatchResponseParsing, ReadsTheAnswerFormsGoogleSends)
{
    struct Row {
        const char* name;
        QByteArray contentType;
        QByteArray body;
        QMap<QString, int> statuses;  // empty: the answer cannot be read
    };
    // In the first row the parts arrive as b then a, and the Content-ID <response-a> is expected
    // under the key a, so both the prefix and the angle brackets are stripped.
    const std::vector<Row> rows{
        {"CRLF lines, parts out of order", "multipart/mixed; boundary=batch_x",
         "--batch_x\r\nContent-Type: application/http\r\nContent-ID: <response-b>\r\n\r\n"
         "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\n\r\n{\"error\":{\"code\":404}}\r\n"
         "--batch_x\r\nContent-Type: application/http\r\nContent-ID: <response-a>\r\n\r\n"
         "HTTP/1.1 204 No Content\r\n\r\n\r\n--batch_x--\r\n",
         {{"a", 204}, {"b", 404}}},
        {"bare LF lines and a quoted boundary", "multipart/mixed; boundary=\"batch y\"",
         "--batch y\nContent-Type: application/http\nContent-ID: <response-a>\n\nHTTP/1.1 200 OK\n"
         "Content-Type: application/json\n\n{}\n--batch y--\n",
         {{"a", 200}}},
        {"no boundary", "multipart/mixed", "--x\r\n\r\nHTTP/1.1 200 OK\r\n\r\n--x--", {}},
        {"no closing boundary", "multipart/mixed; boundary=x",
         "--x\r\nContent-ID: <response-a>\r\n\r\nHTTP/1.1 200 OK\r\n\r\n{}", {}},
        {"a part without a status line", "multipart/mixed; boundary=x",
         "--x\r\nContent-ID: <response-a>\r\n\r\nnot http\r\n--x--\r\n", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::Error error;
        // The error is declared anew for each row, so a failing row's code cannot be left over
        // from an earlier one.
        const auto parts = BatchRequest::parseResponse(row.contentType, row.body, &error);
        if (row.statuses.isEmpty()) {
            EXPECT_FALSE(parts);
            // A missing boundary, a missing closing delimiter, or a part without a status line
            // each fail the whole answer instead of giving a partial map.
            EXPECT_EQ(error.code, kErrorCannotParseResponse);
            continue;
        }
        ASSERT_TRUE(parts);
        // Copying into a QMap makes the comparison independent of the QHash's iteration order.
        QMap<QString, int> statuses;
        for (auto it = parts->cbegin(); it != parts->cend(); ++it)
            statuses.insert(it.key(), it.value().status);
        EXPECT_EQ(statuses, row.statuses);
        // A part carries an error exactly when its status is 300 or more: 204 and 200 come without
        // one, 404 with one.
        for (const auto& part : *parts)
            EXPECT_EQ(part.error.has_value(), part.status >= 300);
    }
}

}  // namespace
