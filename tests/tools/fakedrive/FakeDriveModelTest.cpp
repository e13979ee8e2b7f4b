// The in-memory Drive behind the fake server: seeds, the generator of large trees, and
// the consistency check that the other tests lean on.

#include "tools/fakedrive/FakeDriveModel.h"
#include "tools/fakedrive/SeedGenerator.h"

#include <QJsonArray>

#include <gtest/gtest.h>

// Lets gtest print QString values as readable text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << s.toStdString();
}

namespace {

using fakedrive::FakeDriveModel;

// A folder whose name is its id, with one parent; e.g. folder("b", "a") is folder b inside folder
// a.
QJsonObject folder(const QString& id, const QString& parent)
{
    return {{"id", id}, {"name", id}, {"mimeType", fakedrive::kFolderMimeType}, {"parents", QJsonArray{parent}}};
}

QJsonObject seedWith(const QJsonArray& files)
{
    return {{"accounts", QJsonArray{QJsonObject{{"email", "seed@example.com"}, {"files", files}}}}};
}

TEST(FakeDriveModelTest, LoadsSeedsInAnyOrderAndRefusesBrokenOnes)
{
    FakeDriveModel model;
    QString error;
    // Children listed before their folders still load.
    ASSERT_TRUE(model.loadSeed(seedWith({QJsonObject{{"id", "f"}, {"name", "f.txt"}, {"parents", QJsonArray{"b"}}, {"content", "hi"}},
                                         folder("b", "a"), folder("a", "root"),
                                         QJsonObject{{"name", "s"}, {"mimeType", fakedrive::kShortcutMimeType},
                                                     {"shortcutDetails", QJsonObject{{"targetId", "f"}}}}}),
                               &error))
        << error.toStdString();
    // An empty string from checkConsistency means no problem was found; any text describes one.
    EXPECT_EQ(model.checkConsistency(), QString());
    // b holds just f, even though f was listed before b, and b before its own parent a.
    EXPECT_EQ(model.childrenOf("seed@example.com", "b"), QStringList{"f"});
    // size counts the content's bytes: "hi" gives 2.
    EXPECT_EQ(model.findFile("seed@example.com", "f")->size, 2);

    struct Row {
        const char* name;
        QJsonObject seed;
    };
    // Each seed breaks one rule; every one must fail to load and give a non-empty reason.
    const std::vector<Row> broken = {
        {"missing parent", seedWith({folder("x", "nowhere")})},
        {"parent is a file", seedWith({QJsonObject{{"id", "p"}, {"name", "p"}}, folder("c", "p")})},
        {"two parents", seedWith({folder("a", "root"), QJsonObject{{"name", "t"}, {"parents", QJsonArray{"a", "root"}}}})},
        {"shortcut to nothing", seedWith({QJsonObject{{"name", "s"}, {"mimeType", fakedrive::kShortcutMimeType},
                                                      {"shortcutDetails", QJsonObject{{"targetId", "gone"}}}}})},
        {"duplicate id", seedWith({folder("a", "root"), folder("a", "root")})},
        {"account without e-mail", QJsonObject{{"accounts", QJsonArray{QJsonObject{{"files", QJsonArray{}}}}}}},
    };
    for (const Row& row : broken) {
        // A new model per row, so whatever one broken seed leaves behind cannot affect the next.
        FakeDriveModel fresh;
        QString why;
        EXPECT_FALSE(fresh.loadSeed(row.seed, &why)) << row.name;
        EXPECT_FALSE(why.isEmpty()) << row.name;
    }
}

TEST(FakeDriveModelTest, SeedTimesRelativeToNowFollowTheServersClock)
{
    FakeDriveModel model;
    const QDateTime start = QDateTime::fromString("2031-05-06T07:00:00Z", Qt::ISODate);
    // The fixed clock is what the "now"-relative seed times are resolved against.
    model.setNow(start);
    // Times read as "now" plus or minus a count and unit; with the clock at 07:00, "now-2h" gives
    // 05:00 the same day and "now-3d" three days earlier.
    ASSERT_TRUE(model.loadSeed(seedWith({QJsonObject{{"id", "v"}, {"name", "v"}, {"viewedByMeTime", "now-2h"},
                                                     {"modifiedTime", "now-3d"}, {"createdTime", "now"}},
                                         QJsonObject{{"id", "w"}, {"name", "w"}, {"viewedByMeTime", "now+30m"}},
                                         QJsonObject{{"id", "x"}, {"name", "x"}, {"viewedByMeTime", "now-2w"}}})));
    const fakedrive::FakeFile* viewed = model.findFile("seed@example.com", "v");
    ASSERT_TRUE(viewed);
    EXPECT_EQ(viewed->viewedByMeTime, start.addSecs(-2 * 3600));
    EXPECT_EQ(viewed->modifiedTime, start.addDays(-3));
    EXPECT_EQ(viewed->createdTime, start);
    EXPECT_EQ(model.findFile("seed@example.com", "w")->viewedByMeTime, start.addSecs(30 * 60));
    // The load still succeeds with "now-2w": the unit w is not accepted, and x is left without a
    // viewed time instead.
    EXPECT_FALSE(model.findFile("seed@example.com", "x")->viewedByMeTime.isValid()) << "an unknown unit is no time";
}

TEST(FakeDriveModelTest, ConsistencyCheckFindsACorruptedIndex)
{
    FakeDriveModel model;
    const QString email = "check@example.com";
    model.addAccount(email);
    // addFile answers the id the file was stored under, used below as a parent and for lookups.
    const QString a = model.addFile(email, folder("a", "root"));
    const QString f = model.addFile(email, {{"name", "f"}, {"parents", QJsonArray{a}}});
    ASSERT_EQ(model.checkConsistency(), QString());

    // Writing through findFile's pointer changes parents without updating the model's child index,
    // which the check must catch; restoring the old value makes the two agree again.
    model.findFile(email, f)->parents = {"root"};  // behind the index's back
    EXPECT_NE(model.checkConsistency(), QString());
    model.findFile(email, f)->parents = {a};
    EXPECT_EQ(model.checkConsistency(), QString());

    // Setting the flag directly leaves f untrashed under a trashed folder; trashing a through
    // setTrashed then yields a state the check accepts.
    model.findFile(email, a)->trashed = true;  // a trashed folder with an untrashed child
    model.setParents(email, f, {a});
    EXPECT_NE(model.checkConsistency(), QString());
    model.setTrashed(email, a, true);
    EXPECT_EQ(model.checkConsistency(), QString());

    // A cycle: a is made its own parent.
    model.setParents(email, a, {a});  // a folder inside itself
    EXPECT_NE(model.checkConsistency(), QString());
}

TEST(FakeDriveModelTest, GeneratesLargeFlatFoldersAndBoundedTrees)
{
    FakeDriveModel model;
    const QString email = "big@example.com";
    model.addAccount(email);
    // 10000 direct children in one folder.
    const QString flat = fakedrive::SeedGenerator::addFlatFolder(model, email, "root", "Flat", 10000);
    EXPECT_EQ(model.childrenOf(email, flat).size(), 10000);
    // 3000 items under Tree, at most 50 children in any folder.
    const QString tree = fakedrive::SeedGenerator::addTree(model, email, "root", "Tree", 3000, 50);
    EXPECT_EQ(model.checkConsistency(), QString());
    qsizetype total = 0;
    QStringList pending = {tree};
    // Depth-first walk with pending used as a stack; only folders are pushed, while total counts
    // files and folders alike, so every descendant is counted once and each folder's size is
    // checked against the bound.
    while (!pending.isEmpty()) {
        const QStringList children = model.childrenOf(email, pending.takeLast());
        EXPECT_LE(children.size(), 50);
        total += children.size();
        for (const QString& c : children)
            if (model.findFile(email, c)->isFolder())
                pending.append(c);
    }
    EXPECT_EQ(total, 3000);

    // The seed form loads into a Drive that lists the same.
    FakeDriveModel loaded;
    QString error;
    // The seed must give one top folder under root holding 500 children, as the assertions below
    // require.
    ASSERT_TRUE(loaded.loadSeed(fakedrive::SeedGenerator::seed("seed@example.com", 500, 0), &error)) << error.toStdString();
    const QStringList top = loaded.childrenOf("seed@example.com", "root");
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(loaded.childrenOf("seed@example.com", top.first()).size(), 500);
    EXPECT_EQ(loaded.checkConsistency(), QString());
}

}  // namespace
