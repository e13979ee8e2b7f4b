// updloadFilesCreatingFolders against the fake Drive: identifiers reserved for the
// placeholders, folders created one after the other, failures, cancels and large trees.

#include "KQGoogleDriveMutationFixture.h"

#include <QUuid>

using dt::test::KQGoogleDriveMutationFixture;

namespace {

// UploadEntry holds an identifier, a parent, a name and a folder flag. url and otherInfo are
// always empty, and their setters discard what they are given.
class UploadEntry : public UploadFileProtocol {
public:
    UploadEntry(QString id, QString parent, QString name, bool folder)
        : id_(std::move(id)), parent_(std::move(parent)), name_(std::move(name)), folder_(folder)
    {
    }
    QString parentIdentifier() const override { return parent_; }
    void setParentIdentifier(const QString& v) override { parent_ = v; }
    QString identifier() const override { return id_; }
    void setIdentifier(const QString& v) override { id_ = v; }
    QString name() const override { return name_; }
    void setName(const QString& v) override { name_ = v; }
    QUrl url() const override { return {}; }
    void setUrl(const QUrl&) override {}
    bool isFolder() const override { return folder_; }
    void setIsFolder(bool v) override { folder_ = v; }
    std::optional<QVariantMap> otherInfo() const override { return std::nullopt; }
    void setOtherInfo(std::optional<QVariantMap>) override {}

private:
    QString id_, parent_, name_;
    bool folder_;
};

using Entries = QList<std::shared_ptr<UploadFileProtocol>>;

QString placeholder()
{
    // Each call gives a new random identifier, so no two entries share a placeholder.
    return QStringLiteral("fab#") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct FoldersResult {
    int calls = 0;
    std::optional<QMap<QString, QString>> map;
    std::optional<platform::Error> error;

    KQGoogleDrive::FoldersCompletion completion()
    {
        return [this](std::optional<QMap<QString, QString>> m, std::optional<platform::Error> e) {
            ++calls;
            map = std::move(m);
            error = std::move(e);
        };
    }
};

class KQGoogleDriveFolderUploadTest : public KQGoogleDriveMutationFixture {
protected:
    // The tree is A under parent, a file inside A, B inside A and C inside B: three chained
    // folders, each needing its parent's Drive identifier first.
    void SetUp() override
    {
        KQGoogleDriveMutationFixture::SetUp();
        parent = addFolder("Drop here");
        a = placeholder();
        b = placeholder();
        c = placeholder();
        // A file of the tree comes along and is ignored.
        tree = {std::make_shared<UploadEntry>(a, parent, "A", true),
                std::make_shared<UploadEntry>(placeholder(), a, "a.txt", false),
                std::make_shared<UploadEntry>(b, a, "B", true), std::make_shared<UploadEntry>(c, b, "C", true)};
    }

    // Only folder creations match here; the generateIds GET is excluded.
    QList<fakedrive::RequestLogEntry> creates() const { return requests("POST", "^/drive/v3/files$"); }

    QString parentOf(const fakedrive::RequestLogEntry& create) const
    {
        // This takes the first entry of the request body's parents array.
        return create.jsonBody.toObject().value("parents").toArray().first().toString();
    }

    QString parent, a, b, c;
    Entries tree;
};

TEST_F(KQGoogleDriveFolderUploadTest, ThreeLevelsAreCreatedInOrderUnderTheirReservedIdentifiers)
{
    FoldersResult result;
    auto progress = platform::Progress::create();
    QList<std::pair<qint64, qint64>> whenSent;  // the progress as each folder reaches Drive
    // The handler records each (completed, total) pair as progress changes. Total is 3 from the
    // start, one unit per folder.
    QObject::connect(progress.get(), &platform::Progress::changed, progress.get(), [&] {
        whenSent.append({progress->completedUnitCount(), progress->totalUnitCount()});
    });
    drive->updloadFilesCreatingFolders(tree, progress, result.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
    dt::test::spinFor(50);
    EXPECT_EQ(result.calls, 1);
    EXPECT_FALSE(result.error);
    ASSERT_TRUE(result.map);
    // The map has one key per folder placeholder (a, b, c) and none for the file.
    ASSERT_EQ(result.map->keys().size(), 3);

    const auto reserve = requests("GET", "^/drive/v3/files/generateIds$");
    ASSERT_EQ(reserve.size(), 1);
    // All three identifiers are reserved in one request, with type files.
    EXPECT_EQ(QUrlQuery(reserve[0].rawQuery).queryItemValue("count"), "3");
    EXPECT_EQ(QUrlQuery(reserve[0].rawQuery).queryItemValue("type"), "files");

    const auto sent = creates();
    ASSERT_EQ(sent.size(), 3);
    QStringList names;
    for (const auto& create : sent)
        names.append(create.jsonBody.toObject().value("name").toString());
    // The creations go out in order A, B, C. B's parent is the Drive identifier mapped for a, not
    // the placeholder, so each waits for its parent.
    EXPECT_EQ(names, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(parentOf(sent[0]), parent);
    EXPECT_EQ(parentOf(sent[1]), result.map->value(a));
    EXPECT_EQ(parentOf(sent[2]), result.map->value(b));
    // C is created under the identifier mapped for c, so the map's values are the identifiers
    // Drive actually uses.
    EXPECT_EQ(sent[2].jsonBody.toObject().value("id").toString(), result.map->value(c));

    EXPECT_EQ(server.childrenOf(email, parent), QStringList{result.map->value(a)});
    EXPECT_EQ(server.childrenOf(email, result.map->value(a)), QStringList{result.map->value(b)});
    EXPECT_EQ(server.childrenOf(email, result.map->value(b)), QStringList{result.map->value(c)});
    EXPECT_EQ(server.checkConsistency(), QString());

    // Progress ends at 3 of 3 after passing 1 and 2, one step per folder.
    EXPECT_EQ(whenSent.last(), (std::pair<qint64, qint64>{3, 3}));
    EXPECT_TRUE(whenSent.contains(std::pair<qint64, qint64>{1, 3}));
    EXPECT_TRUE(whenSent.contains(std::pair<qint64, qint64>{2, 3}));
}

// A folder answered busy is sent once, as one refused: the caller's next try looks it up first.
TEST_F(KQGoogleDriveFolderUploadTest, AFolderDriveRefusesEndsTheTreeThereWithItsError)
{
    struct Row {
        const char* what;
        int status;
        const char* reason;
    };
    const std::vector<Row> rows{{"refused", 403, "insufficientFilePermissions"}, {"busy", 500, "backendError"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        server.clearRequestLog();
        fakedrive::Fault answer;
        answer.status = row.status;
        answer.reason = row.reason;
        // Matching faults are used in order: the first creation, A's, is let through, and the
        // second, B's, gets the row's answer.
        server.injectFault("POST", "^/drive/v3/files$", delay(0));
        server.injectFault("POST", "^/drive/v3/files$", answer);
        FoldersResult result;
        drive->updloadFilesCreatingFolders(tree, platform::Progress::create(), result.completion());
        ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
        dt::test::spinFor(50);
        EXPECT_EQ(result.calls, 1);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, row.status);
        ASSERT_TRUE(result.map);
        // Only A reached Drive, so the map holds only A.
        EXPECT_EQ(result.map->keys(), QStringList{a});
        // B sent once; C, inside it, never.
        EXPECT_EQ(creates().size(), 2);
        EXPECT_EQ(server.childrenOf(email, result.map->value(a)), QStringList());
    }
}

TEST_F(KQGoogleDriveFolderUploadTest, ACancelWhileAFolderIsOnItsWayAnswersWhatWasCreated)
{
    // A goes through at once. B is held for 10 s, leaving time to cancel while it is in flight.
    server.injectFault("POST", "^/drive/v3/files$", delay(0));
    server.injectFault("POST", "^/drive/v3/files$", delay(10000));
    FoldersResult result;
    auto progress = platform::Progress::create();
    drive->updloadFilesCreatingFolders(tree, progress, result.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return creates().size() == 2; }, 30000));
    // The count is already 2 while B is still held, so a folder is counted as it is sent, not when
    // it is answered.
    EXPECT_EQ(progress->completedUnitCount(), 2);
    progress->cancel();
    ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
    ASSERT_TRUE(result.error);
    // A cancel reports code -7 in the UserDidCancel domain. The map holds only A, since B's answer
    // never arrived.
    EXPECT_EQ(result.error->code, -7);
    EXPECT_EQ(result.error->domain, "UserDidCancel");
    ASSERT_TRUE(result.map);
    EXPECT_EQ(result.map->keys(), QStringList{a});
    dt::test::spinFor(200);
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(creates().size(), 2);  // C never goes out
    // The count stays at 2 after the cancel.
    EXPECT_EQ(progress->completedUnitCount(), 2);
}

TEST_F(KQGoogleDriveFolderUploadTest, ACancelWhileIdentifiersAreReservedCreatesNothing)
{
    // The reservation is held for 10 s, so the cancel arrives while it is still waiting.
    server.injectFault("GET", "generateIds$", delay(10000));
    FoldersResult result;
    auto progress = platform::Progress::create();
    drive->updloadFilesCreatingFolders(tree, progress, result.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return !requests("GET", "generateIds$").isEmpty(); }, 30000));
    progress->cancel();
    // This is checked without waiting, so the cancel completes synchronously. The map is absent,
    // not empty, since no identifiers were reserved.
    EXPECT_EQ(result.calls, 1);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, -7);
    EXPECT_FALSE(result.map);
    dt::test::spinFor(200);
    EXPECT_EQ(result.calls, 1);
    EXPECT_TRUE(creates().isEmpty());
}

TEST_F(KQGoogleDriveFolderUploadTest, MoreFoldersThanOneReservationTakesAreReservedInParts)
{
    Entries flat;
    // 1001 folders on one level need more identifiers than one reservation takes, so they are
    // reserved as 1000 and then 1.
    for (int i = 0; i < 1001; ++i)
        flat.append(std::make_shared<UploadEntry>(placeholder(), parent, QStringLiteral("F%1").arg(i), true));
    FoldersResult result;
    auto progress = platform::Progress::create();
    drive->updloadFilesCreatingFolders(flat, progress, result.completion());
    // Stop once the first folder is on its way: the reservations are what this is about.
    ASSERT_TRUE(dt::test::waitUntil([&] { return !creates().isEmpty(); }, 60000));
    progress->cancel();
    ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
    QStringList counts;
    for (const auto& reserve : requests("GET", "^/drive/v3/files/generateIds$"))
        counts.append(QUrlQuery(reserve.rawQuery).queryItemValue("count"));
    EXPECT_EQ(counts, (QStringList{"1000", "1"}));
    // The total counts all 1001 folders, even though the upload is cancelled after the first.
    EXPECT_EQ(progress->totalUnitCount(), 1001);
}

TEST_F(KQGoogleDriveFolderUploadTest, NoFoldersAsksDriveForNothing)
{
    FoldersResult result;
    // A tree holding only a file gives a present, empty map and no error, with no reservation or
    // creation sent.
    drive->updloadFilesCreatingFolders({std::make_shared<UploadEntry>(placeholder(), parent, "only.txt", false)},
                                       platform::Progress::create(), result.completion());
    ASSERT_TRUE(dt::test::waitUntil([&] { return result.calls > 0; }, 30000));
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.map, (QMap<QString, QString>()));
    EXPECT_TRUE(requests("GET", "generateIds").isEmpty());
    EXPECT_TRUE(creates().isEmpty());
}

}  // namespace
