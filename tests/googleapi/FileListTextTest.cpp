// A listing page read straight from its text gives exactly what the same page gives through
// QJsonDocument, member rules included; a text that is not a well-formed object is left to
// QJsonDocument, which says what is wrong with it.

#include "googleapi/DriveFile.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// This is the reference reading: QJsonDocument parses the text into a QJsonObject, and
// FileList::fromJson reads that. A text that does not parse gives an empty object here.
googleapi::FileList throughDocument(const QByteArray& text)
{
    return googleapi::FileList::fromJson(QJsonDocument::fromJson(text).object());
}

// The `proves` field states what the row shows and is printed by SCOPED_TRACE when a check fails;
// `text` is the raw JSON given to both readers.
struct Page {
    const char* proves;
    const char* text;
};

TEST(FileListTextTest, APageReadsAsThroughQJsonDocument)
{
    // Together the rows cover unread members of any depth, members of the wrong type, duplicate
    // names inside files, capabilities and sharingUser and at page level, numbers around and
    // beyond the qint64 range and inside strings, escapes and non-ASCII text, and non-object
    // entries in files.
    const std::vector<Page> pages = {
        {"every field read, and members nobody reads skipped", R"({
            "kind": "drive#fileList", "nextPageToken": "t-2", "incompleteSearch": false, "files": [{
            "kind": "drive#file", "id": "f1", "name": "Plan", "mimeType": "application/vnd.google-apps.shortcut",
            "version": "7", "createdTime": "2024-05-01T10:00:00Z", "modifiedTime": "2024-05-02T10:00:00.123+02:00",
            "viewedByMeTime": "2024-05-03T10:00:00Z", "fileExtension": "txt", "size": "12",
            "trashed": true, "starred": false, "shared": true,
            "sharingUser": {"displayName": "Ann", "emailAddress": "ann@example.com", "permissionId": "p9", "me": false},
            "owners": [{"emailAddress": "bob@example.com", "me": true}, {"emailAddress": "cy@example.com"}, 3],
            "parents": ["p1", "p2", 7], "webViewLink": "https://view", "thumbnailLink": "https://thumb",
            "shortcutDetails": {"targetId": "t1", "targetMimeType": "text/plain", "other": 1},
            "capabilities": {"canCopy": true, "canEdit": false, "canUntrash": true, "canComment": true},
            "unreadMember": {"id": "not this one", "deep": [[{"a": null}]]}, "headRevisionId": "r1"}]})"},
        {"members of the wrong type are absent", R"({"kind": 3, "nextPageToken": null, "incompleteSearch": "no",
            "files": [{"kind": 1, "id": true, "name": null, "mimeType": {}, "version": "seven",
            "createdTime": "yesterday", "modifiedTime": 5, "viewedByMeTime": null, "fileExtension": [], "size": {},
            "trashed": "true", "starred": 1, "shared": null, "sharingUser": "ann", "owners": {"emailAddress": "b"},
            "parents": "p1", "webViewLink": 3, "thumbnailLink": false, "shortcutDetails": [],
            "capabilities": {"canCopy": "yes", "canEdit": 1, "canRename": true}}]})"},
        {"a member named twice counts as the last one", R"({"nextPageToken": "first", "nextPageToken": "last",
            "files": [{"id": "a", "id": "b", "owners": [{"me": true}], "owners": "none", "parents": ["p"],
            "parents": {}, "sharingUser": {"me": true}, "sharingUser": 1, "capabilities": {"canCopy": true},
            "capabilities": null, "shortcutDetails": {"targetId": "x"}, "shortcutDetails": "y",
            "size": "1", "size": [], "name": 5, "name": "kept"},
            {"capabilities": {"canCopy": true, "canCopy": false}, "sharingUser": {"me": true, "me": null}}]})"},
        {"a list named twice counts as the last one", R"({"files": [{"id": "a"}], "files": [{"id": "b"}]})"},
        {"numbers as QJsonValue takes them", R"({"files": [
            {"size": 5.0, "version": 1e2}, {"size": 1.5, "version": -0}, {"size": 12345678901234567890},
            {"size": -9223372036854775808, "version": 9223372036854775807}, {"size": 1e300, "version": -2.5e3},
            {"size": " 42 ", "version": "+7"}, {"size": "0x10", "version": "1e3"}, {"size": "", "version": "-"}]})"},
        {"texts decoded from UTF-8 and escapes", R"({"files": [{"name": "caf\u00e9 \ud83d\ude00 \"q\" a\\b \/ \t",
            "id": "nul\u0000inside", "mimeType": "日本語のファイル", "fileExtension": ""}]})"},
        {"entries that are not files read as empty files", R"({"files": [null, 1, "f", [], {}, {"id": "real"}]})"},
        {"a page without files", R"({"kind": "drive#fileList", "incompleteSearch": true})"},
        {"files that are not a list", R"({"files": {"id": "f"}})"},
        {"an empty object", R"({})"},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.proves);
        const QByteArray text(page.text);
        QJsonParseError error;
        // Each row is parsed by QJsonDocument first. A typo in the table then stops the row here,
        // instead of showing up as a difference between the two readers.
        QJsonDocument::fromJson(text, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << "the row itself must be well-formed";
        const std::optional<googleapi::FileList> read = googleapi::FileList::fromJsonText(text);
        // A well-formed object must always be read by fromJsonText; only a text that is not one
        // may give nullopt.
        ASSERT_TRUE(read);
        // The two readings are compared as whole FileList values through operator==, so every
        // field is checked at once, including those the page leaves absent.
        EXPECT_TRUE(*read == throughDocument(text));
    }
}

TEST(FileListTextTest, TextsThatAreNoObjectAreLeftToQJsonDocument)
{
    // Each row is either malformed JSON or well-formed JSON whose top level is not an object. The
    // invalid UTF-8 and lone surrogate rows check that a string's decoding errors are caught. The
    // malformed unread member shows that skipped members are still checked for syntax.
    const std::vector<Page> texts = {
        {"cut short", R"({"files": [{"id": "f1"})"},
        {"trailing text", R"({"files": []} x)"},
        {"a list at the top", R"([{"id": "f1"}])"},
        {"a bare string", R"("files")"},
        {"empty", ""},
        {"a member without a value", R"({"files": [], "kind":})"},
        {"an unread member malformed", R"({"files": [], "other": tru})"},
        {"invalid UTF-8 in a string", "{\"files\": [{\"name\": \"\xff\xfe\"}]}"},
        {"a lone surrogate escape", R"({"files": [{"name": "\ud800"}]})"},
    };
    for (const Page& row : texts) {
        SCOPED_TRACE(row.proves);
        // Each of these texts must give nullopt, never a partly filled FileList.
        EXPECT_FALSE(googleapi::FileList::fromJsonText(QByteArray(row.text)));
    }
}

}  // namespace
