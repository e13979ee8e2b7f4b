// KQGoogleDrive's single-item requests against the fake Drive: download and export with
// their progress and cancel, in memory and streamed into a file, the three creating
// requests, and uploads (multipart, and resumable through a dropped connection).

#include "KQGoogleDriveMutationFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using dt::test::CannedHttpServer;
using dt::test::KQGoogleDriveMutationFixture;
using dt::test::UploadFile;
using dt::test::UploadResult;

namespace {

// The calls of one (value, error) completion and the last answer it had.
template <typename Value>
struct Result {
    int calls = 0;
    std::optional<Value> value;
    std::optional<platform::Error> error;

    std::function<void(std::optional<Value>, std::optional<platform::Error>)> completion()
    {
        return [this](std::optional<Value> v, std::optional<platform::Error> e) {
            ++calls;
            value = std::move(v);
            error = std::move(e);
        };
    }
};
using DataResult = Result<QByteArray>;
using FileResult = Result<QString>;  // the file a streamed transfer wrote
using ItemResult = Result<KQItemDictionary>;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Bytes that differ from chunk to chunk, so a chunk sent at the wrong offset shows.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 4099) & 0xff);
    return bytes;
}

class KQGoogleDriveSingleItemTest : public KQGoogleDriveMutationFixture {
protected:
    // Records every completed count the progress reports.
    std::shared_ptr<platform::Progress> watchedProgress(QList<qint64>* seen)
    {
        auto progress = platform::Progress::create();
        QObject::connect(progress.get(), &platform::Progress::changed, progress.get(),
                         [p = progress.get(), seen] { seen->append(p->completedUnitCount()); });
        return progress;
    }

    std::shared_ptr<UploadFile> localFile(const QByteArray& bytes, const QString& parent = QStringLiteral("root"))
    {
        const QString path = dir.filePath(QStringLiteral("upload-%1.bin").arg(++files));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        auto file = std::make_shared<UploadFile>();
        file->parent = parent;
        file->id = QStringLiteral("fab#%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        file->fileName = QStringLiteral("upload-%1.bin").arg(files);
        file->fileUrl = QUrl::fromLocalFile(path);
        return file;
    }

    QTemporaryDir dir;
    int files = 0;
};

TEST_F(KQGoogleDriveSingleItemTest, DownloadReportsPercentOfTheExpectedSizeAndEndsAtTheTotal)
{
    const QByteArray content = patterned(3 * 1024 * 1024 + 17);
    const QString id = addFile("big.bin");
    server.setContent(email, id, content);

    struct Row {
        const char* name;
        qint64 expected;
        qint64 highestBeforeEnd;  // the largest completed count a report may give
    };
    const std::vector<Row> rows{
        {"announced size gives percents", content.size(), 100},
        {"unknown size leaves the progress at 0", 0, 0},
        {"a file larger than announced goes past 100", content.size() / 2, 201},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QList<qint64> seen;
        auto progress = watchedProgress(&seen);
        DataResult result;
        drive->downloadFileID(id, row.expected, progress, result.completion());
        ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
        EXPECT_FALSE(result.error);
        ASSERT_TRUE(result.value);
        EXPECT_TRUE(*result.value == content);
        EXPECT_EQ(progress->totalUnitCount(), 100);
        EXPECT_EQ(progress->completedUnitCount(), 100);
        ASSERT_FALSE(seen.isEmpty());
        seen.removeLast();  // the completion's own
        for (qint64 value : seen)
            EXPECT_LE(value, row.highestBeforeEnd);
    }
    const auto downloads = requests("GET", "^/drive/v3/files/" + id + "$");
    ASSERT_EQ(downloads.size(), 3);
    EXPECT_EQ(QUrlQuery(downloads[0].rawQuery).queryItemValue("alt"), "media");
}

TEST_F(KQGoogleDriveSingleItemTest, DownloadFailureReportsTheErrorButACancelReportsNone)
{
    DataResult missing;
    auto failed = platform::Progress::create();
    drive->downloadFileID("no-such-file", 10, failed, missing.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return missing.calls > 0; }, 30000));
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, 404);
    EXPECT_FALSE(missing.value);
    // Ended, but not as a success would.
    EXPECT_TRUE(failed->isCancelled());
    EXPECT_FALSE(failed->isFinished());

    const QString id = addFile("slow.bin");
    server.setContent(email, id, patterned(1000));
    server.injectFault("GET", "^/drive/v3/files/" + id + "$", delay(10000));
    DataResult cancelled;
    auto progress = platform::Progress::create();
    drive->downloadFileID(id, 1000, progress, cancelled.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return !requests("GET", id).isEmpty(); }, 30000));
    progress->cancel();
    ASSERT_TRUE(dt::test::waitUntil([&] { return cancelled.calls > 0; }, 30000));
    dt::test::spinFor(50);
    EXPECT_EQ(cancelled.calls, 1);
    EXPECT_FALSE(cancelled.error);
    EXPECT_FALSE(cancelled.value);
    EXPECT_TRUE(progress->isCancelled());
    EXPECT_FALSE(progress->isFinished());
}

// Retries are an option of each request: a download or export goes without them, and the
// listings of the same account that run meanwhile keep theirs.
TEST_F(KQGoogleDriveSingleItemTest, TransfersWithoutRetriesLeaveOtherRequestsTheirRetries)
{
    const QString media = addFile("held.bin");
    server.setContent(email, media, patterned(1000));
    const QString doc = addFile("Held", "root", "application/vnd.google-apps.document");
    struct Row {
        const char* name;
        QString heldPath;
        std::function<void(std::shared_ptr<platform::Progress>, DataResult&)> start;
    };
    const std::vector<Row> rows{
        {"download in flight", "^/drive/v3/files/" + media + "$",
         [&](auto progress, DataResult& result) { drive->downloadFileID(media, 1000, progress, result.completion()); }},
        {"export in flight", "^/drive/v3/files/" + doc + "/export$",
         [&](auto progress, DataResult& result) {
             drive->exportFileID(doc, "application/pdf", progress, result.completion());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.clearFaults();
        server.clearRequestLog();
        // The transfer is held while the listing runs, then answers a 500 of its own.
        server.injectFault("GET", row.heldPath, fakedrive::Fault{500, "backendError", 1, 1500});
        auto progress = platform::Progress::create();
        DataResult transfer;
        row.start(progress, transfer);
        ASSERT_TRUE(dt::test::waitUntil([&] { return !requests("GET", row.heldPath).isEmpty(); }, 30000));

        server.injectFault("GET", "^/drive/v3/files$", fakedrive::Fault{500, "backendError", 1});
        int listed = 0;
        std::optional<platform::Error> listError;
        QList<KQItemDictionary> items;
        drive->fetchFileList(std::nullopt, [&](QList<KQItemDictionary> answer, std::optional<platform::Error> error) {
            ++listed;
            items = std::move(answer);
            listError = std::move(error);
        });
        ASSERT_TRUE(dt::test::waitUntil([&] { return listed > 0; }, 30000));
        EXPECT_FALSE(transfer.calls) << "the listing should end while the transfer is held";
        EXPECT_FALSE(listError) << listError->message.toStdString();
        EXPECT_EQ(items.size(), 2);
        EXPECT_EQ(requests("GET", "^/drive/v3/files$").size(), 2);  // the 500, then the retry

        ASSERT_TRUE(dt::test::waitUntil([&] { return transfer.calls > 0; }, 30000));
        ASSERT_TRUE(transfer.error);
        EXPECT_EQ(transfer.error->code, 500);
        EXPECT_EQ(requests("GET", row.heldPath).size(), 1);  // no retry of its own
    }
}

TEST_F(KQGoogleDriveSingleItemTest, ExportAnswersTheMediaAndACancelAnswersAtOnce)
{
    const QString doc = addFile("Notes", "root", "application/vnd.google-apps.document");
    DataResult exported;
    auto progress = platform::Progress::create();
    drive->exportFileID(doc, "application/pdf", progress, exported.completion());
    EXPECT_EQ(progress->totalUnitCount(), 1);
    ASSERT_TRUE(dt::test::waitUntil([&] { return exported.calls > 0; }, 30000));
    EXPECT_FALSE(exported.error);
    ASSERT_TRUE(exported.value);
    EXPECT_TRUE(exported.value->startsWith("%PDF")) << exported.value->left(16).toStdString();
    EXPECT_EQ(progress->completedUnitCount(), 1);
    const auto sent = requests("GET", "^/drive/v3/files/" + doc + "/export$");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QUrlQuery(sent[0].rawQuery).queryItemValue("mimeType", QUrl::FullyDecoded), "application/pdf");

    server.injectFault("GET", "/export$", delay(10000));
    DataResult cancelled;
    auto slow = platform::Progress::create();
    drive->exportFileID(doc, "application/pdf", slow, cancelled.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return requests("GET", "/export$").size() == 2; }, 30000));
    slow->cancel();
    EXPECT_EQ(cancelled.calls, 1);  // at once, from the cancel
    EXPECT_FALSE(cancelled.error);
    EXPECT_FALSE(cancelled.value);
    dt::test::spinFor(100);
    EXPECT_EQ(cancelled.calls, 1);

    DataResult failed;
    auto refused = platform::Progress::create();
    drive->exportFileID(doc, "application/x-unknown", refused, failed.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return failed.calls > 0; }, 30000));
    dt::test::spinFor(50);
    EXPECT_EQ(failed.calls, 1);  // the error, not the "no error" of a cancel
    ASSERT_TRUE(failed.error);
    EXPECT_FALSE(failed.value);
    EXPECT_TRUE(refused->isCancelled());
    EXPECT_FALSE(refused->isFinished());
}

TEST_F(KQGoogleDriveSingleItemTest, StreamedTransfersReplaceTheFileOnlyOnceComplete)
{
    const QByteArray content = patterned(2 * 1024 * 1024 + 5);
    const QString id = addFile("big.bin");
    server.setContent(email, id, content);
    const QString slow = addFile("slow.bin");
    server.setContent(email, slow, patterned(1000));
    server.injectFault("GET", "^/drive/v3/files/" + slow + "$", delay(10000));
    const QString doc = addFile("Notes", "root", "application/vnd.google-apps.document");

    using Start = std::function<void(std::shared_ptr<platform::Progress>, const QString&, FileResult&)>;
    const auto download = [&](QString fileID, qint64 size) -> Start {
        return [=, this](auto progress, const QString& toFile, FileResult& result) {
            drive->downloadFileID(fileID, size, progress, toFile, result.completion());
        };
    };
    const auto exportAs = [&](QString mimeType) -> Start {
        return [=, this](auto progress, const QString& toFile, FileResult& result) {
            drive->exportFileID(doc, mimeType, progress, toFile, result.completion());
        };
    };
    struct Row {
        const char* name;
        Start start;
        std::optional<QString> cancelOnRequestTo;
        bool fails;
        std::function<bool(const QByteArray&)> written;  // absent: the file stays as it was
    };
    const std::vector<Row> rows{
        {"download streams the media", download(id, content.size()), std::nullopt, false,
         [&](const QByteArray& bytes) { return bytes == content; }},
        {"export streams the document", exportAs("application/pdf"), std::nullopt, false,
         [](const QByteArray& bytes) { return bytes.startsWith("%PDF"); }},
        {"failed download", download("no-such-file", 10), std::nullopt, true, nullptr},
        {"failed export", exportAs("application/x-unknown"), std::nullopt, true, nullptr},
        {"download stopped through its progress", download(slow, 1000), slow, false, nullptr},
        {"export stopped through its progress", exportAs("application/pdf"), "/export$", false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.clearRequestLog();
        if (row.cancelOnRequestTo == "/export$")
            server.injectFault("GET", "/export$", delay(10000));
        const QString toFile = dir.filePath("target");
        {
            QFile before(toFile);
            ASSERT_TRUE(before.open(QIODevice::WriteOnly | QIODevice::Truncate));
            before.write("before");
        }
        auto progress = platform::Progress::create();
        FileResult result;
        row.start(progress, toFile, result);
        if (row.cancelOnRequestTo) {
            ASSERT_TRUE(dt::test::waitUntil([&] { return !requests("GET", *row.cancelOnRequestTo).isEmpty(); }, 30000));
            progress->cancel();
        }
        ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
        dt::test::spinFor(50);
        EXPECT_EQ(result.calls, 1);
        EXPECT_EQ(result.error.has_value(), row.fails);
        // Only a transfer that brought its content completes; a failed or stopped one is
        // cancelled instead.
        const bool ended = row.fails || row.cancelOnRequestTo;
        EXPECT_EQ(progress->isFinished(), !ended);
        EXPECT_EQ(progress->isCancelled(), ended);
        if (row.written) {
            EXPECT_EQ(result.value, toFile);
            EXPECT_TRUE(row.written(readAll(toFile)));
        } else {
            EXPECT_FALSE(result.value);
            EXPECT_EQ(readAll(toFile), "before");
        }
        // No partial file is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"target"});
        }

    // Without a file to write to, nothing is sent and nothing counts as written.
    server.clearRequestLog();
    FileResult nowhere;
    drive->downloadFileID(id, 1, platform::Progress::create(), QString(), nowhere.completion());
    EXPECT_EQ(nowhere.calls, 1);
    EXPECT_TRUE(nowhere.error);
    EXPECT_FALSE(nowhere.value);
    EXPECT_TRUE(server.requestLog().isEmpty());
}

TEST_F(KQGoogleDriveSingleItemTest, CreatingRequestsAnswerTheItemUnderTheParentTheyNamed)
{
    const QString parent = addFolder("Parent");
    const QString source = addFile("source.txt", parent);
    server.setContent(email, source, "hello");

    ItemResult folder, copy, alias;
    drive->createFolder("New Folder", parent, folder.completion());
    drive->duplicate(source, "source copy.txt", parent, copy.completion());
    drive->makeAlias(source, "source alias", parent, alias.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return folder.calls && copy.calls && alias.calls; }, 30000));

    struct Row {
        const char* name;
        const ItemResult& result;
        QString filename;
        QString mimeType;
    };
    const std::vector<Row> rows{
        {"folder", folder, "New Folder", "application/vnd.google-apps.folder"},
        {"copy", copy, "source copy.txt", "text/plain"},
        {"shortcut", alias, "source alias", "application/vnd.google-apps.shortcut"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.result.calls, 1);
        EXPECT_FALSE(row.result.error);
        ASSERT_TRUE(row.result.value);
        EXPECT_EQ(row.result.value->filename, row.filename);
        EXPECT_EQ(row.result.value->mimeType, row.mimeType);
        EXPECT_EQ(row.result.value->parentFolderID, parent);
        ASSERT_TRUE(row.result.value->identifier);
        EXPECT_TRUE(server.childrenOf(email, parent).contains(*row.result.value->identifier));
    }
    EXPECT_EQ(alias.value->shortcutTargetID, source);
    EXPECT_EQ(server.content(email, *copy.value->identifier), "hello");
    const auto creates = requests("POST", "^/drive/v3/files$");
    ASSERT_FALSE(creates.isEmpty());
    EXPECT_EQ(QUrlQuery(creates[0].rawQuery).queryItemValue("fields", QUrl::FullyDecoded),
              QString(KQGoogleDrive::singleFileFields));
    // Each mutation asks for a fresh change token afterwards.
    EXPECT_TRUE(dt::test::waitUntil([&] { return requests("GET", "changes/startPageToken$").size() == 3; }, 30000));
}

// A new folder goes under an identifier reserved first and kept for the caller's next try:
// a try after one whose answer was lost finds the folder Drive made instead of making another.
// A busy answer ends the try: the caller's next one, after a look-up, sends it again.
TEST_F(KQGoogleDriveSingleItemTest, ANewFolderTriedAgainIsLookedForUnderItsKeptIdentifier)
{
    const QString parent = addFolder("Parent");
    drive->service()->setIdleTimeout(std::chrono::milliseconds(300));
    fakedrive::Fault busy;
    busy.status = 503;
    struct Row {
        const char* what;
        std::optional<fakedrive::Fault> firstTry;  // none: the first try is answered
        int creates;                               // sent by the second try
    };
    const std::vector<Row> rows{
        {"Drive took the first try and answered after the client gave up: found, not sent", delay(2000), 0},
        {"Drive was busy and took nothing: sent again", busy, 1},
        {"Drive took it and said so: sent, refused as taken, then found", std::nullopt, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        server.clearRequestLog();
        if (row.firstTry)
            server.injectFault("POST", "^/drive/v3/files$", *row.firstTry);
        ItemResult first;
        auto reserved = std::make_shared<ReservedIdentifiers>();
        drive->createFolder(row.what, parent, first.completion(), reserved);
        ASSERT_TRUE(dt::test::waitUntil([&] { return first.calls > 0; }, 30000));
        EXPECT_EQ(bool(first.error), bool(row.firstTry));
        EXPECT_EQ(requests("POST", "^/drive/v3/files$").size(), 1) << "sent once by the request itself";
        const QString id = reserved->byPlaceholder.value(QString());
        ASSERT_FALSE(id.isEmpty());
        EXPECT_EQ(reserved->unanswered.contains(id), bool(row.firstTry));

        server.clearRequestLog();
        ItemResult again;
        drive->createFolder(row.what, parent, again.completion(), reserved);
        ASSERT_TRUE(dt::test::waitUntil([&] { return again.calls > 0; }, 30000));
        ASSERT_FALSE(again.error) << again.error->message.toStdString();
        ASSERT_TRUE(again.value);
        EXPECT_EQ(again.value->identifier.value_or(QString()), id);
        EXPECT_EQ(again.value->parentFolderID, parent);
        EXPECT_EQ(requests("POST", "^/drive/v3/files$").size(), row.creates);
        EXPECT_TRUE(requests("GET", "generateIds").isEmpty()) << "the kept identifier goes again";
        EXPECT_TRUE(reserved->unanswered.isEmpty());
        int named = 0;
        for (const QString& child : server.childrenOf(email, parent))
            named += server.file(email, child).value("name").toString() == row.what;
        EXPECT_EQ(named, 1) << "made once";
    }
}

// Copies and shortcuts are kept as new folders are: a try after one whose answer was lost finds
// what Drive made, by the reserved identifier or, for a copy of a Google document (Drive takes
// none for it), by the private mark the copy carries. A 5xx is not sent again by the request
// itself, which could make a second item where no identifier is taken.
TEST_F(KQGoogleDriveSingleItemTest, CopiesAndShortcutsTriedAgainAreMadeOnce)
{
    const QString parent = addFolder("Parent");
    const QString file = addFile("photo.jpg", "root", "image/jpeg");
    const QString doc = addFile("Plan", "root", "application/vnd.google-apps.document");
    drive->service()->setIdleTimeout(std::chrono::milliseconds(300));
    drive->setMarkSearchTimings({std::chrono::milliseconds(300), std::chrono::seconds(5), std::chrono::seconds(30)});
    fakedrive::Fault busy;
    busy.status = 503;
    struct Kind {
        const char* what;
        QString path;  // of its create
        std::function<void(ItemResult&, std::shared_ptr<ReservedIdentifiers>)> make;
        bool reserves;  // under a reserved identifier, else a mark
    };
    const std::vector<Kind> kinds{
        {"copy of a file", "/copy$",
         [&](ItemResult& r, auto reserved) {
             drive->duplicate(file, "copy of a file", parent, r.completion(), reserved, "image/jpeg");
         },
         true},
        {"copy of a Google document", "/copy$",
         [&](ItemResult& r, auto reserved) {
             drive->duplicate(doc, "copy of a Google document", parent, r.completion(), reserved,
                              "application/vnd.google-apps.document");
         },
         false},
        {"shortcut", "^/drive/v3/files$",
         [&](ItemResult& r, auto reserved) { drive->makeAlias(file, "shortcut", parent, r.completion(), reserved); },
         true},
    };
    struct Trouble {
        const char* what;
        fakedrive::Fault firstTry;
        int creates;  // sent by the second try
    };
    const std::vector<Trouble> troubles{
        {"Drive took the first try and answered after the client gave up: found, not sent", delay(2000), 0},
        {"Drive was busy and took nothing: sent again", busy, 1},
    };
    for (const Kind& kind : kinds) {
        for (const Trouble& trouble : troubles) {
            SCOPED_TRACE(std::string(kind.what) + ": " + trouble.what);
            const auto named = [&] {
                int found = 0;
                for (const QString& child : server.childrenOf(email, parent))
                    found += server.file(email, child).value("name").toString() == kind.what;
                return found;
            };
            const int before = named();
            server.clearRequestLog();
            server.injectFault("POST", kind.path, trouble.firstTry);
            ItemResult first;
            auto reserved = std::make_shared<ReservedIdentifiers>();
            kind.make(first, reserved);
            ASSERT_TRUE(dt::test::waitUntil([&] { return first.calls > 0; }, 30000));
            ASSERT_TRUE(first.error);
            EXPECT_EQ(requests("POST", kind.path).size(), 1) << "sent once by the request itself";
            const QString kept = reserved->byPlaceholder.value(QString());
            ASSERT_FALSE(kept.isEmpty());

            server.clearRequestLog();
            ItemResult again;
            kind.make(again, reserved);
            ASSERT_TRUE(dt::test::waitUntil([&] { return again.calls > 0; }, 30000));
            ASSERT_FALSE(again.error) << again.error->message.toStdString();
            ASSERT_TRUE(again.value && again.value->identifier);
            EXPECT_EQ(again.value->parentFolderID, parent);
            if (kind.reserves) {
                EXPECT_EQ(*again.value->identifier, kept);
            }
            EXPECT_EQ(requests("POST", kind.path).size(), trouble.creates);
            EXPECT_TRUE(requests("GET", "generateIds").isEmpty()) << "what was kept goes again";
            const auto lookUps = kind.reserves ? requests("GET", "^/drive/v3/files/" + kept + "$")
                                               : requests("GET", "^/drive/v3/files$");
            ASSERT_EQ(lookUps.size(), 1);
            EXPECT_EQ(QUrlQuery(lookUps[0].rawQuery).queryItemValue("supportsAllDrives"), "true");
            EXPECT_EQ(named(), before + 1) << "made once";
        }
    }
}

// Drive's search lags behind a copy just made: a copy of a Google document whose answer was
// lost is looked for only a while after that try, and once it was sent again, a second copy
// carrying its mark goes to the Trash as soon as the search shows it, the one answered kept.
// A search that shows the lost copy by the end of that while finds it: nothing is sent again.
// An item carrying the mark in another folder was moved or copied there since, and stays.
TEST_F(KQGoogleDriveSingleItemTest, ACopyOfAGoogleDocumentLostUnderALaggingSearchEndsAsOneCopy)
{
    const QString parent = addFolder("Parent");
    const QString elsewhere = addFolder("Elsewhere");
    const QString doc = addFile("Plan", "root", "application/vnd.google-apps.document");
    drive->service()->setIdleTimeout(std::chrono::milliseconds(300));
    drive->setMarkSearchTimings({std::chrono::milliseconds(300), std::chrono::milliseconds(200), std::chrono::seconds(30)});
    const auto made = [] {
        fakedrive::Fault fault;
        fault.applied = true;
        return fault;
    };
    struct Row {
        const char* what;
        fakedrive::Fault firstTry;
        int searchLagMs = 10000;
        bool foundByLookUp = false;    // the lost copy shows by the look-up: sent no more
        bool markedElsewhere = false;  // another folder holds an item carrying the mark
    };
    std::vector<Row> rows{{"held", made()}, {"answered late", delay(2000)}, {"cut", made()}, {"500", made()},
                          {"500, the search lagging less than the wait before the look-up", made(), 200, true},
                          {"500, an item carrying the mark in another folder", made(), 10000, false, true}};
    rows[0].firstTry.holdConnection = true;
    rows[2].firstTry.dropConnection = true;
    rows[2].firstTry.count = 2;  // the network layer sends once more by itself after a cut
    rows[3].firstTry.status = 500;
    rows[4].firstTry.status = 500;
    rows[5].firstTry.status = 500;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString name = QStringLiteral("Plan copy, %1").arg(row.what);
        const auto copies = [&](bool trashed) {
            QStringList found;
            for (const QString& child : server.childrenOf(email, parent)) {
                const QJsonObject file = server.file(email, child);
                if (file.value("name").toString() == name && file.value("trashed").toBool() == trashed)
                    found << child;
            }
            return found;
        };
        server.setSearchLag(row.searchLagMs);
        server.clearRequestLog();
        server.injectFault("POST", "/copy$", row.firstTry);
        auto reserved = std::make_shared<ReservedIdentifiers>();
        ItemResult first;
        drive->duplicate(doc, name, parent, first.completion(), reserved, "application/vnd.google-apps.document");
        ASSERT_TRUE(dt::test::waitUntil([&] { return first.calls > 0; }, 30000));
        ASSERT_TRUE(first.error) << requests("POST", "/copy$").size() << " sent";
        const QStringList lost = copies(false);
        ASSERT_GE(lost.size(), 1) << "Drive made it";

        ItemResult again;
        drive->duplicate(doc, name, parent, again.completion(), reserved, "application/vnd.google-apps.document");
        ASSERT_TRUE(dt::test::waitUntil([&] { return again.calls > 0; }, 30000));
        ASSERT_FALSE(again.error) << again.error->message.toStdString();
        ASSERT_TRUE(again.value && again.value->identifier);
        QString outsider;
        if (row.markedElsewhere) {
            // Shown by the search at once, while the sweep still waits for the copy kept.
            outsider = server.addFile(
                email, QJsonObject{{"name", name},
                                   {"mimeType", "application/vnd.google-apps.document"},
                                   {"parents", QJsonArray{elsewhere}},
                                   {"appProperties", QJsonObject{{QString(KQGoogleDrive::createMarkKey),
                                                                  reserved->byPlaceholder.value(QString())}}}});
            ASSERT_FALSE(outsider.isEmpty());
        }
        EXPECT_TRUE(dt::test::waitUntil([&] { return copies(false).size() == 1; }, 30000))
            << copies(false).size() << " copies";
        EXPECT_EQ(copies(false).join(", "), *again.value->identifier) << "the one answered is kept";
        if (row.foundByLookUp) {
            EXPECT_EQ(*again.value->identifier, lost.first()) << "the lost try's copy";
            EXPECT_EQ(requests("POST", "/copy$").size(), 1) << "not sent again";
            EXPECT_TRUE(copies(true).isEmpty());
        } else {
            EXPECT_EQ(copies(true).size(), lost.size()) << "the others are trashed, never deleted";
        }
        if (row.markedElsewhere) {
            EXPECT_FALSE(server.file(email, outsider).value("trashed").toBool()) << "left where it is";
        }
    }
}

TEST_F(KQGoogleDriveSingleItemTest, AnswersWithoutAFileAreFailures)
{
    CannedHttpServer canned("{}");
    ASSERT_TRUE(canned.listen(QHostAddress::LocalHost));
    auto other = KQGoogleDrive::create({QString::fromLatin1(fakedrive::kDriveScope)},
                                       googleapi::Endpoints::loopback(canned.baseUrl()));
    other->setAuthorization(std::make_shared<dt::test::StaticSession>("token", QString::fromLatin1(fakedrive::kDriveScope)));

    ItemResult copy;
    other->duplicate("some-file", "copy", "root", copy.completion());
    UploadResult upload;
    auto progress = platform::Progress::create();
    other->uploadFile(localFile("tiny"), "text/plain", progress, upload.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return copy.calls && upload.calls; }, 30000));
    EXPECT_TRUE(copy.error);
    EXPECT_FALSE(copy.value);
    ASSERT_TRUE(upload.error);
    EXPECT_TRUE(upload.placeholders && upload.placeholders->isEmpty());
    EXPECT_TRUE(upload.item && upload.item->isEmpty());
    // Short of its end: whoever gives the upload up cancels it; a failed try is no transfer done.
    EXPECT_FALSE(progress->isFinished());
}

TEST_F(KQGoogleDriveSingleItemTest, SmallUploadMapsThePlaceholderToTheNewFile)
{
    const QString parent = addFolder("Uploads");
    const QByteArray bytes = patterned(100 * 1024);
    auto file = localFile(bytes, parent);
    UploadResult result;
    auto progress = platform::Progress::create();
    drive->uploadFile(file, "application/octet-stream", progress, result.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
    EXPECT_FALSE(result.error);
    ASSERT_TRUE(result.item && result.item->identifier);
    const QString id = *result.item->identifier;
    EXPECT_EQ(result.placeholders, (QMap<QString, QString>{{file->id, id}}));
    EXPECT_EQ(result.item->parentFolderID, parent);
    EXPECT_EQ(result.item->filename, file->fileName);
    EXPECT_TRUE(server.content(email, id) == bytes);
    EXPECT_EQ(progress->totalUnitCount(), bytes.size());
    EXPECT_EQ(progress->completedUnitCount(), bytes.size());
    const auto posts = requests("POST", "^/upload/drive/v3/files$");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(QUrlQuery(posts[0].rawQuery).queryItemValue("uploadType"), "multipart");
}

TEST_F(KQGoogleDriveSingleItemTest, LargeUploadResumesAfterADroppedConnection)
{
    const QByteArray bytes = patterned(20 * 1024 * 1024);
    auto file = localFile(bytes);
    // The first chunk goes through; the connection of the second is dropped. QtNetwork
    // itself sends a request again twice when its connection closes before an answer (a
    // streamed chunk is read from the file again each time), so the third drop is the one
    // that reaches the upload.
    server.injectFault("PUT", "^/upload/drive/v3/files$", delay(0));
    fakedrive::Fault drop;
    drop.dropConnection = true;
    drop.count = 3;
    server.injectFault("PUT", "^/upload/drive/v3/files$", drop);
    googleapi::UploadOptions options;
    options.resumeDelay = std::chrono::milliseconds(5);
    // Two chunks of 8 MiB streamed from the file, then the last 4 MiB read whole.
    options.chunkSize = 8 * 1024 * 1024;
    options.lastChunkSize = 4 * 1024 * 1024;
    drive->setUploadOptions(options);

    UploadResult result;
    QList<qint64> seen;
    auto progress = watchedProgress(&seen);
    drive->uploadFile(file, "application/octet-stream", progress, result.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 180000));
    EXPECT_FALSE(result.error) << result.error->message.toStdString();
    ASSERT_TRUE(result.item && result.item->identifier);
    EXPECT_TRUE(server.content(email, *result.item->identifier) == bytes);
    EXPECT_EQ(progress->completedUnitCount(), bytes.size());

    // After the drops the session is asked for its status (an empty PUT), and the upload
    // goes on from the 8 MiB it holds: the second chunk again, then the last 4 MiB.
    const qint64 chunk = 8 * 1024 * 1024;
    QList<qint64> sizes;
    for (const auto& put : requests("PUT", "^/upload/drive/v3/files$"))
        sizes.append(put.bodySize);
    const qsizetype lastQuery = sizes.lastIndexOf(0);
    ASSERT_GT(lastQuery, 0) << "no status query";
    EXPECT_EQ(sizes.first(), chunk);
    EXPECT_EQ(sizes.mid(lastQuery + 1), (QList<qint64>{chunk, bytes.size() - 2 * chunk}));
}

TEST_F(KQGoogleDriveSingleItemTest, CancellingAnUploadAnswersTheUserCancelOnce)
{
    server.injectFault("POST", "^/upload/drive/v3/files$", delay(10000));
    UploadResult result;
    auto progress = platform::Progress::create();
    drive->uploadFile(localFile(patterned(1000)), "text/plain", progress, result.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return !requests("POST", "^/upload/").isEmpty(); }, 30000));
    progress->cancel();
    EXPECT_EQ(result.calls, 1);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain, "UserDidCancel");
    EXPECT_EQ(result.error->code, -7);
    EXPECT_TRUE(result.placeholders && result.placeholders->isEmpty());
    EXPECT_TRUE(result.item && result.item->isEmpty());
    dt::test::spinFor(100);
    EXPECT_EQ(result.calls, 1);
}

}  // namespace
