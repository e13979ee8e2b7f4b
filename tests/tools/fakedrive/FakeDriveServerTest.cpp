// The loopback Drive and sign-in server over real HTTP: paging, partial responses, the
// query language, batches, uploads, the code + PKCE + refresh flow, fault injection, and
// hostile input that must get a clear 4xx while the server keeps serving.

#include "tools/fakedrive/FakeDriveServer.h"
#include "tools/fakedrive/Multipart.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/socket.h>

// Lets GoogleTest print a QString in a failed assertion as its UTF-8 text instead of as raw bytes.
// GoogleTest's value printer calls a function named PrintTo for the value's type when one is
// visible.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << s.toStdString();
}

namespace {

using fakedrive::Fault;
using fakedrive::FakeDriveServer;

// Holds a copy of a finished QNetworkReply, so the reply object can be deleted at once while a
// test goes on inspecting the answer.
struct Reply {
    // Stays 0 when no HTTP answer arrived, for example on a dropped or refused connection. In that
    // case the HTTP status attribute is an invalid QVariant, and toInt gives 0.
    int status = 0;
    // Transport failures show up here and not in status. The fault-injection and
    // refused-connection tests check this field for exactly that reason.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // A body that is not a JSON object gives an empty object. Lookups on it then yield undefined
    // values, which compare unequal to expected strings instead of failing in some other way.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    // Matches header names case-insensitively, since HTTP header names carry no case. Returns the
    // first match, or an empty array when the header is absent.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
    QString reason() const
    {
        // Walks the Drive-style error body error.errors[0].reason. A missing level at any step
        // gives an empty value, so a success body or a non-JSON body yields an empty string.
        return json().value("error").toObject().value("errors").toArray().at(0).toObject().value("reason").toString();
    }
};

// Gives every test a fresh server that is listening, holds one account, and has issued a bearer
// token for it. Requests made through send carry that token unless told otherwise.
class FakeDriveServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Uses ASSERT so that a server that cannot bind stops the test before any request is sent.
        ASSERT_TRUE(server.listen());
        server.addAccount(email);
        // send reads token on every call. A test can therefore overwrite it partway through to
        // switch credentials, as the token-scope and PKCE tests do.
        token = server.issueAccessToken(email);
    }

    // Runs after every test, failing or not, so any request sequence that leaves the server's file
    // tree broken is caught. An empty string means the server found no problem; anything else
    // appears as the failure text.
    void TearDown() override { EXPECT_EQ(server.checkConsistency(), QString()); }

    // Each query value is percent-encoded before it is added, and the query is then set
    // FullyEncoded in StrictMode. Characters such as '&', '=', '+' and quotes inside a q
    // expression therefore travel escaped and cannot split the query.
    QUrl api(const QString& path, const QList<QPair<QString, QString>>& query = {}) const
    {
        // The path is joined to the API root as plain text, so callers pass it without a leading
        // slash, as in "files/" + id.
        QUrl url(server.apiRoot().toString() + path);
        QUrlQuery q;
        for (const auto& [k, v] : query)
            q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
        url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
        return url;
    }

    // Sends any HTTP verb through sendCustomRequest and blocks until the reply finishes. The wait
    // lasts at most 30 seconds and keeps the event loop running through waitUntil.
    Reply send(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
               const QList<QPair<QByteArray, QByteArray>>& headers = {}, bool authorize = true)
    {
        QNetworkRequest request(url);
        // Keeps a 302 from the sign-in endpoints as the answer, so tests can read its Location
        // header instead of having Qt follow it.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Upload session URLs and the sign-in and token endpoints are called with authorize set to
        // false, because those requests carry no bearer token.
        if (authorize)
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        // Caller headers are set after Authorization, and setRawHeader replaces any existing
        // header of the same name, so a caller can override any header set here.
        for (const auto& [n, v] : headers)
            request.setRawHeader(n, v);
        // Defaults to a JSON content type only when there is a body and the caller named no type.
        // An empty body goes out with no Content-Type at all.
        if (!body.isEmpty() && request.rawHeader("Content-Type").isEmpty())
            request.setRawHeader("Content-Type", "application/json; charset=UTF-8");
        QNetworkReply* reply = nam.sendCustomRequest(request, method, body);
        // Uses EXPECT rather than ASSERT because GoogleTest's ASSERT macros can only return from
        // void functions. On a timeout the reply is still read and returned as it stands.
        EXPECT_TRUE(dt::test::waitUntil([&] { return reply->isFinished(); }, 30000));
        Reply r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.error = reply->error();
        r.body = reply->readAll();
        r.headers = reply->rawHeaderPairs();
        // The reply belongs to nam; deleteLater frees it once the event loop runs again, which the
        // next wait will do.
        reply->deleteLater();
        return r;
    }

    // Creates the folder directly in the server's store, not over HTTP, so no request log entry or
    // change token is involved. "root" is the parent alias used throughout these tests.
    QString addFolder(const QString& name, const QString& parent = "root")
    {
        return server.addFile(email, {{"name", name}, {"mimeType", fakedrive::kFolderMimeType}, {"parents", QJsonArray{parent}}});
    }

    // Sorts the names so that comparisons do not depend on the order the server returns files in.
    QStringList names(const Reply& r) const
    {
        QStringList out;
        for (const QJsonValue& f : r.json().value("files").toArray())
            out.append(f.toObject().value("name").toString());
        out.sort();
        return out;
    }

    FakeDriveServer server;
    QNetworkAccessManager nam;
    QString email = "ada@example.com";
    QString token;
};

// 2500 files with pageSize 1000 must come back as pages of 1000, 1000 and 500, with no id repeated
// or lost across the page boundaries.
TEST_F(FakeDriveServerTest, ListsA2500ItemFolderInThreePages)
{
    const QString folder = addFolder("Big");
    // Zero-pads to four digits, f0000 through f2499, so all 2500 names are distinct.
    for (int i = 0; i < 2500; ++i)
        server.addFile(email, {{"name", QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'))}, {"parents", QJsonArray{folder}}});
    const QString q = "'" + folder + "' in parents and trashed=false";
    QSet<QString> seen;
    QString pageToken;
    int pages = 0;
    // The loop also stops at five pages. A server that kept returning a token would then fail the
    // page count below instead of hanging the test.
    do {
        QList<QPair<QString, QString>> query = {{"q", q}, {"pageSize", "1000"}, {"fields", "nextPageToken,files(id,name)"},
                                                {"supportsAllDrives", "true"}, {"includeItemsFromAllDrives", "true"}};
        if (!pageToken.isEmpty())
            query.append({"pageToken", pageToken});
        const Reply r = send("GET", api("files", query));
        ASSERT_EQ(r.status, 200) << r.body.constData();
        const QJsonArray files = r.json().value("files").toArray();
        // The first two pages (pages is 0 and then 1) must be full. The third holds the remainder,
        // 2500 - 2000 = 500.
        EXPECT_EQ(files.size(), pages < 2 ? 1000 : 500);
        for (const QJsonValue& f : files)
            seen.insert(f.toObject().value("id").toString());
        pageToken = r.json().value("nextPageToken").toString();
        ++pages;
    } while (!pageToken.isEmpty() && pages < 5);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(seen.size(), 2500);

    // A page token belongs to its own query.
    const Reply first = send("GET", api("files", {{"q", q}, {"pageSize", "10"}, {"fields", "nextPageToken"}}));
    // Takes a token issued for the folder query and reuses it with a different q. The server must
    // see that the token belongs to another query and answer 400 invalid.
    const Reply foreign = send("GET", api("files", {{"q", "trashed=false"}, {"pageToken", first.json().value("nextPageToken").toString()}}));
    EXPECT_EQ(foreign.status, 400);
    EXPECT_EQ(foreign.reason(), "invalid");
    // The loop above shows 1000 is accepted. 0 and 1001 sit just outside that range, and "ten" is
    // not a number, so all three must get 400.
    for (const QString size : {"0", "1001", "ten"})
        EXPECT_EQ(send("GET", api("files", {{"pageSize", size}})).status, 400) << size.toStdString();
}

TEST_F(FakeDriveServerTest, AnswersOnlyTheFieldsAskedFor)
{
    // The five bytes of content give the size "5" checked below, and the same figure shows up as
    // the account's usage in the about call.
    const QString id = server.addFile(email, {{"name", "a.txt"}, {"content", "hello"}});
    // fields left null means no fields parameter is sent at all. present and absent list the
    // top-level keys that must and must not appear in the answer.
    struct Row {
        const char* name;
        QString fields;
        QStringList present;
        QStringList absent;
    };
    // The rows cover the default selection, a flat list, nested selections in both the
    // parenthesised and the slash form, and "*". The key lists of each row follow from its fields
    // string.
    const std::vector<Row> rows = {
        {"default get is kind,id,name,mimeType", {}, {"kind", "id", "name", "mimeType"}, {"size", "parents", "owners"}},
        {"listed fields only", "id,size", {"id", "size"}, {"name", "kind", "mimeType"}},
        {"nested selection trims sub-objects", "capabilities(canEdit),owners/emailAddress", {"capabilities", "owners"}, {"id"}},
        {"star gives everything", "*", {"id", "size", "parents", "owners", "version", "capabilities", "webViewLink"}, {}},
    };
    for (const Row& row : rows) {
        QList<QPair<QString, QString>> query;
        // Tests isNull rather than isEmpty. The default row's {} is a null QString, so the request
        // carries no fields parameter and exercises the server's default selection.
        if (!row.fields.isNull())
            query.append({"fields", row.fields});
        const Reply r = send("GET", api("files/" + id, query));
        ASSERT_EQ(r.status, 200) << row.name;
        const QJsonObject o = r.json();
        for (const QString& k : row.present)
            EXPECT_TRUE(o.contains(k)) << row.name << ": " << k.toStdString();
        for (const QString& k : row.absent)
            EXPECT_FALSE(o.contains(k)) << row.name << ": " << k.toStdString();
    }
    // Checks the nested selection exactly: each sub-object must hold only the one key that was
    // asked for, not merely contain it.
    const QJsonObject nested = send("GET", api("files/" + id, {{"fields", "capabilities(canEdit),owners/emailAddress"}})).json();
    EXPECT_EQ(nested.value("capabilities").toObject().keys(), QStringList{"canEdit"});
    EXPECT_EQ(nested.value("owners").toArray().at(0).toObject().keys(), QStringList{"emailAddress"});
    // int64 values travel as strings.
    EXPECT_EQ(send("GET", api("files/" + id, {{"fields", "size,version"}})).json().value("size"), QJsonValue("5"));

    // Covers a misspelt field name, an unclosed parenthesis, an empty element between commas, and
    // a dangling open parenthesis. Each must be rejected as invalidParameter.
    for (const QString bad : {"id,nme", "files(id", "id,,name", "capabilities("}) {
        const Reply r = send("GET", api("files/" + id, {{"fields", bad}}));
        EXPECT_EQ(r.status, 400) << bad.toStdString();
        EXPECT_EQ(r.reason(), "invalidParameter") << bad.toStdString();
    }
    // For about, a fields parameter is compulsory: without one the answer is 400 with reason
    // "required".
    const Reply about = send("GET", api("about"));
    EXPECT_EQ(about.status, 400);
    EXPECT_EQ(about.reason(), "required");
    const QJsonObject quota = send("GET", api("about", {{"fields", "kind,storageQuota,user(permissionId)"}})).json();
    // Usage is the 5 bytes of a.txt's content, sent as a string like the other int64 values.
    EXPECT_EQ(quota.value("storageQuota").toObject().value("usageInDrive"), QJsonValue("5"));
    EXPECT_EQ(quota.value("user").toObject().keys(), QStringList{"permissionId"});
}

TEST_F(FakeDriveServerTest, ParsesAndEvaluatesTheQueryLanguage)
{
    // Pins the server's clock to a fixed instant, so that time comparisons and the recency
    // ordering below do not depend on when the test runs.
    server.setNow(QDateTime(QDate(2024, 5, 20), QTime(13, 47, 12), Qt::UTC));
    const QString docs = addFolder("Docs");
    // The notes file lies inside Docs, is starred, and has the most recent view time. That makes
    // it the only file the "recent" and "starred files only" rows can match.
    server.addFile(email, {{"name", "Bob's notes.txt"}, {"parents", QJsonArray{docs}}, {"starred", true},
                           {"viewedByMeTime", "2024-05-10T09:00:00Z"}});
    server.addFile(email, {{"name", "HelloWorld.pdf"}, {"mimeType", "application/pdf"}, {"content", "quarterly report"}});
    // old.txt is trashed, so only rows that ask for trashed items can return it.
    server.addFile(email, {{"name", "old.txt"}, {"trashed", true}, {"viewedByMeTime", "2024-04-01T00:00:00Z"}});
    // Owned by another account: this file is the only match for sharedWithMe and for "not 'me' in
    // owners", and the test expects it not to be among the root's children.
    server.addFile(email, {{"name", "shared.doc"}, {"owners", QJsonArray{QJsonObject{{"emailAddress", "eve@example.com"}}}}});
    server.addFile(email, {{"name", "Starred folder"}, {"mimeType", fakedrive::kFolderMimeType}, {"starred", true}});

    struct Row {
        const char* name;
        QString q;
        QStringList expected;
    };
    // Each expected list is sorted before it is compared. The first row, for example, gets the
    // three root items by parent and adds old.txt through its trashed flag.
    const std::vector<Row> valid = {
        {"root listing with trash", "'root' in parents or trashed=true", {"Docs", "HelloWorld.pdf", "Starred folder", "old.txt"}},
        {"folder children", "'" + docs + "' in parents and trashed=false", {"Bob's notes.txt"}},
        {"shared with me", "sharedWithMe and trashed=false", {"shared.doc"}},
        {"escaped quote in search", "name contains 'Bob\\'s' or fullText contains 'Bob\\'s'", {"Bob's notes.txt"}},
        {"name contains is a prefix match", "name contains 'Hello'", {"HelloWorld.pdf"}},
        {"not a prefix", "name contains 'World'", {}},
        {"fullText finds content words", "fullText contains 'quarterly'", {"HelloWorld.pdf"}},
        {"recent", "viewedByMeTime > '2024-05-06T13:00:00'", {"Bob's notes.txt"}},
        {"starred files only", "starred = true and mimeType != 'application/vnd.google-apps.folder'", {"Bob's notes.txt"}},
        {"not mine", "(not 'me' in owners) and mimeType != 'application/vnd.google-apps.folder'", {"shared.doc"}},
        {"keywords in any case", "NOT trashed = true AND name = 'old.txt'", {}},
        {"nested parentheses", "((starred = true) and (not (mimeType = 'application/vnd.google-apps.folder')))", {"Bob's notes.txt"}},
    };
    // Every valid query must answer 200 and return exactly the expected names, which are compared
    // after sorting on both sides.
    for (const Row& row : valid) {
        const Reply r = send("GET", api("files", {{"q", row.q}, {"fields", "files(name)"}}));
        ASSERT_EQ(r.status, 200) << row.name << ": " << r.body.constData();
        QStringList expected = row.expected;
        expected.sort();
        EXPECT_EQ(names(r), expected) << row.name;
    }
    // Recent: newest view first, never-viewed files last.
    const Reply recent = send("GET", api("files", {{"orderBy", "viewedByMeTime desc"}, {"pageSize", "10"}, {"q", "trashed=false"},
                                                   {"fields", "files(name)"}}));
    const QJsonArray ordered = recent.json().value("files").toArray();
    ASSERT_FALSE(ordered.isEmpty());
    EXPECT_EQ(ordered.at(0).toObject().value("name").toString(), "Bob's notes.txt");
    // Ordering by size must be refused with 400, while ordering by viewedByMeTime above is
    // accepted.
    EXPECT_EQ(send("GET", api("files", {{"orderBy", "size desc"}})).status, 400);

    // Each row breaks one rule of the query grammar or its type checks. Every one must get 400
    // with reason "invalid", not a server error or an empty result.
    const std::vector<std::pair<const char*, QString>> invalid = {
        {"unterminated string", "name = 'abc"},
        {"unknown field", "colour = 'red'"},
        {"dangling and", "trashed=false and"},
        {"bad boolean", "trashed = maybe"},
        {"contains on a boolean", "starred contains 'x'"},
        {"bad date", "viewedByMeTime > 'yesterday'"},
        {"unbalanced parenthesis", "(starred = true"},
        {"unknown escape", "name = 'a\\b'"},
        {"in on a field that is no collection", "'x' in names"},
    };
    for (const auto& [name, q] : invalid) {
        const Reply r = send("GET", api("files", {{"q", q}}));
        EXPECT_EQ(r.status, 400) << name;
        EXPECT_EQ(r.reason(), "invalid") << name;
    }
}

TEST_F(FakeDriveServerTest, BatchAnswersEachPartByContentIdInShuffledOrder)
{
    const QString a = server.addFile(email, {{"name", "a.txt"}});
    const QString b = server.addFile(email, {{"name", "b.txt"}});
    QList<fakedrive::MimePart> parts;
    // Each part is an application/http message whose body is a raw HTTP request: request line,
    // headers, blank line and optional body. Its Content-ID is the id wrapped in angle brackets.
    auto addPart = [&](const QByteArray& id, const QByteArray& http) {
        parts.append({{{"Content-Type", "application/http"}, {"Content-ID", "<" + id + ">"}, {"Content-Transfer-Encoding", "binary"}}, http});
    };
    // item1 renames a.txt and stars it in a single PATCH. The fields parameter asks for id, name
    // and starred back.
    addPart("item1", "PATCH /drive/v3/files/" + a.toLatin1() + "?fields=id,name,starred HTTP/1.1\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n{\"name\":\"renamed.txt\",\"starred\":true}");
    // item2 deletes b.txt and item3 deletes an id that does not exist. The batch must still answer
    // 200 overall while these parts carry 204 and 404.
    addPart("item2", "DELETE /drive/v3/files/" + b.toLatin1() + " HTTP/1.1\r\n\r\n");
    addPart("item3", "DELETE /drive/v3/files/nosuchfile HTTP/1.1\r\n\r\n");
    // Seventeen identical GETs make the batch 20 parts long, enough for the shuffle check below to
    // be meaningful.
    for (int i = 4; i <= 20; ++i)
        addPart("item" + QByteArray::number(i), "GET /drive/v3/files/" + a.toLatin1() + "?fields=id HTTP/1.1\r\n\r\n");
    const Reply r = send("POST", server.batchUrl(), fakedrive::buildMultipart("batch_x", parts),
                         {{"Content-Type", "multipart/mixed; boundary=batch_x"}});
    ASSERT_EQ(r.status, 200) << r.body.constData();
    QString error;
    // The answer has its own boundary, which is read from the answer's Content-Type and not
    // assumed to be the request's batch_x.
    const auto answers = fakedrive::parseMultipart(r.header("Content-Type"), r.body, &error);
    ASSERT_TRUE(answers) << error.toStdString();
    ASSERT_EQ(answers->size(), 20);
    QStringList order;
    QHash<QString, QByteArray> byId;
    for (const auto& part : *answers) {
        // Each answer's Content-ID is the request's id with "response-" put in front, which is how
        // answers are matched back to requests whatever their order.
        order.append(QString::fromLatin1(part.header("content-id")));
        byId.insert(QString::fromLatin1(part.header("content-id")), part.body);
    }
    QStringList requested;
    for (int i = 1; i <= 20; ++i)
        requested.append(QStringLiteral("<response-item%1>").arg(i));
    EXPECT_NE(order, requested);  // 1 in 20! to be in order by chance
    EXPECT_TRUE(byId.value("<response-item1>").startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(byId.value("<response-item1>").contains("renamed.txt"));
    EXPECT_TRUE(byId.value("<response-item2>").startsWith("HTTP/1.1 204"));
    EXPECT_TRUE(byId.value("<response-item3>").startsWith("HTTP/1.1 404"));
    // An empty object from file means b.txt is gone from the store, not merely trashed.
    EXPECT_TRUE(server.file(email, b).isEmpty());
    EXPECT_TRUE(server.file(email, a).value("starred").toBool());

    // Inner requests are logged on their own, marked with their batch.
    int inner = 0;
    // Every inner request gets its own log entry, marked with a batch id and attributed to the
    // account behind the outer request's token.
    for (const auto& e : server.requestLog())
        if (!e.batchId.isEmpty()) {
            ++inner;
            EXPECT_EQ(e.account, email);
        }
    EXPECT_EQ(inner, 20);

    // Extends the same list to 101 parts. The test expects the whole batch to be refused with 400,
    // whereas the 20-part batch above was accepted.
    for (int i = 21; i <= 101; ++i)
        addPart("item" + QByteArray::number(i), "GET /drive/v3/files/" + a.toLatin1() + " HTTP/1.1\r\n\r\n");
    const Reply tooMany = send("POST", server.batchUrl(), fakedrive::buildMultipart("batch_x", parts),
                               {{"Content-Type", "multipart/mixed; boundary=batch_x"}});
    EXPECT_EQ(tooMany.status, 400);
}

TEST_F(FakeDriveServerTest, MultipartUploadStoresMetadataAndMedia)
{
    const QString folder = addFolder("Up");
    // The media holds two non-text bytes, a CRLF, and a line that looks like a boundary but is not
    // b0undary. 2 + 26 = 28 bytes must be stored unchanged.
    const QByteArray media = QByteArray("\x00\x01", 2) + "binary\r\n--not-a-boundary\r\n";
    const QByteArray body = fakedrive::buildMultipart(
        "b0undary", {{{{"Content-Type", "application/json; charset=UTF-8"}}, "{\"name\":\"x.bin\",\"parents\":[\"" + folder.toLatin1() + "\"]}"},
                     {{{"Content-Type", "application/octet-stream"}}, media}});
    const Reply r = send("POST", QUrl(server.uploadRoot().toString() + "files?uploadType=multipart&fields=id,name,size,mimeType"),
                         body, {{"Content-Type", "multipart/related; boundary=b0undary"}});
    ASSERT_EQ(r.status, 200) << r.body.constData();
    const QString id = r.json().value("id").toString();
    // The size is the 28 media bytes, not the length of the whole multipart body, and it is sent
    // as a string.
    EXPECT_EQ(r.json().value("size").toString(), "28");
    // With no mimeType in the metadata, the file takes its type from the media part's
    // Content-Type.
    EXPECT_EQ(r.json().value("mimeType").toString(), "application/octet-stream");
    EXPECT_EQ(server.content(email, id), media);
    EXPECT_EQ(server.childrenOf(email, folder), QStringList{id});

    // Download, whole and by range.
    EXPECT_EQ(send("GET", api("files/" + id, {{"alt", "media"}})).body, media);
    // Range bounds are inclusive, so bytes=2-7 gives six bytes, exactly "binary". The answer is
    // 206 with a Content-Range naming the total of 28.
    const Reply part = send("GET", api("files/" + id, {{"alt", "media"}}), {}, {{"Range", "bytes=2-7"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, "binary");
    EXPECT_EQ(part.header("Content-Range"), "bytes 2-7/28");
    // A range that starts past the last byte (99 against 28) is unsatisfiable and must get 416.
    EXPECT_EQ(send("GET", api("files/" + id, {{"alt", "media"}}), {}, {{"Range", "bytes=99-"}}).status, 416);
}

TEST_F(FakeDriveServerTest, ResumableUploadInThreeChunks)
{
    // Sets the chunk granularity to 4 bytes, so a chunk whose end is not on a multiple of 4 is
    // trimmed as the rows below trace.
    server.setResumableChunkGranularity(4);
    const QByteArray content = "0123456789abcdefghij";  // 20 bytes: 8 + 8 + 4
    const Reply start = send("POST", QUrl(server.uploadRoot().toString() + "files?uploadType=resumable&fields=id,name,size"),
                             "{\"name\":\"r.txt\"}", {{"X-Upload-Content-Type", "text/plain"}, {"X-Upload-Content-Length", "20"}});
    ASSERT_EQ(start.status, 200) << start.body.constData();
    // The session URL comes back in Location. Every later PUT goes to it without a bearer token,
    // as the false argument shows.
    const QUrl session(QString::fromLatin1(start.header("Location")));
    ASSERT_TRUE(session.isValid());

    // 8 bytes is a multiple of 4 and is kept whole. 308 with Range bytes=0-7 reports bytes 0
    // through 7 stored.
    const Reply one = send("PUT", session, content.left(8), {{"Content-Range", "bytes 0-7/20"}, {"Content-Type", "text/plain"}}, false);
    EXPECT_EQ(one.status, 308);
    EXPECT_EQ(one.header("Range"), "bytes=0-7");
    // A chunk that is not a multiple of the granularity keeps only its aligned part.
    const Reply two = send("PUT", session, content.mid(8, 10), {{"Content-Range", "bytes 8-17/20"}, {"Content-Type", "text/plain"}}, false);
    EXPECT_EQ(two.status, 308);
    EXPECT_EQ(two.header("Range"), "bytes=0-15");
    const Reply status = send("PUT", session, {}, {{"Content-Range", "bytes */20"}}, false);
    EXPECT_EQ(status.status, 308);
    EXPECT_EQ(status.header("Range"), "bytes=0-15");
    // The last four bytes complete all 20. The answer turns from 308 into 200 and carries the new
    // file's metadata.
    const Reply last = send("PUT", session, content.mid(16), {{"Content-Range", "bytes 16-19/20"}, {"Content-Type", "text/plain"}}, false);
    ASSERT_EQ(last.status, 200) << last.body.constData();
    EXPECT_EQ(last.json().value("size").toString(), "20");
    EXPECT_EQ(server.content(email, last.json().value("id").toString()), content);
    // The type comes from X-Upload-Content-Type given when the session was started, because the
    // metadata named none.
    EXPECT_EQ(server.file(email, last.json().value("id").toString()).value("mimeType").toString(), "text/plain");

    // Keeps the session's address but swaps in an upload_id the server never issued, which must
    // get 404.
    QUrl unknown = session;
    unknown.setQuery("uploadType=resumable&upload_id=nope");
    EXPECT_EQ(send("PUT", unknown, "x", {{"Content-Range", "bytes 0-0/1"}}, false).status, 404);
    // The session starts with nothing stored, so a chunk beginning at offset 4 would leave a gap
    // and must get 400.
    const Reply gap = send("POST", QUrl(server.uploadRoot().toString() + "files?uploadType=resumable"), "{\"name\":\"g\"}");
    EXPECT_EQ(send("PUT", QUrl(QString::fromLatin1(gap.header("Location"))), "zz", {{"Content-Range", "bytes 4-5/6"}}, false).status, 400);
}

// A chunk is written into the session as it arrives: one that never arrives whole, or that a
// fault answers in place of the session, must leave the session as it was, and the same chunk
// sent again must make the file whole and unmixed.
TEST_F(FakeDriveServerTest, AResumableChunkNotTakenWholeLeavesTheSessionAsItWas)
{
    server.setResumableChunkGranularity(4);
    // The first 8 bytes are kept before each row spoils the session; the remaining 12 are offsets
    // 8 to 19.
    const QByteArray content = "0123456789abcdefghij";  // 8 kept, then 12
    struct Row {
        const char* name;
        // Acts on a session that already holds bytes 0 to 7. The status query that follows must
        // still report exactly that.
        std::function<void(const QUrl& session)> spoil;
    };
    const std::vector<Row> rows{
        {"the line closes in the middle of the chunk",
         [&](const QUrl& session) {
             // A raw socket is needed because QNetworkAccessManager cannot send fewer body bytes
             // than the Content-Length it declares.
             QTcpSocket socket;
             socket.connectToHost("127.0.0.1", session.port());
             ASSERT_TRUE(socket.waitForConnected(5000));
             // Declares 12 body bytes but sends only 5. Stripping scheme and authority from the
             // session URL leaves the path and query needed for the request line.
             socket.write("PUT " + session.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                          + " HTTP/1.1\r\nContent-Range: bytes 8-19/20\r\nContent-Length: 12\r\n\r\nXXXXX");
             // Waits until all five bytes have left the socket, so none are still queued when the
             // write side is shut.
             ASSERT_TRUE(dt::test::waitUntil([&] { return socket.bytesToWrite() == 0; }, 5000));
             // Half closed: the server reads what came before the end, then closes its side.
             ASSERT_EQ(::shutdown(int(socket.socketDescriptor()), SHUT_WR), 0);
             // Waits for the server to close its side, so its handling of the cut-off chunk is
             // over before the status query runs.
             ASSERT_TRUE(dt::test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
         }},
        {"a fault answers the whole chunk",
         [&](const QUrl& session) {
             // The fault is matched against the upload path, which does not include the session's
             // query, so it answers the next chunk with 503 before the session sees any of it.
             server.injectFault("PUT", "^/upload/drive/v3/files$", Fault{503, "backendError", 1, 0, false, false});
             EXPECT_EQ(send("PUT", session, QByteArray(12, 'Y'), {{"Content-Range", "bytes 8-19/20"}}, false).status, 503);
         }},
        {"a chunk longer than its Content-Range says",
         [&](const QUrl& session) {
             // Thirteen bytes against a range that spans twelve is a mismatch and must be refused
             // as a whole with 400.
             EXPECT_EQ(send("PUT", session, QByteArray(13, 'W'), {{"Content-Range", "bytes 8-19/20"}}, false).status, 400);
         }},
    };
    for (const Row& row : rows) {
        // Labels every failure inside this row with the row's name.
        SCOPED_TRACE(row.name);
        const Reply start = send("POST", QUrl(server.uploadRoot().toString() + "files?uploadType=resumable&fields=id"),
                                 "{\"name\":\"r.txt\"}", {{"X-Upload-Content-Length", "20"}});
        ASSERT_EQ(start.status, 200) << start.body.constData();
        const QUrl session(QString::fromLatin1(start.header("Location")));
        // Each row starts a new session and stores its first 8 bytes, so one row's leftovers
        // cannot affect the next.
        ASSERT_EQ(send("PUT", session, content.left(8), {{"Content-Range", "bytes 0-7/20"}}, false).status, 308);

        row.spoil(session);
        // Whatever the spoil sent, none of it may have been kept: the session must still end at
        // byte 7.
        const Reply status = send("PUT", session, {}, {{"Content-Range", "bytes */20"}}, false);
        EXPECT_EQ(status.status, 308);
        EXPECT_EQ(status.header("Range"), "bytes=0-7");
        // Sending the real bytes 8 to 19 must finish the file. Comparing it with the original
        // catches any spoiled X, Y or W byte that was left behind.
        const Reply last = send("PUT", session, content.mid(8), {{"Content-Range", "bytes 8-19/20"}}, false);
        ASSERT_EQ(last.status, 200) << last.body.constData();
        EXPECT_EQ(server.content(email, last.json().value("id").toString()), content);
    }
}

// Computes the PKCE S256 challenge: the SHA-256 digest of the verifier, base64url-encoded without
// padding. The 32-byte digest always gives 43 characters.
QByteArray challengeOf(const QByteArray& verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

TEST_F(FakeDriveServerTest, AuthorizationCodeWithPkceThenRefresh)
{
    // The discovery document is fetched without a token. The tests take the authorization and
    // token endpoints from it rather than building them by hand.
    const Reply discovery = send("GET", QUrl(server.issuer().toString() + "/.well-known/openid-configuration"), {}, {}, false);
    ASSERT_EQ(discovery.status, 200);
    EXPECT_EQ(discovery.json().value("issuer").toString(), server.issuer().toString());
    const QUrl authEndpoint(discovery.json().value("authorization_endpoint").toString());
    const QUrl tokenEndpoint(discovery.json().value("token_endpoint").toString());

    // At 48 characters, the verifier sits within the 43 to 128 that PKCE allows.
    const QByteArray verifier = "verifier-0123456789-0123456789-0123456789-abcdef";
    // A redirect over a custom URL scheme; the client-type test shows the server accepts this form
    // for a client that has no secret.
    const QString redirect = "com.googleusercontent.apps.123456789012-fakedrivefakedrivefakedrivefake:/oauthredirect";
    // Builds the authorization request. The state value contains a space, an ampersand and a
    // digit, so it must come back decoded and unchanged.
    auto authorize = [&](const QByteArray& challenge, const QString& redirectUri) {
        QUrl url = authEndpoint;
        QUrlQuery q;
        for (const auto& [k, v] : QList<QPair<QString, QString>>{{"client_id", server.clientId()}, {"redirect_uri", redirectUri},
                 {"response_type", "code"}, {"scope", "https://www.googleapis.com/auth/drive email openid"}, {"state", "s t&8"},
                 {"code_challenge", QString::fromLatin1(challenge)}, {"code_challenge_method", "S256"}, {"login_hint", email}})
            q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
        url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
        return send("GET", url, {}, {}, false);
    };
    // Posts the code exchange as a form. Every value is percent-encoded, as that content type
    // requires.
    auto exchange = [&](const QString& code, const QByteArray& codeVerifier, const QString& redirectUri) {
        QUrlQuery form;
        for (const auto& [k, v] : QList<QPair<QString, QString>>{{"grant_type", "authorization_code"}, {"code", code},
                 {"redirect_uri", redirectUri}, {"client_id", server.clientId()}, {"code_verifier", QString::fromLatin1(codeVerifier)}})
            form.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
        return send("POST", tokenEndpoint, form.query(QUrl::FullyEncoded).toLatin1(),
                    {{"Content-Type", "application/x-www-form-urlencoded"}}, false);
    };
    // Takes the code from the Location of the 302, decoding it fully.
    auto codeOf = [](const Reply& r) {
        return QUrlQuery(QUrl(QString::fromLatin1(r.header("Location")))).queryItemValue("code", QUrl::FullyDecoded);
    };

    const Reply auth = authorize(challengeOf(verifier), redirect);
    ASSERT_EQ(auth.status, 302) << auth.body.constData();
    const QUrl back(QString::fromLatin1(auth.header("Location")));
    // A custom-scheme URL has no authority, so the scheme joined to the path with a colon rebuilds
    // the redirect exactly.
    EXPECT_EQ(back.scheme() + ":" + back.path(), redirect);
    EXPECT_EQ(QUrlQuery(back).queryItemValue("state", QUrl::FullyDecoded), "s t&8");
    const QString code = codeOf(auth);

    // The wrong verifier fails, and per the next check that failed attempt already counts as the
    // code's single use.
    EXPECT_EQ(exchange(code, "wrong-verifier-0123456789-0123456789-0123456789", redirect).json().value("error"), "invalid_grant");
    const Reply spent = exchange(code, verifier, redirect);
    EXPECT_EQ(spent.json().value("error"), "invalid_grant") << "a code is spent by its first use";

    // A fresh code must not be exchanged against a different redirect than the one it was issued
    // for.
    const Reply fresh = authorize(challengeOf(verifier), redirect);
    EXPECT_EQ(exchange(codeOf(fresh), verifier, "http://127.0.0.1:9/other").json().value("error"), "redirect_uri_mismatch");
    // A third code, with everything matching, is the only exchange in this test that succeeds.
    const Reply good = exchange(codeOf(authorize(challengeOf(verifier), redirect)), verifier, redirect);
    ASSERT_EQ(good.status, 200) << good.body.constData();
    const QJsonObject tokens = good.json();
    EXPECT_EQ(tokens.value("token_type"), "Bearer");
    EXPECT_FALSE(tokens.value("refresh_token").toString().isEmpty());
    // The id token is a JWT: three dot-separated parts. Only the payload, the middle part, is
    // base64url-decoded here; the signature is not checked.
    const QList<QByteArray> jwt = tokens.value("id_token").toString().toLatin1().split('.');
    ASSERT_EQ(jwt.size(), 3);
    const QJsonObject claims = QJsonDocument::fromJson(QByteArray::fromBase64(jwt[1], QByteArray::Base64UrlEncoding)).object();
    EXPECT_EQ(claims.value("email"), email);
    EXPECT_EQ(claims.value("aud"), server.clientId());
    EXPECT_EQ(claims.value("iss"), server.issuer().toString());

    // Switching to the issued access token shows it works against the Drive API.
    token = tokens.value("access_token").toString();
    EXPECT_EQ(send("GET", api("files/root", {{"fields", "id"}})).status, 200);

    auto refresh = [&](const QString& refreshToken) {
        return send("POST", tokenEndpoint,
                    "grant_type=refresh_token&client_id=" + QUrl::toPercentEncoding(server.clientId()) + "&refresh_token="
                        + QUrl::toPercentEncoding(refreshToken),
                    {{"Content-Type", "application/x-www-form-urlencoded"}}, false);
    };
    const Reply renewed = refresh(tokens.value("refresh_token").toString());
    ASSERT_EQ(renewed.status, 200);
    // A refresh must produce a new access token, not hand back the one from the code exchange.
    EXPECT_NE(renewed.json().value("access_token"), tokens.value("access_token"));
    // Revoking the refresh token directly on the server makes the next refresh with it fail, and a
    // token the server never issued fails the same way.
    server.revokeRefreshToken(tokens.value("refresh_token").toString());
    EXPECT_EQ(refresh(tokens.value("refresh_token").toString()).json().value("error"), "invalid_grant");
    EXPECT_EQ(refresh("1//unknown").json().value("error"), "invalid_grant");

    // Refusals before any code: a redirect with the error, or no redirect at all for an untrusted target.
    EXPECT_EQ(authorize("too-short", redirect).status, 302);
    // authorize is called a second time because each call returns its own answer; this one is read
    // for the error in its Location.
    EXPECT_EQ(QUrlQuery(QUrl(QString::fromLatin1(authorize("too-short", redirect).header("Location")))).queryItemValue("error"),
              "invalid_request");
    // An untrusted redirect target gets a plain 400, so no error and no code are ever sent toward
    // it.
    EXPECT_EQ(authorize(challengeOf(verifier), "https://evil.example/cb").status, 400);
    // Makes the sign-in refuse; the refusal comes back through the trusted redirect as
    // access_denied.
    server.setSignInDenied(true);
    EXPECT_EQ(QUrlQuery(QUrl(QString::fromLatin1(authorize(challengeOf(verifier), redirect).header("Location")))).queryItemValue("error"),
              "access_denied");
}

// As Google has it: an iOS client (no secret) comes back over its reversed id's URL scheme and
// has no secret to send; a desktop client (one with a secret) comes back over a loopback
// address on any port and must send its secret to the token endpoint.
TEST_F(FakeDriveServerTest, ClientTypeDecidesTheRedirectAndTheSecret)
{
    const QByteArray verifier = "verifier-0123456789-0123456789-0123456789-abcdef";
    const QString reversed = "com.googleusercontent.apps.123456789012-fakedrivefakedrivefakedrivefake:/oauthredirect";
    struct Row {
        const char* name;
        QString clientSecret;  // the server's: empty for an iOS client
        QString redirect;
        // nullopt sends no client_secret field at all, while an empty string would send the field
        // with an empty value.
        std::optional<QString> sentSecret;
        int authorizeStatus;
        // 0 marks rows refused at the authorize step, which never reach the token endpoint.
        int tokenStatus;
    };
    const std::vector<Row> rows{
        {"ios client over its scheme", {}, reversed, std::nullopt, 302, 200},
        {"ios client over loopback", {}, "http://127.0.0.1:4711/", std::nullopt, 400, 0},
        {"ios client sending a secret", {}, reversed, QString("s"), 302, 401},
        {"desktop client over loopback", "s", "http://127.0.0.1:4711/", QString("s"), 302, 200},
        {"desktop client over IPv6 loopback", "s", "http://[::1]:4712/", QString("s"), 302, 200},
        {"desktop client over the scheme", "s", reversed, QString("s"), 400, 0},
        {"desktop client without its secret", "s", "http://127.0.0.1:4711/", std::nullopt, 302, 401},
        {"desktop client with a wrong secret", "s", "http://127.0.0.1:4711/", QString("t"), 302, 401},
        {"desktop client over a remote http address", "s", "http://192.0.2.1:4711/", QString("s"), 400, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One server serves every row, so each row sets its own secret before signing in.
        server.setClientSecret(row.clientSecret);
        QUrl url = server.authorizationEndpoint();
        QUrlQuery q;
        for (const auto& [k, v] : QList<QPair<QString, QString>>{{"client_id", server.clientId()}, {"redirect_uri", row.redirect},
                 {"response_type", "code"}, {"scope", "email"}, {"state", "st"},
                 {"code_challenge", QString::fromLatin1(challengeOf(verifier))}, {"code_challenge_method", "S256"},
                 {"login_hint", email}})
            q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
        url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
        const Reply auth = send("GET", url, {}, {}, false);
        ASSERT_EQ(auth.status, row.authorizeStatus) << auth.body.constData();
        // A refused authorization returns no code, so there is nothing to exchange.
        if (row.authorizeStatus != 302)
            continue;
        const QString code = QUrlQuery(QUrl(QString::fromLatin1(auth.header("Location")))).queryItemValue("code", QUrl::FullyDecoded);
        QByteArray form = "grant_type=authorization_code&client_id=" + QUrl::toPercentEncoding(server.clientId()) +
                          "&redirect_uri=" + QUrl::toPercentEncoding(row.redirect) + "&code=" + QUrl::toPercentEncoding(code) +
                          "&code_verifier=" + verifier;
        if (row.sentSecret)
            form += "&client_secret=" + QUrl::toPercentEncoding(*row.sentSecret);
        const Reply tokens = send("POST", server.tokenEndpoint(), form, {{"Content-Type", "application/x-www-form-urlencoded"}}, false);
        EXPECT_EQ(tokens.status, row.tokenStatus) << tokens.body.constData();
        // A missing, wrong, or unexpected secret must be reported as invalid_client, not as a
        // grant error.
        if (row.tokenStatus == 401) {
            EXPECT_EQ(tokens.json().value("error"), "invalid_client");
        }
    }
}

// Who a sign-in approves as: the account page a browser shows (its links approve, its cancel
// refuses), or, for a trial without a browser, the named accounts in turn.
TEST_F(FakeDriveServerTest, AccountPageAndSignInTurnsChooseTheAccount)
{
    // A second account, so that the chooser page offers a real choice.
    server.addAccount("bob@example.com");
    const QString redirect = "com.googleusercontent.apps.123456789012-fakedrivefakedrivefakedrivefake:/oauthredirect";
    // No login_hint by default. extra is appended raw after the encoded query, so callers must
    // pass it already percent-encoded.
    auto authorize = [&](const QString& extra = {}) {
        QUrl url = server.authorizationEndpoint();
        QUrlQuery q;
        for (const auto& [k, v] : QList<QPair<QString, QString>>{{"client_id", server.clientId()}, {"redirect_uri", redirect},
                 {"response_type", "code"}, {"scope", "email"}, {"state", "st"},
                 {"code_challenge", QString::fromLatin1(challengeOf("verifier-0123456789-0123456789-0123456789-abcdef"))},
                 {"code_challenge_method", "S256"}})
            q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
        url.setQuery(q.query(QUrl::FullyEncoded) + extra, QUrl::StrictMode);
        return send("GET", url, {}, {}, false);
    };
    // Links in the page's HTML carry &amp; entities, which are turned back into '&' before the
    // link is resolved against the server's base URL.
    auto follow = [&](const QString& href) {
        return send("GET", server.baseUrl().resolved(QUrl(QString(href).replace("&amp;", "&"))), {}, {}, false);
    };
    // Boils a sign-in answer down to one string: "HTTP n" when there is no redirect, "error x" for
    // a redirect with an error, and otherwise the email in the id token, or the token body's text
    // when there is no JWT.
    auto approvedAs = [&](const Reply& r) -> QString {
        const QUrlQuery back(QUrl(QString::fromLatin1(r.header("Location"))));
        if (r.status != 302)
            return "HTTP " + QString::number(r.status);
        if (back.hasQueryItem("error"))
            return "error " + back.queryItemValue("error");
        const QString code = back.queryItemValue("code", QUrl::FullyDecoded);
        const Reply tokens = send("POST", server.tokenEndpoint(),
                                  "grant_type=authorization_code&client_id=" + QUrl::toPercentEncoding(server.clientId()) +
                                      "&redirect_uri=" + QUrl::toPercentEncoding(redirect) + "&code=" +
                                      QUrl::toPercentEncoding(code) +
                                      "&code_verifier=verifier-0123456789-0123456789-0123456789-abcdef",
                                  {{"Content-Type", "application/x-www-form-urlencoded"}}, false);
        const QList<QByteArray> jwt = tokens.json().value("id_token").toString().toLatin1().split('.');
        return jwt.size() == 3 ? QJsonDocument::fromJson(QByteArray::fromBase64(jwt[1], QByteArray::Base64UrlEncoding))
                                     .object()
                                     .value("email")
                                     .toString()
                               : QString::fromLatin1(tokens.body);
    };

    // With no chooser, a sign-in without a hint approves the first account at once.
    EXPECT_EQ(approvedAs(authorize()), email) << "by default the first account, at once";

    // With the chooser on, a sign-in without a hint gets an HTML page (200) instead of a redirect.
    server.setAccountChooser(true);
    const Reply page = authorize();
    ASSERT_EQ(page.status, 200);
    QStringList links;
    // Captures each link's target and its text. The text is what the approval is expected to
    // match.
    const QRegularExpression href(R"re(<a href="([^"]+)">([^<]+)</a>)re");
    for (auto it = href.globalMatch(QString::fromUtf8(page.body)); it.hasNext();) {
        const auto match = it.next();
        links << match.captured(2);
        // Following Cancel must yield access_denied; following any other link must approve the
        // account it names.
        EXPECT_EQ(approvedAs(follow(match.captured(1))),
                  match.captured(2) == "Cancel" ? "error access_denied" : match.captured(2)) << match.captured(2).toStdString();
    }
    // The page must list both accounts in the order they were added, followed by Cancel.
    EXPECT_EQ(links, QStringList({email, "bob@example.com", "Cancel"}));
    // A login hint skips the page even with the chooser on.
    EXPECT_EQ(approvedAs(authorize("&login_hint=bob%40example.com")), "bob@example.com") << "a hint skips the page";

    // Sign-ins take the listed accounts in turn. After the list runs out, the last one keeps being
    // used: second account, fixture account, fixture account.
    server.setSignInAccounts({"bob@example.com", email});
    QStringList turns;
    for (int i = 0; i < 3; ++i)
        turns << approvedAs(authorize());
    EXPECT_EQ(turns, QStringList({"bob@example.com", email, email})) << "in turn, the last one stays";
}

TEST_F(FakeDriveServerTest, RefusesMissingExpiredAndUnderScopedTokens)
{
    const QUrl root = api("files/root", {{"fields", "id"}});
    // With no Authorization header at all, the answer is 401.
    EXPECT_EQ(send("GET", root, {}, {}, false).status, 401);
    // Pins the clock to now and issues a short-lived token. Moving the clock 61 seconds ahead, one
    // past the 60 given at issue, must expire it.
    server.setNow(QDateTime::currentDateTimeUtc());
    token = server.issueAccessToken(email, 60);
    EXPECT_EQ(send("GET", root).status, 200);
    server.setNow(QDateTime::currentDateTimeUtc().addSecs(61));
    const Reply expired = send("GET", root);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.reason(), "authError");
    // A token granted only the email scope authenticates but is refused with 403
    // insufficientPermissions.
    token = server.issueAccessToken(email, 3600, {"email"});
    const Reply scoped = send("GET", root);
    EXPECT_EQ(scoped.status, 403);
    EXPECT_EQ(scoped.reason(), "insufficientPermissions");
    // A read-only Drive scope allows the GET but must refuse a create.
    token = server.issueAccessToken(email, 3600, {"https://www.googleapis.com/auth/drive.readonly"});
    EXPECT_EQ(send("GET", root).status, 200);
    EXPECT_EQ(send("POST", api("files"), "{\"name\":\"x\"}").status, 403);
}

TEST_F(FakeDriveServerTest, EveryPageABrowserIsLedToNamesTheFileWithoutAToken)
{
    // Pointing the web origin at this server makes webViewLink addresses open pages the test can
    // fetch.
    server.setWebOrigin(server.baseUrl());
    // The angle brackets in the name check that the page escapes it: it must show &lt;1&gt;.
    const QString photo = server.addFile(email, {{"name", "photo <1>.jpg"}, {"mimeType", "image/jpeg"}});
    const QString plan = server.addFile(email, {{"name", "Plan"}, {"mimeType", "application/vnd.google-apps.document"}});
    server.addAccount("bob@example.com");
    // A file in another account. Its page must still name it, because these pages are fetched
    // without a token.
    const QString bobs = server.addFile("bob@example.com", {{"name", "Bob's.txt"}});
    // The web view links as the fake hands them out: where the preview's button leads.
    const auto viewLink = [&](const QString& id) {
        return send("GET", api("files/" + id, {{"fields", "webViewLink"}})).json().value("webViewLink").toString();
    };
    const QString root = server.baseUrl().toString();
    struct Row {
        const char* name;
        QString address;
        int status;
        QString title;
    };
    const std::vector<Row> rows = {
        {"a click's address", root + "/open?id=" + photo, 200, "photo &lt;1&gt;.jpg"},
        {"a file's web view link", viewLink(photo), 200, "photo &lt;1&gt;.jpg"},
        {"a document's web view link", viewLink(plan), 200, "Plan"},
        {"another account's file", root + "/file/d/" + bobs + "/view?usp=drivesdk", 200, "Bob's.txt"},
        {"an unknown id by a click", root + "/open?id=nothing", 404, {}},
        {"an unknown id's web view link", root + "/file/d/nothing/view?usp=drivesdk", 404, {}},
        {"no id", root + "/file/d//view", 404, {}},
    };
    // A plain file's link goes to a file view, while a Google document's goes to a document edit
    // page.
    EXPECT_EQ(viewLink(photo), root + "/file/d/" + photo + "/view?usp=drivesdk");
    EXPECT_EQ(viewLink(plan), root + "/document/d/" + plan + "/edit?usp=drivesdk");
    for (const Row& row : rows) {
        const Reply page = send("GET", QUrl(row.address), {}, {}, false);
        EXPECT_EQ(page.status, row.status) << row.name;
        if (row.status == 200) {
            // The name must appear, HTML-escaped, inside the heading with id 'name'.
            EXPECT_TRUE(page.body.contains("<h1 id='name'>" + row.title.toUtf8() + "</h1>"))
                << row.name << page.body.toStdString();
        }
    }
}

TEST_F(FakeDriveServerTest, InjectedFaultsHitTheNextMatchingCalls)
{
    const QUrl root = api("files/root", {{"fields", "id"}});
    // An anchored pattern with a count of 2: two 500 answers, then the third call goes through.
    server.injectFault("GET", "^/drive/v3/files/root$", Fault{500, "backendError", 2});
    EXPECT_EQ(send("GET", root).reason(), "backendError");
    EXPECT_EQ(send("GET", root).status, 500);
    EXPECT_EQ(send("GET", root).status, 200);

    // The unanchored pattern "files" matches any path that contains it. A rate-limit reason must
    // come with the usageLimits domain in the error body.
    server.injectFault("GET", "files", Fault{403, "userRateLimitExceeded"});
    const Reply limited = send("GET", root);
    EXPECT_EQ(limited.status, 403);
    EXPECT_EQ(limited.json().value("error").toObject().value("errors").toArray().at(0).toObject().value("domain"), "usageLimits");

    // An empty method matches any method.
    server.injectFault("", "root", Fault{429, "rateLimitExceeded"});
    EXPECT_EQ(send("GET", root).status, 429);

    // Qt resends an idempotent request once when a kept-alive connection closes, so drop twice.
    Fault drop;
    drop.dropConnection = true;
    drop.count = 2;
    server.injectFault("GET", "root", drop);
    // Only the transport error is checked, because a dropped connection leaves no HTTP status.
    EXPECT_NE(send("GET", root).error, QNetworkReply::NoError);

    // A malformed body still comes with status 500, but the body must not parse as JSON.
    Fault malformed;
    malformed.malformedBody = true;
    server.injectFault("GET", "root", malformed);
    const Reply garbled = send("GET", root);
    EXPECT_EQ(garbled.status, 500);
    EXPECT_TRUE(QJsonDocument::fromJson(garbled.body).isNull());

    // A fault with status 200 still lets the call succeed.
    Fault slow{200, {}, 1, 50};
    server.injectFault("GET", "root", slow);
    EXPECT_EQ(send("GET", root).status, 200);

    // Two faults on one path take turns: every third call 503, the others 500, only hits counted.
    Fault third{503, "backendError", 2};
    third.every = 3;
    server.injectFault("GET", "root", third);
    server.injectFault("GET", "root", Fault{500, "backendError", 4});
    QList<int> turns;
    for (int i = 0; i < 8; ++i)
        turns << send("GET", root).status;
    // Tracing the turns: calls 1 and 2 use the 500 fault (4 left, then 2), call 3 takes the
    // every-third 503, calls 4 and 5 use up the 500s, call 6 takes the last 503, and calls 7 and 8
    // get through.
    EXPECT_EQ(turns, (QList<int>{500, 500, 503, 500, 500, 503, 200, 200}));

    // Faults reach a batch's inner calls: that part fails, the batch answers 200.
    const QString id = server.addFile(email, {{"name", "a"}});
    // The fault is aimed at the inner request's path. The outer batch answers 200 while the
    // matching part carries 503.
    server.injectFault("GET", "^/drive/v3/files/" + id, Fault{503, "backendError"});
    const QByteArray batch = fakedrive::buildMultipart(
        "bb", {{{{"Content-Type", "application/http"}, {"Content-ID", "<p1>"}}, "GET /drive/v3/files/" + id.toLatin1() + " HTTP/1.1\r\n\r\n"}});
    const Reply r = send("POST", server.batchUrl(), batch, {{"Content-Type", "multipart/mixed; boundary=bb"}});
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains("HTTP/1.1 503"));
}

// Writes raw bytes and reads the answer until the server closes or answers in full.
QByteArray rawExchange(const QUrl& base, const QByteArray& bytes)
{
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", base.port());
    EXPECT_TRUE(socket.waitForConnected(5000));
    socket.write(bytes);
    QByteArray answer;
    // The server states every answer's length, so the answer is whole once the head and that
    // many body bytes are in.
    const auto complete = [&answer] {
        // No blank line yet means the head is incomplete.
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        // Compiled once, with static. Requiring a CRLF before the name matches only a header line
        // that starts with Content-Length; the head up to its last line's CRLF is what gets
        // searched.
        static const QRegularExpression length(QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = length.match(QString::fromLatin1(answer.left(headEnd + 2)));
        // If the head ends at index 100, the body starts at 104; with Content-Length 20 the answer
        // is whole once it holds at least 124 bytes. Without a Content-Length header, only a close
        // ends the wait.
        return match.hasMatch() && answer.size() - (headEnd + 4) >= match.captured(1).toLongLong();
    };
    // Polls until the server closes or the answer is complete, for at most 5 seconds.
    const bool whole = dt::test::waitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState || complete();
    }, 5000);
    EXPECT_TRUE(whole) << "no whole answer and no close within 5 s: " << answer.left(600).constData();
    // Picks up any bytes that arrived between the last poll and the end of the wait.
    answer += socket.readAll();
    return answer;
}

TEST_F(FakeDriveServerTest, HostileInputGetsA4xxAndTheServerKeepsServing)
{
    struct Row {
        const char* name;
        QByteArray request;
        QByteArray status;
    };
    // Rows that must get past authentication, to reach the body parser, carry this header line.
    const QByteArray auth = "Authorization: Bearer " + token.toLatin1() + "\r\n";
    // Each row expects a status prefix. The last row checks that chunk sizes 6, 8 and 2, then the
    // 0 terminator, reassemble {"name":"c.txt"}, which must create the file.
    const std::vector<Row> rows = {
        {"huge Content-Length", "POST /drive/v3/files HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999\r\n\r\n", "413"},
        {"garbage request line", "HELLO\r\n\r\n", "400"},
        {"malformed header", "GET / HTTP/1.1\r\nno colon here\r\n\r\n", "400"},
        {"bad chunk size", "POST /drive/v3/files HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "400"},
        {"two lengths", "POST /drive/v3/files HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "400"},
        {"unknown route", "GET /nowhere HTTP/1.1\r\n\r\n", "404"},
        {"bad JSON", "POST /drive/v3/files HTTP/1.1\r\n" + auth + "Content-Type: application/json\r\nContent-Length: 5\r\n\r\n{\"a\":", "400"},
        {"malformed multipart", "POST /upload/drive/v3/files?uploadType=multipart HTTP/1.1\r\n" + auth
             + "Content-Type: multipart/related; boundary=zz\r\nContent-Length: 11\r\n\r\n--zz\r\nnoend", "400"},
        {"batch without boundary", "POST /batch/drive/v3 HTTP/1.1\r\n" + auth + "Content-Type: multipart/mixed\r\nContent-Length: 2\r\n\r\nxx", "400"},
        {"chunked JSON body is read", "POST /drive/v3/files?fields=name HTTP/1.1\r\n" + auth
             + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n{\"name\r\n8\r\n\":\"c.txt\r\n2\r\n\"}\r\n0\r\n\r\n", "200"},
    };
    for (const Row& row : rows) {
        // Each hostile request gets a connection of its own, so leftovers from one row cannot
        // garble the next.
        const QByteArray answer = rawExchange(server.baseUrl(), row.request);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + row.status)) << row.name << ": " << answer.left(600).constData();
        // After each hostile request, an ordinary call must still succeed, showing the server kept
        // serving.
        EXPECT_EQ(send("GET", api("files/root", {{"fields", "id"}})).status, 200) << "after " << row.name;
    }
}

TEST_F(FakeDriveServerTest, AnswersPipelinedRequestsInOrderOnOneConnection)
{
    const QString a = server.addFile(email, {{"name", "first"}});
    const QString b = server.addFile(email, {{"name", "second"}});
    const QByteArray auth = "Authorization: Bearer " + token.toLatin1() + "\r\n";
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", server.baseUrl().port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // Both requests are written in one go. Connection: close on the second makes the server close
    // after answering it, which ends the read loop below.
    socket.write("GET /drive/v3/files/" + a.toLatin1() + "?fields=name HTTP/1.1\r\n" + auth + "\r\n"
                 + "GET /drive/v3/files/" + b.toLatin1() + "?fields=name HTTP/1.1\r\n" + auth + "Connection: close\r\n\r\n");
    QByteArray answer;
    dt::test::waitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 5000);
    answer += socket.readAll();
    // Both pipelined requests must be answered, each with 200.
    EXPECT_EQ(answer.count("HTTP/1.1 200"), 2);
    EXPECT_LT(answer.indexOf("first"), answer.indexOf("second"));
    // Ensures "first" was found at all, since an index of -1 would also pass the ordering check
    // above.
    EXPECT_GE(answer.indexOf("first"), 0);
}

TEST_F(FakeDriveServerTest, MutationsKeepTheTreeConsistent)
{
    const QString a = addFolder("A");
    const QString b = addFolder("B", a);
    const QString file = server.addFile(email, {{"name", "f.txt"}, {"parents", QJsonArray{b}}, {"content", "abc"}});
    // Appends the fields parameter to the caller's query and checks the tree's consistency after
    // every PATCH, not only at TearDown.
    auto patch = [&](const QString& id, const QByteArray& body, const QList<QPair<QString, QString>>& query = {}) {
        const Reply r = send("PATCH", api("files/" + id, query + QList<QPair<QString, QString>>{{"fields", "id,parents,trashed,name"}}), body);
        EXPECT_EQ(server.checkConsistency(), QString());
        return r;
    };
    // Trashing a folder trashes what lies under it; untrashing brings it back.
    EXPECT_EQ(patch(a, "{\"trashed\":true}").status, 200);
    EXPECT_TRUE(server.file(email, file).value("trashed").toBool());
    EXPECT_FALSE(server.file(email, file).value("explicitlyTrashed").toBool());
    EXPECT_EQ(patch(a, "{\"trashed\":false}").status, 200);
    EXPECT_FALSE(server.file(email, file).value("trashed").toBool());

    // A single PATCH renames f.txt and moves it from B into A.
    const Reply moved = patch(file, "{\"name\":\"g.txt\"}", {{"addParents", a}, {"removeParents", b}});
    EXPECT_EQ(moved.json().value("parents").toArray(), QJsonArray{a});
    EXPECT_EQ(server.childrenOf(email, b), QStringList());
    // Moving A under B, its own child, would make a cycle and must be refused with 400.
    EXPECT_EQ(patch(a, {}, {{"addParents", b}, {"removeParents", "root"}}).status, 400) << "into its own descendant";
    // Adding B while f.txt stays in A would give it two parents, which is refused as
    // cannotAddParent.
    EXPECT_EQ(patch(file, {}, {{"addParents", b}}).reason(), "cannotAddParent");
    // Parents cannot be set through the request body; they change only through addParents and
    // removeParents.
    EXPECT_EQ(patch(file, "{\"parents\":[\"x\"]}").reason(), "fieldNotWritable");

    // A copy and a client-chosen id from generateIds.
    const Reply copy = send("POST", api("files/" + file + "/copy", {{"fields", "id,name,parents,size"}}), "{\"name\":\"copy.txt\"}");
    ASSERT_EQ(copy.status, 200);
    EXPECT_EQ(server.content(email, copy.json().value("id").toString()), "abc");
    // Asks for two ids and uses the first to create a folder. An id the server never handed out is
    // refused, and one already used gets 409.
    const QString reserved = send("GET", api("files/generateIds", {{"count", "2"}, {"type", "files"}})).json().value("ids").toArray().at(0).toString();
    const Reply folder = send("POST", api("files", {{"fields", "id"}}),
                              "{\"id\":\"" + reserved.toLatin1() + "\",\"name\":\"N\",\"mimeType\":\"application/vnd.google-apps.folder\"}");
    EXPECT_EQ(folder.json().value("id").toString(), reserved);
    EXPECT_EQ(send("POST", api("files"), "{\"id\":\"madeup\",\"name\":\"N\"}").status, 400);
    EXPECT_EQ(send("POST", api("files"), "{\"id\":\"" + reserved.toLatin1() + "\",\"name\":\"again\"}").status, 409);
    // The shortcut takes its targetMimeType from its target, f.txt, whose type is
    // application/octet-stream.
    const Reply shortcut = send("POST", api("files", {{"fields", "id,mimeType,shortcutDetails"}}),
                                "{\"name\":\"link\",\"mimeType\":\"application/vnd.google-apps.shortcut\",\"shortcutDetails\":{\"targetId\":\""
                                    + file.toLatin1() + "\"}}");
    ASSERT_EQ(shortcut.status, 200) << shortcut.body.constData();
    EXPECT_EQ(shortcut.json().value("shortcutDetails").toObject().value("targetMimeType").toString(), "application/octet-stream");
    // A shortcut to a target that does not exist must get 404.
    EXPECT_EQ(send("POST", api("files"), "{\"name\":\"l\",\"mimeType\":\"application/vnd.google-apps.shortcut\",\"shortcutDetails\":{\"targetId\":\"gone\"}}").status, 404);
    // An id request for 1001 is refused with 400.
    EXPECT_EQ(send("GET", api("files/generateIds", {{"count", "1001"}})).status, 400);

    // The change start token moves with changes, not with reads.
    auto startToken = [&] { return send("GET", api("changes/startPageToken")).json().value("startPageToken").toString(); };
    const QString before = startToken();
    // Reading a file must leave the change start token as it was; deleting one must move it.
    send("GET", api("files/" + a));
    EXPECT_EQ(startToken(), before);
    EXPECT_EQ(send("DELETE", api("files/" + a)).status, 204);
    EXPECT_NE(startToken(), before);
    // f.txt was moved into A, so deleting A must remove it as well.
    EXPECT_TRUE(server.file(email, file).isEmpty()) << "deleting a folder deletes what lies under it";
}

// A client that sends a create again because the first answer was lost relies on this: the id
// it reserved is taken, so Drive refuses with 409 and makes nothing, whichever way it is sent.
TEST_F(FakeDriveServerTest, ACreateWhoseIdIsTakenIsRefusedWith409AndMakesNothing)
{
    const QString source = server.addFile(email, {{"name", "src.txt"}, {"content", "abc"}});
    // Reserves an id and uses it at once for a create named "first". Every later attempt with the
    // same id must be refused.
    const QString id = send("GET", api("files/generateIds", {{"count", "1"}})).json().value("ids").toArray().at(0).toString();
    const QByteArray idJson = "{\"id\":\"" + id.toLatin1() + "\",\"name\":\"again\"}";
    const QUrl uploads(server.uploadRoot().toString() + "files");
    ASSERT_EQ(send("POST", api("files"), "{\"id\":\"" + id.toLatin1() + "\",\"name\":\"first\"}").status, 200);

    // A resumable upload must be refused when its session starts, not only once its bytes have
    // arrived.
    auto resumableStart = [&] {
        return send("POST", QUrl(uploads.toString() + "?uploadType=resumable"), idJson, {{"X-Upload-Content-Length", "2"}});
    };
    // The five ways of creating with a taken id each expect 409, reason "duplicate", and the exact
    // message text.
    const QList<QPair<const char*, std::function<Reply()>>> tries = {
        {"metadata", [&] { return send("POST", api("files"), idJson); }},
        {"multipart",
         [&] {
             return send("POST", QUrl(uploads.toString() + "?uploadType=multipart"),
                         fakedrive::buildMultipart("b0", {{{{"Content-Type", "application/json"}}, idJson},
                                                          {{{"Content-Type", "text/plain"}}, "hi"}}),
                         {{"Content-Type", "multipart/related; boundary=b0"}});
         }},
        {"resumable start", resumableStart},
        {"copy", [&] { return send("POST", api("files/" + source + "/copy"), idJson); }},
        {"inside a batch",
         [&] {
             // Sends the create inside a batch and rebuilds a Reply from the single inner HTTP
             // answer. In "HTTP/1.1 409 ...", the status code sits at offsets 9 to 11, and the
             // body begins after the blank line.
             const Reply batch = send(
                 "POST", server.batchUrl(),
                 fakedrive::buildMultipart("batch_x", {{{{"Content-Type", "application/http"}, {"Content-ID", "<item1>"}},
                                                        "POST /drive/v3/files HTTP/1.1\r\nContent-Type: application/json\r\n\r\n" + idJson}}),
                 {{"Content-Type", "multipart/mixed; boundary=batch_x"}});
             QString error;
             const auto parts = fakedrive::parseMultipart(batch.header("Content-Type"), batch.body, &error);
             Reply inner;
             // If the batch answer does not parse into exactly one part, inner keeps status 0 and
             // the checks below fail.
             if (parts && parts->size() == 1) {
                 const QByteArray http = parts->at(0).body;
                 inner.status = http.mid(9, 3).toInt();
                 inner.body = http.mid(http.indexOf("\r\n\r\n") + 4);
             }
             return inner;
         }},
    };
    // Inside the loop, the binding named send hides the fixture's send, so send() here runs the
    // current way of creating.
    for (const auto& [how, send] : tries) {
        SCOPED_TRACE(how);
        const Reply r = send();
        EXPECT_EQ(r.status, 409) << r.body.constData();
        EXPECT_EQ(r.reason(), "duplicate");
        EXPECT_EQ(r.json().value("error").toObject().value("message").toString(), "A file already exists with the provided ID.");
    }

    // Two sessions with one id: the one that ends second is refused as it ends.
    const QString second = send("GET", api("files/generateIds", {{"count", "1"}})).json().value("ids").toArray().at(0).toString();
    const QByteArray secondJson = "{\"id\":\"" + second.toLatin1() + "\",\"name\":\"s\"}";
    auto start = [&] {
        return QUrl(QString::fromLatin1(
            send("POST", QUrl(uploads.toString() + "?uploadType=resumable"), secondJson, {{"X-Upload-Content-Length", "2"}})
                .header("Location")));
    };
    // Both sessions start, because the id is not yet taken. The first to finish creates the file;
    // the second is refused only as it finishes.
    const QUrl one = start(), two = start();
    EXPECT_EQ(send("PUT", one, "hi", {{"Content-Range", "bytes 0-1/2"}}, false).status, 200);
    const Reply late = send("PUT", two, "ho", {{"Content-Range", "bytes 0-1/2"}}, false);
    EXPECT_EQ(late.status, 409) << late.body.constData();
    EXPECT_EQ(late.reason(), "duplicate");

    EXPECT_EQ(server.file(email, id).value("name").toString(), "first");
    EXPECT_EQ(server.content(email, second), "hi");
    // Three children: the source, "first", and the first session's file. None of the refused
    // attempts left anything behind.
    EXPECT_EQ(server.childrenOf(email, "root").size(), 3) << "source, first and the first session's file";
}

// Drive takes a reserved id for a copy of a file and for a shortcut reserved as one, none for
// a copy of a Google document: a client finds that copy again by the private mark it carries.
TEST_F(FakeDriveServerTest, ReservedIdsAreTakenOnlyWhereDriveTakesThemAndMarksAreFound)
{
    const QString file = server.addFile(email, {{"name", "a.txt"}, {"content", "abc"}});
    const QString doc = server.addFile(email, {{"name", "Plan"}, {"mimeType", "application/vnd.google-apps.document"}});
    // Reserves one id of the given type, either "files" or "shortcuts".
    const auto reserve = [&](const QString& type) {
        return send("GET", api("files/generateIds", {{"count", "1"}, {"type", type}})).json().value("ids").toArray().at(0).toString();
    };
    const auto shortcutJson = [&](const QString& id) {
        return "{\"id\":\"" + id.toLatin1() + "\",\"name\":\"link\",\"mimeType\":\"application/vnd.google-apps.shortcut\","
               "\"shortcutDetails\":{\"targetId\":\"" + file.toLatin1() + "\"}}";
    };
    struct Row {
        const char* what;
        QString type;  // of the reserved id
        std::function<Reply(const QString& id)> create;
        int status;
    };
    // A copy of a file and a shortcut under a shortcut id may take reserved ids. A shortcut under
    // a files id and a copy of a Google document are refused with 400.
    const std::vector<Row> rows{
        {"a copy of a file", "files",
         [&](const QString& id) { return send("POST", api("files/" + file + "/copy"), "{\"id\":\"" + id.toLatin1() + "\"}"); }, 200},
        {"a shortcut under an id reserved for shortcuts", "shortcuts",
         [&](const QString& id) { return send("POST", api("files"), shortcutJson(id)); }, 200},
        {"a shortcut under an id reserved for files", "files",
         [&](const QString& id) { return send("POST", api("files"), shortcutJson(id)); }, 400},
        {"a copy of a Google document", "files",
         [&](const QString& id) { return send("POST", api("files/" + doc + "/copy"), "{\"id\":\"" + id.toLatin1() + "\"}"); }, 400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString id = reserve(row.type);
        const Reply made = row.create(id);
        ASSERT_EQ(made.status, row.status) << made.body.constData();
        // After a refusal, no file may exist under the reserved id.
        if (row.status != 200) {
            EXPECT_TRUE(server.file(email, id).isEmpty());
            continue;
        }
        EXPECT_EQ(made.json().value("id").toString(), id);
        // Repeating the same create must get 409, because the id is now taken.
        EXPECT_EQ(row.create(id).status, 409) << "sent again";
    }

    // The copy of the document is made without an id and carries an appProperties mark, which is
    // how it can be found again.
    const Reply marked = send("POST", api("files/" + doc + "/copy"), "{\"name\":\"Plan copy\",\"appProperties\":{\"mark\":\"m1\"}}");
    ASSERT_EQ(marked.status, 200) << marked.body.constData();
    const auto found = [&](const QString& q) {
        const Reply r = send("GET", api("files", {{"q", q}, {"fields", "files(id)"}}));
        EXPECT_EQ(r.status, 200) << r.body.constData();
        QStringList ids;
        for (const QJsonValue& f : r.json().value("files").toArray())
            ids << f.toObject().value("id").toString();
        return ids;
    };
    // Only the marked copy matches. The same key with another value matches nothing, and the
    // public properties are searched separately.
    EXPECT_EQ(found("appProperties has { key='mark' and value='m1' }"), QStringList{marked.json().value("id").toString()});
    EXPECT_EQ(found("appProperties has { key='mark' and value='m2' }"), QStringList());
    EXPECT_EQ(found("properties has { key='mark' and value='m1' }"), QStringList()) << "public properties are apart";
    // A has clause with a key but no value must be refused with 400.
    EXPECT_EQ(send("GET", api("files", {{"q", "appProperties has { key='mark' }"}})).status, 400);
}

TEST_F(FakeDriveServerTest, ExportsGoogleDocumentsWithinTheSizeLimit)
{
    const QString doc = server.addFile(email, {{"name", "Plan"}, {"mimeType", "application/vnd.google-apps.document"}});
    const QString bin = server.addFile(email, {{"name", "b.bin"}, {"content", "x"}});
    const Reply pdf = send("GET", api("files/" + doc + "/export", {{"mimeType", "application/pdf"}}));
    EXPECT_EQ(pdf.status, 200);
    // A PDF body must begin with the %PDF signature.
    EXPECT_TRUE(pdf.body.startsWith("%PDF"));
    // image/png is not among the formats offered for this document, so the answer is 400.
    EXPECT_EQ(send("GET", api("files/" + doc + "/export", {{"mimeType", "image/png"}})).status, 400);
    EXPECT_EQ(send("GET", api("files/" + bin + "/export", {{"mimeType", "application/pdf"}})).reason(), "fileNotExportable");
    // A Google document cannot be downloaded as media; it has to be exported.
    EXPECT_EQ(send("GET", api("files/" + doc, {{"alt", "media"}})).reason(), "fileNotDownloadable");
    // 2048 bytes of content against a 1024-byte limit must be refused as exportSizeLimitExceeded.
    server.setContent(email, doc, QByteArray(2048, 'x'));
    server.setExportSizeLimit(1024);
    EXPECT_EQ(send("GET", api("files/" + doc + "/export", {{"mimeType", "text/plain"}})).reason(), "exportSizeLimitExceeded");
}

TEST_F(FakeDriveServerTest, SharedItemLeavesTheDriveWhenItsOwnPermissionIsRemoved)
{
    // The file belongs to another account but is visible to the fixture account.
    const QString shared = server.addFile(email, {{"name", "theirs.txt"}, {"owners", QJsonArray{QJsonObject{{"emailAddress", "eve@example.com"}}}}});
    // The fixture account's own permission id, read from about.
    const QString permissionId = send("GET", api("about", {{"fields", "user(permissionId)"}})).json().value("user").toObject().value("permissionId").toString();
    // The fixture account does not own the file, so it cannot delete it.
    EXPECT_EQ(send("DELETE", api("files/" + shared)).reason(), "insufficientFilePermissions");
    EXPECT_EQ(send("DELETE", api("files/" + shared + "/permissions/nope")).status, 404);
    // Removing its own permission must remove the file from the fixture account's view.
    EXPECT_EQ(send("DELETE", api("files/" + shared + "/permissions/" + permissionId)).status, 204);
    EXPECT_TRUE(server.file(email, shared).isEmpty());
}

TEST(FakeDriveRequestLogTest, AppendsJsonLinesWithoutCredentials)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("requests.jsonl");
    // The variable is unset right after the server is built, yet the test expects a log. The
    // server must therefore take the path at construction.
    qputenv("FAKEDRIVE_REQUEST_LOG", path.toLocal8Bit());
    FakeDriveServer server;
    qunsetenv("FAKEDRIVE_REQUEST_LOG");
    ASSERT_TRUE(server.listen());
    server.addAccount("log@example.com");
    const QString token = server.issueAccessToken("log@example.com");
    QNetworkAccessManager nam;
    // The query carries an access_token value, "secret". Neither it nor the bearer token may
    // appear anywhere in the log line.
    QNetworkRequest request(QUrl(server.apiRoot().toString() + "files?fields=id&q=name%20%3D%20%27a%27&access_token=secret"));
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    request.setRawHeader("Content-Type", "application/json");
    QNetworkReply* reply = nam.post(request, "{\"name\":\"logged\"}");
    ASSERT_TRUE(dt::test::waitUntil([&] { return reply->isFinished(); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One request gives one line. trimmed drops the trailing newline, so split does not produce an
    // empty last entry.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject line = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(line.value("method"), "POST");
    EXPECT_EQ(line.value("path"), "/drive/v3/files");
    // The raw query is logged in its encoded form as sent. Only its prefix is compared; the
    // access_token part is covered by the check that follows.
    EXPECT_TRUE(line.value("rawQuery").toString().startsWith("fields=id&q=name%20%3D%20%27a%27"));
    EXPECT_FALSE(lines[0].contains("secret"));
    EXPECT_FALSE(lines[0].contains(token.toLatin1()));
    EXPECT_EQ(line.value("account"), "log@example.com");
    EXPECT_EQ(line.value("jsonBody").toObject().value("name"), "logged");
    reply->deleteLater();
}

// The trial control endpoint: off unless enabled, only with its key and never with a Drive
// client's bearer token, and each control acting as its in-process counterpart does.
TEST_F(FakeDriveServerTest, ControlEndpointActsOnlyWhenEnabledAndAskedWithItsKey)
{
    const QUrl faults(server.controlUrl().toString() + "faults");
    // A fault in JSON: method, path pattern, status and reason, matching the in-process Fault used
    // above.
    const QByteArray fault = R"({"method": "GET", "path": "^/drive/v3/files/root$", "status": 503, "reason": "backendError"})";
    const QList<QPair<QByteArray, QByteArray>> keyed = {{"X-Fakedrive-Control", "k3y"}};
    // Before enableControl the endpoint must answer 404, as an unknown route would.
    EXPECT_EQ(send("POST", faults, fault, keyed, false).status, 404) << "off until enabled";

    server.enableControl("k3y");
    struct Row {
        const char* name;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool bearer;
        int status;
    };
    // A missing or wrong key is refused with 403. So is the right key sent together with a Drive
    // client's bearer token.
    const std::vector<Row> refused = {
        {"no key", {}, false, 403},
        {"a wrong key", {{"X-Fakedrive-Control", "guess"}}, false, 403},
        {"a Drive client's token with the key", keyed, true, 403},
    };
    for (const Row& row : refused)
        EXPECT_EQ(send("POST", faults, fault, row.headers, row.bearer).status, row.status) << row.name;
    // A pattern that does not compile and a count given as text must each get 400.
    EXPECT_EQ(send("POST", faults, "{\"path\": \"(\"}", keyed, false).status, 400) << "a broken pattern";
    EXPECT_EQ(send("POST", faults, "{\"path\": \"x\", \"count\": \"2\"}", keyed, false).status, 400) << "a count as text";
    // A batch cannot carry a control call.
    const QByteArray inner = "POST /fakedrive/control/faults HTTP/1.1\r\nX-Fakedrive-Control: k3y\r\n\r\n";
    const Reply batch = send("POST", server.batchUrl(),
                             fakedrive::buildMultipart("bb", {{{{"Content-Type", "application/http"}, {"Content-ID", "<p1>"}}, inner}}),
                             {{"Content-Type", "multipart/mixed; boundary=bb"}});
    EXPECT_TRUE(batch.body.contains("HTTP/1.1 400"));

    const QUrl root = api("files/root", {{"fields", "id"}});
    // With no count given, the fault hits once and the call after it goes through.
    ASSERT_EQ(send("POST", faults, fault, keyed, false).status, 200);
    EXPECT_EQ(send("GET", root).status, 503);
    EXPECT_EQ(send("GET", root).status, 200) << "count 1 by default";
    ASSERT_EQ(send("POST", faults, fault, keyed, false).status, 200);
    // DELETE on faults clears the queued fault, so the next call succeeds.
    EXPECT_EQ(send("DELETE", faults, {}, keyed, false).status, 200);
    EXPECT_EQ(send("GET", root).status, 200) << "cleared";

    // The test expects two revocations, matching the fixture's access token and this refresh
    // token. Both are then shown to fail.
    const QString refresh = server.issueRefreshToken(email);
    const Reply revoked = send("POST", QUrl(server.controlUrl().toString() + "revoke"),
                               QJsonDocument(QJsonObject{{"email", email}}).toJson(), keyed, false);
    EXPECT_EQ(revoked.status, 200);
    EXPECT_EQ(revoked.json().value("revoked").toInt(), 2);
    EXPECT_EQ(send("GET", root).status, 401);
    const Reply grant = send("POST", server.tokenEndpoint(), "grant_type=refresh_token&refresh_token=" + refresh.toUtf8()
                             + "&client_id=" + QUrl::toPercentEncoding(server.clientId()),
                             {{"Content-Type", "application/x-www-form-urlencoded"}}, false);
    EXPECT_EQ(grant.json().value("error").toString(), "invalid_grant");
    // Only inner batch entries may have paths under /fakedrive/. Direct control calls must not
    // appear in the request log at all.
    for (const auto& entry : server.requestLog())
        EXPECT_TRUE(!entry.batchId.isEmpty() || !entry.path.startsWith("/fakedrive/")) << "control calls are no Drive traffic";
}

TEST_F(FakeDriveServerTest, RefusedConnectionsAreRealRefusalsOnTheSamePortUntilTheEnd)
{
    server.enableControl("k3y");
    const QUrl root = api("files/root", {{"fields", "id"}});
    // Leaves a kept-alive connection open before the refusal. The refusal must cut it too, or the
    // next send would reuse it.
    ASSERT_EQ(send("GET", root).status, 200);  // a kept-alive connection that must not survive
    const quint16 port = quint16(server.baseUrl().port());
    // Asks for 600 seconds of refusal, long enough that the end only comes when it is brought
    // forward below.
    ASSERT_EQ(send("POST", QUrl(server.controlUrl().toString() + "refuse"), "{\"seconds\": 600}",
                   {{"X-Fakedrive-Control", "k3y"}}, false).status, 200);
    // The refusal takes effect asynchronously, so the test waits until the server reports it.
    ASSERT_TRUE(dt::test::waitUntil([&] { return server.isRefusingConnections(); }));
    EXPECT_EQ(send("GET", root).error, QNetworkReply::ConnectionRefusedError);
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    // A plain TCP connect must fail as well within 2 seconds.
    EXPECT_FALSE(socket.waitForConnected(2000));

    server.refuseConnections(0);  // the end, brought forward
    ASSERT_TRUE(dt::test::waitUntil([&] { return !server.isRefusingConnections(); }));
    // Once the refusal ends, the server must be listening on the same port again.
    EXPECT_EQ(server.baseUrl().port(), port);
    EXPECT_EQ(send("GET", root).status, 200);
}

// A lagging search, as Drive's: what is made once the lag is set stays out of every search for
// the lag's time, files.get and a listing without q find it meanwhile; an applied fault makes
// the item and answers as the fault says.
TEST_F(FakeDriveServerTest, ASearchLagsBehindWhatWasJustMadeAndAnAppliedFaultMakesIt)
{
    server.enableControl("k3y");
    const QList<QPair<QByteArray, QByteArray>> keyed = {{"X-Fakedrive-Control", "k3y"}};
    const QUrl lag(server.controlUrl().toString() + "searchLag");
    // A negative lag gets 400, and GET on this endpoint gets 405.
    EXPECT_EQ(send("POST", lag, "{\"seconds\": -1}", keyed, false).status, 400);
    EXPECT_EQ(send("GET", lag, {}, keyed, false).status, 405);
    // Made before any lag is set, so searches find it at once.
    const QString doc = server.addFile(email, {{"name", "Plan"}, {"mimeType", "application/vnd.google-apps.document"},
                                               {"appProperties", QJsonObject{{"mark", "m"}}}});
    const auto search = [&](const QString& q) { return names(send("GET", api("files", {{"q", q}}))); };
    const QString marked = "appProperties has { key='mark' and value='m' }";
    ASSERT_EQ(search(marked), QStringList{"Plan"}) << "made before the lag: found at once";

    ASSERT_EQ(send("POST", lag, "{\"seconds\": 600}", keyed, false).status, 200);
    const Reply copied = send("POST", api("files/" + doc + "/copy", {{"fields", "id"}}),
                              R"({"name": "Plan copy", "appProperties": {"mark": "m"}})");
    ASSERT_EQ(copied.status, 200);
    const QString copy = copied.json().value("id").toString();
    const Reply made = send("POST", api("files", {{"fields", "id"}}), R"({"name": "Notes"})");
    ASSERT_EQ(made.status, 200);
    // The copy carries the same mark but was made under the lag, so the search still returns only
    // Plan.
    EXPECT_EQ(search(marked), QStringList{"Plan"});
    EXPECT_EQ(search("name contains 'Notes'"), QStringList());
    // A q on parents is still a search, so Notes and the copy are hidden there too.
    EXPECT_EQ(search("'root' in parents and trashed=false"), QStringList{"Plan"});
    EXPECT_EQ(send("GET", api("files/" + copy)).status, 200) << "a look-up by id is exact";
    // A listing without q is no search and shows all three files.
    EXPECT_EQ(names(send("GET", api("files"))), (QStringList{"Notes", "Plan", "Plan copy"})) << "no q, no search";

    // A lag set anew counts for what is made from then on; what is hidden keeps its time.
    server.setSearchLag(1500);
    const Reply quick = send("POST", api("files", {{"fields", "id"}}), R"({"name": "Quick"})");
    ASSERT_EQ(quick.status, 200);
    // Quick is hidden at first and turns up within the wait, while the copy made under the
    // 600-second lag stays hidden.
    EXPECT_EQ(search("name = 'Quick'"), QStringList());
    EXPECT_TRUE(dt::test::waitUntil([&] { return search("name = 'Quick'") == QStringList{"Quick"}; }));
    EXPECT_EQ(search(marked), QStringList{"Plan"});
    server.setSearchLag(0);
    ASSERT_EQ(send("POST", api("files", {{"fields", "id"}}), R"({"name": "Now"})").status, 200);
    // With the lag at 0, a file made afterwards is found immediately.
    EXPECT_EQ(search("name = 'Now'"), QStringList{"Now"});

    // Applied: Drive made the copy and answered 500.
    ASSERT_EQ(send("POST", QUrl(server.controlUrl().toString() + "faults"),
                   R"({"method": "POST", "path": "/copy$", "status": 500, "applied": true})", keyed, false).status, 200);
    const Reply failed = send("POST", api("files/" + doc + "/copy", {{"fields", "id"}}), R"({"name": "Made anyway"})");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(search("name = 'Made anyway'"), QStringList{"Made anyway"});
    ASSERT_EQ(send("POST", QUrl(server.controlUrl().toString() + "faults"),
                   R"({"method": "POST", "path": "/copy$", "status": 500})", keyed, false).status, 200);
    // The same fault without applied answers 500 and makes nothing.
    EXPECT_EQ(send("POST", api("files/" + doc + "/copy", {{"fields", "id"}}), R"({"name": "Not made"})").status, 500);
    EXPECT_EQ(search("name = 'Not made'"), QStringList()) << "without it, nothing is carried out";
}

}  // namespace
