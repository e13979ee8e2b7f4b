/*
 * Tests GDatabase, the mirror of Drive records, on its own. The tests cover reads selected by
 * exact parent, trash state and identifier; copies handed back; writers that change one field or
 * replace a whole record; removals; and records that share stored values. They also cover the
 * consistency check, flag changes deferred to the main thread, teardown with work still queued,
 * moveChildren, deferred reads and many threads at once. Most tests start from fill(), a
 * six-record account, and require checkConsistency() to list no problems. Table-driven tests name
 * each row in the failure output.
 */
#include "datalayer/GDatabase.h"

#include "tests/datalayer/GDatabaseRecords.h"
#include "tests/support/NextTurn.h"
#include "tests/support/TestSupport.h"

#include <QSet>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using dt::test::mirror::identifiersOf;
using dt::test::mirror::record;
using dt::test::mirror::set;

namespace {

// The plain-text record from record() given the shortcut type and a target identifier; the target
// need not exist in the mirror.
GData shortcut(const QString& identifier, const QString& parent, const QString& target, const QString& name) {
    GData data = record(identifier, parent, false, name);
    data.mimeType = QStringLiteral("application/vnd.google-apps.shortcut");
    data.shortcut_targetID = target;
    return data;
}

// A small account: My Drive's top level, one folder with a child and a trashed child, a
// trashed top-level file and a shortcut at the top to the folder's child.
void fill(GDatabase& database) {
    database.setData(QStringLiteral("a"), record(QStringLiteral("a"), QStringLiteral("root")));
    database.setData(QStringLiteral("F"), record(QStringLiteral("F"), QStringLiteral("root"), false, QStringLiteral("Folder")));
    database.setData(QStringLiteral("t"), record(QStringLiteral("t"), QStringLiteral("root"), true));
    database.setData(QStringLiteral("c1"), record(QStringLiteral("c1"), QStringLiteral("F")));
    database.setData(QStringLiteral("c2"), record(QStringLiteral("c2"), QStringLiteral("F"), true));
    // The shortcut points at "gone", which has no record, so the only name "gone" can get is the
    // shortcut's own.
    database.setData(QStringLiteral("s"),
                     shortcut(QStringLiteral("s"), QStringLiteral("root"), QStringLiteral("gone"), QStringLiteral("Link to gone")));
}

}  // namespace

TEST(GDatabase, ReadsSelectRecordsByExactParentTrashAndIdentifier) {
    GDatabase database;
    fill(database);
    ASSERT_EQ(database.checkConsistency(), QStringList());

    // Each row pairs a read with the identifiers it must return; the "Root" and "root " rows show
    // parents match exactly, with no case folding or trimming.
    const struct {
        const char* name;
        std::function<QList<GData>()> read;
        QSet<QString> expected;
    } rows[] = {
        {"untrashed top level", [&] { return database.filterData(QStringLiteral("root"), false); }, set({"a", "F", "s"})},
        {"trashed top level", [&] { return database.filterData(QStringLiteral("root"), true); }, set({"t"})},
        {"untrashed children of a folder", [&] { return database.filterData(QStringLiteral("F"), false); }, set({"c1"})},
        {"parent without records", [&] { return database.filterData(QStringLiteral("nowhere"), false); }, set({})},
        {"parents compare case-sensitively", [&] { return database.filterData(QStringLiteral("Root"), false); }, set({})},
        {"parents are not trimmed", [&] { return database.filterData(QStringLiteral("root "), false); }, set({})},
        {"every trashed record whatever its parent", [&] { return database.filterData(true); }, set({"t", "c2"})},
        {"every untrashed record", [&] { return database.filterData(false); }, set({"a", "F", "s", "c1"})},
        {"trashedData is the trashed filter", [&] { return database.trashedData(); }, set({"t", "c2"})},
        {"identifiers without a record are skipped",
         [&] { return database.data(QStringList{QStringLiteral("missing"), QStringLiteral("c1"), QStringLiteral("a")}); },
         set({"c1", "a"})},
    };
    // Results are compared as identifier sets, so order does not matter.
    for (const auto& row : rows)
        EXPECT_EQ(identifiersOf(row.read()), row.expected) << row.name;

    // Asking for "a" twice plus "F" gives two records, not three.
    const QList<GData> once = database.data(QStringList{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("F")});
    EXPECT_EQ(once.size(), 2) << "duplicates in the argument do not duplicate results";

    // children() keys each record by its identifier and, unlike the untrashed filter, includes the
    // trashed c2.
    const QHash<QString, GData> children = database.children(QStringLiteral("F"));
    EXPECT_EQ(QSet<QString>(children.keyBegin(), children.keyEnd()), set({"c1", "c2"}))
        << "children include trashed ones";
    for (auto it = children.cbegin(); it != children.cend(); ++it)
        EXPECT_EQ(it.key(), it->identifier);
}

TEST(GDatabase, DataFilenameFallsBackToAShortcutPointingAtTheItem) {
    GDatabase database;
    fill(database);
    // F has its own record; "gone" has none, so its name comes from shortcut s; "nothing" matches
    // neither and gives nullopt.
    EXPECT_EQ(database.dataFilename(QStringLiteral("F")), QStringLiteral("Folder"));
    EXPECT_EQ(database.dataFilename(QStringLiteral("gone")), QStringLiteral("Link to gone"));
    EXPECT_EQ(database.dataFilename(QStringLiteral("nothing")), std::nullopt);
    EXPECT_FALSE(database.data(QStringLiteral("nothing")).has_value());
}

TEST(GDatabase, RecordsAreCopies) {
    GDatabase database;
    fill(database);
    // Changing the returned copy must leave the stored filename at a.txt.
    std::optional<GData> copy = database.data(QStringLiteral("a"));
    ASSERT_TRUE(copy);
    copy->filename = QStringLiteral("changed");
    EXPECT_EQ(database.data(QStringLiteral("a"))->filename, QStringLiteral("a.txt"));
}

TEST(GDatabase, FieldWritersChangeOneFieldOfAnExistingRecordAndCreateNone) {
    const struct {
        const char* name;
        std::function<void(GDatabase&, const QString&)> write;
        std::function<void(GData&)> expectedChange;
    } rows[] = {
        {"rename", [](GDatabase& db, const QString& id) { db.renameData(id, QStringLiteral("new name.pdf")); },
         [](GData& d) { d.filename = QStringLiteral("new name.pdf"); }},
        {"trash", [](GDatabase& db, const QString& id) { db.trashData(id, true); }, [](GData& d) { d.trashed = true; }},
        {"star", [](GDatabase& db, const QString& id) { db.starData(id, true); }, [](GData& d) { d.isStarred = true; }},
        {"move", [](GDatabase& db, const QString& id) { db.moveData(id, QStringLiteral("F")); },
         [](GData& d) { d.parentFolderID = QStringLiteral("F"); }},
        {"downloading", [](GDatabase& db, const QString& id) { db.setDownloading(id, true); },
         [](GData& d) { d.isDownloading = true; }},
        {"uploading", [](GDatabase& db, const QString& id) { db.setUploading(id, true); },
         [](GData& d) { d.isUploading = true; }},
    };
    // Each row gets a fresh mirror, so one row's change cannot leak into the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GDatabase database;
        fill(database);
        GData before = *database.data(QStringLiteral("a"));
        // An error is stored first to show that the writers leave fields they do not own; it is
        // checked on its own below.
        before.downloadingError = platform::Error{QStringLiteral("d"), 3, QStringLiteral("m"), {}};
        database.setData(QStringLiteral("a"), before);

        row.write(database, QStringLiteral("a"));
        // Writing an unknown identifier does nothing: no record appears and the total stays at
        // fill's six.
        row.write(database, QStringLiteral("missing"));

        GData expected = before;
        row.expectedChange(expected);
        // The record must equal the original with only the row's one field changed.
        EXPECT_EQ(database.data(QStringLiteral("a"))->toJson(), expected.toJson());
        EXPECT_TRUE(database.data(QStringLiteral("a"))->downloadingError.has_value());
        EXPECT_FALSE(database.data(QStringLiteral("missing")).has_value());
        EXPECT_EQ(database.filterData(false).size() + database.filterData(true).size(), 6);
        EXPECT_EQ(database.checkConsistency(), QStringList());
    }
}

TEST(GDatabase, SetDataReplacesTheWholeRecord) {
    GDatabase database;
    GData downloading = record(QStringLiteral("x"), QStringLiteral("root"));
    downloading.isDownloading = true;
    downloading.isUploading = true;
    downloading.isStarred = true;
    downloading.downloadingError = platform::Error{QStringLiteral("d"), 1, QStringLiteral("failed"), {}};
    database.setData(QStringLiteral("x"), downloading);

    const GData fresh = record(QStringLiteral("x"), QStringLiteral("F"), false, QStringLiteral("fresh"));
    // Storing under the same key replaces everything, so the flags and error from the first write
    // do not survive the defaults in the new record.
    database.setData(QStringLiteral("x"), fresh);
    const std::optional<GData> stored = database.data(QStringLiteral("x"));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->isDownloading);
    EXPECT_FALSE(stored->isUploading);
    EXPECT_FALSE(stored->isStarred);
    EXPECT_FALSE(stored->downloadingError.has_value());
    EXPECT_EQ(stored->toJson(), fresh.toJson());
    EXPECT_EQ(database.checkConsistency(), QStringList());
}

TEST(GDatabase, RemovalsLeaveNothingBehind) {
    GDatabase database;
    fill(database);
    // Removing a missing identifier does nothing; after c1 goes, F has no untrashed child, and the
    // trashed t and c2 remain, two in all.
    database.removeData(QStringLiteral("c1"));
    database.removeData(QStringLiteral("missing"));
    EXPECT_FALSE(database.data(QStringLiteral("c1")).has_value());
    EXPECT_EQ(identifiersOf(database.filterData(QStringLiteral("F"), false)), set({}));
    EXPECT_EQ(database.filterData(true).size(), 2);

    // removeAllData empties every view, including the shortcut-based name lookup for "gone".
    database.removeAllData();
    EXPECT_TRUE(database.filterData(QStringLiteral("root"), false).isEmpty());
    EXPECT_TRUE(database.filterData(false).isEmpty());
    EXPECT_TRUE(database.trashedData().isEmpty());
    EXPECT_TRUE(database.children(QStringLiteral("F")).isEmpty());
    EXPECT_FALSE(database.dataFilename(QStringLiteral("gone")).has_value());
    EXPECT_TRUE(database.data(QStringList{QStringLiteral("a")}).isEmpty());
    EXPECT_EQ(database.checkConsistency(), QStringList());
}

// The mirror holds repeated texts and capability maps once; each record must still read back
// exactly what was stored for it.
TEST(GDatabase, RecordsSharingTextsAndCapabilitiesKeepTheirOwnValues) {
    // Rows 1 and 5 hold equal maps, and row 4 differs from them only by a key's name, so values
    // held once and shared must still come back per record.
    const std::vector<QMap<QString, bool>> capabilities = {
        {},
        {{QStringLiteral("canRename"), true}},
        {{QStringLiteral("canRename"), false}},
        {{QStringLiteral("canRename"), true}, {QStringLiteral("canCopy"), false}},
        {{QStringLiteral("canRename1"), true}},
        {{QStringLiteral("canRename"), true}},
    };
    GDatabase database;
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        const QString id = QStringLiteral("r%1").arg(i);
        // Odd indexes go under root and even ones under F; indexes divisible by 3 get one owner
        // and the rest the other.
        GData data = record(id, i % 2 ? QStringLiteral("root") : QStringLiteral("F"));
        data.capabilities = capabilities[i];
        data.owner = i % 3 ? QStringLiteral("a@example.com") : QStringLiteral("b@example.com");
        database.setData(id, data);
    }
    // Moving r1 must change only r1's parent, not the parent of the other root records.
    database.moveData(QStringLiteral("r1"), QStringLiteral("F"));
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        const std::optional<GData> stored = database.data(QStringLiteral("r%1").arg(i));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->capabilities, capabilities[i]) << i;
        EXPECT_EQ(stored->owner, i % 3 ? QStringLiteral("a@example.com") : QStringLiteral("b@example.com"));
        // Expected parent is root for odd i other than 1 (r3, r5), and F for even i and for the
        // moved r1.
        EXPECT_EQ(stored->parentFolderID, i % 2 && i != 1 ? QStringLiteral("root") : QStringLiteral("F"));
    }
    EXPECT_EQ(database.checkConsistency(), QStringList());
}

TEST(GDatabase, ConsistencyCheckNamesMisfiledRecords) {
    GDatabase database;
    // Three misfilings, one problem each: a key that differs from the stored identifier, a record
    // that is its own parent, and an empty key and identifier.
    database.setData(QStringLiteral("key"), record(QStringLiteral("other"), QStringLiteral("root")));
    database.setData(QStringLiteral("self"), record(QStringLiteral("self"), QStringLiteral("self")));
    database.setData(QString(), record(QString(), QStringLiteral("root")));
    EXPECT_EQ(database.checkConsistency().size(), 3);
}

TEST(GDatabase, DownloadingStateChangesOnlyAfterTheMainThreadRunsItsBlock) {
    GDatabase database;
    database.setData(QStringLiteral("x"), record(QStringLiteral("x"), QStringLiteral("root")));
    // The second argument sets downloading and the third uploading; the change waits for a
    // main-thread block, so it is not visible yet.
    database.changeDataDownloadingState(QStringLiteral("x"), true, true);
    // The main thread's block has not run yet: this read sees the old flags.
    EXPECT_FALSE(database.data(QStringLiteral("x"))->isDownloading);
    EXPECT_FALSE(database.data(QStringLiteral("x"))->isUploading);

    ASSERT_TRUE(dt::test::waitUntil([&] {
        const GData now = *database.data(QStringLiteral("x"));
        return now.isDownloading && now.isUploading;
    }));
    // The block for the missing identifier must not create a record; the second call clears
    // downloading and keeps uploading.
    database.changeDataDownloadingState(QStringLiteral("missing"), true, false);
    database.changeDataDownloadingState(QStringLiteral("x"), false, true);
    // Both changes are blocks on the main queue: one turn of the loop applies them.
    ASSERT_TRUE(dt::test::nextTurn()) << "the main queue did not run the flag changes";
    EXPECT_FALSE(database.data(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(database.data(QStringLiteral("x"))->isDownloading);
    EXPECT_TRUE(database.data(QStringLiteral("x"))->isUploading);
    EXPECT_EQ(database.checkConsistency(), QStringList());
}

TEST(GDatabase, WorkQueuedWhenTheMirrorGoesDoesNothing) {
    // Without the address sanitizer, a touch of freed memory would go unnoticed and the test would
    // prove nothing.
    if (!dt::test::builtWithAddressSanitizer)
        GTEST_SKIP() << "only the address sanitizer sees a touch of the freed mirror";
    auto database = std::make_unique<GDatabase>();
    for (int i = 0; i < 2000; ++i)
        database->setData(QString::number(i), record(QString::number(i), QStringLiteral("root")));
    // A main-thread block is queued and the mirror is destroyed at once; the test passes if that
    // pending work touches no freed memory while the loop spins.
    database->changeDataDownloadingState(QStringLiteral("1"), true, true);
    database.reset();
    dt::test::spinFor(50);  // the main-thread block and any pool task run against nothing
}

TEST(GDatabase, MoveChildrenReparentsEveryChildAndAnswersThemAsReRead) {
    const struct {
        const char* name;
        QString from;
        QSet<QString> expectedMoved;
    } rows[] = {
        {"a placeholder folder's children, trashed ones too", QStringLiteral("F"), set({"c1", "c2"})},
        {"a parent without children moves nothing", QStringLiteral("empty"), set({})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GDatabase database;
        fill(database);
        // A grandchild under c1 shows that only direct children are moved.
        database.setData(QStringLiteral("g"), record(QStringLiteral("g"), QStringLiteral("c1")));

        // Returns the moved records as they read after the move, each with the new parent.
        const QList<GData> moved = database.moveChildren(row.from, QStringLiteral("driveF"));
        EXPECT_EQ(identifiersOf(moved), row.expectedMoved);
        // The size is checked as well as the set, so a record returned twice would show.
        EXPECT_EQ(moved.size(), row.expectedMoved.size());
        for (const GData& data : moved)
            EXPECT_EQ(data.parentFolderID, QStringLiteral("driveF"));
        EXPECT_EQ(identifiersOf(database.children(QStringLiteral("driveF")).values()), row.expectedMoved);
        EXPECT_TRUE(database.children(row.from).isEmpty());
        EXPECT_EQ(database.data(QStringLiteral("g"))->parentFolderID, QStringLiteral("c1")) << "grandchildren stay";
        EXPECT_EQ(database.checkConsistency(), QStringList());
    }
}

// Writers and readers on many threads at once. Each writer owns a range of identifiers and
// checks that its own reads see its own writes at once; readers check that every list they
// get holds only records that pass its test. At the end the mirror holds exactly what the
// writers left.
// A read off the caller's thread sees every write made before it was asked, whatever
// synchronous reads apply meanwhile, and the answers come in the order asked.
TEST(GDatabase, LaterReadsSeeEarlierWritesAndAnswerInTheOrderAsked) {
    GDatabase database;
    fill(database);
    constexpr int reads = 200;
    struct Answer {
        int asked;
        QSet<QString> folder;
        qsizetype trashed;
    };
    std::mutex lock;
    std::vector<Answer> answers;
    for (int i = 0; i < reads; ++i) {
        const QString id = QStringLiteral("n%1").arg(i);
        // Even n's are untrashed under F and odd ones trashed; each is written before the read
        // queued with it.
        database.setData(id, record(id, QStringLiteral("F"), i % 2 == 1));
        if (i % 2 == 0) {
            // Even i queues an untrashed read of F and odd i a count of every trashed record; each
            // answer keeps the i it was asked at.
            database.filterDataLater(QStringLiteral("F"), false, [&, i](QList<GData> items) {
                std::lock_guard guard(lock);
                answers.push_back({i, identifiersOf(items), -1});
            });
        } else {
            database.filterDataLater(true, [&, i](QList<GData> items) {
                std::lock_guard guard(lock);
                answers.push_back({i, {}, items.size()});
            });
        }
        // For i = 14, the even n0..n14 are eight records, 14/2+1, and c1 adds one more, so the
        // synchronous read must find at least eight.
        if (i % 7 == 0) {  // applies the writes queued so far, not the reads
            EXPECT_GE(database.filterData(QStringLiteral("F"), false).size(), i / 2 + 1);
        }
    }
    ASSERT_TRUE(dt::test::waitUntil([&] {
        std::lock_guard guard(lock);
        return answers.size() == std::size_t(reads);
    }));
    for (int i = 0; i < reads; ++i) {
        const Answer& answer = answers[std::size_t(i)];
        // Answers are stored in arrival order, so answer i must be the one asked at i.
        ASSERT_EQ(answer.asked, i) << "answered out of order";
        if (i % 2 == 0) {
            // A read asked at even i must see every even n up to and including i, plus c1, but not
            // the trashed c2.
            for (int k = 0; k <= i; k += 2)
                EXPECT_TRUE(answer.folder.contains(QStringLiteral("n%1").arg(k))) << "read " << i << " misses n" << k;
            EXPECT_TRUE(answer.folder.contains(QStringLiteral("c1")));
            EXPECT_FALSE(answer.folder.contains(QStringLiteral("c2"))) << "a trashed child";
        } else {
            // t and c2, and the odd ones written so far.
            EXPECT_GE(answer.trashed, 2 + (i + 1) / 2);
        }
    }
    EXPECT_EQ(database.checkConsistency(), QStringList());
}

TEST(GDatabase, ConcurrentReadersAndWritersKeepOrderAndConsistency) {
    GDatabase database;
    constexpr int writers = 4;
    constexpr int readers = 4;
    constexpr int perWriter = 300;
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};

    std::vector<std::thread> threads;
    // Readers 0 and 2 read trashed records under p0, and readers 1 and 3 read untrashed ones under
    // p1; every returned record must fit its filter, and children must be keyed by identifier.
    for (int r = 0; r < readers; ++r) {
        threads.emplace_back([&, r] {
            while (!stop.load()) {
                const QString parent = QStringLiteral("p%1").arg(r % 2);
                for (const GData& data : database.filterData(parent, r % 2 == 0)) {
                    if (data.parentFolderID != parent || data.trashed != (r % 2 == 0))
                        ++failures;
                }
                for (const GData& data : database.trashedData()) {
                    if (!data.trashed)
                        ++failures;
                }
                const QHash<QString, GData> children = database.children(parent);
                for (auto it = children.cbegin(); it != children.cend(); ++it) {
                    if (it.key() != it->identifier || it->parentFolderID != parent)
                        ++failures;
                }
            }
        });
    }
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            // Each writer touches only its own w<writer>-<i> identifiers, so a read right after
            // its own writes must see all of them.
            for (int i = 0; i < perWriter; ++i) {
                const QString id = QStringLiteral("w%1-%2").arg(w).arg(i);
                database.setData(id, record(id, QStringLiteral("p0")));
                database.moveData(id, QStringLiteral("p1"));
                database.renameData(id, QStringLiteral("renamed"));
                database.trashData(id, i % 2 == 0);
                const std::optional<GData> back = database.data(id);
                if (!back || back->parentFolderID != QStringLiteral("p1") || back->filename != QStringLiteral("renamed")
                    || back->trashed != (i % 2 == 0))
                    ++failures;
                // Every third record (i = 0, 3, …, 297) is removed and must read back as absent.
                if (i % 3 == 0) {
                    database.removeData(id);
                    if (database.data(id))
                        ++failures;
                }
            }
        });
    }
    // Writers, threads 4 to 7, are joined first and only then are the readers stopped, so reading
    // overlaps all of the writing.
    for (int i = readers; i < readers + writers; ++i)
        threads[std::size_t(i)].join();
    stop = true;
    for (int i = 0; i < readers; ++i)
        threads[std::size_t(i)].join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(database.checkConsistency(), QStringList());
    // (300 + 2) / 3 = 100 records are removed per writer, leaving 200 each and 800 in all, every
    // one under p1, whether trashed or not.
    const int kept = writers * (perWriter - (perWriter + 2) / 3);
    EXPECT_EQ(database.filterData(QStringLiteral("p1"), false).size() + database.filterData(QStringLiteral("p1"), true).size(),
              kept);
    // Every record was moved off p0 right after it was written.
    EXPECT_TRUE(database.filterData(QStringLiteral("p0"), false).isEmpty());
}
