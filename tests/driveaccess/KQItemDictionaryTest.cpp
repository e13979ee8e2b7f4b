// The item dictionary conversion: which keys appear, what they hold, and the parent rules.

#include "driveaccess/KQGoogleDrive.h"
#include "driveaccess/KQItemDictionary.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Parses JSON text into a Drive file resource. Text that fails to parse gives an empty object, and
// so a resource with no fields.
googleapi::File fileFrom(const char* json)
{
    return googleapi::File::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

// Converts a single resource with a drive made from empty options. listingParent stands for the
// folder being listed and rootID for the account's known root id; both are absent by default.
KQItemDictionary convertOne(const char* json, std::optional<QString> listingParent = std::nullopt,
                            std::optional<QString> rootID = std::nullopt)
{
    auto drive = KQGoogleDrive::create({});
    drive->setRootID(rootID);
    const auto items = drive->itemDictionary({fileFrom(json)}, listingParent);
    // value(0) gives a default item when the list is empty, so the caller's checks still run after
    // this expectation fails.
    EXPECT_EQ(items.size(), 1);
    return items.value(0);
}

TEST(KQItemDictionaryTest, FullResourceGivesEveryKeyInOrderWithTypedValues)
{
    const KQItemDictionary item = convertOne(R"({
        "name": "Report.pdf", "id": "f1", "version": "42", "mimeType": "application/pdf",
        "createdTime": "2024-05-01T10:00:00.000Z", "fileExtension": "pdf",
        "modifiedTime": "2024-05-02T11:30:15.250Z", "viewedByMeTime": "2024-05-03T12:00:00+02:00",
        "size": "9007199254740993", "shared": true, "trashed": false, "starred": true,
        "webViewLink": "https://drive.google.com/file/d/f1/view?usp=drivesdk",
        "thumbnailLink": "https://lh3.googleusercontent.com/t1",
        "sharingUser": {"emailAddress": "ann@example.com"},
        "owners": [{"emailAddress": "bob@example.com"}],
        "capabilities": {"canCopy": true, "canTrash": false, "canEdit": true},
        "parents": ["p1"]})");

    // keys() lists only the keys that hold a value, in this fixed order. The shortcut keys are
    // absent because the resource's mime type is not the shortcut type.
    const QStringList expectedKeys{"filename",     "identifier",    "version",     "mimeType",   "createdTime",
                                   "fileExtension", "modifiedTime", "viewedByMeTime", "documentSize", "shared",
                                   "trashed",      "starred",       "webViewLink", "thumbnailLink", "sharingUser",
                                   "owner",        "capabilities",  "parentFolderID"};
    EXPECT_EQ(item.keys(), expectedKeys);

    const QVariantMap map = item.toVariantMap();
    // int64 values arrive as strings and must not lose precision through a double.
    EXPECT_EQ(map.value("documentSize").toLongLong(), 9007199254740993LL);
    // version arrives as the string "42" and must come out as a 64-bit integer rather than a
    // string.
    EXPECT_EQ(map.value("version").typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value("version").toLongLong(), 42);
    // The +02:00 offset is taken off, so 12:00 in the resource reads as 10:00 UTC.
    const QDateTime viewed(QDate(2024, 5, 3), QTime(10, 0), Qt::UTC);
    EXPECT_EQ(map.value("viewedByMeTime").toDateTime(), viewed);
    // Milliseconds are kept: the .250 fraction becomes 250 ms.
    const QDateTime modified(QDate(2024, 5, 2), QTime(11, 30, 15, 250), Qt::UTC);
    EXPECT_EQ(map.value("modifiedTime").toDateTime(), modified);
    EXPECT_EQ(map.value("sharingUser").toString(), "ann@example.com");
    EXPECT_EQ(map.value("owner").toString(), "bob@example.com");
    EXPECT_EQ(map.value("parentFolderID").toString(), "p1");
    // canEdit is in the resource but not in the expected map, so only the capability keys the
    // conversion knows are carried over.
    const QMap<QString, bool> capabilities{{"canCopy", true}, {"canTrash", false}};
    using CapabilityMap = QMap<QString, bool>;
    EXPECT_EQ(map.value("capabilities").value<CapabilityMap>(), capabilities);
}

TEST(KQItemDictionaryTest, KeysFollowTheirPresenceRules)
{
    struct Row {
        const char* name;
        const char* json;
        std::optional<QString> listingParent;
        std::optional<QString> rootID;
        std::function<void(const KQItemDictionary&)> check;
    };
    // Parent rules as the rows show them: a listing parent wins. Otherwise the file's first parent
    // is used, turned into root when it equals the known root id, and no parents or an empty list
    // give root. Only the first owner is looked at, so a later owner with an address is not used.
    const std::vector<Row> rows{
        {"google document has no size", R"({"mimeType":"application/vnd.google-apps.document"})", {}, {},
         [](const auto& d) { EXPECT_FALSE(d.documentSize); }},
        {"empty file has size zero", R"({"size":"0"})", {}, {},
         [](const auto& d) { EXPECT_EQ(d.documentSize, 0); }},
        {"shortcut gives both target keys",
         R"({"mimeType":"application/vnd.google-apps.shortcut","shortcutDetails":{"targetId":"t","targetMimeType":"text/plain"}})",
         {}, {},
         [](const auto& d) {
             EXPECT_EQ(d.shortcutTargetID, "t");
             EXPECT_EQ(d.shortcutTargetMimeType, "text/plain");
         }},
        {"non-shortcut ignores shortcut details",
         R"({"mimeType":"text/plain","shortcutDetails":{"targetId":"t","targetMimeType":"text/plain"}})", {}, {},
         [](const auto& d) {
             // shortcutDetails is read only when the mime type is the shortcut type.
             EXPECT_FALSE(d.shortcutTargetID);
             EXPECT_FALSE(d.shortcutTargetMimeType);
         }},
        {"first owner without e-mail gives no owner",
         R"({"owners":[{"displayName":"No Mail"},{"emailAddress":"later@example.com"}]})", {}, {},
         [](const auto& d) { EXPECT_FALSE(d.owner); }},
        {"sharing user without e-mail gives no key", R"({"sharingUser":{"displayName":"x"}})", {}, {},
         [](const auto& d) { EXPECT_FALSE(d.sharingUser); }},
        {"search result without parents lies in root", R"({"id":"a"})", {}, {},
         [](const auto& d) { EXPECT_EQ(d.parentFolderID, "root"); }},
        {"search result takes its first parent", R"({"id":"a","parents":["p1","p2"]})", {}, {},
         [](const auto& d) { EXPECT_EQ(d.parentFolderID, "p1"); }},
        {"empty parents list counts as none", R"({"id":"a","parents":[]})", {}, {},
         [](const auto& d) { EXPECT_EQ(d.parentFolderID, "root"); }},
        {"first parent equal to the known root becomes root", R"({"id":"a","parents":["0AROOT"]})", {},
         QString("0AROOT"), [](const auto& d) { EXPECT_EQ(d.parentFolderID, "root"); }},
        {"listing parent wins over the file's parents", R"({"id":"a","parents":["x","y"]})", QString("folderF"), {},
         [](const auto& d) { EXPECT_EQ(d.parentFolderID, "folderF"); }},
        {"shared-with-me listing gives its own parent", R"({"id":"a","parents":["x"]})", QString("shared-with-me"),
         {}, [](const auto& d) { EXPECT_EQ(d.parentFolderID, "shared-with-me"); }},
        {"capabilities without known keys give an empty map", R"({"capabilities":{"canEdit":true,"canShare":false}})",
         {}, {},
         [](const auto& d) {
             // A capabilities object with no known key still gives the key, holding an empty map,
             // rather than leaving it out.
             ASSERT_TRUE(d.capabilities);
             EXPECT_TRUE(d.capabilities->toMap().isEmpty());
         }},
        {"empty resource outside a listing has only the root parent", R"({})", {}, {},
         [](const auto& d) {
             // Even an empty resource gets parentFolderID, because an absent parent falls back to
             // root.
             EXPECT_EQ(d.keys(), QStringList{"parentFolderID"});
             EXPECT_EQ(d.parentFolderID, "root");
         }},
        {"unparseable time is left out", R"({"createdTime":"yesterday","modifiedTime":"2024-13-01T00:00:00Z"})", {},
         {},
         [](const auto& d) {
             // A word and a month of 13 both fail to parse, and the key is left out rather than
             // holding an invalid time.
             EXPECT_FALSE(d.createdTime);
             EXPECT_FALSE(d.modifiedTime);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The trace names the row, since all rows share this one call site.
        row.check(convertOne(row.json, row.listingParent, row.rootID));
    }
}

TEST(KQItemDictionaryTest, EmptyListGivesEmptyListAndOrderIsKept)
{
    auto drive = KQGoogleDrive::create({});
    // An empty input gives an empty list.
    EXPECT_TRUE(drive->itemDictionary({}, std::nullopt).isEmpty());
    const auto items = drive->itemDictionary({fileFrom(R"({"id":"b"})"), fileFrom(R"({"id":"a"})")}, QString("f"));
    ASSERT_EQ(items.size(), 2);
    // Output keeps input order (b before a) rather than sorting by identifier.
    EXPECT_EQ(items[0].identifier, "b");
    EXPECT_EQ(items[1].identifier, "a");
}

}  // namespace
