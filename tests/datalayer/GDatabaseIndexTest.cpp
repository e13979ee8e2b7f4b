// The mirror's compact keeping of records: links read back exactly whatever their shape, the
// parent index follows every write, and a folder's full listing mends the folder in one write.

#include "datalayer/GDatabase.h"

#include "tests/datalayer/GDatabaseRecords.h"

#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

using dt::test::mirror::identifiersOf;
using dt::test::mirror::record;
using dt::test::mirror::set;

namespace {

// Records whole and in order, for comparing lists of them.
QList<QJsonObject> jsonOf(const QList<GData>& records) {
    QList<QJsonObject> objects;
    for (const GData& data : records)
        objects.append(data.toJson());
    return objects;
}

}  // namespace

// The rows put the identifier at every place a link can hold it (around it, twice, as the whole
// link, at both ends, nowhere, as a prefix of a longer number) and add non-ASCII text, an empty
// identifier and absent links; each link must read back unchanged through data() and children()
// even after a rename and a move.
TEST(GDatabaseIndex, LinksReadBackExactlyWhateverTheirShape) {
    const struct {
        const char* name;
        QString identifier;
        QString webViewLink;
        QString thumbnailLink;
    } rows[] = {
        {"file link around the identifier", "1aB", "https://drive.google.com/file/d/1aB/view?usp=drivesdk",
         "https://lh3.googleusercontent.com/drive-storage/x=s220"},
        {"same shape, other identifier", "2cD", "https://drive.google.com/file/d/2cD/view?usp=drivesdk", {}},
        {"document link around the identifier", "3eF", "https://docs.google.com/document/d/3eF/edit?usp=drivesdk", {}},
        {"identifier twice", "4g", "https://x/4g/4g", {}},
        {"identifier is the whole link", "https://only", "https://only", {}},
        {"identifier at both ends", "55", "55-and-55", {}},
        {"link without the identifier", "6h", "https://drive.google.com/open?id=other", {}},
        {"identifier is a prefix of another", "7", "https://x/77/7", {}},
        {"non-ASCII links", "8i", "https://example.com/d/8i/vüe", "https://example.com/thumb/ä"},
        {"empty identifier", "", "https://drive.google.com/file/d//view", "https://t"},
        {"no links", "9j", {}, {}},
    };
    // One database holds every row, so the rows also have to stay apart from each other; the empty
    // identifier is stored under the bare key "key-".
    GDatabase database;
    for (const auto& row : rows) {
        GData data = record(row.identifier, QStringLiteral("F"));
        data.webViewLink = row.webViewLink;
        data.thumbnailLink = row.thumbnailLink;
        // Under a key of its own: the empty identifier must not collide with anything.
        database.setData(QStringLiteral("key-") + row.identifier, data);
    }
    // A rename and a move come after the links are stored, so writes other than setData are also
    // checked for keeping them: key-1aB gets the filename "renamed", and key-2cD leaves F for G.
    database.renameData(QStringLiteral("key-1aB"), QStringLiteral("renamed"));
    database.moveData(QStringLiteral("key-2cD"), QStringLiteral("G"));

    // Read once after the move, so key-2cD is no longer among F's children and the check at 72
    // skips it.
    const QHash<QString, GData> children = database.children(QStringLiteral("F"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row must still be found under its own key, the moved one included.
        const std::optional<GData> stored = database.data(QStringLiteral("key-") + row.identifier);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->webViewLink, row.webViewLink);
        EXPECT_EQ(stored->thumbnailLink, row.thumbnailLink);
        EXPECT_EQ(stored->identifier, row.identifier);
        // Only rows still filed under F are compared here; the moved key-2cD is checked through
        // filterData on G below.
        if (const auto child = children.constFind(QStringLiteral("key-") + row.identifier); child != children.cend()) {
            EXPECT_EQ(child->webViewLink, row.webViewLink) << "children read the same record";
        }
    }
    EXPECT_EQ(database.data(QStringLiteral("key-1aB"))->filename, QStringLiteral("renamed"));
    // QList::value(0) gives a default GData when G lists nothing, so a lost move fails this
    // comparison instead of crashing.
    EXPECT_EQ(database.filterData(QStringLiteral("G"), false).value(0).webViewLink,
              QStringLiteral("https://drive.google.com/file/d/2cD/view?usp=drivesdk"));

    // Shapes go with the records: after clearing, the same numbers cannot leak old texts.
    database.removeAllData();
    // A new record written right after removeAllData must show only its own link, with nothing
    // left over from the cleared rows.
    GData fresh = record(QStringLiteral("z"), QStringLiteral("F"));
    fresh.webViewLink = QStringLiteral("https://other.example/z/edit");
    database.setData(QStringLiteral("z"), fresh);
    EXPECT_EQ(database.data(QStringLiteral("z"))->webViewLink, fresh.webViewLink);
    // An empty list from checkConsistency is the passing result, here and in every test below.
    EXPECT_EQ(database.checkConsistency(), QStringList());
}

// A random run of every kind of write against a plain model of who is filed where; after each
// one the folder reads and the index agree with the model.
TEST(GDatabaseIndex, ParentIndexFollowsEveryWrite) {
    // The reference the database is checked against: for each identifier, its parent and trashed
    // flag, where a missing entry means no record.
    struct Model {
        QString parent;
        bool trashed = false;
    };
    std::map<QString, Model> model;
    GDatabase database;
    // A fixed seed makes the run repeatable, so the step number printed with a failure points at
    // the same sequence every time.
    std::mt19937 random(20240611);
    const QStringList parents{QStringLiteral("root"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // Returns 0 to n-1 by taking the generator's output modulo n.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Only 40 identifiers, so writes often repeat an identifier, move or trash one that is absent,
    // or list one already filed in another folder.
    auto someIdentifier = [&] { return QStringLiteral("i%1").arg(pick(40)); };

    for (int step = 0; step < 600; ++step) {
        const QString id = someIdentifier();
        const QString parent = parents[pick(parents.size())];
        // Out of ten: 0–2 store a record (30%), 3–4 move, 5 removes, 6 trashes, 7–8 replace a
        // folder's listing (20%), and 9 clears everything one time in ten.
        switch (pick(10)) {
        case 0:
        case 1:
        case 2: {
            // One stored record in four starts out trashed, so both filterData views get filled.
            const bool trashed = pick(4) == 0;
            database.setData(id, record(id, parent, trashed));
            model[id] = {parent, trashed};
            break;
        }
        case 3:
        case 4:
            database.moveData(id, parent);
            // Moving an identifier the model lacks changes nothing, so the database must ignore it
            // as well rather than create a record.
            if (model.count(id))
                model[id].parent = parent;
            break;
        case 5:
            database.removeData(id);
            model.erase(id);
            break;
        case 6:
            // As with moves, trashing a missing identifier must leave no record behind.
            database.trashData(id, true);
            if (model.count(id))
                model[id].trashed = true;
            break;
        case 7:
        case 8: {
            // A listing of `parent`: a few listed items, none held, nothing kept.
            QList<GData> items;
            // Zero to four items, possibly with repeats; the step number in each record makes a
            // listed record differ from any earlier version of it.
            for (int i = pick(5); i > 0; --i)
                items.append(record(someIdentifier(), parent, false, QStringLiteral("step %1").arg(step)));
            std::optional<QList<GData>> answered;
            // No held identifiers and no keep predicate, so every untrashed unlisted child of
            // `parent` has to go.
            database.replaceChildren(parent, items, false, {}, {}, [&](QList<GData> children) { answered = children; });
            const QList<GData> readBack = database.filterData(parent, false);
            // The answer is checked only after the read, and must match that read field for field
            // and in the same order.
            ASSERT_TRUE(answered) << "step " << step;
            ASSERT_EQ(jsonOf(*answered), jsonOf(readBack)) << "step " << step;
            QSet<QString> listed;
            for (const GData& item : items)
                listed.insert(item.identifier);
            // The model applies the listing rule: untrashed children of `parent` that the listing
            // omits are dropped, while trashed ones stay because this is not a listing with
            // trashed items.
            for (auto it = model.begin(); it != model.end();) {
                if (it->second.parent == parent && !it->second.trashed && !listed.contains(it->first))
                    it = model.erase(it);
                else
                    ++it;
            }
            // Listed items become untrashed children of `parent` wherever they were filed before;
            // a repeated item just overwrites the same entry.
            for (const GData& item : items)
                model[item.identifier] = {parent, false};
            break;
        }
        default:
            // Clears about one step in a hundred (one in ten of the tenth case), so the index also
            // has to recover from removeAllData.
            if (pick(10) == 0) {
                database.removeAllData();
                model.clear();
            }
            break;
        }

        // Checked after every step, so the failing step is the first one that broke the index.
        ASSERT_EQ(database.checkConsistency(), QStringList()) << "step " << step;
        // For each folder, the model's entries split into untrashed and trashed; filterData must
        // return each half, and children() must return both.
        for (const QString& folder : parents) {
            QSet<QString> untrashed;
            QSet<QString> trashed;
            for (const auto& [identifier, entry] : model) {
                if (entry.parent == folder)
                    (entry.trashed ? trashed : untrashed).insert(identifier);
            }
            ASSERT_EQ(identifiersOf(database.filterData(folder, false)), untrashed) << "step " << step;
            ASSERT_EQ(identifiersOf(database.filterData(folder, true)), trashed) << "step " << step;
            const QHash<QString, GData> children = database.children(folder);
            // children() is keyed by identifier, so its keys must be exactly the folder's
            // identifiers, trashed or not.
            ASSERT_EQ(QSet<QString>(children.keyBegin(), children.keyEnd()), untrashed + trashed) << "step " << step;
        }
    }
}

// Each row is a listing of F with held identifiers and a keep predicate, and the rows differ only
// in whether the listing also carries trashed items.
TEST(GDatabaseIndex, FullListingReplacesTheFolderButKeepsWhatIsHeld) {
    const struct {
        const char* name;
        QString parent;
        bool withTrashed;
        QSet<QString> expectedUntrashed;  // under the listed parent afterwards
        QSet<QString> expectedTrashed;    // anywhere afterwards
    } rows[] = {
        // Unlisted: "gone" leaves; "held" (an action waits on it), "sending" (uploading) and
        // "trashedHere" (a folder listing carries no trashed items) stay.
        {"folder listing", QStringLiteral("F"), false, set({"kept", "new", "held", "sending", "heldListed"}),
         set({"trashedHere", "trashedElsewhere", "trashedListed"})},
        // The top level also carries every trashed item: unlisted trashed ones leave, listed
        // ones keep the parent the mirror knew.
        {"top-level listing", QStringLiteral("F"), true, set({"kept", "new", "held", "sending", "heldListed"}),
         set({"trashedListed"})},
    };
    // A fresh database per row, so the first row's results cannot carry into the second.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GDatabase database;
        // Five untrashed records under the listed parent; of these, "gone" alone is neither
        // listed, held nor uploading.
        for (const char* id : {"kept", "gone", "held", "sending", "heldListed"})
            database.setData(QString::fromLatin1(id), record(QString::fromLatin1(id), row.parent));
        // The keep predicate below returns isUploading, so this flag alone keeps "sending"
        // although it is unlisted.
        database.setUploading(QStringLiteral("sending"), true);
        database.setData(QStringLiteral("trashedHere"), record(QStringLiteral("trashedHere"), row.parent, true));
        // Two trashed records in another folder: one left out of the listing, one listed under F.
        database.setData(QStringLiteral("trashedElsewhere"), record(QStringLiteral("trashedElsewhere"), QStringLiteral("X"), true));
        database.setData(QStringLiteral("trashedListed"), record(QStringLiteral("trashedListed"), QStringLiteral("X"), true));
        // An untrashed record in another folder, which a listing of F must not touch.
        database.setData(QStringLiteral("other"), record(QStringLiteral("other"), QStringLiteral("X")));

        // "kept" is listed under a new filename, and because it is not held, the listing's version
        // replaces the stored one.
        GData kept = record(QStringLiteral("kept"), row.parent);
        kept.filename = QStringLiteral("renamed on Drive");
        // Both listed and held: the held copy must win, so the stored filename stays while Drive's
        // differing one is dropped.
        GData heldListed = record(QStringLiteral("heldListed"), row.parent);
        heldListed.filename = QStringLiteral("Drive's older name");
        const QList<GData> items{kept, record(QStringLiteral("new"), row.parent), heldListed,
                                 record(QStringLiteral("trashedListed"), row.parent, true)};
        // "held" is held but unlisted and stays; "heldListed" is held and listed and keeps its
        // stored version.
        database.replaceChildren(row.parent, items, row.withTrashed, set({"held", "heldListed"}),
                                 [](const GData& record) { return record.isUploading; });

        EXPECT_EQ(identifiersOf(database.filterData(row.parent, false)), row.expectedUntrashed);
        // The one-argument filterData(true) returns trashed records from every folder, matching
        // expectedTrashed.
        EXPECT_EQ(identifiersOf(database.filterData(true)), row.expectedTrashed);
        EXPECT_EQ(database.data(QStringLiteral("kept"))->filename, QStringLiteral("renamed on Drive"));
        EXPECT_EQ(database.data(QStringLiteral("heldListed"))->filename, QStringLiteral("heldListed.txt"))
            << "a held record is not overwritten";
        // A folder listing moves a listed trashed item under the parent it names; a listing with
        // trashed items leaves it under X, the parent the mirror knew.
        EXPECT_EQ(database.data(QStringLiteral("trashedListed"))->parentFolderID,
                  row.withTrashed ? QStringLiteral("X") : row.parent);
        EXPECT_TRUE(database.data(QStringLiteral("other"))) << "other folders are untouched";
        EXPECT_EQ(database.checkConsistency(), QStringList());
    }
}

// A listing answers the folder from its own items instead of reading the records back out;
// the answer must be the read's, record for record and in the read's order.
TEST(GDatabaseIndex, FullListingAnswersWhatAReadRightAfterItGives) {
    // "a" carries a new filename, links and capabilities, so the comparison of answer and read
    // covers more than identifiers; every row lists it.
    GData renamedA = record(QStringLiteral("a"), QStringLiteral("F"), false, QStringLiteral("a on Drive"));
    renamedA.webViewLink = QStringLiteral("https://drive.google.com/file/d/a/view?usp=drivesdk");
    renamedA.thumbnailLink = QStringLiteral("https://lh3.googleusercontent.com/a=s220");
    renamedA.capabilities = {{QStringLiteral("canRename"), true}, {QStringLiteral("canTrash"), false}};
    const struct {
        const char* name;
        QList<GData> before;
        QList<GData> items;
        bool withTrashed;
        QSet<QString> held;
    } rows[] = {
        {"new folder", {}, {renamedA, record(QStringLiteral("b"), QStringLiteral("F")),
                            record(QStringLiteral("c"), QStringLiteral("F"))}, false, {}},
        {"refresh keeps known records where they were and drops the unlisted",
         {record(QStringLiteral("a"), QStringLiteral("F")), record(QStringLiteral("gone"), QStringLiteral("F")),
          record(QStringLiteral("b"), QStringLiteral("F"))},
         {record(QStringLiteral("c"), QStringLiteral("F")), renamedA, record(QStringLiteral("b"), QStringLiteral("F"))},
         false, {}},
        {"an item listed twice is answered once, as listed last",
         {}, {record(QStringLiteral("a"), QStringLiteral("F")), record(QStringLiteral("b"), QStringLiteral("F")), renamedA},
         false, {}},
        {"a held record is answered as the mirror holds it",
         {record(QStringLiteral("held"), QStringLiteral("F"), false, QStringLiteral("renamed here"))},
         {record(QStringLiteral("held"), QStringLiteral("F"), false, QStringLiteral("Drive's older name")), renamedA},
         false, set({"held", "placeholder"})},
        {"a record listed from another folder moves in",
         {record(QStringLiteral("a"), QStringLiteral("X")), record(QStringLiteral("b"), QStringLiteral("F"))},
         {renamedA, record(QStringLiteral("b"), QStringLiteral("F"))}, false, {}},
        {"listed trashed items keep their parent and are not answered",
         {record(QStringLiteral("t"), QStringLiteral("X"), true)},
         {record(QStringLiteral("t"), QStringLiteral("F"), true), renamedA,
          record(QStringLiteral("u"), QStringLiteral("F"), true)},
         true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GDatabase database;
        for (const GData& data : row.before)
            database.setData(data.identifier, data);
        // "placeholder" always sits under F unlisted, so it is dropped, except in the held row
        // where the held set names it.
        database.setData(QStringLiteral("placeholder"), record(QStringLiteral("placeholder"), QStringLiteral("F")));
        std::optional<QList<GData>> answered;
        // No keep predicate here; only the held set protects records.
        database.replaceChildren(QStringLiteral("F"), row.items, row.withTrashed, row.held, {},
                                 [&](QList<GData> children) { answered = children; });
        const QList<GData> readBack = database.filterData(QStringLiteral("F"), false);
        ASSERT_TRUE(answered);
        // The answer built from the items has to equal the read in every field and in the read's
        // order, including for repeated, held, moved-in and trashed items.
        EXPECT_EQ(jsonOf(*answered), jsonOf(readBack));
        // Every row lists renamedA, so "a" must be answered even when it was filed in another
        // folder or listed twice.
        EXPECT_TRUE(identifiersOf(*answered).contains(QStringLiteral("a")));
        EXPECT_EQ(database.checkConsistency(), QStringList());
    }
}

// The selection walk matches rows of one type by their string's address.
TEST(GDatabaseIndex, AListingIsAnsweredWithOneTypeStringPerType) {
    // Six items alternate between two types and share one owner address.
    QList<GData> items;
    for (int i = 0; i < 6; ++i) {
        GData data = record(QStringLiteral("f%1").arg(i), QStringLiteral("F"));
        // Each its own copy, as a parse makes them.
        data.mimeType = QString::fromLatin1(i % 2 ? "image/png" : "application/pdf");
        data.owner = QString::fromLatin1("ann@example.com");
        items.append(data);
    }
    GDatabase database;
    std::optional<QList<GData>> answered;
    database.replaceChildren(QStringLiteral("F"), items, false, {}, {}, [&](QList<GData> children) { answered = children; });
    // Read after the write, so the answer is in.
    const QList<GData> readBack = database.filterData(QStringLiteral("F"), false);
    ASSERT_TRUE(answered);
    ASSERT_EQ(answered->size(), items.size());
    EXPECT_EQ(jsonOf(*answered), jsonOf(readBack));
    // Maps each identifier to its type, so a record answered with another item's type string
    // fails.
    QMap<QString, QString> typeOf;
    for (const GData& data : items)
        typeOf.insert(data.identifier, data.mimeType);
    // The first answered record of each type: index 0 for the PDF type, 1 for PNG, chosen by the
    // bool comparison at 305.
    const GData* firstOf[2] = {nullptr, nullptr};
    for (const GData& data : *answered) {
        EXPECT_EQ(data.mimeType, typeOf.value(data.identifier)) << qPrintable(data.identifier);
        // A reference into the array, so assigning `first` records the pointer for that type;
        // *answered is not changed in the loop, so the pointer stays valid.
        const GData*& first = firstOf[data.mimeType == QLatin1StringView("image/png")];
        if (!first)
            first = &data;
        // isSharedWith is true only for one shared buffer, so every record of a type must reuse
        // its first record's string, and all records must reuse a single owner string.
        EXPECT_TRUE(data.mimeType.isSharedWith(first->mimeType)) << qPrintable(data.identifier);
        EXPECT_TRUE(data.owner.isSharedWith(first->owner)) << qPrintable(data.identifier);
    }
}

// Copying a GData must copy its download error too, so changing the copy's message leaves the
// original's intact.
TEST(GDatabaseIndex, ACopiedRecordCarriesItsOwnTransferError) {
    GData original = record(QStringLiteral("a"), QStringLiteral("root"));
    original.downloadingError = platform::Error{QStringLiteral("Net"), 7, QStringLiteral("lost"), {}};
    GData copy = original;
    copy.downloadingError->message = QStringLiteral("changed");
    EXPECT_EQ(original.downloadingError->message, QStringLiteral("lost"));
    // Assigning a default GData clears the copy's error while the original keeps its own.
    copy = GData();
    EXPECT_FALSE(copy.downloadingError.has_value());
    EXPECT_TRUE(original.downloadingError.has_value());
    // Whatever type downloadingError has, it must convert to std::optional<platform::Error> and
    // keep the code.
    const std::optional<platform::Error> asOptional = original.downloadingError;
    EXPECT_EQ(asOptional->code, 7);
}
