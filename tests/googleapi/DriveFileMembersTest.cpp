// A file resource is read member by member: every field the suite reads lands in its place,
// a member of the wrong type leaves its field absent, and members nobody reads are skipped.

#include "googleapi/DriveFile.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Parses the text and reads the object as a File; text that does not parse gives an empty object,
// so every literal here must be valid JSON.
googleapi::File fileFrom(const char* json)
{
    return googleapi::File::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

// One resource carries every member the suite reads, each with the type Drive sends, plus one
// member no field reads.
TEST(DriveFileMembersTest, EveryReadFieldLandsInItsPlace)
{
    // Version and size arrive as strings and must be read as integers; the times are RFC 3339 with
    // a Z zone.
    const googleapi::File file = fileFrom(R"({
        "kind": "drive#file", "id": "f1", "name": "Plan", "mimeType": "application/vnd.google-apps.shortcut",
        "version": "7", "createdTime": "2024-05-01T10:00:00Z", "modifiedTime": "2024-05-02T10:00:00Z",
        "viewedByMeTime": "2024-05-03T10:00:00Z", "fileExtension": "txt", "size": "12",
        "trashed": true, "starred": false, "shared": true,
        "sharingUser": {"displayName": "Ann", "emailAddress": "ann@example.com", "permissionId": "p9", "me": false},
        "owners": [{"emailAddress": "bob@example.com", "me": true}, {"emailAddress": "cy@example.com"}],
        "parents": ["p1", "p2"], "webViewLink": "https://view", "thumbnailLink": "https://thumb",
        "shortcutDetails": {"targetId": "t1", "targetMimeType": "text/plain"},
        "capabilities": {"canCopy": true, "canEdit": false, "canUntrash": true, "canComment": true},
        "unreadMember": {"id": "not this one"}, "headRevisionId": "r1"})");

    EXPECT_EQ(file.kind, "drive#file");
    EXPECT_EQ(file.id, "f1");
    EXPECT_EQ(file.name, "Plan");
    EXPECT_EQ(file.mimeType, "application/vnd.google-apps.shortcut");
    // The string "7" reads as the number 7.
    EXPECT_EQ(file.version, 7);
    // The Z suffix makes 10:00 read as 10:00 UTC rather than local time.
    EXPECT_EQ(file.createdTime, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(file.modifiedTime, QDateTime(QDate(2024, 5, 2), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(file.viewedByMeTime, QDateTime(QDate(2024, 5, 3), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(file.fileExtension, "txt");
    EXPECT_EQ(file.size, 12);
    EXPECT_EQ(file.trashed, true);
    EXPECT_EQ(file.starred, false);
    EXPECT_EQ(file.shared, true);
    ASSERT_TRUE(file.sharingUser);
    EXPECT_EQ(file.sharingUser->displayName, "Ann");
    EXPECT_EQ(file.sharingUser->emailAddress, "ann@example.com");
    EXPECT_EQ(file.sharingUser->permissionId, "p9");
    EXPECT_EQ(file.sharingUser->me, false);
    // Owners is an array of users and keeps the order Drive sent.
    ASSERT_TRUE(file.owners);
    ASSERT_EQ(file.owners->size(), 2);
    EXPECT_EQ(file.owners->at(0).emailAddress, "bob@example.com");
    EXPECT_EQ(file.owners->at(0).me, true);
    // The second owner sends no me member; EXPECT_FALSE passes whether that reads as false or as
    // absent.
    EXPECT_FALSE(file.owners->at(1).me);
    EXPECT_EQ(file.parents, QStringList({"p1", "p2"}));
    EXPECT_EQ(file.webViewLink, "https://view");
    EXPECT_EQ(file.thumbnailLink, "https://thumb");
    ASSERT_TRUE(file.shortcutDetails);
    EXPECT_EQ(file.shortcutDetails->targetId, "t1");
    EXPECT_EQ(file.shortcutDetails->targetMimeType, "text/plain");
    // Only the capabilities Drive sent carry a value; canComment is sent too but is not checked
    // here.
    ASSERT_TRUE(file.capabilities);
    using C = googleapi::Capabilities;
    // A sent true or false compares equal to the value read, so false is kept distinct from not
    // sent.
    EXPECT_EQ(file.capabilities->value(C::CanCopy), true);
    EXPECT_EQ(file.capabilities->value(C::CanEdit), false);
    EXPECT_EQ(file.capabilities->value(C::CanUntrash), true);
    EXPECT_FALSE(file.capabilities->value(C::CanTrash)) << "a capability Drive did not send stays unknown";
}

// Every member the suite reads is given a type Drive would not send for it: numbers for strings,
// strings for booleans, an object for the owners array, and so on.
TEST(DriveFileMembersTest, MembersOfTheWrongTypeLeaveTheirFieldsAbsent)
{
    // Even string-typed members that fail to convert, "seven" for version and "yesterday" for a
    // time, must leave their fields absent.
    const googleapi::File file = fileFrom(R"({
        "kind": 1, "id": true, "name": null, "mimeType": {}, "version": "seven", "createdTime": "yesterday",
        "modifiedTime": 5, "viewedByMeTime": null, "fileExtension": [], "size": {}, "trashed": "true",
        "starred": 1, "shared": null, "sharingUser": "ann@example.com", "owners": {"emailAddress": "b"},
        "parents": "p1", "webViewLink": 3, "thumbnailLink": false, "shortcutDetails": [],
        "capabilities": {"canCopy": "yes", "canEdit": 1, "canRename": true}})");

    EXPECT_FALSE(file.kind);
    EXPECT_FALSE(file.id);
    EXPECT_FALSE(file.name);
    EXPECT_FALSE(file.mimeType);
    EXPECT_FALSE(file.version);
    EXPECT_FALSE(file.createdTime);
    EXPECT_FALSE(file.modifiedTime);
    EXPECT_FALSE(file.viewedByMeTime);
    EXPECT_FALSE(file.fileExtension);
    EXPECT_FALSE(file.size);
    // Trashed sent as the string "true" is not taken as a boolean.
    EXPECT_FALSE(file.trashed);
    EXPECT_FALSE(file.starred);
    EXPECT_FALSE(file.shared);
    EXPECT_FALSE(file.sharingUser);
    // Owners sent as a single object is not wrapped into a one-owner list.
    EXPECT_FALSE(file.owners);
    EXPECT_FALSE(file.parents);
    EXPECT_FALSE(file.webViewLink);
    EXPECT_FALSE(file.thumbnailLink);
    EXPECT_FALSE(file.shortcutDetails);
    // Capabilities is present because the member itself is an object; the keys inside it are
    // judged one by one.
    ASSERT_TRUE(file.capabilities);
    using C = googleapi::Capabilities;
    // canCopy "yes" and canEdit 1 are dropped while canRename true is kept, so one bad key does
    // not discard the others.
    EXPECT_FALSE(file.capabilities->value(C::CanCopy));
    EXPECT_FALSE(file.capabilities->value(C::CanEdit));
    EXPECT_EQ(file.capabilities->value(C::CanRename), true);
}

}  // namespace
