// Nothing lost, nothing shown wrong, against the fake Drive.
// Local files: a local item that cannot be read stays home alone and is named once, names
// that are not UTF-8 still go, the companions' lists leave out the Trash, and names with
// control characters never reach Drive or the disk.
// Drive: a fake Drive that refuses connections (through its control endpoint, as a trial
// does it) keeps every edit queued until it answers again, and a sign-in Drive no longer
// takes keeps the rows on show and asks to sign in again.

#include "app/browser/CopyPasteModel.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/core/DownloadProgessViewModel.h"
#include "app/core/DownloaderUploaderModel.h"
#include "app/shared/ErrorPageModel.h"
#include "datalayer/DatabaseErrors.h"
#include "datalayer/Notifications.h"
#include "datalayer/TransferFailure.h"
#include "platform/TemporaryRoot.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/datalayer/GDatabaseManagerFixture.h"
#include "tests/datalayer/PostedNotifications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nothinglost_local {

using dt::test::Posted;
using dt::test::waitUntil;

// A failed open records a fatal failure and returns from this helper only. The caller goes on
// unless it wraps the call in ASSERT_NO_FATAL_FAILURE or checks HasFatalFailure.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// A file whose name is given by its bytes, which need not be UTF-8.
void writeNative(const QByteArray& path, const QByteArray& content)
{
    // The raw POSIX open hands the name's bytes to the file system unchanged, so a name that does
    // not decode as UTF-8 is created as given. O_TRUNC empties an existing file and 0600 keeps it
    // private to the user.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path.toStdString();
    // A short write fails here, because write's return must equal the whole content's size.
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

// The "<missing>" marker stands in when the file cannot be opened, so a failed comparison prints
// that instead of an empty array.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Drives one account's GDatabaseManager directly against the fake Drive, with short timings and
// the network reported online. `local` is a temporary directory for the trees a test uploads;
// `progresses` keeps each upload's progress alive for the length of a row.
class NothingLostLocal : public dt::test::datalayer::ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        useShortTimings();
        setOnline(true);
        ASSERT_TRUE(local.isValid());
    }

    // Each progress the manager hands back is kept in `progresses`, as a view would hold it. Rows
    // clear that list between them so that one row's transfers do not linger into the next.
    void upload(const QList<QUrl>& urls)
    {
        manager->uploadAssets(urls, "root", [this](std::shared_ptr<platform::Progress> progress) {
            EXPECT_TRUE(progress);
            progresses.push_back(progress);
        });
    }

    // An upload is in flight while it is either in the operation queue or still shown as a
    // placeholder. Settled means that both are empty.
    bool settled()
    {
        return manager->uploadOperationQueue().operationCount() == 0 && manager->dummyNewCreatedItem().isEmpty();
    }

    // Children of a Drive folder by name, as their File resources.
    QMap<QString, QJsonObject> driveChildren(const QString& folder)
    {
        QMap<QString, QJsonObject> byName;
        for (const QString& id : server.childrenOf(ann, folder)) {
            const QJsonObject file = server.file(ann, id);
            byName.insert(file.value("name").toString(), file);
        }
        return byName;
    }

    // An empty identifier when no child has that name, since value() of a missing key gives an
    // empty object whose "id" is an empty string.
    QString driveFolder(const QString& name, const QString& parent = "root")
    {
        return driveChildren(parent).value(name).value("id").toString();
    }

    // What the account keeps in its temporary Upload folder.
    QStringList uploadLeftovers() const
    {
        // Walks the account's Upload folder under the temporary root recursively. System and
        // Hidden are included so that links whose target is gone, and dot files, are reported too.
        QStringList found;
        const QString folder = platform::TemporaryRoot::path() + "/" + platform::TemporaryRoot::safeComponent(ann) + "/Upload";
        QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    // The name and the root parent always overwrite what `extra` holds. The MIME type defaults to
    // text/plain only when `extra` gives none.
    QString addDriveFile(const QString& name, QJsonObject extra = {})
    {
        extra.insert("name", name);
        if (!extra.contains("mimeType"))
            extra.insert("mimeType", "text/plain");
        extra.insert("parents", QJsonArray{"root"});
        return server.addFile(ann, extra);
    }

    // Into `folder`; the progress is kept, as the views keep it.
    void download(const QString& id, const QString& folder)
    {
        // The answer lives in a shared_ptr so the callback stays valid if it runs after the wait
        // gives up. The optional tells "not called yet" apart from "called with a null progress",
        // and the two asserts check those two cases in turn.
        auto answer = std::make_shared<std::optional<std::shared_ptr<platform::Progress>>>();
        manager->downloadAsset(id, QUrl::fromLocalFile(folder), std::nullopt, false,
                               [answer](std::shared_ptr<platform::Progress> progress) { *answer = progress; });
        ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
        ASSERT_TRUE(answer->value());
        progresses.push_back(answer->value());
    }

    QTemporaryDir local;
};

// Sorted, so that comparisons do not depend on the order in which a list answers.
QStringList namesOf(const QList<GData>& records)
{
    QStringList names;
    for (const GData& record : records)
        names << record.filename;
    names.sort();
    return names;
}

}  // namespace nothinglost_local

using nothinglost_local::NothingLostLocal;

TEST_F(NothingLostLocal, UnreadableFileAmongTwelveStaysHomeAloneAndIsNamedOnce)
{
    using namespace nothinglost_local;
    // Run as root, a file of mode 000 still reads; a pipe, and a file gone between the
    // listing and the reading, fail for anyone.
    const bool root = ::geteuid() == 0;
    // beforeUpload shapes the tree before it is chosen. afterListing runs right after uploadAssets
    // returns, while the files still wait for their folder on Drive, so anything it removes was
    // listed but cannot be read.
    struct Row {
        const char* what;
        std::function<void(const QString& folder)> beforeUpload;
        std::function<void(const QString& folder)> afterListing;
        QStringList leftOut;  // as the message names them, below the chosen folder
    };
    // Removes the locked file after the listing: the file was counted but is gone when its bytes
    // are read.
    const auto removeLocked = [](const QString& folder) { ASSERT_TRUE(QFile::remove(folder + "/a0-locked.txt")); };
    const std::vector<Row> rows{
        {"removed between the listing and the reading", {}, removeLocked, {"a0-locked.txt"}},
        {"a named pipe",
         [](const QString& folder) {
             ASSERT_TRUE(QFile::remove(folder + "/a0-locked.txt"));
             ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/a0-locked.txt").constData(), 0600), 0);
         },
         {},
         {"a0-locked.txt"}},
        {"a pipe and a file gone, told in one message",
         [](const QString& folder) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/a1-pipe").constData(), 0600), 0);
         },
         removeLocked,
         {"a0-locked.txt", "a1-pipe"}},
        {"a file of mode 000: refused for a user, read by root",
         [](const QString& folder) {
             ASSERT_TRUE(QFile::setPermissions(folder + "/a0-locked.txt", QFileDevice::Permissions()));
         },
         {},
         root ? QStringList() : QStringList{"a0-locked.txt"}},
    };
    // Each row uploads its own folder (tree1, tree2, and so on) so that the look-up by name on
    // Drive finds that row's folder alone.
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString name = QString("tree%1").arg(++made);
        const QString folder = local.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(folder + "/a0-locked.txt", "locked");
        // Twelve readable files f01 to f12 beside the locked one. arg(i, 2, 10, '0') pads, so 7
        // gives "f07".
        for (int i = 1; i <= 12; ++i)
            writeFile(folder + QString("/f%1").arg(i, 2, 10, QChar('0')), QByteArray::number(i));
        if (row.beforeUpload)
            row.beforeUpload(folder);

        // Subscribed before the upload starts, so no notification posted during it is missed.
        Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        upload({QUrl::fromLocalFile(folder)});
        // The files go once Drive has made their folder, after this.
        if (row.afterListing)
            row.afterListing(folder);
        ASSERT_TRUE(waitUntil([&] { return settled(); }, 30000));

        const QString id = driveFolder(name);
        ASSERT_FALSE(id.isEmpty());
        const auto arrived = driveChildren(id);
        for (int i = 1; i <= 12; ++i) {
            const QString file = QString("f%1").arg(i, 2, 10, QChar('0'));
            ASSERT_TRUE(arrived.contains(file)) << file.toStdString();
            EXPECT_EQ(server.content(ann, arrived.value(file).value("id").toString()), QByteArray::number(i));
        }
        // Thirteen when the locked file arrives, which happens only as root with mode 000.
        // Otherwise it stays home and twelve arrive. The named pipe of the third row is never
        // among them, since it is left out too.
        EXPECT_EQ(arrived.size(), row.leftOut.contains("a0-locked.txt") ? 12 : 13);

        // An empty leftOut arises only for the mode-000 row run as root, where nothing should be
        // reported at all.
        if (row.leftOut.isEmpty()) {
            dt::test::spinFor(100);
            EXPECT_TRUE(errors.notifications.isEmpty());
        } else {
            ASSERT_TRUE(waitUntil([&] { return !errors.notifications.isEmpty(); }));
            dt::test::spinFor(100);  // a second message would come now
            // The locked file and the pipe of the third row share this single message rather than
            // one message each.
            ASSERT_EQ(errors.notifications.size(), 1);
            const auto error = errors.notifications.first().object.value<platform::Error>();
            EXPECT_EQ(error.code, DatabaseErrors::errorFileNotUploaded().code);
            EXPECT_EQ(error.userInfo.value(platform::kErrorEmailKey).toString(), ann);
            // The failure lists each file as its path below the chosen folder's parent, such as
            // "tree3/a1-pipe". Sorting makes the comparison ignore the order in which they were
            // met.
            QStringList named = error.userInfo.value(QString(TransferFailure::filesKey)).toStringList();
            named.sort();
            QStringList expected;
            for (const QString& file : row.leftOut) {
                expected << name + "/" + file;
                EXPECT_TRUE(error.message.contains(file)) << error.message.toStdString();
            }
            EXPECT_EQ(named, expected);
        }
        // No record may stay a placeholder (identifier with the fab# prefix) or still be marked
        // uploading once the upload settled.
        for (const GData& record : manager->filterData(false))
            EXPECT_FALSE(record.identifier.startsWith("fab#") || record.isUploading) << record.filename.toStdString();
        // An empty string from the fake's consistency check is the pass value; any text is its
        // description of what does not hold.
        EXPECT_EQ(server.checkConsistency(), QString());
        // Cleared so that the next row starts without this row's progresses.
        progresses.clear();
    }
}

TEST_F(NothingLostLocal, NamesThatAreNotUtf8AreUploadedUnderAReadableName)
{
    using namespace nothinglost_local;
    // The temporary path's bytes in the local encoding, to which raw, non-UTF-8 name bytes are
    // appended.
    const QByteArray base = QFile::encodeName(local.path());
    ASSERT_TRUE(QDir().mkpath(local.filePath("mixed")));
    // Two names that differ only in one byte that is not valid UTF-8. Both read alike once
    // decoded, so Drive ends with two files of one name.
    writeNative(base + "/mixed/caf\xe9.txt", "latin-1 name");
    writeNative(base + "/mixed/caf\xe8.txt", "a second name that reads alike");
    ASSERT_EQ(::mkdir((base + "/mixed/d\xe9p").constData(), 0700), 0);
    writeNative(base + "/mixed/d\xe9p/inner.txt", "inside");
    writeFile(local.filePath("mixed/plain.txt"), "plain");
    // Chosen by itself, as a drop names it: the bytes percent-encoded in the address.
    writeNative(base + "/na\xefve.txt", "chosen alone");
    // The raw byte is percent-encoded into the file URL, as a drop would give it; "/" stays
    // unencoded so the path keeps its separators.
    const QUrl alone = QUrl::fromEncoded("file://" + QByteArray(base + "/na\xefve.txt").toPercentEncoding("/"));

    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    upload({QUrl::fromLocalFile(local.filePath("mixed")), alone});
    ASSERT_TRUE(waitUntil([&] { return settled(); }, 30000));

    // Each undecodable byte becomes one U+FFFD in the name sent to Drive, which is what every
    // expected name below is built from.
    const QString replaced = QString(QChar(0xFFFD));
    const auto root = driveChildren("root");
    ASSERT_TRUE(root.contains("na" + replaced + "ve.txt"));
    EXPECT_EQ(server.content(ann, root.value("na" + replaced + "ve.txt").value("id").toString()), "chosen alone");
    const QString mixed = driveFolder("mixed");
    ASSERT_FALSE(mixed.isEmpty());
    // A multimap, because the two "caf…" files share a name and a plain map would keep only one of
    // them.
    QMultiMap<QString, QByteArray> inMixed;
    for (const QString& id : server.childrenOf(ann, mixed))
        inMixed.insert(server.file(ann, id).value("name").toString(), server.content(ann, id));
    EXPECT_EQ(inMixed.values("caf" + replaced + ".txt").size(), 2);
    EXPECT_TRUE(inMixed.values("caf" + replaced + ".txt").contains("latin-1 name"));
    EXPECT_TRUE(inMixed.values("caf" + replaced + ".txt").contains("a second name that reads alike"));
    EXPECT_EQ(inMixed.value("plain.txt"), "plain");
    const QString deep = driveFolder("d" + replaced + "p", mixed);
    ASSERT_FALSE(deep.isEmpty());
    const auto inDeep = driveChildren(deep);
    ASSERT_TRUE(inDeep.contains("inner.txt"));
    EXPECT_EQ(server.content(ann, inDeep.value("inner.txt").value("id").toString()), "inside");

    // The placeholder showed the readable name and its type, and nothing was reported.
    const QList<GData> records = manager->filterData(false);
    // The placeholder record for the lone file, found by its readable name. Its extension shows
    // that the name was decoded before the type was taken from it.
    const auto shown = std::find_if(records.begin(), records.end(),
                                    [&](const GData& r) { return r.filename == "na" + replaced + "ve.txt"; });
    ASSERT_NE(shown, records.end());
    EXPECT_EQ(shown->fileExtension, "txt");
    dt::test::spinFor(100);
    EXPECT_TRUE(errors.notifications.isEmpty());
    // The links the names were read through are gone; what they led to is not.
    EXPECT_EQ(uploadLeftovers(), QStringList());
    EXPECT_TRUE(QFile::exists(QFile::decodeName(base + "/mixed/plain.txt")));
    // stat with the raw bytes checks the originals still exist. QFile needs a decodable name,
    // which these do not have.
    struct stat info {};
    EXPECT_EQ(::stat((base + "/mixed/caf\xe9.txt").constData(), &info), 0);
    EXPECT_EQ(::stat((base + "/na\xefve.txt").constData(), &info), 0);
}

TEST_F(NothingLostLocal, CompanionListsAndTheirSearchLeaveOutTheTrash)
{
    using namespace nothinglost_local;
    // An ISO time of now, set as viewedByMeTime so that the file counts as recently viewed.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // An owner other than the account makes a file count as shared with it.
    const QJsonObject someoneElse{{"owners", QJsonArray{QJsonObject{{"emailAddress", "someone-else@example.com"}}}}};
    // Copies every field of `more` into a copy of `object`; fields of the same key are
    // overwritten.
    auto with = [](QJsonObject object, const QJsonObject& more) {
        for (auto it = more.begin(); it != more.end(); ++it)
            object.insert(it.key(), it.value());
        return object;
    };
    // Each kind of note is made twice, kept and in the Trash, with its state in the name's first
    // word so a trashed result is easy to spot.
    for (const bool trashed : {false, true}) {
        const QString tag = trashed ? "binned" : "kept";
        addDriveFile(tag + " starred note", {{"starred", true}, {"trashed", trashed}});
        addDriveFile(tag + " recent note", {{"viewedByMeTime", now}, {"trashed", trashed}});
        addDriveFile(tag + " shared note", with(someoneElse, {{"trashed", trashed}}));
    }

    struct Row {
        const char* list;
        std::function<void(GDatabaseManager::ListCompletion)> ask;
        QString kept;
    };
    // The search for "note" matches all six names; the kept starred one is checked as present, and
    // no "binned" name may come back.
    const std::vector<Row> rows{
        {"Starred", [&](auto done) { manager->widgetListForStarred(done); }, "kept starred note"},
        {"Recent", [&](auto done) { manager->widgetListForRecent(done); }, "kept recent note"},
        {"Shared", [&](auto done) { manager->widgetListForShared(done); }, "kept shared note"},
        {"Search", [&](auto done) { manager->widgetListForSearch("note", done); }, "kept starred note"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
        // The list callback fills a shared optional, which stays valid even if the answer comes
        // after the wait gave up.
        auto answer = std::make_shared<std::optional<QList<GData>>>();
        row.ask([answer](QList<GData> records) { *answer = records; });
        ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
        const QStringList names = namesOf(**answer);
        EXPECT_TRUE(names.contains(row.kept)) << names.join(", ").toStdString();
        for (const QString& name : names)
            EXPECT_FALSE(name.startsWith("binned")) << name.toStdString();
    }
}

TEST_F(NothingLostLocal, NamesWithControlCharactersAreRefusedAndDownloadsKeepTheirExtension)
{
    using namespace nothinglost_local;
    const QString id = addDriveFile("Report.txt");
    // Puts the item into the local mirror so that renameItem and data() have a record to act on.
    mirrorItem(id, "Report.txt", "text/plain");
    ASSERT_TRUE(waitUntil([&] { return manager->data(id).has_value(); }));

    // A pasted line break, a tab, a delete character: no rename and no new folder.
    for (const QString& name : {QString("Two\nLines.txt"), QString("Tab\there"), QString("Del") + QChar(0x7F),
                                QString("   ")}) {
        SCOPED_TRACE(name.toStdString());
        manager->renameItem(id, name);
        EXPECT_EQ(manager->data(id)->filename, "Report.txt");
        EXPECT_TRUE(manager->createNewFolder(name, "root").isEmpty());
    }
    dt::test::spinFor(200);  // a batch would have gone by now
    EXPECT_TRUE(manager->areCachedActionsCompleted());
    EXPECT_EQ(server.file(ann, id).value("name").toString(), "Report.txt");
    // The root holds Report.txt alone, so no refused name made a folder on Drive.
    EXPECT_EQ(server.childrenOf(ann, "root").size(), 1);
    // A plain rename still goes through afterwards, showing that the refusals left the batch able
    // to send.
    manager->renameItem(id, "Summary.txt");
    EXPECT_TRUE(waitUntil([&] { return server.file(ann, id).value("name").toString() == "Summary.txt"; }));

    // Names from Drive as another client left them: cut to the file system's 255 bytes with
    // the extension kept, and without control characters.
    const QString stem(300, QChar('a'));
    // 200 characters of two UTF-8 bytes each, 400 bytes in all, so the cut must fall between
    // characters.
    const QString accented = QString(200, QChar(0xE9));  // two bytes each
    struct Row {
        const char* what;
        QString driveName;
        QString expected;
    };
    // The worked sizes: 251 "a" plus ".pdf" is 255 bytes. 125 two-byte characters plus ".pdf" is
    // 254, since a 126th character would need 256. The second copy's " 1" takes two more, so 249
    // "a" plus " 1.pdf" is 255.
    const std::vector<Row> rows{
        {"a long name keeps its extension", stem + ".pdf", QString(251, QChar('a')) + ".pdf"},
        {"cut between characters", accented + ".pdf", QString(125, QChar(0xE9)) + ".pdf"},
        {"a second copy still fits", stem + ".pdf", QString(249, QChar('a')) + " 1.pdf"},
        {"a line break becomes visible", "Two\nLines.pdf", "Two_Lines.pdf"},
    };
    // One folder for every row, so the third row finds the first row's file already there and gets
    // the " 1" name. The rows depend on this order.
    QTemporaryDir chosen;
    ASSERT_TRUE(chosen.isValid());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString item = addDriveFile(row.driveName, {{"mimeType", "application/pdf"}});
        server.setContent(ann, item, "content of " + row.driveName.toUtf8());
        mirrorItem(item, row.driveName, "application/pdf");
        ASSERT_TRUE(waitUntil([&] { return manager->data(item).has_value(); }));
        download(item, chosen.path());
        const QString target = chosen.filePath(row.expected);
        // Waits for both the file and an empty download queue. On failure it prints the folder's
        // file names, to show what name was used instead.
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(target) && manager->downloadOperationQueue().operationCount() == 0; },
                              15000))
            << QDir(chosen.path()).entryList(QDir::Files).join(" | ").toStdString();
        EXPECT_LE(row.expected.toUtf8().size(), 255);
        EXPECT_EQ(readAll(target), "content of " + row.driveName.toUtf8());
    }
}

namespace nothinglost_drive {

using dt::test::waitUntil;

// The fake's control endpoint accepts a request only with this value in its X-Fakedrive-Control
// header; the fixture enables control with the same key.
constexpr const char* kControlKey = "nothing-lost";

// Sends a control request to the fake as a trial does with curl; answers the HTTP status.
int control(const fakedrive::FakeDriveServer& server, const QString& what, const QJsonObject& body)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.controlUrl().toString() + what));
    request.setRawHeader("X-Fakedrive-Control", kControlKey);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson());
    const bool finished = waitUntil([&] { return reply->isFinished(); });
    const int status = finished ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    reply->deleteLater();
    return status;
}

// The account's timings in milliseconds instead of seconds.
void quick(GDatabaseManager& manager)
{
    const auto batcher = manager.backEnd()->backendCachingActions();
    batcher->setTimerToWaitBeforeCloudUpdate(0.02);
    batcher->setUserInfoUpdateDelay(0.01);
    batcher->setRetryPolicy({4, std::chrono::milliseconds(20), std::chrono::milliseconds(100)});
    manager.setNewFolderDelay(0);
}

// The codes of the errors posted for the user, in order.
QList<qint64> codesOf(const dt::test::Posted& posted)
{
    QList<qint64> codes;
    for (const auto& notification : posted.notifications)
        codes << notification.object.value<platform::Error>().code;
    return codes;
}

QStringList messagesOf(const dt::test::Posted& posted)
{
    QStringList messages;
    for (const auto& notification : posted.notifications)
        messages << notification.object.value<platform::Error>().message;
    return messages;
}

}  // namespace nothinglost_drive

// Runs the whole app model over the fake Drive with its control endpoint enabled, so tests can
// refuse connections, arm faults and revoke sign-ins as a trial would. `ann` is a fresh address
// for each test.
class NothingLostDrive : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        server.enableControl(nothinglost_drive::kControlKey);
    }

    // The account's root as the window shows it.
    std::shared_ptr<CoordinatorModel> showRoot()
    {
        startModel();
        auto coordinator = coordinatorOf(ann);
        EXPECT_TRUE(coordinator && waitForListing(*coordinator, "root"));
        return coordinator;
    }

    // The account's root as the window shows it, and the account's manager with its timings
    // quick; null when the root does not show.
    std::shared_ptr<GDatabaseManager> quickManagerOfShownRoot()
    {
        const auto coordinator = showRoot();
        if (!coordinator)
            return nullptr;
        // Quickens the manager only after the root is listed, so the first listing runs with the
        // usual timings.
        nothinglost_drive::quick(*coordinator->databaseManager);
        return coordinator->databaseManager;
    }

    // A new account of its own, signed in beside none other and its root shown, its timings
    // quick: for rows whose account goes at their end. `addItems` puts its items on Drive
    // before the root is listed. Null when the root does not show.
    std::shared_ptr<CoordinatorModel> freshAccountShown(const QString& email,
                                                        const std::function<void()>& addItems = {})
    {
        // The account and, when given, its items are put on the fake before the model starts, so
        // the first listing already holds them.
        seedAccount(email);
        if (addItems)
            addItems();
        model().userModel()->reloadUsers();  // the account of the row before is gone
        startModel();
        auto coordinator = coordinatorOf(email);
        if (!coordinator || !waitForListing(*coordinator, "root"))
            return nullptr;
        nothinglost_drive::quick(*coordinator->databaseManager);
        return coordinator;
    }

    // Signs the account of a freshAccountShown out, so the next account shown is alone.
    void signOut(const QString& email)
    {
        model().userModel()->signOutUser(email);
        // Allows 15 s, since signing out tears down the account's coordinator through the model.
        EXPECT_TRUE(dt::test::waitUntil([&] { return coordinatorOf(email) == nullptr; }, 15000));
    }

    // Uploads `path` to the root as the window does; whether it ended, arrived or not, with
    // nothing left counted or shown.
    static bool uploadEnds(GDatabaseManager& manager, const QString& path, DownloadProgessViewModel& display)
    {
        // registerProgress feeds the toolbar display, so the display's transfer count is one of
        // the three things that must reach zero for the upload to count as ended.
        manager.uploadAssets({QUrl::fromLocalFile(path)}, "root", &DownloaderUploaderModel::registerProgress);
        return dt::test::waitUntil([&] {
            return manager.unfinishedUploadCount() == 0 && manager.dummyNewCreatedItem().isEmpty()
                && display.transferCount() == 0;
        }, 30000);
    }

    const QString ann = uniqueEmail("ann");
};

TEST_F(NothingLostDrive, ConnectionRefusedThenBackEveryEditReachesDrive)
{
    seedAccount(ann);
    const QString report = addFile(ann, "Report.txt");
    const QString draft = addFile(ann, "Old draft.txt");
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);

    // Refused for 600 s, longer than the test needs; the refusal is ended by a direct call further
    // down.
    ASSERT_EQ(nothinglost_drive::control(server, "refuse", {{"seconds", 600}}), 200);
    ASSERT_TRUE(dt::test::waitUntil([&] { return server.isRefusingConnections(); }));

    const QString folder = manager->createNewFolder("Plans", "root");
    // The new folder's request goes out on its own and meets the refusal first, posting the one
    // error the user is told.
    ASSERT_TRUE(dt::test::waitUntil([&] { return !errors.notifications.isEmpty(); })) << "the folder's request was refused";
    manager->renameItem(report, "Summary.txt");
    manager->trashItem(draft);
    const auto batcher = manager->backEnd()->backendCachingActions();
    // Two refused batches in a row show that the rename and the trash stayed queued and were
    // retried rather than dropped.
    ASSERT_TRUE(dt::test::waitUntil([&] { return batcher->retriesInARow() >= 2; })) << "the batch was refused, and again";

    // Nothing undone while Drive is away, and the user told once, as when offline.
    EXPECT_EQ(manager->dataFilename(report), "Summary.txt");
    EXPECT_TRUE(manager->data(draft) && manager->data(draft)->trashed);
    EXPECT_TRUE(manager->data(folder).has_value()) << "the new folder stays shown";
    // Three pending changes: the folder, the rename and the trash.
    EXPECT_EQ(manager->pendingChangeCount(), 3);
    EXPECT_FALSE(manager->areCachedActionsCompleted());
    // A single noNetwork code, although several requests were refused: the user is told once.
    EXPECT_EQ(nothinglost_drive::codesOf(errors), QList<qint64>{DatabaseErrors::noNetwork().code});

    // Called on the server object directly, since while connections are refused the control
    // endpoint is refused too.
    server.refuseConnections(0);  // Drive answers again
    ASSERT_TRUE(dt::test::waitUntil([&] {
        return manager->areCachedActionsCompleted() && server.file(ann, report).value("name") == "Summary.txt";
    }));
    EXPECT_TRUE(server.file(ann, draft).value("trashed").toBool());
    QStringList rootNames;
    // The root's children are listed under its real identifier, read from the fake's "root" entry.
    for (const QString& id : server.childrenOf(ann, server.file(ann, "root").value("id").toString()))
        rootNames << server.file(ann, id).value("name").toString();
    // One "Plans" on Drive shows the retried create did not make a second folder.
    EXPECT_EQ(rootNames.count("Plans"), 1) << "made once";
    EXPECT_FALSE(manager->data(folder).has_value()) << "the placeholder gave way to Drive's folder";
    EXPECT_EQ(manager->dataFilename(report), "Summary.txt");
    EXPECT_EQ(nothinglost_drive::codesOf(errors), QList<qint64>{DatabaseErrors::noNetwork().code});
    EXPECT_EQ(server.checkConsistency(), QString());
}

namespace nothinglost_slow {

using dt::test::waitUntil;

// Batches posted to Drive since the log was cleared (their parts are logged apart).
int batchesPosted(const fakedrive::FakeDriveServer& server)
{
    // Parts of a batch are logged with their batch id, and the outer request without one, so
    // counting the latter counts batches. Each bool adds 0 or 1.
    int posted = 0;
    for (const auto& entry : server.requestLog())
        posted += entry.batchId.isEmpty() && entry.path == "/batch/drive/v3";
    return posted;
}

// Requests of the account give up after a second without a byte moving, not a minute.
void shortIdleTimeout(GDatabaseManager& manager, const QString& email)
{
    // The idle time-out is per request: a request is abandoned once no byte has moved for a
    // second, so a late answer counts as lost. The service's own retries get short pauses too.
    const auto drive = manager.backEnd()->driveInterface()->driveForUser(email);
    // A fatal failure here returns from this helper only; callers check HasFatalFailure right
    // after.
    ASSERT_TRUE(drive && drive->service());
    drive->service()->setIdleTimeout(std::chrono::milliseconds(1000));
    drive->service()->setRetryPolicy({4, std::chrono::milliseconds(5), std::chrono::milliseconds(20)});
}

// Since the log was cleared: how often the token was renewed, and of the requests of
// `method` on `path`, which ones carried a token Drive took.
struct TokenUse {
    // Renewals of the token since the log was cleared.
    int renewals = 0;
    // One entry per matching request, true when the fake tied its token to an account.
    QList<bool> authorised;
};
TokenUse tokenUse(const fakedrive::FakeDriveServer& server, const QString& method, const QString& path)
{
    // An empty method and path match no request, so such a call counts renewals alone.
    TokenUse use;
    for (const auto& entry : server.requestLog()) {
        use.renewals += entry.path == "/token";
        if (entry.method == method && entry.path == path)
            use.authorised << !entry.account.isEmpty();
    }
    return use;
}

}  // namespace nothinglost_slow

TEST_F(NothingLostDrive, SecondRenameWhileTheFirstIsOutDriveEndsWithTheNewerName)
{
    struct Row {
        const char* what;
        QJsonObject fault;
        bool backToTheStart;  // the second rename gives back the first name
    };
    // A batch answered after 60 s, far past the one-second idle time-out: Drive applies it at once
    // but the client counts it lost.
    const QJsonObject lateAnswer{{"path", "^/batch/drive/v3$"}, {"status", 200}, {"latencyMs", 60000}, {"count", 1}};
    const std::vector<Row> rows{
        {"the first batch taken at once but answered after the client gave up", lateAnswer, false},
        {"both batches never answered", {{"path", "^/batch/drive/v3$"}, {"hold", true}, {"count", 2}}, false},
        {"renamed back while the first batch, taken at once, is not answered", lateAnswer, true},
    };
    seedAccount(ann);
    QStringList photos;
    // One photo per row, so each row's renames act on an item no earlier row touched.
    for (size_t i = 0; i < rows.size(); ++i)
        photos << addFile(ann, QString("photo%1.jpg").arg(i), "root", "image/jpeg");
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    nothinglost_slow::shortIdleTimeout(*manager, ann);
    ASSERT_FALSE(HasFatalFailure());
    // A batch put back waits longer than the newer one takes to fail, as with Drive's own pauses.
    manager->backEnd()->backendCachingActions()->setRetryPolicy(
        {4, std::chrono::milliseconds(400), std::chrono::milliseconds(1000)});

    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const QString photo = photos[int(i)];
        const QString older = QString("photo%1-B.jpg").arg(i);
        const QString newer = rows[i].backToTheStart ? QString("photo%1.jpg").arg(i) : QString("photo%1-C.jpg").arg(i);
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        // Cleared so that batchesPosted counts this row's batches only.
        server.clearRequestLog();
        ASSERT_EQ(nothinglost_drive::control(server, "faults", rows[i].fault), 200);

        model().rename(photo, older);
        // The second rename is issued only once the first batch reached the fake, so the two
        // overlap as the test needs.
        ASSERT_TRUE(dt::test::waitUntil([&] { return nothinglost_slow::batchesPosted(server) >= 1; }));
        model().rename(photo, newer);
        // Both renames of one item count as a single pending change.
        EXPECT_EQ(manager->pendingChangeCount(), 1);

        ASSERT_TRUE(dt::test::waitUntil([&] { return manager->areCachedActionsCompleted(); }, 30000));
        EXPECT_EQ(server.file(ann, photo).value("name").toString(), newer);
        EXPECT_EQ(manager->dataFilename(photo), newer);
        EXPECT_TRUE(dt::test::waitUntil([&] { return namesShown().contains(newer); }))
            << namesShown().join(", ").toStdString();
        // The late or lost first answer must not surface as the generic "other" error.
        EXPECT_FALSE(nothinglost_drive::codesOf(errors).contains(DatabaseErrors::otherErrors().code));
    }
    EXPECT_EQ(server.checkConsistency(), QString());
}

TEST_F(NothingLostDrive, SecondMoveWhileTheFirstIsOutDriveEndsWhereTheUserLastPutTheItem)
{
    struct Row {
        const char* what;
        QJsonObject fault;
        bool onToAThirdFolder;  // else back to My Drive, where it started
        bool thirdRefuses;      // Drive refuses the second move: the item stays where Drive has it
    };
    // Sets the batch path and a count of one on a copy of `fault`, so that each row's fault hits
    // only the first batch.
    const auto batch = [](QJsonObject fault) {
        fault.insert("path", "^/batch/drive/v3$");
        fault.insert("count", 1);
        return fault;
    };
    // Within the idle time-out of a second; then past it, taken by Drive or not.
    const QJsonObject late = batch({{"status", 200}, {"latencyMs", 400}});
    const QJsonObject takenPastTimeOut = batch({{"status", 200}, {"latencyMs", 60000}});
    const QJsonObject neverTaken = batch({{"hold", true}});
    // Seven rows: back to My Drive or on to Archive, under three kinds of first-answer trouble.
    // The last row also has Drive refuse the second move, so the item ends in Projects where the
    // first move put it.
    const std::vector<Row> rows{
        {"moved back while the first is answered late", late, false, false},
        {"moved back while the first, taken at once, is answered after the client gave up", takenPastTimeOut, false,
         false},
        {"moved back while the first is never taken", neverTaken, false, false},
        {"moved on while the first is answered late", late, true, false},
        {"moved on while the first, taken at once, is answered after the client gave up", takenPastTimeOut, true,
         false},
        {"moved on while the first is never taken", neverTaken, true, false},
        {"moved on, refused, while the first, taken at once, is answered after the client gave up", takenPastTimeOut,
         true, true},
    };
    seedAccount(ann);
    const QString projects = addFolder(ann, "Projects");
    const QString third = addFolder(ann, "Archive");
    QStringList photos;
    for (size_t i = 0; i < rows.size(); ++i)
        photos << addFile(ann, QString("photo%1.jpg").arg(i), "root", "image/jpeg");
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    nothinglost_slow::shortIdleTimeout(*manager, ann);
    ASSERT_FALSE(HasFatalFailure());
    const auto coordinator = coordinatorOf(ann);
    const QString driveRoot = server.file(ann, "root").value("id").toString();
    // Navigates the window to `folder` and waits for its listing.
    const auto show = [&](const QString& folder) {
        coordinator->navigate(folder);
        return waitForListing(*coordinator, folder);
    };
    // The folder's rows once Ctrl+R's listing of Drive has landed.
    int refreshes = 0;
    // A numbered marker file is added on Drive and a refresh forced. Once the marker shows, the
    // rows come from Drive's listing rather than the mirror. The bracketed strings stand in for
    // the list so that a failure reads in the output.
    const auto shownAfterRefresh = [&](const QString& folder) {
        if (!show(folder))
            return QStringList{"<not shown>"};
        const QString marker = QString("listed %1").arg(++refreshes);
        addFile(ann, marker, folder);
        model().requestToForceRefresh();
        if (!dt::test::waitUntil([&] { return namesShown().contains(marker) && waitForListing(*coordinator, folder); }))
            return QStringList{"<no refresh>"};
        return namesShown();
    };

    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const QString photo = photos[int(i)];
        const QString name = QString("photo%1.jpg").arg(i);
        // `target` is where the second move sends the photo; `ends` is where it should finally
        // lie, which is Projects when Drive refuses that move.
        const QString target = rows[i].onToAThirdFolder ? third : QString("root");
        const QString ends = rows[i].thirdRefuses ? projects : target;
        server.clearRequestLog();
        ASSERT_EQ(nothinglost_drive::control(server, "faults", rows[i].fault), 200);

        // Copy in My Drive, then Edit > Move in Projects.
        ASSERT_TRUE(show("root"));
        page()->setSelectedItems({KQProviderItem(*manager->data(photo))});
        // The copy reads the selection only after the selection timer has settled.
        ASSERT_TRUE(dt::test::waitUntil([] { return !page()->isSelectionTimerActive(); }));
        page()->fileDetailPageModel()->quickactionsModel()->storeCopiedItems();
        ASSERT_TRUE(show(projects));
        ASSERT_TRUE(page()->copyPasteModel()->isMoveEnabled());
        // The first move, from My Drive into Projects, as Edit > Move would do it.
        model().moveCopiedItemsHere();
        ASSERT_TRUE(dt::test::waitUntil([&] { return nothinglost_slow::batchesPosted(server) >= 1; }));
        if (rows[i].thirdRefuses) {
            // Armed only after the first move's batch is out, so the 403 falls on the second
            // move's PATCH of this photo.
            ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                                 {{"method", "PATCH"}, {"path", photo}, {"status", 403},
                                                  {"reason", "insufficientFilePermissions"}, {"count", 1}}),
                      200);
        }
        model().move({photo}, target);
        // The mirror shows the new folder at once, before Drive has answered.
        EXPECT_EQ(manager->data(photo)->parentFolderID, target) << "shown where the user put it";

        ASSERT_TRUE(dt::test::waitUntil([&] { return manager->areCachedActionsCompleted(); }, 30000));
        QStringList parents;
        for (const QJsonValue& parent : server.file(ann, photo).value("parents").toArray())
            parents << parent.toString();
        // Drive names the root by its real identifier, so "root" is mapped to it before comparing.
        EXPECT_EQ(parents.join(", ").toStdString(), (ends == "root" ? driveRoot : ends).toStdString()) << "on Drive";
        const std::optional<GData> mirrored = manager->data(photo);
        EXPECT_EQ(mirrored ? mirrored->parentFolderID.toStdString() : "<gone>", ends.toStdString()) << "in the mirror";
        for (const QString& folder : {QString("root"), projects, third}) {
            SCOPED_TRACE(folder.toStdString());
            // The photo must be listed in exactly one of the three folders, the one where it ends.
            EXPECT_EQ(shownAfterRefresh(folder).contains(name), folder == ends);
        }
    }
    EXPECT_EQ(server.checkConsistency(), QString());
}

TEST_F(NothingLostDrive, TokenEndpointFailingForAWhileKeepsTheEditAndSendsIt)
{
    struct Row {
        const char* what;
        QJsonObject fault;
    };
    // Three: the previous row's last requests may renew, and fail, first.
    const auto token = [](QJsonObject fault) {
        fault.insert("path", "^/token$");
        fault.insert("count", 3);
        return fault;
    };
    // Five shapes of a failing token endpoint: bare 503 and 429 bodies, and OAuth errors under 503
    // and 500.
    const std::vector<Row> rows{
        {"503 without an OAuth answer", token({{"status", 503}, {"malformed", true}})},
        {"429 without an OAuth answer", token({{"status", 429}, {"malformed", true}})},
        {"503 with an OAuth error of its own", token({{"status", 503}, {"reason", "backend_error"}})},
        {"server_error", token({{"status", 500}, {"reason", "server_error"}})},
        {"temporarily_unavailable", token({{"status", 503}, {"reason", "temporarily_unavailable"}})},
    };
    seedAccount(ann);
    QStringList reports;
    for (size_t i = 0; i < rows.size(); ++i)
        reports << addFile(ann, QString("Report%1.txt").arg(i));
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    // No storage refresh after each batch: its renewals would take the failures meant for the batch's.
    manager->backEnd()->backendCachingActions()->setUserInfoUpdateDelay(3600);

    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const QString report = reports[int(i)];
        const QString renamed = QString("Summary%1.txt").arg(i);
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        // Faults left from the previous row are cleared first, then this row's are armed, then the
        // log cleared, so the log holds only this row's requests.
        server.clearFaults();
        ASSERT_EQ(nothinglost_drive::control(server, "faults", rows[i].fault), 200);
        server.clearRequestLog();
        server.dropAccessTokens(ann);  // the next request renews the token first

        manager->renameItem(report, renamed);
        ASSERT_TRUE(dt::test::waitUntil([&] { return manager->areCachedActionsCompleted(); }));
        EXPECT_EQ(server.file(ann, report).value("name").toString(), renamed);
        EXPECT_EQ(manager->dataFilename(report), renamed) << "nothing undone";
        // At least two batches: the one whose renewal failed and the one sent again after it.
        EXPECT_GE(nothinglost_slow::batchesPosted(server), 2) << "sent again once the renewal had failed";
        EXPECT_FALSE(nothinglost_drive::codesOf(errors).contains(DatabaseErrors::otherErrors().code))
            << "no \"An error occurred\"";
        // The temporary failures of the token endpoint must not end the sign-in.
        EXPECT_TRUE(GDatabaseManager::availableUsers().contains(ann)) << "still signed in";
    }
}

// As the window goes: the token is due for renewal by its age alone, the selection's settling
// renews it for the preview and meets the busy token endpoint first, then the rename.
TEST_F(NothingLostDrive, RenewalForTheSelectionMeetingABusyTokenEndpointKeepsTheEditAndSendsIt)
{
    struct Row {
        const char* what;
        int status;
        const char* reason;
    };
    const std::vector<Row> rows{
        {"503 backendError", 503, "backendError"},
        {"429 rateLimitExceeded", 429, "rateLimitExceeded"},
        {"500 server_error", 500, "server_error"},
    };
    // Tokens of 20 s are always within the renewal margin: each use renews first.
    server.setTokenLifetime(20);
    seedAccount(ann, false, 20);
    QStringList photos;
    for (size_t i = 0; i < rows.size(); ++i)
        photos << addFile(ann, QString("photo%1.jpg").arg(i), "root", "image/jpeg");
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    const auto coordinator = coordinatorOf(ann);
    // value_or(false) makes an unknown expiry fail the check as surely as a fresh token.
    ASSERT_TRUE(manager->isTokenExpired().value_or(false));

    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const QString photo = photos[int(i)];
        const QString renamed = QString("holiday%1.jpg").arg(i);
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        // Three failures of the token endpoint, so the renewal for the selection and the next ones
        // meet it.
        const QJsonObject fault{{"method", "POST"}, {"path", "^/token$"},   {"status", rows[i].status},
                                {"reason", rows[i].reason}, {"count", 3}};
        ASSERT_EQ(nothinglost_drive::control(server, "faults", fault), 200);
        server.clearRequestLog();

        // The photo's row as the page sorted it, selected as a click would select it.
        const auto row = std::find_if(page()->sortedItems.cbegin(), page()->sortedItems.cend(),
                                      [&](const KQProviderItem& item) { return item.itemIdentifier == photo; });
        ASSERT_NE(row, page()->sortedItems.cend());
        page()->setSelectedItems({*row});
        // The settled selection's preview asks for a renewal, which meets the failing endpoint
        // before the rename is made.
        ASSERT_TRUE(dt::test::waitUntil([&] {
            const auto log = server.requestLog();
            return std::any_of(log.cbegin(), log.cend(), [](const auto& entry) { return entry.path == "/token"; });
        })) << "the settled selection renews the token";
        model().rename(photo, renamed);

        ASSERT_TRUE(dt::test::waitUntil([&] { return server.file(ann, photo).value("name").toString() == renamed; }))
            << "the rename reached Drive";
        EXPECT_TRUE(dt::test::waitUntil([&] { return manager->areCachedActionsCompleted(); }));
        EXPECT_TRUE(namesShown().contains(renamed)) << namesShown().join(", ").toStdString();
        EXPECT_FALSE(nothinglost_drive::codesOf(errors).contains(DatabaseErrors::authProblem().code))
            << "nothing asks to sign out and in again";
        EXPECT_TRUE(GDatabaseManager::availableUsers().contains(ann)) << "still signed in";
        // Requests go on after it: the storage figures, asked for after each batch, come back.
        EXPECT_TRUE(dt::test::waitUntil([&] {
            const auto log = server.requestLog();
            const auto batch = std::find_if(log.crbegin(), log.crend(),
                                            [](const auto& entry) { return entry.path == "/batch/drive/v3"; });
            return coordinator->userInfo.has_value()
                && std::any_of(log.crbegin(), batch, [](const auto& entry) { return entry.path == "/drive/v3/about"; });
        }));
    }
}

// A day's quota spent reads as a rate limit but is back only tomorrow: the change ends as a
// refused one, told once, instead of going again and again.
TEST_F(NothingLostDrive, ADailyLimitEndsTheEditWithItsReasonInsteadOfTryingAgain)
{
    seedAccount(ann);
    const QString report = addFile(ann, "Report.txt");
    const QString root = server.file(ann, "root").value("id").toString();
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    ErrorPageModel* banner = model().pageContainerModel()->errorPageModel();
    // Counts the logged requests of one method and path since the log was last cleared.
    const auto sent = [&](const QString& method, const QString& path) {
        int count = 0;
        for (const auto& entry : server.requestLog())
            count += entry.method == method && entry.path == path;
        return count;
    };
    // A count of 100 keeps the fault in place for every request this block could make.
    const auto dailyLimit = [](const char* method, const char* path) {
        return QJsonObject{{"method", method},   {"path", path}, {"status", 403},
                           {"reason", "dailyLimitExceeded"}, {"count", 100}};
    };

    {
        SCOPED_TRACE("a rename");
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        server.clearRequestLog();
        ASSERT_EQ(nothinglost_drive::control(server, "faults", dailyLimit("PATCH", "^/drive/v3/files/")), 200);
        model().rename(report, "Summary.txt");
        ASSERT_TRUE(dt::test::waitUntil([&] { return manager->areCachedActionsCompleted(); }))
            << "not kept for another try";
        // The refused rename is rolled back in the mirror.
        EXPECT_EQ(manager->dataFilename(report), "Report.txt") << "undone, as a refused change is";
        const QString told = "Google Drive's limit of requests for today is reached.\n"
                             "1 change was undone: \u201CReport.txt\u201D";
        EXPECT_TRUE(dt::test::waitUntil([&] { return banner->showingOtherError && banner->errorMessage == told; }))
            << banner->errorMessage.toStdString();
        // One batch only: a daily limit is not retried.
        EXPECT_EQ(nothinglost_slow::batchesPosted(server), 1);
        // Told once, under the 403 code.
        EXPECT_EQ(nothinglost_drive::codesOf(errors).count(DatabaseErrors::error403().code), 1);
        EXPECT_EQ(server.file(ann, report).value("name").toString(), "Report.txt");
    }
    {
        SCOPED_TRACE("a new folder");
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        // The rename's faults are cleared so that only the folder create meets the limit.
        server.clearFaults();
        server.clearRequestLog();
        ASSERT_EQ(nothinglost_drive::control(server, "faults", dailyLimit("POST", "^/drive/v3/files$")), 200);
        const QString placeholder = manager->createNewFolder("Plans", "root");
        ASSERT_FALSE(placeholder.isEmpty());
        ASSERT_TRUE(dt::test::waitUntil([&] { return !manager->data(placeholder).has_value(); }))
            << "the folder that cannot be made goes";
        // One create sent, no retry.
        EXPECT_EQ(sent("POST", "/drive/v3/files"), 1);
        EXPECT_EQ(nothinglost_drive::codesOf(errors).count(DatabaseErrors::error403().code), 1);
        // The root still holds Report.txt alone.
        EXPECT_EQ(server.childrenOf(ann, root).size(), 1);
    }
}

TEST_F(NothingLostDrive, NewFolderMeetingABusyDriveIsKeptAndMadeOnce)
{
    struct Row {
        const char* what;
        bool dropTokens;
        QJsonObject fault;
    };
    const std::vector<Row> rows{
        // Each try sends it once: the third, after a look-up, makes it.
        {"Drive answers 503 to two tries", false,
         {{"method", "POST"}, {"path", "^/drive/v3/files$"}, {"status", 503}, {"reason", "backendError"}, {"count", 2}}},
        {"the token endpoint answers 503", true, {{"path", "^/token$"}, {"status", 503}, {"malformed", true}, {"count", 1}}},
    };
    seedAccount(ann);
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    nothinglost_slow::shortIdleTimeout(*manager, ann);
    ASSERT_FALSE(HasFatalFailure());
    const QString root = server.file(ann, "root").value("id").toString();

    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const QString name = QString("Plans %1").arg(i);
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        // Dropping the tokens makes the next request renew first, so the 503 from the token
        // endpoint falls on the folder's create.
        if (rows[i].dropTokens)
            server.dropAccessTokens(ann);
        server.clearRequestLog();
        ASSERT_EQ(nothinglost_drive::control(server, "faults", rows[i].fault), 200);

        // A different name for each row, "Plans 0" then "Plans 1", so the count below is this
        // row's.
        const QString placeholder = manager->createNewFolder(name, "root");
        ASSERT_FALSE(placeholder.isEmpty());
        // The placeholder gives way once Drive's folder arrives.
        ASSERT_TRUE(dt::test::waitUntil([&] { return !manager->data(placeholder).has_value(); }));
        int made = 0;
        for (const QString& id : server.childrenOf(ann, root))
            made += server.file(ann, id).value("name").toString() == name;
        EXPECT_EQ(made, 1) << "kept and made once";
        EXPECT_TRUE(dt::test::waitUntil([&] { return namesShown().contains(name); }))
            << namesShown().join(", ").toStdString();
        EXPECT_FALSE(nothinglost_drive::codesOf(errors).contains(DatabaseErrors::otherErrors().code))
            << "no \"An error occurred\"";
    }
    EXPECT_EQ(server.checkConsistency(), QString());
}

TEST_F(NothingLostDrive, DriveRefusingTheActionItselfStillUndoesIt)
{
    seedAccount(ann);
    const QString report = addFile(ann, "Report.txt");
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                         {{"method", "PATCH"}, {"path", report}, {"status", 404}, {"reason", "notFound"}}),
              200);
    manager->renameItem(report, "Summary.txt");
    ASSERT_TRUE(dt::test::waitUntil([&] { return manager->areCachedActionsCompleted() && manager->dataFilename(report) == "Report.txt"; }));
    EXPECT_EQ(server.file(ann, report).value("name"), "Report.txt");
}

TEST_F(NothingLostDrive, AFolderNeverListedOpenedDuringARefusalSaysWhyThenListsItselfOnceDriveAnswers)
{
    const QString bob = uniqueEmail("bob");
    seedAccount(ann);
    seedAccount(bob);
    const QString projects = addFolder(ann, "Projects");
    addFile(ann, "Plan A", projects);
    addFile(ann, "Plan B", projects);
    addFile(bob, "Budget");
    addFile(bob, "Notes");
    startModel();
    // Selects the account as the account menu would, looking it up by address among the model's
    // users.
    const auto select = [&](const QString& email) {
        for (const User& user : std::as_const(model().userModel()->users)) {
            if (user.email == email)
                model().userModel()->setSelectedUser(user);
        }
    };
    select(ann);
    const auto annCoordinator = coordinatorOf(ann);
    ASSERT_TRUE(annCoordinator && waitForListing(*annCoordinator, "root"));
    ErrorPageModel* errors = model().pageContainerModel()->errorPageModel();

    struct Row {
        const char* what;
        QString email;
        QString folder;
        std::function<void()> open;
        QStringList rows;
    };
    // Ann's Projects, opened by navigating, and Bob's My Drive, opened by switching account.
    // Neither has been listed before the refusal.
    const std::vector<Row> rows{
        {"a folder never opened", ann, projects, [&] { annCoordinator->navigate(projects); }, {"Plan A", "Plan B"}},
        {"the other account's My Drive, never opened", bob, "root", [&] { select(bob); }, {"Budget", "Notes"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto coordinator = coordinatorOf(row.email);
        ASSERT_TRUE(coordinator);
        // Each row's account gets short timings, so retries during the refusal come quickly.
        nothinglost_drive::quick(*coordinator->databaseManager);
        ASSERT_EQ(nothinglost_drive::control(server, "refuse", {{"seconds", 600}}), 200);
        ASSERT_TRUE(dt::test::waitUntil([&] { return server.isRefusingConnections(); }));

        // The folder on show, settled, with no rows and nothing in their place: the fault. The
        // rows are sorted for the views a turn after they are handed over; both must lack them.
        bool emptyShown = false;
        // Checked on every change of the page, the error model and the loading model, so even a
        // brief empty, settled page in the folder's place is caught.
        const auto look = [&] {
            const auto current = model().currentCoordinator();
            emptyShown = emptyShown || (current == coordinator && current->currentStack == row.folder &&
                                        !loading()->isLoading && !toolbar()->isSortingButtonDisabled &&
                                        page()->items.isEmpty() && namesShown().isEmpty() &&
                                        !errors->showingFolderError);
        };
        // Owns the connections: they end when it goes at the end of the row, before the lambda's
        // captured locals go.
        QObject context;
        for (platform::ObservableModel* watched : {static_cast<platform::ObservableModel*>(page()),
                                                   static_cast<platform::ObservableModel*>(errors),
                                                   static_cast<platform::ObservableModel*>(loading())})
            QObject::connect(watched, &platform::ObservableModel::changed, &context, look);

        row.open();
        ASSERT_TRUE(dt::test::waitUntil([&] {
            return errors->showingFolderError && !loading()->isLoading && model().currentCoordinator() == coordinator;
        })) << "the page says why the folder is not shown";
        EXPECT_EQ(errors->folderErrorMessage, DatabaseErrors::noNetwork().message);
        // The folder error says the folder will load by itself once Drive answers.
        EXPECT_TRUE(errors->folderErrorWillLoad);
        EXPECT_EQ(coordinator->folderNotListed(), std::optional<QString>(row.folder));
        EXPECT_TRUE(namesShown().isEmpty());

        server.refuseConnections(0);  // Drive answers again; nobody touches the window
        EXPECT_TRUE(dt::test::waitUntil([&] { return namesShown() == row.rows && !errors->showingFolderError; }))
            << namesShown().join(", ").toStdString();
        EXPECT_TRUE(waitForListing(*coordinator, row.folder));
        EXPECT_EQ(coordinator->folderNotListed(), std::nullopt);
        EXPECT_FALSE(emptyShown) << "an empty folder was shown in the folder's place";
    }
}

TEST_F(NothingLostDrive, RevokedSignInKeepsTheRowsAndAsksToSignInAgain)
{
    seedAccount(ann);
    addFile(ann, "Report.txt");
    addFolder(ann, "Projects");
    const auto coordinator = showRoot();
    ASSERT_TRUE(coordinator);
    const auto manager = coordinator->databaseManager;
    ASSERT_EQ(namesShown().size(), 2);

    // An empty page while the account is still on show is the fault.
    bool emptyShown = false;
    // The page itself is the context, so the watcher lives as long as the page; `emptyShown`
    // records an empty page for the account while it is still current.
    QObject::connect(page(), &platform::ObservableModel::changed, page(), [&] {
        const auto current = model().currentCoordinator();
        emptyShown = emptyShown || (current && current->user == ann && namesShown().isEmpty());
    });
    dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    // Revokes ann's sign-in on the fake, so the next request is refused for want of access.
    ASSERT_EQ(nothinglost_drive::control(server, "revoke", {{"email", ann}}), 200);

    std::optional<QList<GData>> listed;
    std::optional<platform::Error> listingError;
    // A direct listing whose callback captures both the rows and the error.
    manager->listFolder(QString("root"), true, [&](QList<GData> items, std::optional<platform::Error> error) {
        listed = items;
        listingError = error;
    });
    // The window's own refresh runs beside that listing; both meet the revoked sign-in.
    coordinator->loadFolder("root", true);  // the window's own refresh

    ASSERT_TRUE(dt::test::waitUntil([&] { return listed.has_value(); }));
    EXPECT_EQ(listed->size(), 2) << "the listing keeps what was listed";
    // The listing reports noAccess, yet hands back the two rows it had listed.
    EXPECT_EQ(listingError, DatabaseErrors::noAccess());
    // Signed out: the account must sign in again, and the banner says why.
    ASSERT_TRUE(dt::test::waitUntil([&] { return model().userModel()->users.isEmpty(); }));
    EXPECT_FALSE(GDatabaseManager::availableUsers().contains(ann));
    EXPECT_TRUE(coordinatorOf(ann) == nullptr);
    ErrorPageModel* banner = model().pageContainerModel()->errorPageModel();
    EXPECT_TRUE(dt::test::waitUntil([&] { return banner->showingOtherError; }));
    EXPECT_EQ(banner->errorMessage, DatabaseErrors::noAccessMessage(ann));
    EXPECT_FALSE(emptyShown);
    const QList<qint64> posted = nothinglost_drive::codesOf(errors);
    EXPECT_TRUE(posted.contains(DatabaseErrors::noAccess().code));
    // The error told has a cause; the bare "other" error is not among them.
    EXPECT_FALSE(posted.contains(DatabaseErrors::otherErrors().code)) << "no bare \"An error occurred\"";
}

TEST_F(NothingLostDrive, SignOutWithARenameDriveHasNotTakenAsksAndWaitSignsOutOnceItIsIn)
{
    seedAccount(ann);
    const QString report = addFile(ann, "Report.txt");
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    UserModel* accounts = model().userModel();
    // The model asks before signing out while changes wait, and reports the question through
    // signals.
    accounts->setAsksBeforeSigningOut(true);
    QList<QPair<int, int>> asked;
    int ended = 0;
    QObject context;
    // Each question is recorded as a pair: changes waiting, then uploads waiting.
    QObject::connect(accounts, &UserModel::signOutQuestionNeeded, &context,
                     [&](const QString& email, int changes, int uploads) {
                         EXPECT_EQ(email, ann);
                         asked << qMakePair(changes, uploads);
                     });
    QObject::connect(accounts, &UserModel::signOutQuestionEnded, &context, [&] { ++ended; });
    // The name Drive held when the account went.
    std::optional<QString> nameOnDriveAtSignOut;
    // Records Drive's name for the report at the first change in which ann is no longer listed,
    // which is the name Drive held when the account went.
    QObject::connect(accounts, &platform::ObservableModel::changed, &context, [&] {
        const bool listed = std::any_of(accounts->users.begin(), accounts->users.end(),
                                        [&](const User& user) { return user.email == ann; });
        if (!listed && !nameOnDriveAtSignOut)
            nameOnDriveAtSignOut = server.file(ann, report).value("name").toString();
    });

    ASSERT_EQ(nothinglost_drive::control(server, "refuse", {{"seconds", 600}}), 200);
    manager->renameItem(report, "Summary.txt");

    // Cancel keeps the account and its change.
    accounts->requestSignOut(ann);
    ASSERT_TRUE(dt::test::waitUntil([&] { return asked.size() == 1; }));
    // One change waiting and no upload.
    EXPECT_EQ(asked.first(), qMakePair(1, 0));
    EXPECT_TRUE(coordinatorOf(ann) != nullptr) << "asked before anything goes";
    // Cancel ends the question right away, so `ended` is already 1 on return.
    accounts->answerSignOutQuestion(UserModel::SignOutAnswer::cancel);
    EXPECT_EQ(ended, 1);
    dt::test::spinFor(100);
    EXPECT_TRUE(coordinatorOf(ann) != nullptr);
    EXPECT_TRUE(GDatabaseManager::availableUsers().contains(ann));
    EXPECT_EQ(manager->dataFilename(report), "Summary.txt");
    EXPECT_FALSE(manager->areCachedActionsCompleted());

    // Wait: the account goes once Drive has the new name.
    accounts->requestSignOut(ann);
    ASSERT_TRUE(dt::test::waitUntil([&] { return asked.size() == 2; }));
    // Wait defers the sign-out until the waiting change has reached Drive.
    accounts->answerSignOutQuestion(UserModel::SignOutAnswer::wait);
    EXPECT_TRUE(accounts->isWaitingToSignOut());
    dt::test::spinFor(100);
    EXPECT_TRUE(coordinatorOf(ann) != nullptr) << "still waiting for Drive";
    server.refuseConnections(0);  // Drive answers again
    ASSERT_TRUE(dt::test::waitUntil([&] { return nameOnDriveAtSignOut.has_value(); }));
    // Drive held the new name by the time the account was gone.
    EXPECT_EQ(*nameOnDriveAtSignOut, "Summary.txt") << "in Drive before the account went";
    EXPECT_TRUE(coordinatorOf(ann) == nullptr);
    EXPECT_FALSE(GDatabaseManager::availableUsers().contains(ann));
    EXPECT_EQ(ended, 2);
    accounts->setAsksBeforeSigningOut(false);
}

TEST_F(NothingLostDrive, SignInThatEndsWithoutTheUserNamesTheChangesItKeptFromDrive)
{
    enum class Meets { batch, listingWhileItWaits, listingOnTheSameRenewal };
    struct Row {
        const char* name;
        Meets meets;
    };
    // The batch's quiet period is short but for the listing that meets the ended sign-in while the
    // rename still waits in its batch. On the same renewal, the listing's end of the sign-in is
    // told before the batch's failure reaches the account.
    const std::vector<Row> rows{{"the rename's batch meets the ended sign-in", Meets::batch},
                                {"a listing meets it while the rename waits in its batch", Meets::listingWhileItWaits},
                                {"a listing and the rename's batch wait for the same renewal",
                                 Meets::listingOnTheSameRenewal}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new account for each row, since each row ends its account's sign-in.
        const QString email = uniqueEmail("ann");
        seedAccount(email);
        const QString report = addFile(email, "Report.txt");
        model().userModel()->reloadUsers();  // the account of the row before is gone
        startModel();
        auto coordinator = coordinatorOf(email);
        ASSERT_TRUE(coordinator && waitForListing(*coordinator, "root"));
        auto manager = coordinator->databaseManager;
        // The listingWhileItWaits row keeps the usual timings, so the rename is still in its batch
        // while the listing meets the revoked sign-in.
        if (row.meets != Meets::listingWhileItWaits)
            nothinglost_drive::quick(*manager);
        ErrorPageModel* banner = model().pageContainerModel()->errorPageModel();
        ASSERT_EQ(nothinglost_drive::control(server, "revoke", {{"email", email}}), 200);

        if (row.meets == Meets::listingOnTheSameRenewal) {
            // The renewal the listing starts is still out when the batch is refused.
            const QJsonObject slowRenewal{
                {"method", "POST"}, {"path", "^/token$"}, {"status", 200}, {"latencyMs", 500}, {"count", 1}};
            ASSERT_EQ(nothinglost_drive::control(server, "faults", slowRenewal), 200);
            server.clearRequestLog();
            // The listing starts the renewal; the wait below confirms a /token request is out
            // before the rename is made.
            coordinator->loadFolder("root", true);
            ASSERT_TRUE(dt::test::waitUntil([&] {
                const auto log = server.requestLog();
                return std::any_of(log.cbegin(), log.cend(), [](const auto& entry) { return entry.path == "/token"; });
            }));
        }
        manager->renameItem(report, "Summary.txt");
        if (row.meets == Meets::listingWhileItWaits)
            coordinator->loadFolder("root", true);
        // The test lets go of its coordinator and manager before waiting for the account to go.
        coordinator.reset();
        manager.reset();

        ASSERT_TRUE(dt::test::waitUntil([&] { return coordinatorOf(email) == nullptr; }));
        // The banner names the sign-in's end and then the change kept from Drive.
        const QString told = DatabaseErrors::noAccessMessage(email)
            + "\n1 change could not reach Google Drive: \u201CSummary.txt\u201D";
        EXPECT_TRUE(dt::test::waitUntil([&] { return banner->showingOtherError && banner->errorMessage == told; }))
            << banner->errorMessage.toStdString();
        EXPECT_EQ(server.file(email, report).value("name"), "Report.txt");
        banner->dismissOtherError();  // it stays until the user has seen it
    }
}

// An upload waiting for Drive when its account goes (the user signs out anyway, or the sign-in
// ends by itself) cannot arrive: it ends, the toolbar stops saying it waits, and the banner
// names it until the user puts it away.
TEST_F(NothingLostDrive, AnUploadWaitingWhenItsAccountGoesEndsAndIsNamed)
{
    struct Row {
        const char* name;
        std::function<void(const QString& email, CoordinatorModel& coordinator)> accountGoes;
        // The banner text that comes before the line naming the upload: empty after Sign Out
        // Anyway, the no-access message when the sign-in ended.
        QString (*told)(const QString& email);  // before the line naming the upload
    };
    UserModel* accounts = model().userModel();
    // The first row answers the sign-out question with Sign Out Anyway, checking that one waiting
    // upload was counted. The second revokes the account and lets a refresh meet the refused
    // sign-in.
    const std::vector<Row> rows{
        {"Sign Out Anyway",
         [&](const QString& email, CoordinatorModel&) {
             accounts->setAsksBeforeSigningOut(true);
             std::optional<int> uploadsAsked;
             // Local to the lambda, so the question's connection ends when the lambda returns.
             QObject context;
             QObject::connect(accounts, &UserModel::signOutQuestionNeeded, &context,
                              [&](const QString&, int, int uploads) { uploadsAsked = uploads; });
             accounts->requestSignOut(email);
             ASSERT_TRUE(dt::test::waitUntil([&] { return uploadsAsked.has_value(); }));
             EXPECT_EQ(*uploadsAsked, 1);
             accounts->answerSignOutQuestion(UserModel::SignOutAnswer::signOutAnyway);
             accounts->setAsksBeforeSigningOut(false);
         },
         [](const QString&) { return QString(); }},
        {"a sign-in that ends by itself",
         [&](const QString& email, CoordinatorModel& coordinator) {
             server.revokeAccount(email);  // the control endpoint is refused too meanwhile
             server.refuseConnections(0);  // Drive answers again, and refuses the sign-in
             coordinator.loadFolder("root", true);
         },
         [](const QString& email) { return DatabaseErrors::noAccessMessage(email) + "\n"; }},
    };
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    QFile notes(local.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("notes");
    notes.close();
    // The toolbar's transfer display, which says that the upload waits.
    DownloadProgessViewModel* display = model().downloadProgressModel();
    ErrorPageModel* banner = model().pageContainerModel()->errorPageModel();
    banner->timerTimeOnScreen = 0.05;  // a banner that is not kept goes at once
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString email = uniqueEmail("ann");
        // A fresh account per row, since each row's account goes at its end.
        auto coordinator = freshAccountShown(email);
        ASSERT_TRUE(coordinator);
        const QString root = server.file(email, "root").value("id").toString();
        // A long refusal set directly on the server, so the upload waits for Drive.
        server.refuseConnections(600 * 1000);
        coordinator->databaseManager->uploadAssets({QUrl::fromLocalFile(notes.fileName())}, "root",
                                                   &DownloaderUploaderModel::registerProgress);
        ASSERT_TRUE(dt::test::waitUntil([&] { return display->isWaiting(); }));

        row.accountGoes(email, *coordinator);
        // The test's reference goes, so the coordinator can be taken down with the account.
        coordinator.reset();
        ASSERT_TRUE(dt::test::waitUntil([&] { return coordinatorOf(email) == nullptr; }));
        EXPECT_TRUE(dt::test::waitUntil([&] {
            return !display->isWaiting() && display->transferCount() == 0 && !toolbar()->isDownloadProgressVisisble;
        })) << "the indicator ends with the upload";
        // After Sign Out Anyway the prefix is empty, so the banner starts with the upload's line.
        const QString told = row.told(email) + "1 upload could not reach Google Drive: \u201Cnotes.txt\u201D";
        // The text is taken at once and shown on the next turn: until then an earlier error is
        // still the one on show, kept or not.
        EXPECT_TRUE(dt::test::waitUntil([&] {
            // errorKeptUntilDismissed must be set, since the banner was set to leave after 0.05 s
            // otherwise.
            return banner->showingOtherError && banner->errorMessage == told && banner->errorKeptUntilDismissed;
        })) << banner->errorMessage.toStdString() << " kept: " << banner->errorKeptUntilDismissed;
        server.refuseConnections(0);
        dt::test::spinFor(100);  // a late try would reach Drive now
        // Nothing reached Drive once the account was gone, even after connections were allowed
        // again.
        EXPECT_TRUE(server.childrenOf(email, root).isEmpty()) << "nothing reached Drive";
        banner->dismissOtherError();
    }
}

TEST_F(NothingLostDrive, AccessTokenDriveNoLongerTakesIsRenewedOnceAndTheListingGoesOn)
{
    seedAccount(ann);
    addFile(ann, "Report.txt");
    const auto coordinator = showRoot();
    ASSERT_TRUE(coordinator);
    // Added after the root was listed, so a fresh listing from Drive finds two files.
    addFile(ann, "Later.txt");
    // The fake forgets the account's tokens, so the listing's first request is refused and the
    // token must be renewed.
    server.dropAccessTokens(ann);
    server.clearRequestLog();
    dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);

    std::optional<QList<GData>> listed;
    std::optional<platform::Error> listingError;
    coordinator->databaseManager->listFolder(QString("root"), true,
                                             [&](QList<GData> items, std::optional<platform::Error> error) {
                                                 listed = items;
                                                 listingError = error;
                                             });
    ASSERT_TRUE(dt::test::waitUntil([&] { return listed.has_value(); }));
    EXPECT_EQ(listingError, std::nullopt);
    EXPECT_EQ(listed->size(), 2);
    const auto listings = nothinglost_slow::tokenUse(server, "GET", "/drive/v3/files");
    EXPECT_EQ(listings.renewals, 1);
    // The first listing request went unauthorised, and the second carried the renewed token.
    EXPECT_EQ(listings.authorised, (QList<bool>{false, true})) << "refused once, then sent with the new token";
    EXPECT_TRUE(errors.notifications.isEmpty());
    EXPECT_TRUE(GDatabaseManager::availableUsers().contains(ann)) << "still signed in";
}

TEST_F(NothingLostDrive, AccessTokenDriveNoLongerTakesOnAnUploadIsRenewedOnceAndTheUploadGoesOn)
{
    struct Row {
        const char* what;
        QString name;
        qsizetype size;
    };
    // A 1 KiB file goes in one request; a 6 MiB file goes through a session.
    const std::vector<Row> rows{
        {"a small file in one request", "notes.txt", 1024},
        {"a large file through a session", "film.bin", 6 * 1024 * 1024},
    };
    seedAccount(ann);
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString root = server.file(ann, "root").value("id").toString();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QByteArray content(row.size, 'x');
        {
            QFile file(local.filePath(row.name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        server.dropAccessTokens(ann);
        server.clearRequestLog();
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);

        manager->uploadAssets({QUrl::fromLocalFile(local.filePath(row.name))}, "root",
                              &DownloaderUploaderModel::registerProgress);
        QStringList arrived;
        // The ids found by name are rebuilt on each poll, so the count below is that of the last
        // look.
        ASSERT_TRUE(dt::test::waitUntil([&] {
            arrived.clear();
            for (const QString& id : server.childrenOf(ann, root)) {
                if (server.file(ann, id).value("name").toString() == row.name)
                    arrived << id;
            }
            return !arrived.isEmpty() && manager->uploadOperationQueue().operationCount() == 0;
        }, 15000)) << "the upload arrives without waiting for another request to renew the token";
        ASSERT_EQ(arrived.size(), 1);
        EXPECT_EQ(server.content(ann, arrived.first()), content);
        // The upload's first request meets the old token: the reservation of identifiers, or
        // the create of a file that took one left from an earlier reservation.
        int renewals = 0;
        QList<bool> authorised;
        for (const auto& entry : server.requestLog()) {
            renewals += entry.path == "/token";
            // Identifier reservations and upload requests are the upload's own requests, the ones
            // that can meet the dropped token.
            if (entry.path == "/drive/v3/files/generateIds" || entry.path == "/upload/drive/v3/files")
                authorised << !entry.account.isEmpty();
        }
        EXPECT_EQ(renewals, 1);
        ASSERT_GE(authorised.size(), 2);
        EXPECT_FALSE(authorised.first());
        // The dropped token is refused once; after the single renewal every request carries the
        // new one.
        EXPECT_EQ(authorised.count(false), 1) << "refused once, then sent with the new token";
        EXPECT_TRUE(errors.notifications.isEmpty());
        // The reads that follow an upload (storage figures, change cursor) reach Drive before
        // the next row drops the tokens, or one of them would meet the old token first.
        ASSERT_TRUE(dt::test::waitUntil([&] {
            QSet<QString> paths;
            for (const auto& entry : server.requestLog())
                paths.insert(entry.path);
            return paths.contains("/drive/v3/about") && paths.contains("/drive/v3/files/root")
                && paths.contains("/drive/v3/changes/startPageToken");
        }));
    }
}

// Uploads started while Drive refuses connections wait for it, then arrive once; the
// toolbar's transfer indicator says it waits, and goes when they are in.

TEST_F(NothingLostDrive, UploadStartedWhileDriveRefusesArrivesOnceItAnswers)
{
    seedAccount(ann);
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    // A failed open returns from this lambda only, through its ASSERT.
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(local.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    ASSERT_TRUE(QDir().mkpath(local.filePath("Trip/Day one")));
    write("notes.txt", "notes");
    write("Trip/plan.txt", "plan");
    write("Trip/Day one/photo.jpg", "photo");
    const QString root = server.file(ann, "root").value("id").toString();
    // The names found under `parent` on Drive, each as often as it is there.
    const auto namesIn = [&](const QString& parent) {
        QStringList names;
        for (const QString& id : server.childrenOf(ann, parent))
            names << server.file(ann, id).value("name").toString();
        names.sort();
        return names;
    };
    // The first child named `name`, or an empty string when none is.
    const auto idOf = [&](const QString& parent, const QString& name) {
        for (const QString& id : server.childrenOf(ann, parent)) {
            if (server.file(ann, id).value("name").toString() == name)
                return id;
        }
        return QString();
    };
    struct Row {
        const char* what;
        QString chosen;
        std::function<bool()> arrived;
    };
    // A lone file, and a tree with a subfolder whose arrival is checked folder by folder down to
    // the photo.
    const std::vector<Row> rows{
        {"a file", "notes.txt", [&] { return namesIn(root).contains("notes.txt"); }},
        {"a folder with a subfolder",
         "Trip",
         [&] {
             const QString trip = idOf(root, "Trip");
             const QString day = trip.isEmpty() ? QString() : idOf(trip, "Day one");
             return !day.isEmpty() && namesIn(day) == QStringList{"photo.jpg"} && namesIn(trip).contains("plan.txt");
         }},
    };
    DownloadProgessViewModel* display = model().downloadProgressModel();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        ASSERT_EQ(nothinglost_drive::control(server, "refuse", {{"seconds", 600}}), 200);
        ASSERT_TRUE(dt::test::waitUntil([&] { return server.isRefusingConnections(); }));

        manager->uploadAssets({QUrl::fromLocalFile(local.filePath(row.chosen))}, "root",
                              &DownloaderUploaderModel::registerProgress);
        ASSERT_TRUE(dt::test::waitUntil([&] { return display->isWaiting(); })) << "the indicator says it waits";
        EXPECT_TRUE(toolbar()->isDownloadProgressVisisble);
        // The waiting upload stays counted, either in the queue or as a placeholder.
        EXPECT_GE(manager->uploadOperationQueue().operationCount() + int(manager->dummyNewCreatedItem().size()), 1)
            << "the upload is still counted";

        server.refuseConnections(0);  // Drive answers again
        ASSERT_TRUE(dt::test::waitUntil([&] {
            return row.arrived() && manager->uploadOperationQueue().operationCount() == 0
                && manager->dummyNewCreatedItem().isEmpty() && display->transferCount() == 0
                && !toolbar()->isDownloadProgressVisisble;
        }, 30000)) << "the upload arrives and the indicator goes";
        // The chosen item is in the root once, not sent twice.
        EXPECT_EQ(namesIn(root).count(row.chosen), 1) << "sent once";
        EXPECT_FALSE(display->isWaiting());
        // Every told error, if any, must be noNetwork.
        for (const qint64 code : nothinglost_drive::codesOf(errors))
            EXPECT_EQ(code, DatabaseErrors::noNetwork().code) << "only Drive out of reach is told";
        EXPECT_EQ(server.checkConsistency(), QString());
    }
    // Checked after both rows, against the tree the second row left on Drive.
    const QString trip = idOf(root, "Trip");
    EXPECT_EQ(namesIn(trip), (QStringList{"Day one", "plan.txt"}));
    EXPECT_EQ(server.content(ann, idOf(idOf(trip, "Day one"), "photo.jpg")), "photo");
    EXPECT_EQ(server.content(ann, idOf(root, "notes.txt")), "notes");
}

TEST_F(NothingLostDrive, AFolderDriveMadeWhoseAnswerWasLostIsMadeOnce)
{
    struct Row {
        const char* what;
        QString uploaded;  // the local tree uploaded; New Folder when empty
        int takenAt;       // the folder create (from 0) whose answer is lost
        bool cut;          // the connection cut once Drive took it, else answered after the client gave up
    };
    // Two New Folders and two uploaded trees, each losing one create's answer either late or cut.
    // The last loses the inner "Day one" folder's answer, create number 1.
    const std::vector<Row> rows{
        {"New Folder answered after the client gave up", {}, 0, false},
        {"New Folder whose connection is cut once Drive took it", {}, 0, true},
        {"an uploaded folder answered after the client gave up", "Trip1", 0, false},
        {"the inner folder of an upload whose connection is cut once Drive took it", "Trip2", 1, true},
    };
    seedAccount(ann);
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    nothinglost_slow::shortIdleTimeout(*manager, ann);
    ASSERT_FALSE(HasFatalFailure());
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString root = server.file(ann, "root").value("id").toString();
    // Ids of children with that name, so duplicates count.
    const auto idsNamed = [&](const QString& parent, const QString& name) {
        QStringList ids;
        for (const QString& id : server.childrenOf(ann, parent)) {
            if (server.file(ann, id).value("name").toString() == name)
                ids << id;
        }
        return ids;
    };
    // Non-batch create requests only, since creates inside a batch are logged as parts.
    const auto createsSent = [&] {
        int sent = 0;
        for (const auto& entry : server.requestLog())
            sent += entry.method == "POST" && entry.path == "/drive/v3/files" && entry.batchId.isEmpty();
        return sent;
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString name = row.uploaded.isEmpty() ? QString("Untitled") : row.uploaded;
        // The number of same-named folders already there; two rows make "Untitled".
        const qsizetype before = idsNamed(root, name).size();
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        server.clearRequestLog();
        // One plainly answered fault per earlier create puts the delayed fault below on create
        // number takenAt.
        for (int i = 0; i < row.takenAt; ++i)
            ASSERT_EQ(nothinglost_drive::control(server, "faults", {{"method", "POST"}, {"path", "^/drive/v3/files$"}, {"status", 200}}), 200);
        // Drive makes the folder at once and answers late: after the one-second idle time-out.
        ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                             {{"method", "POST"}, {"path", "^/drive/v3/files$"}, {"status", 200},
                                              {"latencyMs", row.cut ? 60000 : 3000}, {"count", 1}}),
                  200);

        if (row.uploaded.isEmpty()) {
            model().createNewFolder();
        } else {
            ASSERT_TRUE(QDir().mkpath(local.filePath(row.uploaded + "/Day one/Night")));
            nothinglost_local::writeFile(local.filePath(row.uploaded + "/plan.txt"), "plan");
            nothinglost_local::writeFile(local.filePath(row.uploaded + "/Day one/photo.jpg"), "photo");
            manager->uploadAssets({QUrl::fromLocalFile(local.filePath(row.uploaded))}, "root",
                                  &DownloaderUploaderModel::registerProgress);
        }
        // Once the lost create is out, a two-second refusal cuts its open connection.
        if (row.cut) {
            ASSERT_TRUE(dt::test::waitUntil([&] { return createsSent() > row.takenAt; }));
            ASSERT_EQ(nothinglost_drive::control(server, "refuse", {{"seconds", 2}}), 200);
        }
        // Waits until the placeholders and the queue are empty and a new folder of that name is on
        // Drive.
        ASSERT_TRUE(dt::test::waitUntil([&] {
            return manager->dummyNewCreatedItem().isEmpty() && manager->uploadOperationQueue().operationCount() == 0
                && idsNamed(root, name).size() > before;
        }, 30000));

        // One more than before: the retry found the folder Drive made instead of making another.
        EXPECT_EQ(idsNamed(root, name).size(), before + 1) << "made once";
        EXPECT_TRUE(dt::test::waitUntil([&] { return namesShown().count(name) == before + 1; }))
            << namesShown().join(", ").toStdString();
        if (!row.uploaded.isEmpty()) {
            // The tree's inner folders and files are each on Drive once under the top folder.
            const QString top = idsNamed(root, name).value(0);
            const QStringList day = idsNamed(top, "Day one");
            ASSERT_EQ(day.size(), 1) << "made once";
            EXPECT_EQ(idsNamed(day[0], "Night").size(), 1);
            EXPECT_EQ(idsNamed(top, "plan.txt").size(), 1);
            EXPECT_EQ(server.content(ann, idsNamed(day[0], "photo.jpg").value(0)), "photo");
        }
        EXPECT_FALSE(nothinglost_drive::codesOf(errors).contains(DatabaseErrors::otherErrors().code))
            << "no \"An error occurred\"";
        EXPECT_EQ(server.checkConsistency(), QString());
    }
}

namespace nothinglost_uploads {

// The names under a Drive folder, each as often as it is there, sorted.
QStringList namesOnDrive(const fakedrive::FakeDriveServer& server, const QString& email, const QString& folder)
{
    QStringList names;
    // Sorted, a name repeated as often as Drive holds it.
    for (const QString& id : server.childrenOf(email, folder))
        names << server.file(email, id).value("name").toString();
    names.sort();
    return names;
}

QString idOnDrive(const fakedrive::FakeDriveServer& server, const QString& email, const QString& folder,
                  const QString& name)
{
    // The first child of that name, or an empty string.
    for (const QString& id : server.childrenOf(email, folder)) {
        if (server.file(email, id).value("name").toString() == name)
            return id;
    }
    return QString();
}

// Creates with media that reached the fake so far.
int createsSent(const fakedrive::FakeDriveServer& server)
{
    int sent = 0;
    for (const auto& entry : server.requestLog())
        sent += entry.method == "POST" && entry.path == "/upload/drive/v3/files";
    return sent;
}

// Requests of the account's uploads give up after a second without a byte moving.
void shortUploadIdleTimeout(GDatabaseManager& manager, const QString& email)
{
    // The upload options carry their own idle time-out, apart from the service's; only that one is
    // shortened here.
    const auto drive = manager.backEnd()->driveInterface()->driveForUser(email);
    ASSERT_TRUE(drive);
    googleapi::UploadOptions options = drive->uploadOptions();
    options.idleTimeout = std::chrono::milliseconds(1000);
    drive->setUploadOptions(options);
}

}  // namespace nothinglost_uploads

// A small upload, sent as one request, whose try fails or whose answer is lost after Drive made
// the file, waits and goes again, counted all along as an upload that has not finished (what
// the quit question waits for). It ends with one copy on Drive, its row shown, and nothing told
// but Drive out of reach.
TEST_F(NothingLostDrive, ASmallUploadWhoseTryFailsOrLosesItsAnswerArrivesOnce)
{
    using namespace nothinglost_uploads;
    seedAccount(ann);
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    shortUploadIdleTimeout(*manager, ann);
    ASSERT_FALSE(HasFatalFailure());
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString root = server.file(ann, "root").value("id").toString();
    const auto createFault = [](QJsonObject fault) {
        fault.insert("method", "POST");
        fault.insert("path", "^/upload/drive/v3/files$");
        return fault;
    };
    struct Row {
        const char* what;
        QJsonObject fault;
        bool cutByRefusal;  // Drive refuses connections once the create is in, cutting its answer
        QStringList files;  // below the chosen item, which is a folder when they are more than one
    };
    // Six rows: a 500 once, a connection dropped twice, a create held, a create made and cut by a
    // refusal, one made and answered after the 1 s idle, and a folder of three whose first create
    // fails.
    const std::vector<Row> rows{
        {"Drive fails once with 500", createFault({{"status", 500}, {"reason", "backendError"}, {"count", 1}}), false,
         {"five hundred.txt"}},
        {"the connection dropped twice", createFault({{"drop", true}, {"count", 2}}), false, {"dropped.txt"}},
        {"no answer within the idle time", createFault({{"hold", true}, {"count", 1}}), false, {"held.txt"}},
        {"made by Drive, its answer cut by a refusal", createFault({{"status", 200}, {"latencyMs", 8000}, {"count", 1}}),
         true, {"cut.txt"}},
        {"made by Drive, its answer later than the idle time",
         createFault({{"status", 200}, {"latencyMs", 4000}, {"count", 1}}), false, {"late.txt"}},
        {"the first of three in a folder failing with 500",
         createFault({{"status", 500}, {"reason", "backendError"}, {"count", 1}}), false,
         {"Three/a.txt", "Three/b.txt", "Three/c.txt"}},
    };
    DownloadProgessViewModel* display = model().downloadProgressModel();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A folder when the row names several files: "Three/a.txt" gives "Three". Otherwise it is
        // the one file's name.
        const QString chosen = row.files.size() > 1 ? row.files.first().section('/', 0, 0) : row.files.first();
        for (const QString& file : row.files) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(local.filePath(file)).path()));
            QFile out(local.filePath(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("content of " + file.toUtf8());
        }
        const QString parent = row.files.size() > 1 ? chosen : QString();
        // For a lone file, its name in the root. For a folder, its children's names must equal the
        // row's names, which are given in sorted order.
        const auto onDrive = [&] {
            if (parent.isEmpty())
                return namesOnDrive(server, ann, root).contains(chosen);
            const QString folder = idOnDrive(server, ann, root, parent);
            QStringList names;
            for (const QString& file : row.files)
                names << file.section('/', -1);
            return !folder.isEmpty() && namesOnDrive(server, ann, folder) == names;
        };
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        server.clearRequestLog();
        ASSERT_EQ(nothinglost_drive::control(server, "faults", row.fault), 200);

        manager->uploadAssets({QUrl::fromLocalFile(local.filePath(chosen))}, "root",
                              &DownloaderUploaderModel::registerProgress);
        bool uncounted = false;  // the upload left the count before its file was on Drive
        // Starts true except in the cut row, so only that row refuses connections, once, after the
        // first create is logged.
        bool refused = !row.cutByRefusal;
        ASSERT_TRUE(dt::test::waitUntil([&] {
            if (!refused && createsSent(server) > 0) {
                refused = true;
                // EXPECT rather than ASSERT, since the predicate must return a bool.
                EXPECT_EQ(nothinglost_drive::control(server, "refuse", {{"seconds", 2}}), 200);
            }
            const bool arrived = onDrive();
            // Latches: an upload that left the count before reaching Drive stops the wait at once
            // and fails below.
            uncounted = uncounted || (!arrived && manager->unfinishedUploadCount() == 0);
            return uncounted || (arrived && manager->unfinishedUploadCount() == 0 && manager->dummyNewCreatedItem().isEmpty()
                                 && display->transferCount() == 0 && !toolbar()->isDownloadProgressVisisble);
        }, 30000)) << "the upload arrives and the indicator goes";
        EXPECT_FALSE(uncounted) << "the quit question would no longer wait for it";
        EXPECT_TRUE(onDrive()) << namesOnDrive(server, ann, root).join(", ").toStdString();
        EXPECT_EQ(namesOnDrive(server, ann, root).count(chosen), 1) << "one copy";
        for (const QString& file : row.files) {
            const QString folder = parent.isEmpty() ? root : idOnDrive(server, ann, root, parent);
            EXPECT_EQ(server.content(ann, idOnDrive(server, ann, folder, file.section('/', -1))),
                      "content of " + file.toUtf8());
        }
        EXPECT_TRUE(dt::test::waitUntil([&] { return namesShown().count(chosen) == 1; }))
            << "its row stays, once: " << namesShown().join(", ").toStdString();
        for (const qint64 code : nothinglost_drive::codesOf(errors))
            EXPECT_EQ(code, DatabaseErrors::noNetwork().code) << "only Drive out of reach is told";
        // The next row starts only once the two-second refusal is over.
        ASSERT_TRUE(dt::test::waitUntil([&] { return !server.isRefusingConnections(); }));
        EXPECT_EQ(server.checkConsistency(), QString());
    }
}

// Twenty small files whose creates Drive takes at once and answers late, while refusals cut
// the answers again and again: each try after a lost answer asks Drive for the file's reserved
// identifier first, so every file is there once, and the window lists the folder as Drive has it.
TEST_F(NothingLostDrive, TwentyFilesWhoseAnswersRefusalsCutArriveOnceEach)
{
    using namespace nothinglost_uploads;
    seedAccount(ann);
    const auto coordinator = showRoot();
    ASSERT_TRUE(coordinator);
    const auto manager = coordinator->databaseManager;
    nothinglost_drive::quick(*manager);
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    ASSERT_TRUE(QDir().mkpath(local.filePath("Twenty")));
    QStringList names;
    for (int i = 1; i <= 20; ++i) {
        // Zero-padded, so f02 sorts before f10 and the sorted listing equals the order made.
        names << QString("f%1.txt").arg(i, 2, 10, QChar('0'));
        QFile out(local.filePath("Twenty/" + names.last()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(names.last().toUtf8());
    }
    const QString root = server.file(ann, "root").value("id").toString();
    // Sixty creates answered 1.5 s late, enough for the twenty files' tries.
    ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                         {{"method", "POST"},
                                          {"path", "^/upload/drive/v3/files$"},
                                          {"status", 200},
                                          {"latencyMs", 1500},
                                          {"count", 60}}),
              200);

    manager->uploadAssets({QUrl::fromLocalFile(local.filePath("Twenty"))}, "root",
                          &DownloaderUploaderModel::registerProgress);
    // The refusals start once the folder is made: its own stage is not what this is about.
    ASSERT_TRUE(dt::test::waitUntil([&] { return createsSent(server) > 0; }, 30000));
    // Five one-second refusals, each after a new create was logged, so every refusal cuts an
    // answer in flight. A finished upload also ends a wait.
    for (int refusal = 0; refusal < 5; ++refusal) {
        SCOPED_TRACE(refusal);
        const int before = createsSent(server);
        ASSERT_TRUE(dt::test::waitUntil([&] { return createsSent(server) > before || manager->unfinishedUploadCount() == 0; },
                                        30000));
        ASSERT_EQ(nothinglost_drive::control(server, "refuse", {{"seconds", 1}}), 200);
        ASSERT_TRUE(dt::test::waitUntil([&] { return !server.isRefusingConnections(); }));
    }
    DownloadProgessViewModel* display = model().downloadProgressModel();
    ASSERT_TRUE(dt::test::waitUntil([&] {
        return manager->unfinishedUploadCount() == 0 && manager->dummyNewCreatedItem().isEmpty()
            && display->transferCount() == 0;
    }, 60000));

    EXPECT_EQ(namesOnDrive(server, ann, root).count("Twenty"), 1);
    const QString folder = idOnDrive(server, ann, root, "Twenty");
    ASSERT_FALSE(folder.isEmpty());
    // Joined strings compare the whole sorted listing, showing each file once.
    EXPECT_EQ(namesOnDrive(server, ann, folder).join(", "), names.join(", ")) << "each file once";
    for (const QString& name : std::as_const(names))
        EXPECT_EQ(server.content(ann, idOnDrive(server, ann, folder, name)), name.toUtf8());
    coordinator->navigate(folder);
    ASSERT_TRUE(waitForListing(*coordinator, folder));
    // Sorted before comparing, since the view's order may differ from Drive's.
    EXPECT_TRUE(dt::test::waitUntil([&] {
        QStringList shown = namesShown();
        shown.sort();
        return shown == names;
    })) << namesShown().join(", ").toStdString();
    EXPECT_EQ(server.checkConsistency(), QString());
}

// A change Drive refuses for good is undone; the banner says which file went back and why, so
// the user is not left with a bare "An error occurred" and a name that changed back.
TEST_F(NothingLostDrive, RenamesDriveRefusesAreUndoneAndTheBannerNamesTheFilesAndWhy)
{
    seedAccount(ann);
    const QString report = addFile(ann, "Report.txt");
    const QString plan = addFile(ann, "Plan.txt");
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    ErrorPageModel* banner = model().pageContainerModel()->errorPageModel();
    const QString noPermission = "You do not have permission to make this change in Google Drive.\n";
    struct Row {
        const char* what;
        QStringList renamed;
        QStringList told;  // any of these, as the batch lists its items in either order
    };
    // The second row allows either order of the two names, as its comment says.
    const std::vector<Row> rows{
        {"one file the user may not change", {report}, {noPermission + "1 change was undone: \u201CReport.txt\u201D"}},
        {"two in one batch",
         {report, plan},
         {noPermission + "2 changes were undone: \u201CReport.txt\u201D, \u201CPlan.txt\u201D",
          noPermission + "2 changes were undone: \u201CPlan.txt\u201D, \u201CReport.txt\u201D"}},
    };
    // A count of 100 keeps every rename of both rows refused.
    ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                         {{"method", "PATCH"},
                                          {"path", "^/drive/v3/files/"},
                                          {"status", 403},
                                          {"reason", "insufficientFilePermissions"},
                                          {"count", 100}}),
              200);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Dismissed first, so the banner checked is this row's.
        banner->dismissOtherError();
        for (const QString& id : row.renamed)
            model().rename(id, "Renamed " + id);
        ASSERT_TRUE(dt::test::waitUntil([&] {
            return manager->areCachedActionsCompleted() && manager->dataFilename(report) == "Report.txt"
                && manager->dataFilename(plan) == "Plan.txt";
        })) << "undone";
        EXPECT_TRUE(dt::test::waitUntil([&] { return banner->showingOtherError && row.told.contains(banner->errorMessage); }))
            << banner->errorMessage.toStdString();
    }
    EXPECT_EQ(server.file(ann, report).value("name").toString(), "Report.txt");
}

namespace nothinglost_own_requests {

// Bytes that differ from one 1 KiB stretch to the next, so a chunk sent twice or out of place
// shows in what Drive keeps.
QByteArray patterned(qsizetype size)
{
    // Byte i holds 'a' + (i / 1024) % 26: bytes 0 to 1023 are 'a', 1024 to 2047 'b', and the
    // letters start again after 26 KiB.
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + (i / 1024) % 26);
    return bytes;
}

// A fault for the next request with media of `method`: the one request of a small file or a
// session's start (POST), or a session's chunk (PUT).
QJsonObject uploadFault(const char* method, QJsonObject fault)
{
    fault.insert("method", method);
    fault.insert("path", "^/upload/drive/v3/files$");
    return fault;
}

// Requests with media of `method` since the log was cleared, their body sizes in order.
QList<qint64> uploadBodies(const fakedrive::FakeDriveServer& server, const QString& method)
{
    QList<qint64> sizes;
    for (const auto& entry : server.requestLog()) {
        if (entry.method == method && entry.path == "/upload/drive/v3/files")
            sizes << entry.bodySize;
    }
    return sizes;
}

int renewals(const fakedrive::FakeDriveServer& server)
{
    // tokenUse with an empty method and path counts renewals alone.
    return nothinglost_slow::tokenUse(server, "", "").renewals;
}

constexpr qsizetype kSmall = 1024;
// 6 MiB plus 512 KiB, 6,815,744 bytes.
constexpr qsizetype kLarge = 6 * 1024 * 1024 + 512 * 1024;  // past one request: through a session

}  // namespace nothinglost_own_requests

// An upload whose own request meets trouble once (a token Drive no longer takes, a chunk the
// session refuses, an answer that comes after the upload gave up on it) arrives once, whole,
// and nothing is told.
TEST_F(NothingLostDrive, AnUploadWhoseOwnRequestMeetsTroubleOnceArrivesOnce)
{
    using namespace nothinglost_own_requests;
    using Log = fakedrive::FakeDriveServer;
    struct Row {
        const char* what;
        QString name;
        qsizetype size;
        QJsonObject fault;
        std::function<void(const Log&, const QString& file)> check;  // what the request log shows of it
        bool shortIdle = false;                 // the upload gives up on a silent request after a second
    };
    // Checks one renewal and the refused request sent twice with the same body; for PUT the two
    // chunk bodies must both be the full size.
    const auto renewedOnceAndSentAgain = [](const char* method, qsizetype size) {
        return [method, size](const Log& fake, const QString&) {
            EXPECT_EQ(renewals(fake), 1);
            EXPECT_EQ(uploadBodies(fake, method).count(uploadBodies(fake, method).value(0)), 2)
                << "the refused request goes again, body and all";
            if (QByteArray(method) == "PUT") {
                EXPECT_EQ(uploadBodies(fake, "PUT"), (QList<qint64>{size, size}));
            }
        };
    };
    // Six rows: a 401 on each request kind, a 409 chunk, an expired session, and a small file
    // whose answer comes after the one-second idle time-out.
    const std::vector<Row> rows{
        {"a token refused on the one request of a small file", "small.txt", kSmall,
         uploadFault("POST", {{"status", 401}, {"reason", "authError"}, {"count", 1}}),
         renewedOnceAndSentAgain("POST", kSmall)},
        {"a token refused on the start of a session", "session.bin", kLarge,
         uploadFault("POST", {{"status", 401}, {"reason", "authError"}, {"count", 1}}),
         renewedOnceAndSentAgain("POST", kLarge)},
        {"a token refused on a session's chunk", "chunk.bin", kLarge,
         uploadFault("PUT", {{"status", 401}, {"reason", "authError"}, {"count", 1}}),
         renewedOnceAndSentAgain("PUT", kLarge)},
        {"a chunk the session refuses with 409", "big.bin", kLarge,
         uploadFault("PUT", {{"status", 409}, {"reason", "conflict"}, {"count", 1}}),
         [](const Log& fake, const QString& file) {
             // A zero-size PUT between the two full ones is the session asked where it stands.
             EXPECT_EQ(uploadBodies(fake, "PUT"), (QList<qint64>{kLarge, 0, kLarge}))
                 << "the session is asked where it stands, and the chunk goes again";
             for (const auto& entry : fake.requestLog())
                 EXPECT_NE(entry.path, "/drive/v3/files/" + file) << "no look-up for a taken identifier";
         }},
        {"a chunk whose session expired", "expired.bin", kLarge,
         uploadFault("PUT", {{"status", 404}, {"reason", "notFound"}, {"count", 1}}),
         [](const Log& fake, const QString& file) {
             // Two full chunks: after the 404 the whole file goes again.
             EXPECT_EQ(uploadBodies(fake, "PUT"), (QList<qint64>{kLarge, kLarge}))
                 << "the file goes again from the beginning";
             QStringList sessions;
             for (const auto& entry : fake.requestLog()) {
                 // The session start's JSON body carries the file's id, so two starts under one id
                 // show the new session kept it.
                 if (entry.method == "POST" && entry.path == "/upload/drive/v3/files")
                     sessions << entry.jsonBody.toObject().value("id").toString();
             }
             EXPECT_EQ(sessions, (QStringList{file, file}))
                 << "a new session under the same identifier: " << sessions.join(", ").toStdString();
         }},
        {"a small file Drive made, its answer later than the upload waits", "late.txt", kSmall,
         uploadFault("POST", {{"status", 200}, {"latencyMs", 4000}, {"count", 1}}),
         [](const Log& fake, const QString& file) {
             int lookUps = 0;
             for (const auto& entry : fake.requestLog()) {
                 if (entry.method != "GET" || entry.path != "/drive/v3/files/" + file)
                     continue;
                 ++lookUps;
                 // The look-up must name shared drives too, so a file made on one is found.
                 EXPECT_TRUE(entry.rawQuery.split('&').contains("supportsAllDrives=true"))
                     << "the look-up finds a file of a shared drive too: " << entry.rawQuery.toStdString();
             }
             EXPECT_GE(lookUps, 1) << "Drive was asked for the reserved identifier";
             EXPECT_EQ(nothinglost_uploads::createsSent(fake), 1) << "not made twice";
         },
         true},
    };
    seedAccount(ann);
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    const auto drive = manager->backEnd()->driveInterface()->driveForUser(ann);
    ASSERT_TRUE(drive);
    // Each row starts from the usual options, so one row's short idle does not carry into the
    // next.
    const googleapi::UploadOptions usual = drive->uploadOptions();
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString root = server.file(ann, "root").value("id").toString();
    DownloadProgessViewModel* display = model().downloadProgressModel();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QByteArray content = patterned(row.size);
        nothinglost_local::writeFile(local.filePath(row.name), content);
        googleapi::UploadOptions options = usual;
        if (row.shortIdle)
            options.idleTimeout = std::chrono::milliseconds(1000);
        drive->setUploadOptions(options);
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        server.clearRequestLog();
        ASSERT_EQ(nothinglost_drive::control(server, "faults", row.fault), 200);

        ASSERT_TRUE(uploadEnds(*manager, local.filePath(row.name), *display));

        const QStringList names = nothinglost_uploads::namesOnDrive(server, ann, root);
        EXPECT_EQ(names.count(row.name), 1) << names.join(", ").toStdString();
        const QString file = nothinglost_uploads::idOnDrive(server, ann, root, row.name);
        // EXPECT_TRUE on ==, which keeps a mismatch of large bodies from printing them whole.
        EXPECT_TRUE(server.content(ann, file) == content);
        row.check(server, file);
        for (const qint64 code : nothinglost_drive::codesOf(errors))
            EXPECT_EQ(code, DatabaseErrors::noNetwork().code) << "only Drive out of reach is told";
        EXPECT_TRUE(GDatabaseManager::availableUsers().contains(ann)) << "still signed in";
        // Faults cleared each row, so the consistency check and the next row start without them.
        server.clearFaults();
        EXPECT_EQ(server.checkConsistency(), QString());
    }
}

// A token Drive refuses again right after the upload renewed it ends the sign-in, as a
// renewal Google refuses does: the account goes and the upload is named as not sent, rather
// than tried again, renewing each time, for ever.
TEST_F(NothingLostDrive, ATokenRefusedAgainAfterItsRenewalEndsTheSignInAndNamesTheUpload)
{
    using namespace nothinglost_own_requests;
    struct Row {
        const char* what;
        QString name;
        qsizetype size;
        const char* method;
    };
    const std::vector<Row> rows{
        {"the one request of a small file", "small.txt", kSmall, "POST"},
        {"the start of a session", "session.bin", kLarge, "POST"},
        {"a session's chunk", "chunk.bin", kLarge, "PUT"},
    };
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    DownloadProgessViewModel* display = model().downloadProgressModel();
    ErrorPageModel* banner = model().pageContainerModel()->errorPageModel();
    banner->timerTimeOnScreen = 0.05;  // a banner that is not kept goes at once
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        nothinglost_local::writeFile(local.filePath(row.name), patterned(row.size));
        const QString email = uniqueEmail("ann");
        auto coordinator = freshAccountShown(email);
        ASSERT_TRUE(coordinator);
        const QString root = server.file(email, "root").value("id").toString();
        server.clearRequestLog();
        // A count of 1000 keeps the 401 on every later request of this kind.
        ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                             uploadFault(row.method, {{"status", 401}, {"reason", "authError"},
                                                                      {"count", 1000}})),
                  200);

        coordinator->databaseManager->uploadAssets({QUrl::fromLocalFile(local.filePath(row.name))}, "root",
                                                   &DownloaderUploaderModel::registerProgress);
        // The test drops its coordinator, so the account can go when its sign-in ends.
        coordinator.reset();
        ASSERT_TRUE(dt::test::waitUntil([&] { return coordinatorOf(email) == nullptr; }, 15000))
            << "the account goes; renewals so far: " << renewals(server);
        const QString told = DatabaseErrors::noAccessMessage(email)
                             + "\n1 upload could not reach Google Drive: \u201C" + row.name + "\u201D";
        EXPECT_TRUE(dt::test::waitUntil([&] { return banner->showingOtherError && banner->errorMessage == told; }))
            << banner->errorMessage.toStdString();
        EXPECT_TRUE(dt::test::waitUntil([&] { return display->transferCount() == 0 && !toolbar()->isDownloadProgressVisisble; }))
            << "the indicator ends with the upload";
        // A single renewal: after the renewed token is refused too, the sign-in ends instead of
        // renewing again.
        EXPECT_EQ(renewals(server), 1) << "renewed once, not again and again";
        // Two requests: the first, and one more with the renewed token.
        EXPECT_EQ(uploadBodies(server, row.method).size(), 2) << "sent, then once more with the renewed token";
        // Cleared before looking at Drive, so the look-up is not refused.
        server.clearFaults();
        EXPECT_TRUE(server.childrenOf(email, root).isEmpty()) << "nothing reached Drive";
        banner->dismissOtherError();
    }
}

// An upload Drive refuses ends, and the banner names it with Drive's reason when Drive gave
// one, as the other refusals are told; a refused folder of a tree is named first, then the files
// that stayed home with it. A session that expires again after its new start ends the upload.
TEST_F(NothingLostDrive, AnUploadDriveRefusesIsNamedWithDrivesReasonAndSoIsItsFolder)
{
    using namespace nothinglost_own_requests;
    const QString noPermission = "You do not have permission to make this change in Google Drive.";
    const QJsonObject refusedFolder{{"method", "POST"}, {"path", "^/drive/v3/files$"}, {"status", 403},
                                    {"reason", "insufficientFilePermissions"}, {"count", 1}};
    struct Row {
        const char* what;
        QString chosen;
        QStringList files;            // made under the local folder, each of kSmall bytes unless .bin
        QList<QJsonObject> faults;
        QString told;
        bool toldBegins = false;      // the banner begins with `told`: Drive's own words may follow
        QStringList onDrive;          // what lies on Drive after the row, each item as its path
        int sessions = -1;            // session starts, when it matters
    };
    // Four rows: a session expiring twice, a small file refused for a reason, a refused top folder
    // with its files named, and a refused inner folder whose sibling file still arrives.
    const std::vector<Row> rows{
        {"a session that expires again after its new start", "twice.bin", {"twice.bin"},
         {uploadFault("PUT", {{"status", 404}, {"reason", "notFound"}, {"count", 1000}})},
         "\u201Ctwice.bin\u201D was not uploaded", true, {}, 2},
        {"a small file Drive refuses for a reason", "small.txt", {"small.txt"},
         {uploadFault("POST", {{"status", 403}, {"reason", "insufficientFilePermissions"}, {"count", 1}})},
         "\u201Csmall.txt\u201D was not uploaded: " + noPermission, false, {}, -1},
        {"a folder Drive refuses for a reason", "Trip", {"Trip/a.txt", "Trip/b.txt"}, {refusedFolder},
         "\u201CTrip\u201D was not uploaded: " + noPermission + "\n2 files were not uploaded: Trip/a.txt, Trip/b.txt",
         false, {}, -1},
        {"a folder within the tree Drive refuses without a reason", "Plans", {"Plans/Old/a.txt", "Plans/b.txt"},
         {QJsonObject{{"method", "POST"}, {"path", "^/drive/v3/files$"}, {"status", 200}, {"count", 1}},
          QJsonObject{{"method", "POST"}, {"path", "^/drive/v3/files$"}, {"status", 400}, {"malformed", true},
                      {"count", 1}}},
         "\u201CPlans/Old\u201D was not uploaded\n\u201CPlans/Old/a.txt\u201D was not uploaded", false,
         {"Plans", "Plans/b.txt"}, -1},
    };
    seedAccount(ann);
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    ErrorPageModel* banner = model().pageContainerModel()->errorPageModel();
    DownloadProgessViewModel* display = model().downloadProgressModel();
    const QString root = server.file(ann, "root").value("id").toString();
    // What lies under the root, each item as its path.
    const auto onDrive = [&] {
        QStringList paths;
        std::function<void(const QString&, const QString&)> under = [&](const QString& folder, const QString& prefix) {
            for (const QString& id : server.childrenOf(ann, folder)) {
                const QString path = prefix + server.file(ann, id).value("name").toString();
                paths << path;
                under(id, path + "/");
            }
        };
        under(root, QString());
        paths.sort();
        return paths;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A temporary folder per row, so each row's tree stands alone.
        QTemporaryDir local;
        ASSERT_TRUE(local.isValid());
        for (const QString& file : row.files) {
            ASSERT_TRUE(QDir(local.path()).mkpath(QFileInfo(file).path()));
            // .bin files are kLarge and go through a session; the others are kSmall.
            nothinglost_local::writeFile(local.filePath(file), patterned(file.endsWith(".bin") ? kLarge : kSmall));
        }
        banner->dismissOtherError();
        server.clearRequestLog();
        // Faults are armed in the row's order; the Plans row's first lets the top folder through
        // and the second refuses Plans/Old.
        for (const QJsonObject& fault : row.faults)
            ASSERT_EQ(nothinglost_drive::control(server, "faults", fault), 200);

        ASSERT_TRUE(uploadEnds(*manager, local.filePath(row.chosen), *display));
        EXPECT_TRUE(dt::test::waitUntil([&] {
            return banner->showingOtherError
                && (row.toldBegins ? banner->errorMessage.startsWith(row.told) : banner->errorMessage == row.told);
        })) << banner->errorMessage.toStdString();
        EXPECT_EQ(onDrive(), row.onDrive);
        if (row.sessions >= 0) {
            // POST requests on the upload path here are session starts.
            EXPECT_EQ(uploadBodies(server, "POST").size(), row.sessions) << "one new session, no more";
        }
        server.clearFaults();
        EXPECT_TRUE(GDatabaseManager::availableUsers().contains(ann)) << "still signed in";
        EXPECT_EQ(server.checkConsistency(), QString());
    }
}

// A failed upload is no transfer done: the indicator drops it and goes on showing the
// transfers still under way, as they stand.
TEST_F(NothingLostDrive, AFailedUploadLeavesTheIndicatorToTheTransfersStillGoing)
{
    seedAccount(ann);
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    nothinglost_local::writeFile(local.filePath("refused.txt"), "refused");
    DownloadProgessViewModel* display = model().downloadProgressModel();
    // 10 of 100 units done, so the bar reads 0.1 while the refused upload comes and goes.
    const auto going = platform::Progress::create(100);
    going->setCompletedUnitCount(10);
    display->registerTransfer(going);
    dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                         nothinglost_own_requests::uploadFault(
                                             "POST", {{"status", 400}, {"reason", "badRequest"}, {"count", 1}})),
              200);

    manager->uploadAssets({QUrl::fromLocalFile(local.filePath("refused.txt"))}, "root",
                          &DownloaderUploaderModel::registerProgress);
    // The refused upload ends with the upload-cancelled code and leaves the unfinished count at
    // zero.
    ASSERT_TRUE(dt::test::waitUntil([&] {
        return manager->unfinishedUploadCount() == 0
            && nothinglost_drive::codesOf(errors).contains(DatabaseErrors::errorUploadCancelled().code);
    }, 15000)) << "the upload ends as not uploaded";
    EXPECT_TRUE(dt::test::waitUntil([&] { return display->transferCount() == 1; }))
        << "still counted: " << display->transferCount();
    EXPECT_DOUBLE_EQ(display->progressvalue(), 0.1) << "the bar shows the transfer still going";
    EXPECT_TRUE(toolbar()->isDownloadProgressVisisble);
    // Cancelling and rechecking clears the hand-made transfer from the display.
    going->cancel();
    display->recheck();
}

// A folder of small files costs about one request per file besides the folder's own: the
// files' identifiers are reserved together, not one round trip each.
TEST_F(NothingLostDrive, AFolderOfSmallFilesSendsAboutOneRequestPerFile)
{
    constexpr int kFiles = 40;
    seedAccount(ann);
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    ASSERT_TRUE(QDir().mkpath(local.filePath("Scans")));
    for (int i = 0; i < kFiles; ++i)
        ASSERT_NO_FATAL_FAILURE(nothinglost_local::writeFile(local.filePath(QString("Scans/page%1.txt").arg(i)),
                                                             QByteArray::number(i)));
    const QString root = server.file(ann, "root").value("id").toString();
    // The Scans folder's Drive id, or empty until it exists.
    const auto scansOnDrive = [&] {
        for (const QString& id : server.childrenOf(ann, root)) {
            if (server.file(ann, id).value("name").toString() == "Scans")
                return id;
        }
        return QString();
    };
    dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    server.clearRequestLog();

    manager->uploadAssets({QUrl::fromLocalFile(local.filePath("Scans"))}, "root",
                          &DownloaderUploaderModel::registerProgress);
    ASSERT_TRUE(dt::test::waitUntil([&] {
        const QString scans = scansOnDrive();
        return !scans.isEmpty() && server.childrenOf(ann, scans).size() == kFiles
            && manager->uploadOperationQueue().operationCount() == 0 && manager->dummyNewCreatedItem().isEmpty();
    }, 60000));
    // What the upload sends to make things: reservations, creates, and look-ups of lost answers
    // (the storage figures and change token asked for after each file are not its own).
    int sent = 0;
    for (const auto& entry : server.requestLog()) {
        // Counts reservations, upload creates, non-upload creates, and GETs of an item by id other
        // than the root, which are the upload's look-ups.
        sent += entry.path.endsWith("/generateIds") || entry.path == "/upload/drive/v3/files"
            || (entry.method == "POST" && entry.path == "/drive/v3/files")
            || (entry.method == "GET" && entry.path.startsWith("/drive/v3/files/") && entry.path != "/drive/v3/files/root");
    }
    const int foldersOwn = 2;  // its reservation and its create
    // With 40 files the bound is 40 × 105 / 100 = 42 requests besides the folder's own two.
    EXPECT_LE(sent - foldersOwn, kFiles * 105 / 100) << sent << " requests for " << kFiles << " files";
    EXPECT_TRUE(errors.notifications.isEmpty());
    EXPECT_EQ(server.checkConsistency(), QString());
}

// An upload Drive turns away as too busy only waits and goes again: nothing is told as failed,
// and it arrives once.
TEST_F(NothingLostDrive, AnUploadDriveFindsTooBusyWaitsWithoutAFailureTold)
{
    seedAccount(ann);
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    ASSERT_TRUE(QDir().mkpath(local.filePath("Receipts")));
    ASSERT_NO_FATAL_FAILURE(nothinglost_local::writeFile(local.filePath("invoice.txt"), "invoice"));
    ASSERT_NO_FATAL_FAILURE(nothinglost_local::writeFile(local.filePath("Receipts/lunch.txt"), "lunch"));
    const QString root = server.file(ann, "root").value("id").toString();
    // Ids of every item of that name anywhere under the root, found by walking the tree.
    const auto named = [&](const QString& name) {
        QStringList found;
        std::function<void(const QString&)> walk = [&](const QString& folder) {
            for (const QString& id : server.childrenOf(ann, folder)) {
                if (server.file(ann, id).value("name").toString() == name)
                    found << id;
                walk(id);
            }
        };
        walk(root);
        return found;
    };
    struct Row {
        const char* what;
        QString chosen;
        QString file;
    };
    const std::vector<Row> rows{{"a file", "invoice.txt", "invoice.txt"},
                                {"a file of a folder", "Receipts", "lunch.txt"}};
    DownloadProgessViewModel* display = model().downloadProgressModel();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        // Two 429 answers, then the create goes through.
        const QJsonObject fault{{"method", "POST"}, {"path", "^/upload/drive/v3/files$"}, {"status", 429},
                                {"reason", "rateLimitExceeded"}, {"count", 2}};
        ASSERT_EQ(nothinglost_drive::control(server, "faults", fault), 200);
        server.clearRequestLog();

        manager->uploadAssets({QUrl::fromLocalFile(local.filePath(row.chosen))}, "root",
                              &DownloaderUploaderModel::registerProgress);
        ASSERT_TRUE(dt::test::waitUntil([&] {
            return named(row.file).size() == 1 && manager->uploadOperationQueue().operationCount() == 0
                && manager->dummyNewCreatedItem().isEmpty() && display->transferCount() == 0;
        }, 30000)) << "the upload arrives";
        const auto log = server.requestLog();
        // Three upload requests: two turned away, one made.
        EXPECT_EQ(std::count_if(log.cbegin(), log.cend(),
                                [](const auto& entry) { return entry.path == "/upload/drive/v3/files"; }),
                  3) << "turned away twice";
        EXPECT_TRUE(errors.notifications.isEmpty()) << "told: " << nothinglost_drive::codesOf(errors).size();
        // Being turned away as busy leaves no failure recorded on the back end.
        EXPECT_FALSE(manager->backEnd()->hasPassingFailure());
        EXPECT_EQ(server.checkConsistency(), QString());
    }
}

namespace nothinglost_copies {

using nothinglost_uploads::idOnDrive;

// How often `name` is under a Drive folder.
int countOnDrive(const fakedrive::FakeDriveServer& server, const QString& email, const QString& folder,
                 const QString& name)
{
    return int(nothinglost_uploads::namesOnDrive(server, email, folder).count(name));
}

// Since the log was cleared: the requests of `method` whose path matches `path`.
QList<fakedrive::RequestLogEntry> sent(const fakedrive::FakeDriveServer& server, const QString& method,
                                       const QString& path)
{
    const QRegularExpression pattern(path);
    QList<fakedrive::RequestLogEntry> found;
    for (const auto& entry : server.requestLog()) {
        if (entry.batchId.isEmpty() && entry.method == method && pattern.match(entry.path).hasMatch())
            found << entry;
    }
    return found;
}

}  // namespace nothinglost_copies

// Duplicate, Make Alias and Paste while Drive cannot be reached, stalls, or takes the item and
// loses its answer: the placeholder stays with its progress mark, is sent again once Drive
// answers (asking Drive first for what the last try may have made), and ends as one item on
// Drive shown in the window. Drive's refusal removes it and names it.
TEST_F(NothingLostDrive, CopiesAndAliasesDriveDidNotAnswerAreKeptAndMadeOnce)
{
    using namespace nothinglost_copies;
    seedAccount(ann);
    const QString photo = addFile(ann, "photo.jpg", "root", "image/jpeg");
    const QString plan = addFile(ann, "Plan", "root", "application/vnd.google-apps.document");
    const QString projects = addFolder(ann, "Projects");
    const auto coordinator = showRoot();
    ASSERT_TRUE(coordinator);
    const auto manager = coordinator->databaseManager;
    nothinglost_drive::quick(*manager);
    nothinglost_slow::shortIdleTimeout(*manager, ann);
    ASSERT_FALSE(HasFatalFailure());
    const QString root = server.file(ann, "root").value("id").toString();

    // Whether the page's sorted rows hold that identifier.
    const auto rowShown = [](const QString& identifier) {
        const auto& rows = page()->sortedItems;
        return std::any_of(rows.begin(), rows.end(),
                           [&](const KQProviderItem& row) { return row.itemIdentifier == identifier; });
    };
    struct Command {
        const char* what;
        QString folder;      // the folder shown, where the item is made
        QString made;        // its name
        QString createPath;  // the create's path
        std::function<void()> run;
    };
    // Duplicate, Make Alias and Paste of the photo, and Duplicate of a Google document. Each is
    // run under all seven troubles.
    const std::vector<Command> commands{
        {"Duplicate", "root", "photo.jpg copy", "/copy$", [&] { model().duplicate({photo}); }},
        {"Make Alias", "root", "photo.jpg alias", "^/drive/v3/files$", [&] { model().makeAlias({photo}); }},
        {"Paste", projects, "photo.jpg copy", "/copy$",
         [&] {
             model().storeCopiedItems({photo}, "root");
             model().pasteCopiedItems();
         }},
        // Drive takes no reserved identifier for it: found again by its mark.
        {"Duplicate of a Google document", "root", "Plan copy", "/copy$", [&] { model().duplicate({plan}); }},
    };
    enum class Trouble { refused, held, appliedButLate, appliedAndCut, busy, refusedByDrive, forbidden };
    const std::vector<std::pair<const char*, Trouble>> troubles{
        {"connections refused", Trouble::refused},
        {"the create held", Trouble::held},
        {"applied but answered late", Trouble::appliedButLate},
        {"applied and the connection cut", Trouble::appliedAndCut},
        {"Drive too busy once", Trouble::busy},
        {"Drive refuses it", Trouble::refusedByDrive},
        {"Drive refuses it for want of permission", Trouble::forbidden},
    };

    for (const Command& command : commands) {
        for (const auto& [how, trouble] : troubles) {
            SCOPED_TRACE(std::string(command.what) + ", " + how);
            // Navigates only when the shown folder differs, since Paste alone works in Projects.
            if (coordinator->currentStack != command.folder) {
                coordinator->navigate(command.folder);
                ASSERT_TRUE(waitForListing(*coordinator, command.folder));
            }
            // "root" is mapped to Drive's real id for looking up children.
            const QString folder = command.folder == "root" ? root : command.folder;
            const int before = countOnDrive(server, ann, folder, command.made);
            dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
            // Faults and the log start empty for each combination.
            server.clearFaults();
            server.clearRequestLog();
            // One POST fault on the command's create path, hitting its first try.
            const auto fault = [&](QJsonObject fields) {
                fields.insert("method", "POST");
                fields.insert("path", command.createPath);
                fields.insert("count", 1);
                return nothinglost_drive::control(server, "faults", fields);
            };
            switch (trouble) {
            case Trouble::refused:
                ASSERT_EQ(nothinglost_drive::control(server, "refuse", {{"seconds", 600}}), 200);
                ASSERT_TRUE(dt::test::waitUntil([&] { return server.isRefusingConnections(); }));
                break;
            case Trouble::held:
                ASSERT_EQ(fault({{"hold", true}}), 200);
                break;
            case Trouble::appliedButLate:
                ASSERT_EQ(fault({{"status", 200}, {"latencyMs", 3000}}), 200);
                break;
            case Trouble::appliedAndCut:
                ASSERT_EQ(fault({{"status", 200}, {"latencyMs", 60000}}), 200);
                break;
            case Trouble::busy:
                ASSERT_EQ(fault({{"status", 500}, {"reason", "backendError"}}), 200);
                break;
            case Trouble::refusedByDrive:
                ASSERT_EQ(fault({{"status", 404}, {"reason", "notFound"}}), 200);
                break;
            case Trouble::forbidden:
                ASSERT_EQ(fault({{"status", 403}, {"reason", "insufficientFilePermissions"}}), 200);
                break;
            }

            // The new placeholder is the id absent before the command ran.
            const QStringList placeholdersBefore = manager->dummyNewCreatedItem();
            command.run();
            ASSERT_FALSE(HasFatalFailure());
            QString placeholder;
            for (const QString& id : manager->dummyNewCreatedItem()) {
                if (!placeholdersBefore.contains(id))
                    placeholder = id;
            }
            ASSERT_FALSE(placeholder.isEmpty());
            // While refused: it is out of reach, kept with its progress mark, shown, and still
            // counted; then Drive answers.
            if (trouble == Trouble::refused) {
                ASSERT_TRUE(dt::test::waitUntil([&] { return manager->isDriveOutOfReach(); }));
                EXPECT_TRUE(manager->data(placeholder) && manager->data(placeholder)->isUploading)
                    << "kept with its progress mark";
                EXPECT_TRUE(rowShown(placeholder));
                EXPECT_FALSE(manager->areCachedActionsCompleted()) << "counted as a change on its way";
                server.refuseConnections(0);
            }
            // Once the create is logged, a two-second refusal cuts its connection.
            if (trouble == Trouble::appliedAndCut) {
                ASSERT_TRUE(dt::test::waitUntil([&] { return !sent(server, "POST", command.createPath).isEmpty(); }));
                ASSERT_EQ(nothinglost_drive::control(server, "refuse", {{"seconds", 2}}), 200);
            }
            ASSERT_TRUE(dt::test::waitUntil([&] { return !manager->dummyNewCreatedItem().contains(placeholder); },
                                            30000));

            // The refusals: nothing made on Drive, the row goes, and the message names the item
            // and why. The 404 row expects Drive's own words. The loop then moves on.
            if (trouble == Trouble::refusedByDrive || trouble == Trouble::forbidden) {
                EXPECT_EQ(countOnDrive(server, ann, folder, command.made), before);
                EXPECT_TRUE(dt::test::waitUntil([&] { return !rowShown(placeholder); }));
                const QStringList messages = nothinglost_drive::messagesOf(errors);
                EXPECT_TRUE(messages.join("\n").contains(command.made)) << messages.join("\n").toStdString();
                if (trouble == Trouble::forbidden) {
                    EXPECT_TRUE(messages.join("\n").contains("You do not have permission"))
                        << "and why: " << messages.join("\n").toStdString();
                } else {
                    EXPECT_TRUE(messages.contains("\u201C" + command.made + "\u201D was not made: File not found."))
                        << "in Drive's words: " << messages.join("\n").toStdString();
                }
                continue;
            }
            // A busy answer only waits, so nothing at all is told.
            if (trouble == Trouble::busy) {
                EXPECT_TRUE(nothinglost_drive::codesOf(errors).isEmpty())
                    << "nothing told while it only waits to go again";
            }
            EXPECT_EQ(countOnDrive(server, ann, folder, command.made), before + 1) << "made once";
            const QString made = idOnDrive(server, ann, folder, command.made);
            // The item Drive made replaces the placeholder in the rows without a reload.
            EXPECT_TRUE(dt::test::waitUntil([&] { return rowShown(made) && !rowShown(placeholder); }))
                << "shown without a reload: " << namesShown().join(", ").toStdString();
            EXPECT_TRUE(manager->areCachedActionsCompleted());
            EXPECT_FALSE(nothinglost_drive::codesOf(errors).contains(DatabaseErrors::otherErrors().code))
                << "no \"An error occurred\"";
            // A look-up reaches items on shared drives as the create does.
            for (const auto& request : sent(server, "GET", "^/drive/v3/files(/[^/]+)?$")) {
                const QUrlQuery query(request.rawQuery);
                const bool lookUp = request.path.endsWith("/" + made)
                    || query.queryItemValue("q", QUrl::FullyDecoded).contains("appProperties");
                if (lookUp) {
                    EXPECT_EQ(query.queryItemValue("supportsAllDrives"), "true") << request.path.toStdString();
                }
            }
            // Waits out any refusal before the next combination.
            ASSERT_TRUE(dt::test::waitUntil([&] { return !server.isRefusingConnections(); }));
            EXPECT_EQ(server.checkConsistency(), QString());
        }
    }
}

// Drive's search lags behind a copy just made: Duplicate of a Google document whose answer was
// lost (Drive made it) ends as one copy on Drive, shown as one row, with no failure told; the
// second copy a try again may make goes to the Trash.
TEST_F(NothingLostDrive, ADuplicatedGoogleDocumentLostUnderALaggingSearchEndsAsOneCopyAndOneRow)
{
    using namespace nothinglost_copies;
    seedAccount(ann);
    const std::vector<std::pair<const char*, QJsonObject>> rows{
        {"held", {{"hold", true}}},
        {"answered late", {{"status", 200}, {"latencyMs", 3000}}},
        {"cut", {{"drop", true}}},
        {"500", {{"status", 500}, {"reason", "backendError"}}},
    };
    QStringList plans;  // one a row, so each row's copies are its own
    for (const auto& [how, trouble] : rows)
        plans << addFile(ann, QStringLiteral("Plan %1").arg(how), "root", "application/vnd.google-apps.document");
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    nothinglost_slow::shortIdleTimeout(*manager, ann);
    ASSERT_FALSE(HasFatalFailure());
    // Shortens the manager's search-by-mark timings, as the mark search must give up within the
    // test.
    manager->backEnd()->driveInterface()->driveForUser(ann)->setMarkSearchTimings(
        {std::chrono::milliseconds(300), std::chrono::milliseconds(200), std::chrono::seconds(30)});
    const QString root = server.file(ann, "root").value("id").toString();
    // Drive's search lags 10 s behind, so a copy just made is not yet found by search.
    ASSERT_EQ(nothinglost_drive::control(server, "searchLag", {{"seconds", 10}}), 200);

    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& [how, trouble] = rows[i];
        SCOPED_TRACE(how);
        const QString made = QStringLiteral("Plan %1 copy").arg(how);
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        QJsonObject fault = trouble;
        fault.insert("method", "POST");
        fault.insert("path", "/copy$");
        // `applied` has Drive make the copy despite the fault.
        fault.insert("applied", true);
        ASSERT_EQ(nothinglost_drive::control(server, "faults", fault), 200);
        const QStringList placeholdersBefore = manager->dummyNewCreatedItem();
        model().duplicate({plans[int(i)]});
        // Waits until the placeholders are back to those before the command.
        ASSERT_TRUE(dt::test::waitUntil([&] { return manager->dummyNewCreatedItem() == placeholdersBefore; }, 30000));

        // Copies of this row's name under the root, trashed or not as asked.
        const auto copies = [&](bool trashed) {
            QStringList found;
            for (const QString& id : server.childrenOf(ann, root)) {
                const QJsonObject file = server.file(ann, id);
                if (file.value("name").toString() == made && file.value("trashed").toBool() == trashed)
                    found << id;
            }
            return found;
        };
        EXPECT_TRUE(dt::test::waitUntil([&] { return copies(false).size() == 1; }, 30000))
            << copies(false).size() << " copies on Drive";
        // Skips the checks below when the count is wrong, since first() needs a copy.
        if (copies(false).size() != 1)
            continue;
        const QString kept = copies(false).first();
        EXPECT_TRUE(dt::test::waitUntil([&] { return namesShown().count(made) == 1; }))
            << namesShown().join(", ").toStdString();
        const auto& shown = page()->sortedItems;
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                [&](const KQProviderItem& row) { return row.itemIdentifier == kept; }))
            << "the row shown is the copy kept";
        // A try that timed out is Drive out of reach, told once as any; nothing names the copy.
        for (const auto& notification : errors.notifications) {
            const auto error = notification.object.value<platform::Error>();
            EXPECT_EQ(error.code, DatabaseErrors::noNetwork().code) << error.message.toStdString();
            EXPECT_FALSE(error.message.contains(made)) << error.message.toStdString();
        }
    }
    EXPECT_EQ(server.checkConsistency(), QString());
}

// A folder whose create's answer was lost, whose look-up finds nothing because that create
// commits only afterwards, meets "taken" on its next try: that is the folder made, not a
// failure. New Folder keeps its row; an uploaded folder goes on with its files.
TEST_F(NothingLostDrive, AFolderWhoseLostCreateCommitsAfterItsLookUpIsTakenAsMade)
{
    using namespace nothinglost_copies;
    struct Row {
        const char* what;
        QString uploaded;  // the local tree uploaded; New Folder when empty
    };
    const std::vector<Row> rows{{"New Folder", {}}, {"an uploaded folder", "Trip"}};
    seedAccount(ann);
    const auto manager = quickManagerOfShownRoot();
    ASSERT_TRUE(manager);
    nothinglost_slow::shortIdleTimeout(*manager, ann);
    ASSERT_FALSE(HasFatalFailure());
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    const QString root = server.file(ann, "root").value("id").toString();

    // A folder's look-up by its id; the root's own, which the storage figures ask for after an
    // upload, is not one.
    const QString kLookUp = "^/drive/v3/files/(?!generateIds$|root$)[^/]+$";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString name = row.uploaded.isEmpty() ? QString("Untitled") : row.uploaded;
        const int before = countOnDrive(server, ann, root, name);
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        server.clearFaults();
        server.clearRequestLog();
        // Drive makes the folder and answers after the client gave up...
        ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                             {{"method", "POST"}, {"path", "^/drive/v3/files$"}, {"status", 200},
                                              {"latencyMs", 3000}, {"count", 1}}),
                  200);
        if (row.uploaded.isEmpty()) {
            model().createNewFolder();
        } else {
            ASSERT_TRUE(QDir().mkpath(local.filePath(row.uploaded)));
            nothinglost_local::writeFile(local.filePath(row.uploaded + "/plan.txt"), "plan");
            manager->uploadAssets({QUrl::fromLocalFile(local.filePath(row.uploaded))}, "root",
                                  &DownloaderUploaderModel::registerProgress);
        }
        // ...and its look-up finds nothing, as when the lost create commits only after it.
        ASSERT_TRUE(dt::test::waitUntil([&] { return !sent(server, "POST", "^/drive/v3/files$").isEmpty(); }));
        // Armed after the create is logged, so the look-up after the lost answer finds nothing.
        ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                             {{"method", "GET"}, {"path", kLookUp},
                                              {"status", 404}, {"reason", "notFound"}, {"count", 1}}),
                  200);
        ASSERT_TRUE(dt::test::waitUntil([&] {
            return manager->dummyNewCreatedItem().isEmpty() && manager->uploadOperationQueue().operationCount() == 0;
        }, 30000));

        // Two creates: the lost one, and the second try, which meets the taken folder.
        EXPECT_EQ(sent(server, "POST", "^/drive/v3/files$").size(), 2) << "sent again after the look-up";
        EXPECT_EQ(countOnDrive(server, ann, root, name), before + 1) << "made once";
        EXPECT_TRUE(dt::test::waitUntil([&] { return namesShown().count(name) == before + 1; }))
            << namesShown().join(", ").toStdString();
        if (!row.uploaded.isEmpty()) {
            EXPECT_EQ(countOnDrive(server, ann, idOnDrive(server, ann, root, name), "plan.txt"), 1);
        }
        for (const auto& lookUp : sent(server, "GET", kLookUp))
            EXPECT_EQ(QUrlQuery(lookUp.rawQuery).queryItemValue("supportsAllDrives"), "true");
        // Either nothing told, or noNetwork once.
        EXPECT_TRUE(nothinglost_drive::codesOf(errors).isEmpty() ||
                    nothinglost_drive::codesOf(errors) == QList<qint64>{DatabaseErrors::noNetwork().code})
            << "nothing told but Drive out of reach";
        EXPECT_EQ(server.checkConsistency(), QString());
    }
}

// A create Drive answers as busy, or refuses with 401 after the token's renewal, on every try:
// the wait ends. Busy, the item is sent the retry policy's number of times, looked up once
// more, then goes and is named with why; refused, the sign-in ends naming it. The account
// of each row is its own, as a 401 row ends its sign-in.
TEST_F(NothingLostDrive, ACreateDriveKeepsAnsweringBusyOrUnauthorisedEndsNamed)
{
    using namespace nothinglost_copies;
    struct Command {
        const char* what;
        QString made;        // the item's name, made at the root
        QString createPath;  // the create's path
        bool upload;         // an uploaded folder: told as an upload when the sign-in ends
        std::function<void(GDatabaseManager&, const QString& photo, const QString& projects)> run;
    };
    // Four commands and a tree upload; each runs under 500 and 401 with an account of its own.
    const std::vector<Command> commands{
        {"New Folder", "Untitled", "^/drive/v3/files$", false,
         [](GDatabaseManager&, const QString&, const QString&) { model().createNewFolder(); }},
        {"Duplicate", "photo.jpg copy", "/copy$", false,
         [](GDatabaseManager&, const QString& photo, const QString&) { model().duplicate({photo}); }},
        {"Make Alias", "photo.jpg alias", "^/drive/v3/files$", false,
         [](GDatabaseManager&, const QString& photo, const QString&) { model().makeAlias({photo}); }},
        {"Paste", "photo.jpg copy", "/copy$", false,
         [](GDatabaseManager&, const QString& photo, const QString&) {
             model().storeCopiedItems({photo}, "root");
             model().pasteCopiedItems();
         }},
        {"a folder of a tree upload", "Trip", "^/drive/v3/files$", true, {}},
    };
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    ASSERT_TRUE(QDir().mkpath(local.filePath("Trip")));
    nothinglost_local::writeFile(local.filePath("Trip/plan.txt"), "plan");
    ErrorPageModel* banner = model().pageContainerModel()->errorPageModel();
    // A banner not kept goes after 0.05 s.
    banner->timerTimeOnScreen = 0.05;

    for (const int status : {500, 401}) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(command.what) + ", " + std::to_string(status) + " on every try");
            const QString email = uniqueEmail("ann");
            QString photo;
            QString projects;
            // The photo and Projects are put on Drive before the root is listed, so their rows
            // show.
            auto coordinator = freshAccountShown(email, [&] {
                photo = addFile(email, "photo.jpg", "root", "image/jpeg");
                projects = addFolder(email, "Projects");
            });
            ASSERT_TRUE(coordinator);
            const auto manager = coordinator->databaseManager;
            nothinglost_slow::shortIdleTimeout(*manager, email);
            ASSERT_FALSE(HasFatalFailure());
            const QString root = server.file(email, "root").value("id").toString();
            // Pasted into Projects, shown.
            const bool paste = command.what == std::string("Paste");
            // Paste makes its item in Projects; the others make theirs at the root.
            const QString folder = paste ? projects : root;
            if (paste) {
                coordinator->navigate(projects);
                ASSERT_TRUE(waitForListing(*coordinator, projects));
            }
            dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
            server.clearRequestLog();
            ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                                 {{"method", "POST"}, {"path", command.createPath}, {"status", status},
                                                  {"reason", status == 500 ? "backendError" : "authError"},
                                                  {"count", 100000}}),
                      200);
            if (command.upload) {
                manager->uploadAssets({QUrl::fromLocalFile(local.filePath("Trip"))}, "root",
                                      &DownloaderUploaderModel::registerProgress);
            } else {
                command.run(*manager, photo, projects);
            }
            // The placeholders are taken once they appear, so their removal can be checked.
            ASSERT_TRUE(dt::test::waitUntil([&] { return !manager->dummyNewCreatedItem().isEmpty(); }));
            const QStringList placeholders = manager->dummyNewCreatedItem();
            ASSERT_TRUE(dt::test::waitUntil([&] {
                return manager->dummyNewCreatedItem().isEmpty() && manager->uploadOperationQueue().operationCount() == 0;
            }, 30000)) << "the wait ends; creates so far: " << sent(server, "POST", command.createPath).size();
            const int creates = int(sent(server, "POST", command.createPath).size());
            server.clearFaults();

            EXPECT_EQ(countOnDrive(server, email, folder, command.made), 0);
            for (const QString& placeholder : placeholders)
                EXPECT_FALSE(manager->data(placeholder).has_value()) << "the row goes";
            // Exactly four creates, one per try of the policy quick sets.
            if (status == 500) {
                // The policy's 4 tries, each sent once: the request never sends a create again
                // by itself beneath them.
                EXPECT_GE(creates, 4);
                EXPECT_LE(creates, 4);
                // An uploaded folder is told as the uploads are, its files after it.
                const QString told = "\u201C" + command.made + "\u201D was not "
                                     + (command.upload ? "uploaded" : "made")
                                     + ": Google Drive kept answering that it is busy."
                                     + (command.upload ? "\n\u201CTrip/plan.txt\u201D was not uploaded" : "");
                const QStringList messages = nothinglost_drive::messagesOf(errors);
                EXPECT_TRUE(messages.contains(told)) << messages.join(" | ").toStdString();
                EXPECT_TRUE(coordinatorOf(email)) << "still signed in";
                EXPECT_TRUE(manager->areCachedActionsCompleted());
                // The 500 rows sign out by themselves; the 401 rows end their sign-in through the
                // refused token.
                model().userModel()->signOutUser(email);
            } else {
                // Two creates and one renewal: the refused try and its single retry.
                EXPECT_EQ(creates, 2) << "sent, then once more with the renewed token";
                EXPECT_EQ(sent(server, "POST", "^/token$").size(), 1) << "renewed once";
                // An uploaded folder's files are named as the uploads that could not go.
                const QString told = DatabaseErrors::noAccessMessage(email) + "\n1 "
                                     + (command.upload ? "upload" : "change") + " could not reach Google Drive: \u201C"
                                     + (command.upload ? QString("Trip/plan.txt") : command.made) + "\u201D";
                EXPECT_TRUE(dt::test::waitUntil([&] { return banner->errorMessage == told; }))
                    << banner->errorMessage.toStdString();
            }
            coordinator.reset();
            ASSERT_TRUE(dt::test::waitUntil([&] { return coordinatorOf(email) == nullptr; }, 15000))
                << "the sign-in ends";
            banner->dismissOtherError();
            EXPECT_EQ(server.checkConsistency(), QString());
        }
    }
}

// An overloaded Drive answers busy and lets a try time out by turns: a time-out says nothing of
// how busy Drive is, so the busy answers still reach the bound and the create ends named. One
// the user moved to the Trash while it waited ends as it would, but untold.
TEST_F(NothingLostDrive, ACreateDriveAnswersBusyAndTimesOutByTurnsEndsNamedUnlessThrownAway)
{
    using namespace nothinglost_copies;
    struct Row {
        const char* what;
        QString made;        // the item's name, made at the root
        QString createPath;  // the create's path
        bool upload;         // an uploaded folder, told as an upload
        bool heldByTurns;    // every other try held until the client gives up; else 500 on every try
        bool thrownAway;     // moved to the Trash while it waits
        std::function<void(const QString& photo)> run;
    };
    const auto newFolder = [](const QString&) { model().createNewFolder(); };
    const auto duplicate = [](const QString& photo) { model().duplicate({photo}); };
    const std::vector<Row> rows{
        {"New Folder, busy and timing out by turns", "Untitled", "^/drive/v3/files$", false, true, false, newFolder},
        {"Duplicate, busy and timing out by turns", "photo.jpg copy", "/copy$", false, true, false, duplicate},
        {"Make Alias, busy and timing out by turns", "photo.jpg alias", "^/drive/v3/files$", false, true, false,
         [](const QString& photo) { model().makeAlias({photo}); }},
        {"a folder of a tree upload, busy and timing out by turns", "Trip", "^/drive/v3/files$", true, true, false, {}},
        {"New Folder moved to the Trash while Drive is busy", "Untitled", "^/drive/v3/files$", false, false, true,
         newFolder},
        {"Duplicate moved to the Trash while Drive is busy", "photo.jpg copy", "/copy$", false, false, true, duplicate},
    };
    // Filled by the callback, which runs before the root is listed.
    QString photo;
    const auto coordinator = freshAccountShown(ann, [&] { photo = addFile(ann, "photo.jpg", "root", "image/jpeg"); });
    ASSERT_TRUE(coordinator);
    const auto manager = coordinator->databaseManager;
    nothinglost_slow::shortIdleTimeout(*manager, ann);
    ASSERT_FALSE(HasFatalFailure());
    // Each try sends once, so the fault's turns are the tries' turns.
    manager->backEnd()->driveInterface()->driveForUser(ann)->service()->setRetryPolicy(
        {0, std::chrono::milliseconds(5), std::chrono::milliseconds(20)});
    // The batcher's bound on tries, which the counts below are given in.
    const int bound = manager->backEnd()->backendCachingActions()->retryPolicy().maxRetries;
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    ASSERT_TRUE(QDir().mkpath(local.filePath("Trip")));
    nothinglost_local::writeFile(local.filePath("Trip/plan.txt"), "plan");
    const QString root = server.file(ann, "root").value("id").toString();

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int before = countOnDrive(server, ann, root, row.made);
        const qsizetype shownBefore = namesShown().count(row.made);
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        server.clearFaults();
        server.clearRequestLog();
        // In turn-taking rows every other create is held until the client gives up; the 500 fault
        // below answers the rest.
        if (row.heldByTurns) {
            ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                                 {{"method", "POST"}, {"path", row.createPath}, {"hold", true},
                                                  {"every", 2}, {"count", 100000}}),
                      200);
        }
        ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                             {{"method", "POST"}, {"path", row.createPath}, {"status", 500},
                                              {"reason", "backendError"}, {"count", 100000}}),
                  200);
        if (row.upload)
            manager->uploadAssets({QUrl::fromLocalFile(local.filePath("Trip"))}, "root",
                                  &DownloaderUploaderModel::registerProgress);
        else
            row.run(photo);
        ASSERT_TRUE(dt::test::waitUntil([&] { return !manager->dummyNewCreatedItem().isEmpty(); }));
        // The row is moved to the Trash once shown, so its wait goes on unseen.
        if (row.thrownAway) {
            ASSERT_TRUE(dt::test::waitUntil([&] { return namesShown().count(row.made) == shownBefore + 1; }));
            const QStringList placeholders = manager->dummyNewCreatedItem();
            model().moveToTrash(QSet<QString>(placeholders.begin(), placeholders.end()));
            EXPECT_TRUE(dt::test::waitUntil([&] { return namesShown().count(row.made) == shownBefore; }))
                << "the row goes";
        }
        const auto ended = [&] {
            return manager->dummyNewCreatedItem().isEmpty() && manager->uploadOperationQueue().operationCount() == 0;
        };
        // The wait's outcome is kept, so faults are cleared even when it fails.
        const bool waitEnded = dt::test::waitUntil(ended, 30000);
        const int creates = int(sent(server, "POST", row.createPath).size());
        server.clearFaults();
        if (!waitEnded) {
            ADD_FAILURE() << "the wait ends; creates so far: " << creates;
            // Drive answers again, so the next row starts alone.
            EXPECT_TRUE(dt::test::waitUntil(ended, 30000));
            continue;
        }

        EXPECT_EQ(countOnDrive(server, ann, root, row.made), before) << "not made";
        const QStringList messages = nothinglost_drive::messagesOf(errors);
        if (row.thrownAway) {
            // A trashed item still takes the full bound of tries, but its busy message is not
            // told.
            EXPECT_EQ(creates, bound) << "as when it was kept";
            for (const QString& message : messages)
                EXPECT_FALSE(message.contains(DatabaseErrors::keptBusy().message)) << message.toStdString();
            EXPECT_EQ(namesShown().count(row.made), shownBefore);
        } else {
            // The policy's busy answers, a time-out between each two.
            EXPECT_EQ(creates, 2 * bound - 1);
            const QString told = "\u201C" + row.made + "\u201D was not " + (row.upload ? "uploaded" : "made")
                                 + ": Google Drive kept answering that it is busy."
                                 + (row.upload ? "\n\u201CTrip/plan.txt\u201D was not uploaded" : "");
            EXPECT_TRUE(messages.contains(told)) << messages.join(" | ").toStdString();
        }
        EXPECT_TRUE(manager->areCachedActionsCompleted());
        EXPECT_EQ(server.checkConsistency(), QString());
    }
    // Signed out so the account does not outlive the test.
    signOut(ann);
}

// A large tree under a Drive that fails now and then: every try makes some folders before it
// meets a busy answer. Each such try is progress, so the tree goes on to its end whole.
TEST_F(NothingLostDrive, ATreeWhoseEveryTryMakesSomeFoldersArrivesWhole)
{
    using namespace nothinglost_copies;
    const auto coordinator = freshAccountShown(ann);
    ASSERT_TRUE(coordinator);
    const auto manager = coordinator->databaseManager;
    nothinglost_slow::shortIdleTimeout(*manager, ann);
    ASSERT_FALSE(HasFatalFailure());
    // Each try sends a folder once, so every try makes two folders and meets a 500 at the third.
    manager->backEnd()->driveInterface()->driveForUser(ann)->service()->setRetryPolicy(
        {0, std::chrono::milliseconds(5), std::chrono::milliseconds(20)});
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    // Three times the folders that the policy's busy tries in a row make.
    QStringList folders{"Tree"};
    for (const QString branch : {"A", "B", "C", "D"})
        folders << "Tree/" + branch << "Tree/" + branch + "/1" << "Tree/" + branch + "/2";
    folders << "Tree/D/2/deep" << "Tree/D/2/deep/deeper";
    for (const QString& folder : folders) {
        ASSERT_TRUE(QDir().mkpath(local.filePath(folder)));
        // Each folder holds a note whose content is its own path.
        nothinglost_local::writeFile(local.filePath(folder + "/note.txt"), folder.toUtf8());
    }
    dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    server.clearRequestLog();
    // Every third create is answered 500.
    ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                         {{"method", "POST"}, {"path", "^/drive/v3/files$"}, {"status", 500},
                                          {"reason", "backendError"}, {"every", 3}, {"count", 100000}}),
              200);

    ASSERT_TRUE(uploadEnds(*manager, local.filePath("Tree"), *model().downloadProgressModel()));
    server.clearFaults();

    const QString root = server.file(ann, "root").value("id").toString();
    // Follows each path name by name from the root; once a step is missing the id stays empty.
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        QString id = root;
        for (const QString& name : folder.split('/'))
            id = id.isEmpty() ? id : idOnDrive(server, ann, id, name);
        if (id.isEmpty()) {
            ADD_FAILURE() << "the folder is not on Drive";
            continue;
        }
        // The expected children: the note, and each folder one level below.
        QStringList expected{"note.txt"};
        for (const QString& child : folders) {
            if (child.startsWith(folder + "/") && !child.mid(folder.size() + 1).contains('/'))
                expected << child.mid(folder.size() + 1);
        }
        expected.sort();
        EXPECT_EQ(nothinglost_uploads::namesOnDrive(server, ann, id).join(", ").toStdString(),
                  expected.join(", ").toStdString());
        EXPECT_TRUE(server.content(ann, idOnDrive(server, ann, id, "note.txt")) == folder.toUtf8());
    }
    const int bound = manager->backEnd()->backendCachingActions()->retryPolicy().maxRetries;
    // The 500 answers, the creates sent beyond one per folder, outnumber the policy's bound.
    EXPECT_GT(sent(server, "POST", "^/drive/v3/files$").size() - folders.size(), bound)
        << "more busy answers than the policy's tries in a row";
    for (const qint64 code : nothinglost_drive::codesOf(errors))
        EXPECT_EQ(code, DatabaseErrors::noNetwork().code) << "nothing told but Drive out of reach";
    EXPECT_EQ(server.checkConsistency(), QString());
    signOut(ann);
}

// An edit Drive answers as busy on every try stays the user's, and the banner says once that it
// waits and why; one Drive refuses with 401 after the token's renewal ends the sign-in naming it.
TEST_F(NothingLostDrive, AnEditDriveKeepsAnsweringBusyWaitsToldOnceOrEndsTheSignIn)
{
    ErrorPageModel* banner = model().pageContainerModel()->errorPageModel();
    banner->timerTimeOnScreen = 0.05;
    // One fresh account per status, since 401 ends its sign-in.
    for (const int status : {500, 401}) {
        SCOPED_TRACE(std::to_string(status) + " on every try");
        const QString email = uniqueEmail("ann");
        QString report;
        auto coordinator = freshAccountShown(email, [&] { report = addFile(email, "Report.txt"); });
        ASSERT_TRUE(coordinator);
        const auto manager = coordinator->databaseManager;
        nothinglost_slow::shortIdleTimeout(*manager, email);
        ASSERT_FALSE(HasFatalFailure());
        dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        server.clearRequestLog();
        ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                             {{"method", "PATCH"}, {"path", "^/drive/v3/files/"}, {"status", status},
                                              {"reason", status == 500 ? "backendError" : "authError"},
                                              {"count", 100000}}),
                  200);
        model().rename(report, "Q3 report.txt");
        if (status == 500) {
            // Told once while the change waits.
            const QString told = "Google Drive keeps answering that it is busy.\n"
                                 "1 change waits to reach Google Drive: \u201CQ3 report.txt\u201D";
            ASSERT_TRUE(dt::test::waitUntil([&] { return banner->errorMessage == told; }))
                << banner->errorMessage.toStdString();
            // Later busy answers tell it no more.
            const auto batcher = manager->backEnd()->backendCachingActions();
            // Three more retries after the message, none of which may tell it again.
            const int retries = batcher->retriesInARow();
            ASSERT_TRUE(dt::test::waitUntil([&] { return batcher->retriesInARow() >= retries + 3; }));
            EXPECT_EQ(nothinglost_drive::messagesOf(errors).count(told), 1) << "told once";
            EXPECT_EQ(manager->dataFilename(report), "Q3 report.txt") << "the edit stays the user's";
            EXPECT_FALSE(manager->areCachedActionsCompleted());
            // Faults cleared so the change reaches Drive.
            server.clearFaults();
            EXPECT_TRUE(dt::test::waitUntil([&] {
                return server.file(email, report).value("name").toString() == "Q3 report.txt"
                    && manager->areCachedActionsCompleted();
            })) << "sent once Drive answers";
            // The 500 row signs out itself; the 401 row's sign-in has ended already.
            model().userModel()->signOutUser(email);
        } else {
            const QString told = DatabaseErrors::noAccessMessage(email)
                                 + "\n1 change could not reach Google Drive: \u201CQ3 report.txt\u201D";
            EXPECT_TRUE(dt::test::waitUntil([&] { return banner->errorMessage == told; }))
                << banner->errorMessage.toStdString();
            // A single renewal, then the sign-in ends rather than renewing again.
            int renewals = 0;
            for (const auto& entry : server.requestLog())
                renewals += entry.path == "/token";
            EXPECT_EQ(renewals, 1) << "renewed once, not again and again";
            server.clearFaults();
            // Drive kept the old name, since the change never reached it.
            EXPECT_EQ(server.file(email, report).value("name").toString(), "Report.txt");
        }
        coordinator.reset();
        ASSERT_TRUE(dt::test::waitUntil([&] { return coordinatorOf(email) == nullptr; }, 15000));
        banner->dismissOtherError();
    }
}

// An edit whose batches Drive answers busy and lets time out by turns waits, and the banner
// says so as when every answer is busy: a time-out says nothing of how busy Drive is.
TEST_F(NothingLostDrive, AnEditDriveAnswersBusyAndTimesOutByTurnsWaitsTold)
{
    QString report;
    const auto coordinator = freshAccountShown(ann, [&] { report = addFile(ann, "Report.txt"); });
    ASSERT_TRUE(coordinator);
    const auto manager = coordinator->databaseManager;
    nothinglost_slow::shortIdleTimeout(*manager, ann);
    ASSERT_FALSE(HasFatalFailure());
    dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    // Every other batch held until the client gives up; the edit in the others answered 500.
    ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                         {{"method", "POST"}, {"path", "^/batch/drive/v3$"}, {"hold", true},
                                          {"every", 2}, {"count", 100000}}),
              200);
    // The rename's PATCH answered 500 in the batches that go through.
    ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                         {{"method", "PATCH"}, {"path", "^/drive/v3/files/"}, {"status", 500},
                                          {"reason", "backendError"}, {"count", 100000}}),
              200);
    model().rename(report, "Q3 report.txt");

    // The same message as when every answer is busy.
    const QString told = "Google Drive keeps answering that it is busy.\n"
                         "1 change waits to reach Google Drive: \u201CQ3 report.txt\u201D";
    const auto messages = [&] { return nothinglost_drive::messagesOf(errors); };
    EXPECT_TRUE(dt::test::waitUntil([&] { return messages().contains(told); }, 30000))
        << "batches so far: " << nothinglost_slow::batchesPosted(server) << "; "
        << messages().join(" | ").toStdString();
    EXPECT_EQ(manager->dataFilename(report), "Q3 report.txt") << "the edit stays the user's";
    server.clearFaults();
    EXPECT_TRUE(dt::test::waitUntil([&] {
        return server.file(ann, report).value("name").toString() == "Q3 report.txt"
            && manager->areCachedActionsCompleted();
    })) << "sent once Drive answers";
    // Signed out so the account does not outlive the test.
    signOut(ann);
}
