// The database manager's downloads and exports against the fake Drive: into a chosen folder
// and to a promised file, ten at once, under a free name when one is taken, names from Drive
// kept inside the chosen folder, and the cancel of every transfer of the account.

#include "tests/datalayer/GDatabaseManagerFixture.h"

#include "datalayer/GDownloadFileOperation.h"
#include "datalayer/GUploadFileOperation.h"
#include "datalayer/UploadFile.h"
#include "platform/ContentType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

using dt::test::waitUntil;
using platform::ContentType;

namespace {

constexpr auto kDocument = "application/vnd.google-apps.document";

// The Drive MIME type of a Google document; such an item is added below without content, and the
// tests expect it to come down as a PDF through the item's export endpoint.
QByteArray readAll(const QString& path)
{
    // A file that cannot be opened reads as "<missing>" rather than as an empty array, so an
    // expected "" (as for the emptied Download location) cannot pass when the file was never
    // written.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // ASSERT_TRUE in a void helper returns from this helper only; the calling test records the
    // failure and goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList entries(const QString& folder)
{
    // Hidden and system entries are listed too, so anything a download leaves behind shows in the
    // counts; sorting by name gives comparisons such as {"same 1.txt", "same.txt"} a fixed order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class GDatabaseManagerDownloadsTest : public dt::test::datalayer::ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        setOnline(true);
        // QTemporaryDir can fail to create its folder; every test writes into it, so a failure
        // stops the test here.
        ASSERT_TRUE(chosen.isValid());
    }

    // An item on Drive with `content`, also in the manager's mirror.
    QString addDriveItem(const QString& name, const QString& mimeType, const QByteArray& content = {})
    {
        // The item is created under "root" on the fake Drive only; the mirror learns of it below,
        // not through a listing.
        const QString id =
            server.addFile(ann, QJsonObject{{"name", name}, {"mimeType", mimeType}, {"parents", QJsonArray{"root"}}});
        // Google documents are added without content, so no content is set on Drive for them.
        if (!content.isEmpty())
            server.setContent(ann, id, content);
        // The mirrored size is the content's byte count, for example 9 for "content 0", so the
        // mirror matches Drive.
        mirrorItem(id, name, mimeType, content.size());
        EXPECT_TRUE(waitUntil([&] { return manager->data(id).has_value(); }));
        return id;
    }

    // What fileProgress received; the progress is kept alive here, as the views do.
    std::shared_ptr<platform::Progress> downloadInto(const QString& id, const QString& folder,
                                                     std::optional<ContentType> type = std::nullopt,
                                                     bool isAConvertion = false)
    {
        // Held on the heap and captured by value, so an answer that comes after a timed-out wait
        // writes into live memory, not into this returned frame.
        auto answer = std::make_shared<std::optional<std::shared_ptr<platform::Progress>>>();
        manager->downloadAsset(id, QUrl::fromLocalFile(folder), type, isAConvertion,
                               [answer](std::shared_ptr<platform::Progress> progress) { *answer = progress; });
        EXPECT_TRUE(waitUntil([&] { return answer->has_value(); }));
        // A missing answer and a null progress both come out as null, which callers reject with
        // ASSERT_TRUE; only a real progress is kept, so TearDown can cancel it.
        const auto progress = answer->value_or(nullptr);
        if (progress)
            progresses.push_back(progress);
        return progress;
    }

    bool flagsCleared(const QString& id)
    {
        const auto data = manager->data(id);
        // A record missing from the mirror counts as not cleared, so waiting on an unknown id
        // times out instead of passing.
        return data && !data->isDownloading && !data->isUploading;
    }

    QTemporaryDir chosen;
};

TEST_F(GDatabaseManagerDownloadsTest, ElevenDownloadsRunTenAtOnceAndArriveInTheChosenFolder)
{
    // Answers held back long enough to see the queue full.
    server.injectFault("GET", "/files/", fakedrive::Fault{200, {}, 11, 1500});
    QStringList ids;
    for (int i = 0; i < 11; ++i)
        ids << addDriveItem(QString("f%1.txt").arg(i), "text/plain", "content " + QByteArray::number(i));
    for (const QString& id : ids)
        ASSERT_TRUE(downloadInto(id, chosen.path()));

    auto& queue = manager->downloadOperationQueue();
    // Eleven operations in the queue with ten executing shows one download held back by the
    // queue's limit of ten.
    ASSERT_TRUE(waitUntil([&] { return queue.executingCount() == 10; }));
    EXPECT_EQ(queue.operationCount(), 11);
    // The last item was queued last, so it is the one waiting, and it is already marked as
    // downloading.
    EXPECT_TRUE(manager->data(ids.last())->isDownloading);

    ASSERT_TRUE(waitUntil([&] { return queue.operationCount() == 0; }, 15000));
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readAll(chosen.filePath(QString("f%1.txt").arg(i))), "content " + QByteArray::number(i));
        EXPECT_TRUE(waitUntil([&] { return flagsCleared(ids[i]); }));
    }
    // Exactly eleven entries: no partial or temporary file of any transfer stays next to the
    // results.
    EXPECT_EQ(entries(chosen.path()).size(), 11);
}

TEST_F(GDatabaseManagerDownloadsTest, GoogleDocumentArrivesAsPdfUnderTheNameOfItsRequest)
{
    struct Row {
        const char* what;
        std::optional<ContentType> type;
        bool isAConvertion;
        QString expected;
    };
    // Each row asks for the document a different way; in every case "Budget" gets ".pdf" appended.
    const std::vector<Row> rows{
        {"export to PDF takes the item's own name", ContentType::pdf(), true, "Budget.pdf"},
        {"download becomes the PDF form", std::nullopt, false, "Budget.pdf"},
        {"a conversion without a type is a download", std::nullopt, true, "Budget.pdf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh folder per row, so the listing holds only this row's result.
        QTemporaryDir folder;
        // A new item per row, so the request count for its id's export covers only this row.
        const QString id = addDriveItem("Budget", kDocument);
        ASSERT_TRUE(downloadInto(id, folder.path(), row.type, row.isAConvertion));
        ASSERT_TRUE(waitUntil([&] { return manager->downloadOperationQueue().operationCount() == 0; }, 10000));
        EXPECT_EQ(entries(folder.path()), QStringList{row.expected});
        // Every PDF file starts with the bytes "%PDF".
        EXPECT_TRUE(readAll(folder.filePath(row.expected)).startsWith("%PDF"));
        EXPECT_EQ(requestsTo("/files/" + id + "/export"), 1);
        EXPECT_TRUE(waitUntil([&] { return flagsCleared(id); }));
    }
}

TEST_F(GDatabaseManagerDownloadsTest, PromisedFileTakesTheFirstFreeNameAndTheDownloadLocationStartsEmpty)
{
    const QString id = addDriveItem("notes.txt", "text/plain", "fresh");
    // Both "notes.txt" and "notes 1.txt" are taken, so the first free name counting from 1 is
    // "notes 2.txt".
    writeFile(chosen.filePath("notes.txt"), "mine");
    writeFile(chosen.filePath("notes 1.txt"), "mine too");

    // A stale file in the Download folder is emptied, not kept.
    const QUrl first = manager->downloadURL(id, "notes.txt", std::nullopt);
    // The Download location is filled with stale bytes to check that asking again empties it.
    writeFile(first.toLocalFile(), "stale");
    const QUrl location = manager->downloadURL(id, "notes.txt", ContentType::plainText());
    // The second call, now with a content type, gives the same location and keeps the name without
    // a PDF or text extension added.
    EXPECT_EQ(location, first);
    EXPECT_EQ(QFileInfo(location.toLocalFile()).fileName(), "notes.txt");
    EXPECT_EQ(readAll(location.toLocalFile()), "");

    std::shared_ptr<platform::Progress> progress;
    bool called = false;
    // The destination is a file that already exists; the download must go to the first free name
    // next to it, leaving both existing files untouched.
    manager->downloadAsset(id, QUrl::fromLocalFile(chosen.filePath("notes.txt")), 5, "notes.txt", ContentType::pdf(),
                           [&](std::shared_ptr<platform::Progress> given) {
                               called = true;
                               progress = given;
                           });
    EXPECT_FALSE(called);  // the operation comes into being on the main thread, later
    ASSERT_TRUE(waitUntil([&] { return called; }));
    ASSERT_TRUE(progress);
    progresses.push_back(progress);
    ASSERT_TRUE(waitUntil([&] { return manager->downloadOperationQueue().operationCount() == 0; }, 10000));

    // The content is Drive's own text even though a PDF type was passed.
    EXPECT_EQ(readAll(chosen.filePath("notes 2.txt")), "fresh");
    EXPECT_EQ(readAll(chosen.filePath("notes.txt")), "mine");
    EXPECT_EQ(readAll(chosen.filePath("notes 1.txt")), "mine too");
    EXPECT_TRUE(waitUntil([&] { return flagsCleared(id); }));
}

TEST_F(GDatabaseManagerDownloadsTest, TwoItemsOfOneNameBothArrive)
{
    const QString a = addDriveItem("same.txt", "text/plain", "first");
    const QString b = addDriveItem("same.txt", "text/plain", "second");
    ASSERT_TRUE(downloadInto(a, chosen.path()));
    ASSERT_TRUE(downloadInto(b, chosen.path()));
    ASSERT_TRUE(waitUntil([&] { return manager->downloadOperationQueue().operationCount() == 0; }, 10000));

    // The second item of the same name takes " 1" before the extension.
    EXPECT_EQ(entries(chosen.path()), (QStringList{"same 1.txt", "same.txt"}));
    const QSet<QByteArray> contents{readAll(chosen.filePath("same.txt")), readAll(chosen.filePath("same 1.txt"))};
    // Which download finishes first is not fixed, so only the pair of contents is compared, not
    // which name holds which.
    EXPECT_EQ(contents, (QSet<QByteArray>{"first", "second"}));
}

TEST_F(GDatabaseManagerDownloadsTest, HostileNamesStayInTheChosenFolder)
{
    struct Row {
        const char* what;
        QString driveName;
        bool linkAtTheName;  // the chosen folder already holds a link of that name leading out
        bool isAConvertion;  // an export names the file after the row, not after its Download folder
    };
    const std::vector<Row> rows{
        {"parent steps", "../escape.txt", false, false},
        {"parent steps in an export", "../escape.txt", false, true},
        {"deep parent steps in an export", "../../../escape.txt", false, true},
        {"only dots", "..", false, false},
        {"a slash inside an export", "a/b.txt", false, true},
        {"an absolute path in an export", "/etc/escape.txt", false, true},
        {"a link at the name", "link.txt", true, false},
        {"a link at the name of an export", "link.txt", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The chosen folder sits inside its own temporary folder, so a write that steps one level
        // out, or follows the link to "target.txt", shows up next to "chosen".
        QTemporaryDir outer;
        const QString folder = outer.filePath("chosen");
        ASSERT_TRUE(QDir().mkdir(folder));
        if (row.linkAtTheName) {
            // The link points at a file that does not yet exist, so following it would create
            // "target.txt" in the outer folder.
            ASSERT_TRUE(QFile::link(outer.filePath("target.txt"), folder + "/link.txt"));
        }
        const QString id = addDriveItem(row.driveName, "text/plain", "payload");
        ASSERT_TRUE(downloadInto(id, folder, ContentType::plainText(), row.isAConvertion));
        ASSERT_TRUE(waitUntil([&] { return manager->downloadOperationQueue().operationCount() == 0; }, 10000));

        EXPECT_EQ(entries(outer.path()), QStringList{"chosen"});
        QStringList arrived = entries(folder);
        // The pre-made link is set aside; what remains must be one file under whatever name the
        // manager chose.
        arrived.removeAll("link.txt");
        ASSERT_EQ(arrived.size(), 1) << arrived.join(", ").toStdString();
        EXPECT_EQ(readAll(folder + "/" + arrived.first()), "payload");
    }
}

TEST_F(GDatabaseManagerDownloadsTest, UnknownItemAnswersNothingAtOnce)
{
    // An unknown id is answered before downloadAsset returns, and with a null progress.
    const auto answer = downloadAnswerAtOnce("no-such-item", chosen.path());
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    // Gives a late queueing of an operation time to show up before the queue is checked.
    dt::test::spinFor(50);
    EXPECT_EQ(manager->downloadOperationQueue().operationCount(), 0);
    EXPECT_TRUE(entries(chosen.path()).isEmpty());
}

TEST_F(GDatabaseManagerDownloadsTest, CancelAllMarksBothQueuesAndAWaitingDownloadOnlyCleansUp)
{
    // Drive holds its answers far longer than the test runs: only the cancel ends these
    // transfers, however slowly the machine brings them to the running state.
    constexpr int kHeldMs = 600000;
    server.injectFault("", "/upload/", fakedrive::Fault{200, {}, 5, kHeldMs});

    // One upload running.
    QTemporaryDir local;
    writeFile(local.filePath("up.txt"), "up");
    // A random placeholder id, so no earlier record or run collides with it.
    const QString placeholder = "fab#" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    GData record;
    record.identifier = placeholder;
    record.filename = "up.txt";
    record.parentFolderID = "root";
    record.isUploading = true;
    manager->database().setData(placeholder, record);
    auto uploadProgress = platform::Progress::create();
    progresses.push_back(uploadProgress);
    // The upload operation is built and queued by hand; the size of 2 in its options is the byte
    // count of "up".
    auto upload = std::make_shared<GUploadFileOperation>(
        std::make_shared<UploadFile>("root", placeholder, "up.txt", QUrl::fromLocalFile(local.filePath("up.txt")),
                                     false, QVariantMap{{"size", 2}}),
        manager->backEnd(), uploadProgress, manager);
    manager->uploadOperationQueue().addOperation(upload);

    // Ten downloads running and one waiting.
    QStringList ids;
    for (int i = 0; i < 11; ++i)
        ids << addDriveItem(QString("c%1.txt").arg(i), "text/plain", "c");
    QStringList running;
    for (const QString& id : ids.mid(0, 10))
        running << QRegularExpression::escape(id);
    // Anchored with "$", the pattern holds only the first ten items' own GETs, not their export
    // paths, and never the eleventh item.
    server.injectFault("GET", "/files/(" + running.join('|') + ")$", fakedrive::Fault{200, {}, 10, kHeldMs});
    for (const QString& id : ids)
        ASSERT_TRUE(downloadInto(id, chosen.path()));
    auto& downloads = manager->downloadOperationQueue();
    // Up to a minute, since a loaded machine can be slow to bring all eleven transfers to the
    // running state.
    ASSERT_TRUE(waitUntil([&] { return downloads.executingCount() == 10 && upload->isExecuting(); }, 60000));

    manager->userInitiatedCancelAllOperations();
    EXPECT_TRUE(upload->isCancelled());
    // A snapshot taken right after the cancel: each operation still queued must already be marked
    // cancelled.
    const auto operations = downloads.operations();
    for (const auto& operation : operations)
        EXPECT_TRUE(operation->isCancelled());

    // The waiting one never reaches Drive; its flags are cleared and its progress stopped.
    EXPECT_TRUE(waitUntil([&] { return flagsCleared(ids.last()); }));
    // The fixture pushed the upload's progress first and then each download's in order, so the
    // last one is the waiting eleventh download's.
    EXPECT_TRUE(progresses.back()->isCancelled());
    const auto queued = [&](const QString& id) {
        for (const auto& operation : downloads.operations()) {
            // Every operation in the download queue is taken to be a GDownloadFileOperation.
            if (std::static_pointer_cast<GDownloadFileOperation>(operation)->identifier() == id)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitUntil([&] { return !queued(ids.last()); })) << "the waiting one left the queue";
    // Those Drive is holding stay until their progress stops. A running one whose request was
    // still queued on this side of the line (six connections to a host) may end at the cancel.
    for (const QString& id : ids.mid(0, 10)) {
        if (requestsTo("/files/" + id) > 0) {
            EXPECT_TRUE(queued(id)) << id.toStdString();
        }
    }
    // The waiting download never sent a request to Drive.
    EXPECT_EQ(requestsTo("/files/" + ids.last()), 0);

    // The running ones stop with their progress, as the views cancel it on the same command.
    for (const auto& progress : progresses)
        progress->cancel();
    ASSERT_TRUE(waitUntil([&] { return drained(); }, 15000));
    // No transfer left a file behind after being cancelled.
    EXPECT_TRUE(entries(chosen.path()).isEmpty());
    for (const QString& id : ids)
        EXPECT_TRUE(waitUntil([&] { return flagsCleared(id); })) << id.toStdString();
}

}  // namespace
