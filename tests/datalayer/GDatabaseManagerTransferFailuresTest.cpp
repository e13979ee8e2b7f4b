// Transfers and item creations of the database manager that fail, against the fake Drive:
// each tells the user once, with the account's e-mail, and leaves no placeholder, no partial
// file and no progress running. Finished transfers leave nothing in the temporary folder,
// which lies on disk under the cache folder; a downloaded file gets the user's usual mode;
// and a file system too small for a download, or for its copy into the chosen folder, says
// so while an upload still goes.

#include "tests/datalayer/GDatabaseManagerFixture.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/Notifications.h"
#include "datalayer/TransferFailure.h"
#include "platform/ContentType.h"
#include "platform/TemporaryRoot.h"
#include "tests/datalayer/PostedNotifications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

using dt::test::Posted;
using dt::test::waitUntil;

namespace {

// Files on the fake Drive with this MIME type count as folders, and only their children are also
// listed by the first test's final check.
constexpr auto kFolderMimeType = "application/vnd.google-apps.folder";

// Opening with WriteOnly truncates any existing file. A failed open ends only this helper, not the
// calling test, though the failure is still recorded.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// An unreadable or absent file yields the "<missing>" marker instead of an empty array, so a
// missing file never equals expected content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file below `folder`, hidden ones included.
QStringList filesBelow(const QString& folder)
{
    // Hidden catches dot-named partial files. System catches special files such as the FIFO from
    // the pipe row, so such leftovers make the emptiness checks fail.
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// Fills size / 4 32-bit words, and every caller passes a multiple of 1 MiB. Because the generator
// is seeded, the same seed gives the same bytes, so content comparisons stay reproducible between
// runs.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// Adds two scratch folders to the manager fixture: local holds files to upload and chosen receives
// downloads. Every Progress the manager hands back is collected in progresses so the tests can
// check that each one ended.
class GDatabaseManagerTransferFailuresTest : public dt::test::datalayer::ManagerTest {
protected:
    // The base SetUp must run first, since the helpers below use its manager and server. The
    // isValid checks stop the test if either temporary folder could not be created.
    void SetUp() override
    {
        ManagerTest::SetUp();
        useShortTimings();
        setOnline(true);
        ASSERT_TRUE(local.isValid());
        ASSERT_TRUE(chosen.isValid());
    }

    // Each local path becomes a file URL and all of them go into one uploadAssets call targeting
    // "root". Every progress the callback receives is kept.
    void upload(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        manager->uploadAssets(urls, "root",
                              [this](std::shared_ptr<platform::Progress> progress) { progresses.push_back(progress); });
    }

    // The fourth argument is true exactly when an export type is given. Null progresses are
    // skipped so the later isFinished/isCancelled loops only see real objects.
    void download(const QString& id, const QString& folder, std::optional<platform::ContentType> type = std::nullopt)
    {
        manager->downloadAsset(id, QUrl::fromLocalFile(folder), type, type.has_value(),
                               [this](std::shared_ptr<platform::Progress> progress) {
                                   if (progress)
                                       progresses.push_back(progress);
                               });
    }

    // Creates the file under root on the fake Drive and sets content only when some is given, so
    // Google-type items stay contentless. It then mirrors the item with its byte size so the
    // manager can find it by id.
    QString addDriveItem(const QString& name, const QString& mimeType, const QByteArray& content = {})
    {
        const QString id =
            server.addFile(ann, QJsonObject{{"name", name}, {"mimeType", mimeType}, {"parents", QJsonArray{"root"}}});
        if (!content.isEmpty())
            server.setContent(ann, id, content);
        mirrorItem(id, name, mimeType, content.size());
        return id;
    }

    // A transfer counts as finished only when both operation queues are empty, no dummy created
    // item is pending, and no record still carries an uploading or downloading flag. Waiting for
    // the error alone would miss work still running.
    bool settled()
    {
        if (manager->uploadOperationQueue().operationCount() != 0 || manager->downloadOperationQueue().operationCount() != 0
            || !manager->dummyNewCreatedItem().isEmpty())
            return false;
        for (const GData& record : manager->filterData(false)) {
            if (record.isUploading || record.isDownloading)
                return false;
        }
        return true;
    }

    // The per-account folder under the temporary root, named by passing ann through safeComponent.
    // Finished or failed transfers must leave it empty.
    QString accountFolder() const
    {
        return platform::TemporaryRoot::path() + "/" + platform::TemporaryRoot::safeComponent(ann);
    }

    QTemporaryDir local;
    QTemporaryDir chosen;
};

// Each row performs one failing action, then the loop checks that exactly one error is posted with
// the expected code and that nothing is left behind.
TEST_F(GDatabaseManagerTransferFailuresTest, EachFailureIsPostedOnceWithTheAccountAndLeavesNothingBehind)
{
    struct Row {
        const char* what;
        std::function<void()> act;
        qint64 code;
    };
    const std::vector<Row> rows{
        {"upload of a file deleted after it was chosen",
         [&] {
             writeFile(local.filePath("gone.txt"), "soon gone");
             upload({local.filePath("gone.txt")});
             QFile::remove(local.filePath("gone.txt"));
         },
         DatabaseErrors::errorFileNotUploaded().code},
        {"upload of a file changed while it goes",
         [&] {
             const QString path = local.filePath("growing.bin");
             writeFile(path, randomBytes(12 * 1024 * 1024, 3));
             // The first chunk is held at Drive while the file changes.
             server.injectFault("PUT", "^/upload/drive/v3/files", fakedrive::Fault{200, {}, 1, 800});
             upload({path});
             // Waits until the upload has a nonzero total, meaning the manager has sized the file,
             // so the append below happens mid-transfer rather than before the upload starts.
             ASSERT_TRUE(waitUntil([&] { return !progresses.empty() && progresses.back()->totalUnitCount() > 0; }));
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("more");
         },
         DatabaseErrors::errorFileNotUploaded().code},
        {"upload of a pipe",
         [&] {
             // Creates a FIFO with mode 0600, a path that exists but is not a regular file.
             ASSERT_EQ(::mkfifo(QFile::encodeName(local.filePath("pipe")).constData(), 0600), 0);
             upload({local.filePath("pipe")});
         },
         DatabaseErrors::errorFileNotUploaded().code},
        {"upload of a file that no longer exists", [&] { upload({local.filePath("never-there.txt")}); },
         DatabaseErrors::errorFileNotUploaded().code},
        {"download into a folder removed meanwhile",
         [&] {
             const QString id = addDriveItem("a.txt", "text/plain", "content");
             const QString folder = chosen.filePath("removed");
             // The folder exists when the download is queued and is removed right after, so the
             // failure comes during the transfer rather than at the call.
             QDir().mkdir(folder);
             download(id, folder);
             QDir(folder).removeRecursively();
         },
         DatabaseErrors::errorDownloadCancelled().code},
        {"download into a folder that is a file",
         [&] {
             const QString id = addDriveItem("b.txt", "text/plain", "content");
             writeFile(chosen.filePath("plain"), "not a folder");
             download(id, chosen.filePath("plain"));
         },
         DatabaseErrors::errorDownloadCancelled().code},
        {"export to a type without a MIME type",
         [&] {
             const QString id = addDriveItem("Budget", "application/vnd.google-apps.document");
             download(id, chosen.path(), platform::ContentType::image());  // no MIME type
         },
         DatabaseErrors::errorDownloadCancelled().code},
        {"new folder made offline",
         [&] {
             // Going offline only around the call means the network state is restored for the wait
             // and for the rows that follow.
             setOnline(false);
             manager->createNewFolder("New", "root");
             setOnline(true);
         },
         DatabaseErrors::noNetwork().code},
        {"duplicate made offline",
         [&] {
             const QString id = addDriveItem("c.txt", "text/plain", "content");
             setOnline(false);
             manager->duplicateFile(id, "root");
             setOnline(true);
         },
         DatabaseErrors::noNetwork().code},
        {"alias made offline",
         [&] {
             const QString id = addDriveItem("d.txt", "text/plain", "content");
             setOnline(false);
             manager->makeAliasFile(id, "root");
             setOnline(true);
         },
         DatabaseErrors::noNetwork().code},
        {"folder tree whose inner folder Drive refuses",
         [&] {
             const QString top = local.filePath("top");
             QDir().mkpath(top + "/inner");
             writeFile(top + "/beside.txt", "goes");
             writeFile(top + "/inner/beneath.txt", "stays");
             // The two faults are injected in sequence for the same route. The second returns 400
             // with "invalid", which is the refusal this row expects.
             server.injectFault("POST", "^/drive/v3/files$", fakedrive::Fault{200, {}, 1, 0});
             server.injectFault("POST", "^/drive/v3/files$", fakedrive::Fault{400, "invalid", 1});
             upload({top});
         },
         DatabaseErrors::errorUploadCancelled().code},  // naming top/inner/beneath.txt
    };
    // Each row gets its own Posted listener, so the count of one below covers only that row's
    // posts.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        row.act();
        // Requires both an error post and a settled manager, with up to 20 s allowed because the
        // growing-file row sends 12 MiB.
        ASSERT_TRUE(waitUntil([&] { return !errors.notifications.isEmpty() && settled(); }, 20000));
        dt::test::spinFor(100);  // a second post would come now

        ASSERT_EQ(errors.notifications.size(), 1);
        const auto posted = errors.notifications.first().object.value<platform::Error>();
        EXPECT_EQ(posted.code, row.code);
        EXPECT_EQ(posted.userInfo.value(platform::kErrorEmailKey).toString(), ann);
        for (const GData& record : manager->filterData(false))
            EXPECT_FALSE(record.identifier.startsWith("fab#") || record.isUploading) << record.filename.toStdString();
        // filter("/.") keeps only paths containing a dot-named component, so only hidden partial
        // files in chosen fail this check.
        EXPECT_EQ(filesBelow(chosen.path()).filter("/."), QStringList());
        EXPECT_EQ(filesBelow(accountFolder()), QStringList());
        for (const auto& progress : progresses)
            EXPECT_TRUE(progress->isFinished() || progress->isCancelled());
        // Clearing progresses and faults keeps one row's leftovers out of the next row's checks.
        progresses.clear();
        server.clearFaults();
    }
    // The refused folder's file never went; the one beside it did.
    QStringList onDrive;
    // Lists root's children plus one level inside each root folder. Together with the rows' names,
    // this covers everything the failed uploads could have created up to that depth.
    for (const QString& id : server.childrenOf(ann, "root")) {
        const QJsonObject file = server.file(ann, id);
        onDrive << file.value("name").toString();
        if (file.value("mimeType").toString() == kFolderMimeType)
            for (const QString& child : server.childrenOf(ann, id))
                onDrive << server.file(ann, child).value("name").toString();
    }
    EXPECT_TRUE(onDrive.contains("beside.txt"));
    EXPECT_FALSE(onDrive.contains("beneath.txt"));
    EXPECT_FALSE(onDrive.contains("inner"));
    EXPECT_FALSE(onDrive.contains("gone.txt"));
    EXPECT_FALSE(onDrive.contains("growing.bin"));
}

TEST_F(GDatabaseManagerTransferFailuresTest, FinishedTransfersLeaveNothingAndADownloadGetsTheUsualMode)
{
    // XDG_CACHE_HOME must be set. Both the canonical and the literal prefix are accepted, since
    // the cache path may pass through a symlink.
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    ASSERT_FALSE(cache.isEmpty());
    EXPECT_TRUE(platform::TemporaryRoot::path().startsWith(QDir(cache).canonicalPath() + "/")
                || platform::TemporaryRoot::path().startsWith(cache + "/"));

    // With umask 022 the usual file mode is 0666 & ~022 = 0644, which is what the stat check below
    // expects. The previous mask is restored once the wait ends.
    const mode_t previous = ::umask(022);
    const QByteArray content = randomBytes(3 * 1024 * 1024, 5);
    const QString id = addDriveItem("photo.jpg", "image/jpeg", content);
    download(id, chosen.path());
    writeFile(local.filePath("report.txt"), "uploaded");
    upload({local.filePath("report.txt")});
    ASSERT_TRUE(waitUntil([&] { return settled() && QFileInfo::exists(chosen.filePath("photo.jpg")); }, 20000));
    ::umask(previous);

    EXPECT_EQ(readAll(chosen.filePath("photo.jpg")), content);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(chosen.filePath("photo.jpg")).constData(), &info), 0);
    // Masking with 07777 drops the file-type bits, leaving permission, setuid, setgid and sticky
    // bits to compare.
    EXPECT_EQ(info.st_mode & 07777, mode_t(0644));
    // The photo must be the only file in chosen, so no hidden part file or second copy may remain.
    EXPECT_EQ(filesBelow(chosen.path()), QStringList{chosen.filePath("photo.jpg")});
    EXPECT_EQ(filesBelow(accountFolder()), QStringList());
    EXPECT_TRUE(readAll(local.filePath("report.txt")) == "uploaded");  // read where it is, not moved
}

// A file system with room for 1 MiB per file, as a size limit on this process: the download
// that does not fit reports the full disk; the upload needs no room there at all.
TEST_F(GDatabaseManagerTransferFailuresTest, AFullDiskIsReportedAndAnUploadStillGoes)
{
    // 4 MiB is four times the 1 MiB file-size limit set below, so writing the download cannot fit.
    const QByteArray big = randomBytes(4 * 1024 * 1024, 9);
    const QString id = addDriveItem("big.bin", "application/octet-stream", big);
    writeFile(local.filePath("outgoing.bin"), big);

    rlimit previous {};
    // The previous limit is saved so it can be restored right after the wait.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    rlimit small = previous;
    // Only the soft limit is lowered, leaving rlim_max unchanged so setrlimit can raise it back
    // without privilege.
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    download(id, chosen.path());
    upload({local.filePath("outgoing.bin")});
    // The result is kept and the limit and handler are restored before asserting, so a failed
    // assertion does not leave the process limited.
    const bool done = waitUntil([&] { return !errors.notifications.isEmpty() && settled(); }, 30000);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(done);
    dt::test::spinFor(100);

    ASSERT_EQ(errors.notifications.size(), 1);
    const auto posted = errors.notifications.first().object.value<platform::Error>();
    EXPECT_EQ(posted.code, DatabaseErrors::errorDownloadCancelled().code);
    EXPECT_EQ(posted.userInfo.value(platform::kErrorEmailKey).toString(), ann);
    // Beyond the code, the reason key must name the full disk so the user learns why the download
    // stopped.
    EXPECT_EQ(posted.userInfo.value(platform::kErrorReasonKey).toString(), TransferFailure::diskFullReason);
    EXPECT_EQ(filesBelow(chosen.path()), QStringList());
    EXPECT_EQ(filesBelow(accountFolder()), QStringList());

    // Finds the uploaded file by name among root's children on the fake Drive.
    QString uploaded;
    for (const QString& child : server.childrenOf(ann, "root"))
        if (server.file(ann, child).value("name").toString() == "outgoing.bin")
            uploaded = child;
    ASSERT_FALSE(uploaded.isEmpty());
    // The full 4 MiB arrived even though the process could not write files above 1 MiB, since an
    // upload only reads the local file.
    EXPECT_EQ(server.content(ann, uploaded), big);
    // The manager must also know the new item under the id Drive assigned to it.
    EXPECT_TRUE(manager->data(uploaded).has_value());
}

// The chosen folder on a file system of its own with room for 1 MiB: the fetched file
// cannot be linked there and its copy runs out of room. Needs the right to mount.
TEST_F(GDatabaseManagerTransferFailuresTest, ACopyIntoAFullFolderReportsTheFullDiskAndLeavesNoPartFile)
{
    // The tmpfs mount gives this folder only 1 MiB. Without mount rights the test is skipped, not
    // failed.
    const QString folder = chosen.filePath("small");
    ASSERT_TRUE(QDir().mkdir(folder));
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    // The destructor detaches the mount whenever the test returns, including early returns from
    // failed assertions.
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmountLater{QFile::encodeName(folder)};

    // 3 MiB cannot fit in the 1 MiB tmpfs, so the copy into the folder must run out of room.
    const QString id = addDriveItem("large.bin", "application/octet-stream", randomBytes(3 * 1024 * 1024, 21));
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    download(id, folder);
    ASSERT_TRUE(waitUntil([&] { return !errors.notifications.isEmpty() && settled(); }, 20000));
    dt::test::spinFor(100);

    ASSERT_EQ(errors.notifications.size(), 1);
    const auto posted = errors.notifications.first().object.value<platform::Error>();
    EXPECT_EQ(posted.code, DatabaseErrors::errorDownloadCancelled().code);
    EXPECT_EQ(posted.userInfo.value(platform::kErrorEmailKey).toString(), ann);
    EXPECT_EQ(posted.userInfo.value(platform::kErrorReasonKey).toString(), TransferFailure::diskFullReason);
    // The full folder must hold nothing afterwards, not even a truncated or hidden part file.
    EXPECT_EQ(filesBelow(folder), QStringList());
    EXPECT_EQ(filesBelow(accountFolder()), QStringList());
    for (const auto& progress : progresses)
        EXPECT_TRUE(progress->isFinished() || progress->isCancelled());
}

}  // namespace
