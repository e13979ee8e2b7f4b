// Nothing lost, nothing shown wrong, through the database manager against the fake Drive:
// a local item that cannot be read stays home alone and is named once, names that are not
// UTF-8 still go, the companions' lists leave out the Trash, and names with control
// characters never reach Drive or the disk.

#include "tests/datalayer/GDatabaseManagerFixture.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/Notifications.h"
#include "datalayer/TransferFailure.h"
#include "platform/TemporaryRoot.h"
#include "tests/datalayer/PostedNotifications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nothinglost_local {

using dt::test::Posted;
using dt::test::waitUntil;

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// A file whose name is given by its bytes, which need not be UTF-8.
void writeNative(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class NothingLostLocal : public dt::test::datalayer::ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        useShortTimings();
        setOnline(true);
        ASSERT_TRUE(local.isValid());
    }

    void upload(const QList<QUrl>& urls)
    {
        manager->uploadAssets(urls, "root", [this](std::shared_ptr<platform::Progress> progress) {
            EXPECT_TRUE(progress);
            progresses.push_back(progress);
        });
    }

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

    QString driveFolder(const QString& name, const QString& parent = "root")
    {
        return driveChildren(parent).value(name).value("id").toString();
    }

    // What the account keeps in its temporary Upload folder.
    QStringList uploadLeftovers() const
    {
        QStringList found;
        const QString folder = platform::TemporaryRoot::path() + "/" + platform::TemporaryRoot::safeComponent(ann) + "/Upload";
        QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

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
        auto answer = std::make_shared<std::optional<std::shared_ptr<platform::Progress>>>();
        manager->downloadAsset(id, QUrl::fromLocalFile(folder), std::nullopt, false,
                               [answer](std::shared_ptr<platform::Progress> progress) { *answer = progress; });
        ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
        ASSERT_TRUE(answer->value());
        progresses.push_back(answer->value());
    }

    QTemporaryDir local;
};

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
    struct Row {
        const char* what;
        std::function<void(const QString& folder)> beforeUpload;
        std::function<void(const QString& folder)> afterListing;
        QStringList leftOut;  // as the message names them, below the chosen folder
    };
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
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString name = QString("tree%1").arg(++made);
        const QString folder = local.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(folder + "/a0-locked.txt", "locked");
        for (int i = 1; i <= 12; ++i)
            writeFile(folder + QString("/f%1").arg(i, 2, 10, QChar('0')), QByteArray::number(i));
        if (row.beforeUpload)
            row.beforeUpload(folder);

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
        EXPECT_EQ(arrived.size(), row.leftOut.contains("a0-locked.txt") ? 12 : 13);

        if (row.leftOut.isEmpty()) {
            dt::test::spinFor(100);
            EXPECT_TRUE(errors.notifications.isEmpty());
        } else {
            ASSERT_TRUE(waitUntil([&] { return !errors.notifications.isEmpty(); }));
            dt::test::spinFor(100);  // a second message would come now
            ASSERT_EQ(errors.notifications.size(), 1);
            const auto error = errors.notifications.first().object.value<platform::Error>();
            EXPECT_EQ(error.code, DatabaseErrors::errorFileNotUploaded().code);
            EXPECT_EQ(error.userInfo.value(platform::kErrorEmailKey).toString(), ann);
            QStringList named = error.userInfo.value(QString(TransferFailure::filesKey)).toStringList();
            named.sort();
            QStringList expected;
            for (const QString& file : row.leftOut) {
                expected << name + "/" + file;
                EXPECT_TRUE(error.message.contains(file)) << error.message.toStdString();
            }
            EXPECT_EQ(named, expected);
        }
        for (const GData& record : manager->filterData(false))
            EXPECT_FALSE(record.identifier.startsWith("fab#") || record.isUploading) << record.filename.toStdString();
        EXPECT_EQ(server.checkConsistency(), QString());
        progresses.clear();
    }
}

TEST_F(NothingLostLocal, NamesThatAreNotUtf8AreUploadedUnderAReadableName)
{
    using namespace nothinglost_local;
    const QByteArray base = QFile::encodeName(local.path());
    ASSERT_TRUE(QDir().mkpath(local.filePath("mixed")));
    writeNative(base + "/mixed/caf\xe9.txt", "latin-1 name");
    writeNative(base + "/mixed/caf\xe8.txt", "a second name that reads alike");
    ASSERT_EQ(::mkdir((base + "/mixed/d\xe9p").constData(), 0700), 0);
    writeNative(base + "/mixed/d\xe9p/inner.txt", "inside");
    writeFile(local.filePath("mixed/plain.txt"), "plain");
    // Chosen by itself, as a drop names it: the bytes percent-encoded in the address.
    writeNative(base + "/na\xefve.txt", "chosen alone");
    const QUrl alone = QUrl::fromEncoded("file://" + QByteArray(base + "/na\xefve.txt").toPercentEncoding("/"));

    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    upload({QUrl::fromLocalFile(local.filePath("mixed")), alone});
    ASSERT_TRUE(waitUntil([&] { return settled(); }, 30000));

    const QString replaced = QString(QChar(0xFFFD));
    const auto root = driveChildren("root");
    ASSERT_TRUE(root.contains("na" + replaced + "ve.txt"));
    EXPECT_EQ(server.content(ann, root.value("na" + replaced + "ve.txt").value("id").toString()), "chosen alone");
    const QString mixed = driveFolder("mixed");
    ASSERT_FALSE(mixed.isEmpty());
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
    const auto shown = std::find_if(records.begin(), records.end(),
                                    [&](const GData& r) { return r.filename == "na" + replaced + "ve.txt"; });
    ASSERT_NE(shown, records.end());
    EXPECT_EQ(shown->fileExtension, "txt");
    dt::test::spinFor(100);
    EXPECT_TRUE(errors.notifications.isEmpty());
    // The links the names were read through are gone; what they led to is not.
    EXPECT_EQ(uploadLeftovers(), QStringList());
    EXPECT_TRUE(QFile::exists(QFile::decodeName(base + "/mixed/plain.txt")));
    struct stat info {};
    EXPECT_EQ(::stat((base + "/mixed/caf\xe9.txt").constData(), &info), 0);
    EXPECT_EQ(::stat((base + "/na\xefve.txt").constData(), &info), 0);
}

TEST_F(NothingLostLocal, CompanionListsAndTheirSearchLeaveOutTheTrash)
{
    using namespace nothinglost_local;
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const QJsonObject someoneElse{{"owners", QJsonArray{QJsonObject{{"emailAddress", "someone-else@example.com"}}}}};
    auto with = [](QJsonObject object, const QJsonObject& more) {
        for (auto it = more.begin(); it != more.end(); ++it)
            object.insert(it.key(), it.value());
        return object;
    };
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
    const std::vector<Row> rows{
        {"Starred", [&](auto done) { manager->widgetListForStarred(done); }, "kept starred note"},
        {"Recent", [&](auto done) { manager->widgetListForRecent(done); }, "kept recent note"},
        {"Shared", [&](auto done) { manager->widgetListForShared(done); }, "kept shared note"},
        {"Search", [&](auto done) { manager->widgetListForSearch("note", done); }, "kept starred note"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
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
    EXPECT_EQ(server.childrenOf(ann, "root").size(), 1);
    manager->renameItem(id, "Summary.txt");
    EXPECT_TRUE(waitUntil([&] { return server.file(ann, id).value("name").toString() == "Summary.txt"; }));

    // Names from Drive as another client left them: cut to the file system's 255 bytes with
    // the extension kept, and without control characters.
    const QString stem(300, QChar('a'));
    const QString accented = QString(200, QChar(0xE9));  // two bytes each
    struct Row {
        const char* what;
        QString driveName;
        QString expected;
    };
    const std::vector<Row> rows{
        {"a long name keeps its extension", stem + ".pdf", QString(251, QChar('a')) + ".pdf"},
        {"cut between characters", accented + ".pdf", QString(125, QChar(0xE9)) + ".pdf"},
        {"a second copy still fits", stem + ".pdf", QString(249, QChar('a')) + " 1.pdf"},
        {"a line break becomes visible", "Two\nLines.pdf", "Two_Lines.pdf"},
    };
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
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(target) && manager->downloadOperationQueue().operationCount() == 0; },
                              15000))
            << QDir(chosen.path()).entryList(QDir::Files).join(" | ").toStdString();
        EXPECT_LE(row.expected.toUtf8().size(), 255);
        EXPECT_EQ(readAll(target), "content of " + row.driveName.toUtf8());
    }
}
