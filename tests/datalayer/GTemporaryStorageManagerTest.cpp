// The private Upload and Download folders: one new folder per upload request, download
// locations that stay inside the root whatever the names, and preparing a location that
// empties an existing file but refuses links and paths outside the root.

#include "datalayer/GTemporaryStorageManager.h"

#include "platform/TemporaryRoot.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::TemporaryRoot;

namespace {

// Each test gets a fresh user whose name starts with "../" and carries an "@", so the manager must
// turn it into a single folder name that stays inside the root. The random id keeps runs from
// sharing folders.
class GTemporaryStorageManagerTest : public ::testing::Test {
protected:
    // The root path is made canonical so it compares equal to the paths the manager returns, even
    // when the temporary root itself is reached through a link. Qt gives an empty string if the
    // path does not exist.
    QString root() const { return QFileInfo(TemporaryRoot::path()).canonicalFilePath(); }
    QString userFolder() const { return root() + "/" + TemporaryRoot::safeComponent(user); }

    static int mode(const QString& path)
    {
        struct stat info {};
        // lstat, not stat, so a link reports its own mode rather than its target's. Only the
        // permission bits are kept, and an absent path gives -1, so no expected mode can match it.
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    }

    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        // The marker keeps a missing file apart from an empty one, which the preparing tests
        // expect.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    const QString user = "../eve-" + QUuid::createUuid().toString(QUuid::Id128) + "@example.com";
    GTemporaryStorageManager storage;
};

TEST_F(GTemporaryStorageManagerTest, EachUploadRequestGetsItsOwnPrivateFolder)
{
    // Starts out holding an error, so the check below proves that a successful call resets it to
    // nullopt rather than leaving it alone.
    std::optional<platform::Error> error{platform::Error{}};
    const QString first = storage.createUploadFolder(user, &error);
    EXPECT_EQ(error, std::nullopt);
    // Called without the error argument too; two calls for one user must give two different
    // folders.
    const QString second = storage.createUploadFolder(user);
    EXPECT_NE(first, second);
    for (const QString& folder : {first, second}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_TRUE(folder.startsWith(userFolder() + "/Upload/"));
        const QString uuid = QFileInfo(folder).fileName();
        // The folder name must parse as a UUID and be written in upper case.
        EXPECT_EQ(uuid, uuid.toUpper());
        EXPECT_FALSE(QUuid::fromString(uuid).isNull());
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(mode(folder), 0700);
    }
    // The per-user folder made on the way is private as well, not just the leaf folder.
    EXPECT_EQ(mode(userFolder()), 0700);
}

TEST_F(GTemporaryStorageManagerTest, AnUploadFolderBehindALinkIsRefusedButStillAnswered)
{
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(userFolder()));
    // Upload is made a link to a folder outside the root before the manager creates anything
    // there.
    ASSERT_TRUE(QFile::link(outside.path(), userFolder() + "/Upload"));
    std::optional<platform::Error> error;
    const QString folder = storage.createUploadFolder(user, &error);
    EXPECT_TRUE(error.has_value());
    EXPECT_TRUE(folder.startsWith(userFolder() + "/Upload/"));
    // The manager reports an error yet still returns a path, and the outside folder stays empty,
    // so nothing was created through the link.
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

TEST_F(GTemporaryStorageManagerTest, PreparingALocationLeavesAnEmptyPrivateFileInsideTheRoot)
{
    const auto location = GTemporaryStorageManager::downloadLocation(user, "../../id", "../notes.txt");
    ASSERT_TRUE(location);
    // Each slash in the identifier and the filename becomes an underscore, so "../../id" turns
    // into ".._.._id" and no step climbs out of Download.
    EXPECT_EQ(*location, userFolder() + "/Download/.._.._id/.._notes.txt");
    ASSERT_EQ(GTemporaryStorageManager::prepareDownloadLocation(*location), std::nullopt);
    EXPECT_EQ(readAll(*location), "");
    EXPECT_EQ(mode(QFileInfo(*location).path()), 0700);
    EXPECT_EQ(mode(*location), 0600);

    // Prepared again over a downloaded file: emptied, and nothing else left beside it.
    {
        QFile file(*location);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old content");
    }
    ASSERT_EQ(GTemporaryStorageManager::prepareDownloadLocation(*location), std::nullopt);
    EXPECT_EQ(readAll(*location), "");
    // Hidden entries are listed too, so a dot-named leftover from preparing would show up beside
    // the file.
    EXPECT_EQ(QDir(QFileInfo(*location).path()).entryList(QDir::Files | QDir::Hidden), QStringList{".._notes.txt"});
}

TEST_F(GTemporaryStorageManagerTest, LocationsThatCannotBePreparedAreErrorsAndTouchNothing)
{
    QTemporaryDir outside;
    const QString victim = outside.filePath("victim");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    const QString folder = userFolder() + "/Download/id";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(victim, folder + "/linked"));
    ASSERT_TRUE(QFile::link(outside.path(), userFolder() + "/Download/linkedFolder"));

    struct Row {
        const char* name;
        QString path;
    };
    // Every row must fail: a link as the file, a link as a folder on the way, a path outside the
    // root, parent steps that climb out to the same victim, and an existing folder where the file
    // should go.
    const std::vector<Row> rows{
        {"a link as the file", folder + "/linked"},
        {"a link as the folder", userFolder() + "/Download/linkedFolder/victim"},
        {"outside the root", victim},
        {"parent steps", folder + "/../../../../" + outside.path() + "/victim"},
        {"a folder where the file goes", folder},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto error = GTemporaryStorageManager::prepareDownloadLocation(row.path);
        // ASSERT ends the test at the first row that prepares, so later rows never run over a file
        // it may already have emptied.
        ASSERT_TRUE(error.has_value());
        EXPECT_FALSE(error->message.isEmpty());
    }
    // After all rows the victim keeps its content, the link and the folder still stand, and
    // nothing new appears beside the victim.
    EXPECT_EQ(readAll(victim), "keep");
    EXPECT_TRUE(QFileInfo(folder + "/linked").isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"victim"});
}

}  // namespace
