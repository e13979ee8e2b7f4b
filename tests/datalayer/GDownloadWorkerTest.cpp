// Content fetches against the fake Drive: media downloads and exports into the item's
// Download folder, link files byte for byte, failures that end in one completion and leave
// no partial file, and hostile names kept inside their folder.

#include "datalayer/GDownloadWorker.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GTemporaryStorageManager.h"
#include "platform/TemporaryRoot.h"
#include "tests/datalayer/GDatabaseManagerFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using dt::test::spinFor;
using dt::test::waitUntil;
using platform::ContentType;

namespace {

// The "<missing>" text stands in for an unreadable file, so a failed comparison shows that the
// file was absent instead of showing an empty string.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The Drive MIME type for Google documents; a bare file name plus this type is enough to make an
// item Google-native in the rows below.
constexpr const char* kDocument = "application/vnd.google-apps.document";

class GDownloadWorkerTest : public dt::test::datalayer::ManagerTest {
protected:
    // Counts and records every call to the completion; it derives from enable_shared_from_this so
    // that the callback can share ownership of it, which means an Answer must already be held by a
    // shared_ptr before completion() is called.
    struct Answer : std::enable_shared_from_this<Answer> {
        // Each test expects exactly 1 call: 0 means the fetch never answered, and 2 means it
        // answered twice.
        int calls = 0;
        std::optional<QString> path;
        std::optional<platform::Error> error;

        // Holds the answer until the fetch has called it.
        GDownloadWorker::Completion completion()
        {
            // The lambda captures self by shared pointer, so an answer that arrives after the test
            // has dropped its own pointer still writes into live memory.
            return [self = shared_from_this()](std::optional<QString> p, std::optional<platform::Error> e) {
                ++self->calls;
                self->path = std::move(p);
                self->error = std::move(e);
            };
        }
    };

    // Writes only the mirror entry; Drive content is set up separately, so an item can be mirrored
    // without existing on Drive, as the failure rows need.
    void mirror(const QString& id, const QString& name, const QString& mimeType)
    {
        GData data;
        data.identifier = id;
        data.filename = name;
        data.mimeType = mimeType;
        data.parentFolderID = "root";
        manager->database().setData(id, data);
    }

    // Runs the fetch, waits for its answer and a while longer, to catch a second call.
    std::shared_ptr<Answer> fetch(const QString& id, const QString& filename,
                                  std::optional<ContentType> type = std::nullopt,
                                  std::shared_ptr<platform::Progress> progress = nullptr)
    {
        auto answer = std::make_shared<Answer>();
        // The manager, its back end and its storage manager all come from the fixture, and ann is
        // the account that every path and request belongs to.
        GDownloadWorker::fetchItemContent(id, 0, filename, std::move(progress), std::move(type), *manager,
                                          manager->backEnd(), manager->storageManager(), ann, answer->completion());
        // After the first call, waiting another 100 ms lets a late second completion show up in
        // calls before the count is checked.
        EXPECT_TRUE(waitUntil([&] { return answer->calls > 0; }, 10000));
        spinFor(100);
        EXPECT_EQ(answer->calls, 1);
        return answer;
    }

    QString downloadFolder(const QString& id)
    {
        // The expected layout is temporary root / safe(account) / Download / safe(id), so both
        // components pass through the same sanitiser that the code under test uses.
        return platform::TemporaryRoot::path() + "/" + platform::TemporaryRoot::safeComponent(ann) + "/Download/" +
               platform::TemporaryRoot::safeComponent(id);
    }

    // Canonicalising the containing folder resolves ".." and symlinks, so a file that climbed out
    // of its folder would compare unequal here.
    static QString canonicalFolderOf(const QString& path) { return QFileInfo(path).dir().canonicalPath(); }
};

TEST_F(GDownloadWorkerTest, MediaDownloadLandsInTheItemsFolder)
{
    setOnline(true);
    const QString id = addFile(ann, "notes.txt");
    server.setContent(ann, id, "the notes");
    mirror(id, "notes.txt", "text/plain");

    const auto answer = fetch(id, "notes.txt");

    ASSERT_FALSE(answer->error) << answer->error->message.toStdString();
    ASSERT_TRUE(answer->path);
    // The result is checked against the exact path that the storage manager computes for this
    // account, id and name, not merely for existence.
    EXPECT_EQ(*answer->path, GTemporaryStorageManager::downloadLocation(ann, id, "notes.txt"));
    EXPECT_EQ(readAll(*answer->path), "the notes");
    // Exactly one request for the file shows that the content was fetched once, with no retry.
    EXPECT_EQ(requestsTo("/files/" + id), 1);
}

TEST_F(GDownloadWorkerTest, GoogleDocumentExportsAsPdfUnderItsNewName)
{
    setOnline(true);
    const QString id = server.addFile(ann, QJsonObject{{"name", "Budget"}, {"mimeType", kDocument},
                                                       {"parents", QJsonArray{"root"}}});
    mirror(id, "Budget", kDocument);
    auto progress = platform::Progress::create();

    // The name "Budget.gdoc" with a PDF type has to become "Budget.pdf", as the location check
    // below confirms.
    const auto answer = fetch(id, "Budget.gdoc", ContentType::pdf(), progress);

    ASSERT_FALSE(answer->error) << answer->error->message.toStdString();
    ASSERT_TRUE(answer->path);
    EXPECT_EQ(*answer->path, GTemporaryStorageManager::downloadLocation(ann, id, "Budget.pdf"));
    // Only the PDF header is checked, which is enough to show that export bytes were written
    // rather than the media content.
    EXPECT_TRUE(readAll(*answer->path).startsWith("%PDF"));
    EXPECT_EQ(requestsTo("/files/" + id + "/export"), 1);
    EXPECT_FALSE(progress->isCancelled());
}

TEST_F(GDownloadWorkerTest, TransferEndedEarlyLeavesNothingInTheDownloadFolder)
{
    setOnline(true);
    struct Row {
        const char* what;
        QString mimeType;
        std::optional<ContentType> type;
        fakedrive::Fault fault;
        bool stop;
        std::optional<platform::Error> expected;
    };
    // One row fails on Drive's side and two are stopped by the user; a stop yields no error, only
    // a missing path.
    const std::vector<Row> rows{
        {"download Drive fails", "text/plain", std::nullopt, fakedrive::Fault{500, "backendError", 1}, false,
         DatabaseErrors::otherErrors()},
        {"download stopped through its progress", "text/plain", std::nullopt, fakedrive::Fault{200, {}, 1, 600000},
         true, std::nullopt},
        {"export stopped through its progress", kDocument, ContentType::pdf(), fakedrive::Fault{200, {}, 1, 600000},
         true, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        server.clearFaults();
        server.clearRequestLog();
        const QString id = addFile(ann, "x.txt");
        // 256 × 1024 = 262144 bytes of content, so the transfer is still running when the progress
        // is cancelled.
        server.setContent(ann, id, QByteArray(256 * 1024, 'x'));
        mirror(id, "x.txt", row.mimeType);
        // The pattern has no "$" anchor, so it also matches "/files/<id>/export", and that is what
        // lets the fault hold the export row as well.
        server.injectFault("GET", "/files/" + id, row.fault);
        auto progress = platform::Progress::create();
        auto answer = std::make_shared<Answer>();
        GDownloadWorker::fetchItemContent(id, 0, "x.txt", progress, row.type, *manager, manager->backEnd(),
                                          manager->storageManager(), ann, answer->completion());
        if (row.stop) {
            // Cancelling only after Drive has seen a request makes the stop land during the
            // transfer and not before it starts.
            ASSERT_TRUE(waitUntil([&] { return !server.requestLog().isEmpty(); }, 30000));
            progress->cancel();
        }
        ASSERT_TRUE(waitUntil([&] { return answer->calls > 0; }, 30000));
        spinFor(100);
        EXPECT_EQ(answer->calls, 1);
        EXPECT_FALSE(answer->path);
        EXPECT_EQ(answer->error, row.expected);
        // Neither the prepared empty file nor a partial one stays, nor their folder.
        EXPECT_FALSE(QFileInfo::exists(downloadFolder(id)));
    }
}

TEST_F(GDownloadWorkerTest, AccountWithoutAuthorisationIsAnAuthProblem)
{
    setOnline(true);
    // A random account that the store has never been authorised for, so no token can exist for it.
    const QString stranger = "nobody-" + QUuid::createUuid().toString(QUuid::Id128) + "@example.com";
    // A fresh back end is built on the same store and endpoints, set to the stranger, so the
    // fixture's manager stays tied to ann.
    auto backEnd = GBackEnd::create(store(), endpoints());
    backEnd->setUser(stranger);
    mirror("some-file", "x.txt", "text/plain");
    auto answer = std::make_shared<Answer>();
    GDownloadWorker::fetchItemContent("some-file", 0, "x.txt", nullptr, std::nullopt, *manager, backEnd,
                                      manager->storageManager(), stranger, answer->completion());
    ASSERT_TRUE(waitUntil([&] { return answer->calls > 0; }, 10000));
    spinFor(100);
    EXPECT_EQ(answer->calls, 1);
    EXPECT_FALSE(answer->path);
    EXPECT_EQ(answer->error, DatabaseErrors::authProblem());
    // Zero requests shows that the fetch failed on authorisation before it ever reached Drive.
    EXPECT_EQ(requestsTo("/files/some-file"), 0);
}

TEST(GDownloadWorkerNames, ExportSwapsOnlyTheLastExtension)
{
    struct Row {
        const char* what;
        QString given;
        QString expected;
    };
    const std::vector<Row> rows{
        {"Google extension replaced", "Budget.gdoc", "Budget.pdf"},
        {"name without extension gets one", "Budget", "Budget.pdf"},
        {"only the last extension goes", "q1.report.gsheet", "q1.report.pdf"},
        {"a leading dot is no extension", ".hidden", ".hidden.pdf"},
        {"a dot in a folder part is no extension", "a.b/c", "a.b/c.pdf"},
    };
    // Each row keeps every part of the name up to the last extension of the last path part; for
    // example "q1.report.gsheet" loses only ".gsheet" and becomes "q1.report.pdf".
    for (const Row& row : rows)
        EXPECT_EQ(GDownloadWorker::exportFilename(row.given, ContentType::pdf()), row.expected) << row.what;
}

TEST_F(GDownloadWorkerTest, LinkFileHoldsExactlyTheOpenAddressEvenOffline)
{
    // Link files are written offline on purpose, because building them needs no network.
    setOnline(false);
    struct Row {
        const char* what;
        QString identifier;
        QString mimeType;
        QByteArray expected;
    };
    // The last row shows each delimiter percent-encoded: "&"→%26, "="→%3D, "+"→%2B, space→%20,
    // "#"→%23, quote→%22, "/"→%2F, and é as its UTF-8 bytes %C3%A9.
    const std::vector<Row> rows{
        {"document", "1AbC-x_9", kDocument, R"({"url":"https://docs.google.com/open?id=1AbC-x_9"})"},
        {"folder counts as Google-native", "fold3r", "application/vnd.google-apps.folder",
         R"({"url":"https://docs.google.com/open?id=fold3r"})"},
        {"type tested anywhere in the text", "sc1", "x-application/vnd.google-apps.shortcut",
         R"({"url":"https://docs.google.com/open?id=sc1"})"},
        {"query delimiters stay in the value", "a&b=c+d e#\"/\xc3\xa9", kDocument,
         R"({"url":"https://docs.google.com/open?id=a%26b%3Dc%2Bd%20e%23%22%2F%C3%A9"})"},
    };
    for (const Row& row : rows) {
        mirror(row.identifier, "Doc", row.mimeType);
        auto progress = platform::Progress::create();
        const auto answer = fetch(row.identifier, "Doc.gdoc", std::nullopt, progress);
        ASSERT_FALSE(answer->error) << row.what << ": " << answer->error->message.toStdString();
        ASSERT_TRUE(answer->path) << row.what;
        // The folder is compared in canonical form because the temporary root may be reached
        // through a symlink.
        EXPECT_EQ(canonicalFolderOf(*answer->path), QFileInfo(downloadFolder(row.identifier)).canonicalFilePath())
            << row.what;
        EXPECT_EQ(readAll(*answer->path), row.expected) << row.what;
        // A link file counts as a single unit of work, fully completed.
        EXPECT_EQ(progress->totalUnitCount(), 1) << row.what;
        EXPECT_EQ(progress->completedUnitCount(), 1) << row.what;
    }
    // Checked after every row: not one request under "/files" was made for any link.
    EXPECT_EQ(requestsTo("/files"), 0);
}

TEST_F(GDownloadWorkerTest, FailuresEndInOneCompletionWithoutAFile)
{
    // A precondition for the fourth row: if image ever gained a preferred MIME type, that row
    // would no longer test an export with no target type.
    ASSERT_TRUE(ContentType::image().preferredMimeType().isEmpty());
    struct Row {
        const char* what;
        bool mirrored;
        QString mimeType;
        std::optional<ContentType> type;
        bool online;
        std::optional<platform::Error> expected;
        int requests;
    };
    const std::vector<Row> rows{
        {"not in the mirror", false, "text/plain", std::nullopt, true, DatabaseErrors::otherErrors(), 0},
        {"download offline", true, "text/plain", std::nullopt, false, DatabaseErrors::noNetwork(), 0},
        {"export offline", true, kDocument, ContentType::pdf(), false, DatabaseErrors::noNetwork(), 0},
        {"export type without a MIME type", true, kDocument, ContentType::image(), true, DatabaseErrors::otherErrors(), 0},
        {"Drive does not know the file", true, "text/plain", std::nullopt, true, DatabaseErrors::otherErrors(), 1},
    };
    int n = 0;
    for (const Row& row : rows) {
        // A distinct id per row keeps the request counts of different rows apart.
        const QString id = QString("absent-%1").arg(n++);
        if (row.mirrored)
            mirror(id, "x.txt", row.mimeType);
        if (row.online)
            setOnline(true);
        else
            setOnline(false);
        const auto answer = fetch(id, "x.txt", row.type);
        EXPECT_FALSE(answer->path) << row.what;
        EXPECT_EQ(answer->error, row.expected) << row.what;
        // Only the row for an unknown Drive file reaches Drive; every other failure is decided
        // before any request is made.
        EXPECT_EQ(requestsTo("/files/" + id), row.requests) << row.what;
    }
}

TEST_F(GDownloadWorkerTest, HostileNamesStayInTheirFolder)
{
    setOnline(true);
    const QString id = addFile(ann, "plain.txt");
    server.setContent(ann, id, "bytes");
    mirror(id, "plain.txt", "text/plain");
    // Both the item id and the file name below try to climb out of the folder through "..".
    const QString hostileId = "../../../escape";
    mirror(hostileId, "Doc", kDocument);

    // A media download with a hostile name must still land in the folder for its own id.
    const auto download = fetch(id, "../../../escaped.txt");
    const auto link = fetch(hostileId, "../../linked");

    for (const auto& answer : {download, link}) {
        ASSERT_FALSE(answer->error) << answer->error->message.toStdString();
        ASSERT_TRUE(answer->path);
    }
    EXPECT_EQ(canonicalFolderOf(*download->path), QFileInfo(downloadFolder(id)).canonicalFilePath());
    EXPECT_EQ(readAll(*download->path), "bytes");
    EXPECT_EQ(canonicalFolderOf(*link->path), QFileInfo(downloadFolder(hostileId)).canonicalFilePath());
    const QString root = QFileInfo(platform::TemporaryRoot::path()).canonicalFilePath();
    // Even with a hostile id, the link file's folder stays strictly below the canonical temporary
    // root.
    EXPECT_TRUE(canonicalFolderOf(*link->path).startsWith(root + "/"));
}

TEST_F(GDownloadWorkerTest, LinkFileThatCannotBeWrittenCancelsItsProgress)
{
    const QString id = "doc-blocked";
    mirror(id, "Doc", kDocument);
    // The item's private folders as a download makes them, then a non-empty folder where
    // the file should go: nothing can be renamed over it.
    ASSERT_FALSE(GTemporaryStorageManager::prepareDownloadLocation(
        *GTemporaryStorageManager::downloadLocation(ann, id, "earlier.pdf")));
    const QString blocked = downloadFolder(id) + "/Doc.gdoc";
    // A folder with something inside it cannot be replaced by renaming a file over it, so writing
    // the link file has to fail.
    ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));
    auto progress = platform::Progress::create();

    const auto answer = fetch(id, "Doc.gdoc", std::nullopt, progress);

    EXPECT_FALSE(answer->path);
    EXPECT_TRUE(answer->error);
    EXPECT_TRUE(progress->isCancelled());
    // The failed write leaves the blocking folder and its content untouched.
    EXPECT_TRUE(QFileInfo(blocked + "/inside").isDir());
}

}  // namespace
