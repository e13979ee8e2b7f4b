// The database manager's uploads against the fake Drive, through the real upload queue: a
// folder tree with its files, actions held on placeholders reaching Drive afterwards, a large
// file with its progress, links and same-named items, failed answers, and download locations
// that stay in their folder or are reported when they cannot be prepared.

#include "tests/datalayer/GDatabaseManagerFixture.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/Notifications.h"
#include "platform/TemporaryRoot.h"
#include "tests/datalayer/PostedNotifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>

using dt::test::Posted;
using dt::test::waitUntil;

namespace {

// Drive's folder type; both the placeholders made for chosen folders and the folders Drive ends up
// holding are compared against it.
constexpr auto kFolderMimeType = "application/vnd.google-apps.folder";
using FolderMap = QMap<QString, QString>;

// Creates or truncates the file and writes the bytes; the ASSERT returns only from this helper, so
// the calling test keeps running after a failed open.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// mkpath makes every missing level, so one call builds a nested path such as "offline/sub".
void makeFolder(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

class GDatabaseManagerUploadsTest : public dt::test::datalayer::ManagerTest {
protected:
    // Every test writes its local files into the temporary directory, so it must exist before any
    // test body runs.
    void SetUp() override
    {
        ManagerTest::SetUp();
        useShortTimings();
        setOnline(true);
        ASSERT_TRUE(local.isValid());
    }

    // Keeps every progress fileProgress hands over, as the views do.
    void upload(const QStringList& paths, const QString& parent = "root")
    {
        // Each local path becomes a file URL; files and folders go through the same call, and a
        // folder upload hands over one progress for its folder stage and one per file.
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        manager->uploadAssets(urls, parent, [this](std::shared_ptr<platform::Progress> progress) {
            EXPECT_TRUE(progress);
            progresses.push_back(progress);
        });
    }

    // Every upload has ended and no placeholder is left.
    bool settled()
    {
        // Both are required: an empty upload queue alone would not show that every placeholder was
        // replaced or removed.
        return manager->uploadOperationQueue().operationCount() == 0 && manager->dummyNewCreatedItem().isEmpty();
    }

    QList<GData> placeholdersInMirror()
    {
        // Placeholders are told apart from Drive records by the "fab#" prefix; filterData(false)
        // lists only untrashed records, so a trashed placeholder would not be found here.
        QList<GData> found;
        for (const GData& record : manager->filterData(false))
            if (record.identifier.startsWith("fab#"))
                found << record;
        return found;
    }

    // The children of a Drive folder by name, each as its File resource.
    QMap<QString, QJsonObject> driveChildren(const QString& folder)
    {
        // A later child with the same name replaces an earlier one in this map, so tests expecting
        // same-named items count through childrenOf instead.
        QMap<QString, QJsonObject> byName;
        for (const QString& id : server.childrenOf(ann, folder)) {
            const QJsonObject file = server.file(ann, id);
            byName.insert(file.value("name").toString(), file);
        }
        return byName;
    }

    // Holds the files each test uploads; it is removed with its contents when the fixture is
    // destroyed.
    QTemporaryDir local;
};

TEST_F(GDatabaseManagerUploadsTest, FolderTreeArrivesWholeAndAMoveHeldOnItsFolderFollows)
{
    // Three nested levels, top/mid/deep, each with ten files whose content is the level name plus
    // the index, e.g. "mid3" for mid/f3.txt, so a file landing in the wrong folder shows as a
    // content mismatch.
    const QString top = local.filePath("top");
    const QStringList levels{top, top + "/mid", top + "/mid/deep"};
    for (const QString& level : levels) {
        makeFolder(level);
        for (int i = 0; i < 10; ++i)
            writeFile(level + QString("/f%1.txt").arg(i), QFileInfo(level).fileName().toUtf8() + QByteArray::number(i));
    }
    // A dot-file inside the chosen folder; the checks below expect it never to reach Drive.
    writeFile(top + "/.hidden", "not for Drive");

    // An item already on Drive, to be moved into the folder while it is being created.
    const QString loose = server.addFile(ann, {{"name", "loose.txt"}, {"mimeType", "text/plain"}, {"parents", QJsonArray{"root"}}});
    // Mirrored too, so moveItem below finds a local record to move.
    mirrorItem(loose, "loose.txt", "text/plain");

    // Listening starts before the upload, so the first folder-rename notification cannot be
    // missed.
    Posted renamed(Notifications::KQSignalProviderDidChangeFolders);
    upload({top});

    // The folders show at once; the files wait for them; one progress for the folder stage.
    const QList<GData> shown = placeholdersInMirror();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(progresses.size(), 1u);
    QString midPlaceholder;
    for (const GData& folder : shown) {
        EXPECT_EQ(folder.identifier.size(), 40);
        EXPECT_TRUE(folder.isUploading);
        EXPECT_EQ(folder.mimeType, kFolderMimeType);
        EXPECT_EQ(folder.capabilities.value("canDownload", true), false);
        if (folder.filename == "mid")
            midPlaceholder = folder.identifier;
    }
    ASSERT_FALSE(midPlaceholder.isEmpty());
    // The placeholder has no Drive identifier yet, so the batcher holds this move instead of
    // sending it.
    manager->moveItem(loose, midPlaceholder);
    ASSERT_EQ(batcher()->actionsOnHold().size(), 1);

    ASSERT_TRUE(waitUntil([&] { return settled() && manager->areCachedActionsCompleted(); }, 30000));
    // The folders are renamed once, all together, before any file is.
    ASSERT_TRUE(waitUntil([&] { return renamed.notifications.size() == 31; }));
    // Maps each placeholder identifier to its Drive identifier; its three keys must be exactly the
    // placeholders shown earlier.
    const FolderMap map = renamed.notifications.first().object.value<FolderMap>();
    ASSERT_EQ(map.size(), 3);
    for (const GData& folder : shown)
        EXPECT_TRUE(map.contains(folder.identifier));
    EXPECT_EQ(progresses.size(), 31u);

    // Drive holds the tree, each level with its ten files and its content; nothing hidden.
    QString parent = "root";
    // Walks down from root, finding each level by name under the previous level's Drive
    // identifier, which then becomes the parent for the next level.
    for (const QString& level : levels) {
        const QString name = QFileInfo(level).fileName();
        SCOPED_TRACE(name.toStdString());
        const auto children = driveChildren(parent);
        ASSERT_TRUE(children.contains(name));
        const QString folder = children.value(name).value("id").toString();
        EXPECT_EQ(children.value(name).value("mimeType").toString(), kFolderMimeType);
        const auto files = driveChildren(folder);
        for (int i = 0; i < 10; ++i) {
            const QJsonObject file = files.value(QString("f%1.txt").arg(i));
            EXPECT_EQ(server.content(ann, file.value("id").toString()), name.toUtf8() + QByteArray::number(i));
            const auto record = manager->data(file.value("id").toString());
            ASSERT_TRUE(record);
            EXPECT_EQ(record->parentFolderID, folder);
            EXPECT_FALSE(record->isUploading);
        }
        EXPECT_FALSE(files.contains(".hidden"));
        const auto folderRecord = manager->data(folder);
        ASSERT_TRUE(folderRecord);
        EXPECT_FALSE(folderRecord->isUploading);
        EXPECT_EQ(folderRecord->parentFolderID, parent);
        parent = folder;
    }

    // The held move reached Drive under the folder's Drive identifier.
    const QString mid = map.value(midPlaceholder);
    EXPECT_EQ(server.file(ann, loose).value("parents").toArray(), QJsonArray{mid});
    EXPECT_EQ(manager->data(loose)->parentFolderID, mid);
    EXPECT_TRUE(placeholdersInMirror().isEmpty());
    EXPECT_EQ(server.checkConsistency(), QString());
    EXPECT_EQ(manager->database().checkConsistency(), QStringList());
}

TEST_F(GDatabaseManagerUploadsTest, LargeFileReportsItsProgressAndReplacesItsPlaceholder)
{
    // 20 MiB; Qt::Uninitialized skips zeroing because every byte is overwritten next.
    QByteArray content(20 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    // A fixed seed makes the content repeatable; the fill counts 32-bit words, so size/4 =
    // 5,242,880 words cover the whole buffer.
    generator.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    const QString path = local.filePath("big.bin");
    writeFile(path, content);

    upload({path});
    ASSERT_EQ(progresses.size(), 1u);
    const auto progress = progresses.front();
    QList<double> seen;
    // The context object drops the connection when the test returns; each change records the
    // fraction done so far.
    QObject context;
    QObject::connect(progress.get(), &platform::Progress::changed, &context,
                     [&] { seen << progress->fractionCompleted(); });
    const QList<GData> shown = placeholdersInMirror();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().size, content.size());
    EXPECT_EQ(shown.first().fileExtension, "bin");

    ASSERT_TRUE(waitUntil([&] { return settled(); }, 60000));
    const auto root = driveChildren("root");
    ASSERT_TRUE(root.contains("big.bin"));
    const QString id = root.value("big.bin").value("id").toString();
    EXPECT_EQ(server.content(ann, id), content);
    // Progress units are bytes: both counts end at 20,971,520.
    EXPECT_EQ(progress->completedUnitCount(), content.size());
    EXPECT_EQ(progress->totalUnitCount(), content.size());
    // At least one fraction strictly between 0 and 1 shows progress was reported while the
    // transfer ran, not only at its start and end.
    EXPECT_TRUE(std::any_of(seen.cbegin(), seen.cend(), [](double f) { return f > 0 && f < 1; }));
    const auto record = manager->data(id);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->isUploading);
    EXPECT_TRUE(placeholdersInMirror().isEmpty());
}

TEST_F(GDatabaseManagerUploadsTest, FilePlaceholdersDescribeTheChosenFilesAndDriveGetsTheirType)
{
    struct Row {
        const char* what;
        QString name;
        QString mimeType;
        QString fileExtension;
    };
    // Each file's content is its own name, so the expected size is the name's length, e.g. 9 bytes
    // for notes.txt; a name without a known extension gets binary/octet-stream and an empty
    // extension.
    const std::vector<Row> rows{
        {"a known extension", "notes.txt", "text/plain", "txt"},
        {"no extension and no type", "README", "binary/octet-stream", ""},
        {"a hidden file chosen directly", ".env", "binary/octet-stream", ""},
    };
    QStringList paths;
    for (const Row& row : rows) {
        paths << local.filePath(row.name);
        writeFile(paths.last(), row.name.toUtf8());
    }
    // Matches every POST to the upload endpoint and keeps status 200, so the uploads still
    // succeed.
    server.injectFault("POST", "^/upload/drive/v3/files", fakedrive::Fault{200, {}, 3, 300});
    upload(paths);
    // One progress per file, each its own, before the call returns.
    ASSERT_EQ(progresses.size(), rows.size());
    EXPECT_NE(progresses[0], progresses[1]);
    const QList<GData> shown = placeholdersInMirror();
    ASSERT_EQ(shown.size(), int(rows.size()));

    ASSERT_TRUE(waitUntil([&] { return settled(); }, 15000));
    const auto root = driveChildren("root");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto placeholder = std::find_if(shown.cbegin(), shown.cend(),
                                              [&](const GData& data) { return data.filename == row.name; });
        ASSERT_NE(placeholder, shown.cend());
        EXPECT_EQ(placeholder->mimeType, row.mimeType);
        EXPECT_EQ(placeholder->fileExtension, row.fileExtension);
        EXPECT_EQ(placeholder->size, row.name.size());
        EXPECT_EQ(placeholder->owner, ann);
        EXPECT_EQ(placeholder->parentFolderID, "root");
        // A file placeholder carries no capabilities, unlike a folder placeholder, which carries
        // canDownload false.
        EXPECT_TRUE(placeholder->capabilities.isEmpty());
        EXPECT_TRUE(placeholder->isUploading);
        ASSERT_TRUE(root.contains(row.name));
        EXPECT_EQ(root.value(row.name).value("mimeType").toString(), row.mimeType);
        EXPECT_EQ(server.content(ann, root.value(row.name).value("id").toString()), row.name.toUtf8());
    }
}

TEST_F(GDatabaseManagerUploadsTest, ActionsHeldOnAFilePlaceholderReachDriveUnderItsIdentifier)
{
    // Drive's answer is held back long enough to act on the placeholder.
    server.injectFault("POST", "^/upload/drive/v3/files", fakedrive::Fault{200, {}, 1, 400});
    writeFile(local.filePath("draft.txt"), "draft");
    upload({local.filePath("draft.txt")});
    const QList<GData> shown = placeholdersInMirror();
    ASSERT_EQ(shown.size(), 1);
    // Both actions name the placeholder identifier, so both are held, as the count of two shows.
    manager->renameItem(shown.first().identifier, "final.txt");
    manager->starItem(shown.first().identifier);
    EXPECT_EQ(batcher()->actionsOnHold().size(), 2);

    ASSERT_TRUE(waitUntil([&] { return settled() && manager->areCachedActionsCompleted(); }, 15000));
    const auto root = driveChildren("root");
    // Only the final name is on Drive: the held rename was applied to the uploaded file instead of
    // creating a second one.
    ASSERT_EQ(root.keys(), QStringList{"final.txt"});
    EXPECT_TRUE(root.value("final.txt").value("starred").toBool());
    const auto record = manager->data(root.value("final.txt").value("id").toString());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->filename, "final.txt");
    EXPECT_TRUE(record->isStarred);
}

TEST_F(GDatabaseManagerUploadsTest, LinksInsideAChosenFolderAreNeverFollowed)
{
    // A second temporary directory outside the chosen tree holds the link targets.
    QTemporaryDir outside;
    writeFile(outside.filePath("secret.txt"), "secret");
    makeFolder(outside.filePath("private"));
    writeFile(outside.filePath("private/key.txt"), "key");
    const QString tree = local.filePath("tree");
    makeFolder(tree);
    writeFile(tree + "/a.txt", "a");
    // Three kinds of link: to a file, to a folder, and one whose target does not exist; none may
    // be uploaded.
    ASSERT_TRUE(QFile::link(outside.filePath("secret.txt"), tree + "/secret-link.txt"));
    ASSERT_TRUE(QFile::link(outside.filePath("private"), tree + "/private-link"));
    ASSERT_TRUE(QFile::link(outside.filePath("nothing"), tree + "/dangling"));

    upload({tree});
    ASSERT_TRUE(waitUntil([&] { return settled(); }, 15000));

    const auto root = driveChildren("root");
    ASSERT_TRUE(root.contains("tree"));
    const auto inside = driveChildren(root.value("tree").value("id").toString());
    EXPECT_EQ(inside.keys(), QStringList{"a.txt"});
    EXPECT_EQ(server.checkConsistency(), QString());
    // No request path may name the linked file or the linked folder's content.
    for (const auto& entry : server.requestLog())
        EXPECT_FALSE(entry.path.contains("key") || entry.path.contains("secret")) << entry.path.toStdString();
}

TEST_F(GDatabaseManagerUploadsTest, ItemsOfOneNameFromTwoFoldersBothArrive)
{
    makeFolder(local.filePath("one"));
    makeFolder(local.filePath("two"));
    writeFile(local.filePath("one/same.txt"), "first");
    writeFile(local.filePath("two/same.txt"), "second");
    makeFolder(local.filePath("one/docs"));
    makeFolder(local.filePath("two/docs"));
    writeFile(local.filePath("two/docs/inner.txt"), "inner");

    // Two same.txt files from different folders, two docs folders, and one/same.txt chosen a
    // second time; choosing that path again must not add a third same.txt.
    upload({local.filePath("one/same.txt"), local.filePath("two/same.txt"), local.filePath("one/docs"),
            local.filePath("two/docs"), local.filePath("one/same.txt")});
    ASSERT_TRUE(waitUntil([&] { return settled(); }, 15000));

    // A multimap keeps both same-named children, which the name-keyed driveChildren would collapse
    // into one.
    QMultiMap<QString, QString> byName;
    for (const QString& id : server.childrenOf(ann, "root"))
        byName.insert(server.file(ann, id).value("name").toString(), id);
    const QStringList files = byName.values("same.txt");
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ((QSet<QByteArray>{server.content(ann, files[0]), server.content(ann, files[1])}),
              (QSet<QByteArray>{"first", "second"}));
    const QStringList folders = byName.values("docs");
    ASSERT_EQ(folders.size(), 2);
    // Only two/docs holds a file, so the two docs folders together hold exactly one child,
    // whichever is which.
    EXPECT_EQ(server.childrenOf(ann, folders[0]).size() + server.childrenOf(ann, folders[1]).size(), 1);
}

TEST_F(GDatabaseManagerUploadsTest, FailedAnswersRemoveThePlaceholderAndAreReported)
{
    struct Row {
        const char* what;
        fakedrive::Fault fault;
    };
    // Two answers carry status 200 but no usable file resource, and one is a 404 refusal.
    const std::vector<Row> rows{
        {"an answer without a file resource", fakedrive::Fault{200, {}, 1, 0, false, false, R"({"kind":"drive#file"})"}},
        {"an answer that is not JSON", fakedrive::Fault{200, {}, 1, 0, false, false, "<html>ok</html>"}},
        {"a refused request", fakedrive::Fault{404, "notFound", 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clearing first means each row sees only its own fault.
        server.clearFaults();
        server.injectFault("POST", "^/upload/drive/v3/files", row.fault);
        Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        // A fresh UUID in each name keeps the rows apart, since the last check looks the file up
        // by name under root.
        const QString path = local.filePath(QString("lost-%1.txt").arg(QUuid::createUuid().toString(QUuid::Id128)));
        writeFile(path, "lost");
        upload({path});
        const QList<GData> shown = placeholdersInMirror();
        ASSERT_EQ(shown.size(), 1);

        ASSERT_TRUE(waitUntil([&] { return settled(); }, 20000));
        // The placeholder identifier was captured before the answer arrived; its record must be
        // gone, not left behind.
        EXPECT_FALSE(manager->data(shown.first().identifier));
        EXPECT_TRUE(placeholdersInMirror().isEmpty());
        ASSERT_TRUE(waitUntil([&] { return !errors.notifications.isEmpty(); }));
        // Gives a duplicate report time to arrive before the count is held to exactly one.
        dt::test::spinFor(50);
        ASSERT_EQ(errors.notifications.size(), 1);
        const auto error = errors.notifications.first().object.value<platform::Error>();
        EXPECT_EQ(error.code, 10);
        EXPECT_EQ(error.userInfo.value(platform::kErrorEmailKey).toString(), ann);
        EXPECT_FALSE(driveChildren("root").contains(QFileInfo(path).fileName()));
    }
}

TEST_F(GDatabaseManagerUploadsTest, FolderStageOfflineLeavesNoPlaceholderAndSaysWhy)
{
    makeFolder(local.filePath("offline/sub"));
    writeFile(local.filePath("offline/sub/a.txt"), "a");
    // The change is delivered before upload is called, so the manager already sees no connection
    // when the folder stage starts.
    network->setPath(platform::NetworkPath::Status::unsatisfied);
    network->waitUntilDelivered();
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);

    upload({local.filePath("offline")});
    EXPECT_TRUE(placeholdersInMirror().isEmpty());
    EXPECT_TRUE(manager->dummyNewCreatedItem().isEmpty());
    EXPECT_TRUE(progresses.empty());
    EXPECT_EQ(manager->uploadOperationQueue().operationCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return errors.notifications.size() == 1; }));
    EXPECT_EQ(errors.notifications.first().object.value<platform::Error>().code,
              DatabaseErrors::noNetwork().code);
    // The folder stage stopped before asking Drive for identifiers.
    EXPECT_EQ(requestsTo("/generateIds"), 0);
}

TEST_F(GDatabaseManagerUploadsTest, DownloadLocationsStayInTheirFolderOrAreReported)
{
    std::optional<platform::Error> rootError;
    // canonicalFilePath resolves symbolic links, so a temporary root reached through a link still
    // compares equal to the canonical paths below.
    const QString root = QFileInfo(platform::TemporaryRoot::path(&rootError)).canonicalFilePath();
    ASSERT_FALSE(rootError);
    const QString downloads = root + "/" + ann + "/Download/";

    struct Row {
        const char* what;
        QString identifier;
        QString filename;
    };
    const std::vector<Row> rows{
        {"parent steps in the name", "item-1", "../../../escape.txt"},
        {"parent steps in the identifier", "../../escape", "a.txt"},
        {"an absolute name", "item-2", "/etc/passwd"},
        {"only dots", "..", ".."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::optional<platform::Error> error;
        // Every one of these names and identifiers must still give a place inside the account's
        // download folder, with no error.
        const QString path = manager->downloadURL(row.identifier, row.filename, std::nullopt, &error).toLocalFile();
        EXPECT_FALSE(error);
        EXPECT_TRUE(path.startsWith(downloads)) << path.toStdString();
        // After the prefix exactly one slash remains, one folder per item and the file inside it,
        // so nothing stepped out of the download folder or went deeper.
        EXPECT_EQ(path.mid(downloads.size()).count('/'), 1) << path.toStdString();
        // Preparing the place creates an empty file there.
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(QFileInfo(path).size(), 0);
    }

    // A file where the item's folder should be: the place cannot be made, and the user hears.
    writeFile(downloads + "blocked", "in the way");
    mirrorItem("blocked", "report.txt", "text/plain");
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    std::optional<platform::Error> error;
    manager->downloadURL("blocked", "report.txt", std::nullopt, &error);
    ASSERT_TRUE(error);
    ASSERT_TRUE(waitUntil([&] { return errors.notifications.size() == 1; }));
    EXPECT_EQ(errors.notifications.first().object.value<platform::Error>().userInfo.value(platform::kErrorEmailKey),
              ann);

    // The download that needs that place stops at once instead of failing later.
    const auto answer = downloadAnswerAtOnce("blocked", local.path());
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    ASSERT_TRUE(waitUntil([&] { return errors.notifications.size() == 2; }));
    dt::test::spinFor(50);
    EXPECT_EQ(manager->downloadOperationQueue().operationCount(), 0);
    EXPECT_FALSE(manager->data("blocked")->isDownloading);
    EXPECT_EQ(requestsTo("/files/blocked"), 0);
}

// An upload that met Drive out of reach waits; it ends only by the user's cancel (quietly),
// by Drive refusing it once back, or by its file changing meanwhile, each refusal naming what
// stayed home. Its progress ends with it and nothing reaches Drive.
TEST_F(GDatabaseManagerUploadsTest, AnUploadWaitingForDriveEndsOnlyByCancelRefusalOrAChangedFile)
{
    struct Row {
        const char* what;
        bool folder;
        std::function<void(platform::Progress& waiting, const QString& file)> meanwhile;
        std::optional<qint64> told;  // the code that names the file, none for a quiet end
        QString named;
    };
    // Cancelling is the quiet ending: its rows expect no named error.
    const auto cancel = [](platform::Progress& waiting, const QString&) { waiting.cancel(); };
    const std::vector<Row> rows{
        {"a file the user cancels", false, cancel, std::nullopt, {}},
        {"a file Drive refuses once back", false,
         [this](platform::Progress&, const QString&) {
             // Injected while Drive is still unreachable, so a single 400 is the first answer once
             // connections return.
             server.injectFault("POST", "^/upload/", fakedrive::Fault{400, "badRequest", 1});
         },
         DatabaseErrors::errorUploadCancelled().code, "\u201Ca.txt\u201D was not uploaded: Bad Request"},
        {"a file changed while it waited", false,
         [](platform::Progress&, const QString& file) {
             // Appending changes the file while the upload waits, which the upload reports as a
             // changed file.
             QFile grown(file);
             ASSERT_TRUE(grown.open(QIODevice::Append));
             grown.write(" and more");
         },
         DatabaseErrors::errorFileNotUploaded().code,
         "\u201Ca.txt\u201D changed while it was being uploaded and was not uploaded"},
        {"a folder the user cancels", true, cancel, std::nullopt, {}},
        {"a folder Drive refuses once back", true,
         [this](platform::Progress&, const QString&) {
             // A folder upload starts by asking Drive for identifiers; refusing that request fails
             // the folder, and the expected message also names the file inside, which stayed home.
             server.injectFault("GET", "generateIds", fakedrive::Fault{400, "badRequest", 1});
         },
         DatabaseErrors::errorUploadCancelled().code,
         "\u201Ctree\u201D was not uploaded: Bad Request\n\u201Ctree/a.txt\u201D was not uploaded"},
    };
    // Short retries keep waiting, retrying and giving up within the test's timeouts.
    batcher()->setRetryPolicy({4, std::chrono::milliseconds(20), std::chrono::milliseconds(100)});
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        server.clearFaults();
        progresses.clear();
        // Each row gets its own tryN directory, but the folder inside is always "tree", so the
        // expected messages can name "tree" and "tree/a.txt" whatever the row.
        const QString folder = local.filePath(QString("try%1/tree").arg(++made));
        makeFolder(folder);
        const QString file = folder + "/a.txt";
        writeFile(file, "a");
        // Drive refuses connections until they are allowed again below, so the upload meets Drive
        // out of reach and pauses.
        server.refuseConnections(600000);
        Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        upload({row.folder ? folder : file});
        ASSERT_TRUE(waitUntil([&] { return !progresses.empty() && progresses.back()->isPaused(); }))
            << "it waits for Drive";
        EXPECT_GE(manager->unfinishedUploadCount(), 1);
        const auto waiting = progresses.back();

        row.meanwhile(*waiting, file);
        server.refuseConnections(0);
        ASSERT_TRUE(waitUntil([&] { return settled() && manager->unfinishedUploadCount() == 0; }, 15000));
        // Cancelled and finished both count as an ended progress; either way it must no longer be
        // paused.
        EXPECT_TRUE(waiting->isCancelled() || waiting->isFinished()) << "its progress ends";
        EXPECT_FALSE(waiting->isPaused());
        EXPECT_TRUE(placeholdersInMirror().isEmpty());
        dt::test::spinFor(50);  // a late try would go now
        EXPECT_TRUE(driveChildren("root").isEmpty()) << "nothing reached Drive";
        QList<platform::Error> told;
        for (const auto& notification : errors.notifications) {
            const auto error = notification.object.value<platform::Error>();
            // Offline and generic errors are expected while Drive is unreachable, so only the
            // remaining errors count as the row's own report.
            if (error.code != DatabaseErrors::noNetwork().code && error.code != DatabaseErrors::otherErrors().code)
                told << error;
        }
        if (!row.told) {
            EXPECT_TRUE(told.isEmpty());
            continue;
        }
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().code, *row.told);
        EXPECT_EQ(told.first().message, row.named);
    }
}

}  // namespace

namespace {

// More files than go at once, chosen while the network monitor says there is no connection:
// each upload that starts meets it and waits, none cancels the others, and once the network is
// back every file arrives once, the user told only that the network is gone.
TEST_F(GDatabaseManagerUploadsTest, UploadsStartedWhileOfflineWaitAndAllArriveOnceOnline)
{
    batcher()->setRetryPolicy({4, std::chrono::milliseconds(20), std::chrono::milliseconds(100)});
    QStringList names;
    QList<QString> paths;
    // Two more files than run at once, so two of them never start while offline.
    for (int i = 1; i <= GDatabaseManager::maxConcurrentTransfers + 2; ++i) {
        // Zero-padded, e.g. offline01, so the name-sorted keys of driveChildren come back in the
        // same order as names; unpadded, offline10 would sort before offline2.
        names << QString("offline%1.txt").arg(i, 2, 10, QChar('0'));
        paths << local.filePath(names.last());
        writeFile(paths.last(), names.last().toUtf8());
    }
    setOnline(false);
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    upload(paths);
    // Only the uploads that started pause; the rest stay queued, yet every file counts as
    // unfinished and has a placeholder.
    ASSERT_TRUE(waitUntil([&] {
        return std::count_if(progresses.cbegin(), progresses.cend(), [](const auto& p) { return p->isPaused(); })
            == GDatabaseManager::maxConcurrentTransfers;
    })) << "those that started wait";
    EXPECT_EQ(manager->unfinishedUploadCount(), names.size());
    EXPECT_EQ(placeholdersInMirror().size(), names.size());

    setOnline(true);
    ASSERT_TRUE(waitUntil([&] { return settled(); }, 30000));
    QStringList arrived = driveChildren("root").keys();
    EXPECT_EQ(arrived, names);
    // The child count shows that no file arrived twice.
    EXPECT_EQ(server.childrenOf(ann, "root").size(), names.size()) << "each once";
    EXPECT_TRUE(placeholdersInMirror().isEmpty());
    for (const auto& notification : errors.notifications)
        EXPECT_EQ(notification.object.value<platform::Error>().code, DatabaseErrors::noNetwork().code);
}

}  // namespace
