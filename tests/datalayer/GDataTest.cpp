/*
 * These tests check GData's JSON coding, its MIME-to-content-type mapping and its factory records.
 * A record sent through compact JSON text comes back with all 23 coded fields intact and without
 * its transfer error. Decoding fails, with an error naming the key, when any key is missing or
 * holds a value of the wrong type. utType maps Drive's own MIME types to fixed content types and
 * anything else through the MIME table. The pseudo items and new-folder placeholders have fixed
 * fields, and only the placeholder is dated.
 */
#include "datalayer/GData.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace platform {
// gtest picks this up by argument-dependent lookup, because it sits in ContentType's namespace,
// and prints the type's identifier in failure messages.
inline void PrintTo(const ContentType& type, std::ostream* out) { *out << type.identifier().toStdString(); }
}  // namespace platform

using platform::ContentType;

namespace {

// The 23 coded fields, in field order.
const QStringList kKeys{
    "filename", "identifier", "owner", "capabilities", "version", "mimeType", "createdTime",
    "modifiedTime", "lastOpened", "fileExtension", "size", "shortcut_targetID",
    "shortcut_targetMimeType", "trashed", "parentFolderID", "isDownloaded", "isDownloading",
    "isUploading", "isStarred", "isShared", "sharingUser", "thumbnailLink", "webViewLink"};

// Every field set away from its default, so a field the coding drops or swaps shows.
GData fullRecord() {
    // Every value in fullRecord differs from its default, and the values follow the field order,
    // with the transfer error after isUploading. The three dates are apart by 60 s and by 1 ms, so
    // millisecond precision and a swap of any two dates both show. A size of 2^53 + 1 is the
    // smallest positive integer a double cannot hold exactly, so a size carried through a double
    // would come back changed.
    const QDateTime created = QDateTime::fromString("2023-01-02T03:04:05.678Z", Qt::ISODateWithMs);
    return GData{"Budget", "1AbC", "owner@example.com", {{"canRename", false}, {"canDownload", true}},
                 42, "application/vnd.google-apps.shortcut", created, created.addSecs(60), created.addMSecs(1),
                 "pdf", (qint64(1) << 53) + 1, "1Target", "application/vnd.google-apps.spreadsheet", true,
                 "1Parent", true, true, true, platform::Error{"Net", 9, "lost", {}}, true, true,
                 "sharer@example.com", "https://thumb/1", "https://view/1"};
}

// Compares every field but downloadingError.
void expectSameFields(const GData& a, const GData& b) {
    // Used both to check the JSON round trip and to compare two builds of the same pseudo item.
    EXPECT_EQ(a.filename, b.filename);
    EXPECT_EQ(a.identifier, b.identifier);
    EXPECT_EQ(a.owner, b.owner);
    EXPECT_EQ(a.capabilities, b.capabilities);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.mimeType, b.mimeType);
    EXPECT_EQ(a.createdTime, b.createdTime);
    EXPECT_EQ(a.modifiedTime, b.modifiedTime);
    EXPECT_EQ(a.lastOpened, b.lastOpened);
    EXPECT_EQ(a.fileExtension, b.fileExtension);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.shortcut_targetID, b.shortcut_targetID);
    EXPECT_EQ(a.shortcut_targetMimeType, b.shortcut_targetMimeType);
    EXPECT_EQ(a.trashed, b.trashed);
    EXPECT_EQ(a.parentFolderID, b.parentFolderID);
    EXPECT_EQ(a.isDownloaded, b.isDownloaded);
    EXPECT_EQ(a.isDownloading, b.isDownloading);
    EXPECT_EQ(a.isUploading, b.isUploading);
    EXPECT_EQ(a.isStarred, b.isStarred);
    EXPECT_EQ(a.isShared, b.isShared);
    EXPECT_EQ(a.sharingUser, b.sharingUser);
    EXPECT_EQ(a.thumbnailLink, b.thumbnailLink);
    EXPECT_EQ(a.webViewLink, b.webViewLink);
}

// Encoding to compact text and parsing back tests how numbers and dates are written as text, not
// only the QJsonObject in memory. The error pointer may be null.
std::optional<GData> throughJsonText(const GData& record, QString* error = nullptr) {
    const QByteArray text = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
    return GData::fromJson(QJsonDocument::fromJson(text).object(), error);
}

}  // namespace

// The second row clears three flags in the middle of a run of set ones, so a swap of neighbouring
// flags in the coding would show. fullRecord carries a transfer error, yet the decoded record
// never has one.
TEST(GData, JsonRoundTripKeepsEveryFieldButTheTransferError) {
    struct Row {
        const char* name;
        GData record;
    };
    const std::vector<Row> rows = {
        {"every field set", fullRecord()},
        {"neighbouring flags differ", [] {
             GData record = fullRecord();
             record.trashed = record.isDownloading = record.isStarred = false;
             return record;
         }()},
        {"every field at its default", GData{}},
        {"pseudo-item", GData::trashItem()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        const std::optional<GData> decoded = throughJsonText(row.record, &error);
        ASSERT_TRUE(decoded.has_value()) << qPrintable(error);
        expectSameFields(*decoded, row.record);
        EXPECT_FALSE(decoded->downloadingError.has_value());
    }
}

// Even a default record writes every key. Capabilities is an object even when empty, and
// downloadingError is never written.
TEST(GData, JsonHasExactlyTheTwentyThreeKeysEvenWhenEmpty) {
    const QJsonObject object = GData{}.toJson();
    QStringList keys = object.keys();
    QStringList expected = kKeys;
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_FALSE(fullRecord().toJson().contains("downloadingError"));
    EXPECT_TRUE(object.value("capabilities").isObject());
}

// Each removed key must both fail decoding and appear in the error text, so a maintainer can see
// which key was missing.
TEST(GData, DecodingFailsForEachMissingKey) {
    const QJsonObject complete = fullRecord().toJson();
    ASSERT_TRUE(GData::fromJson(complete).has_value());
    for (const QString& key : kKeys) {
        SCOPED_TRACE(qPrintable(key));
        QJsonObject object = complete;
        object.remove(key);
        QString error;
        EXPECT_FALSE(GData::fromJson(object, &error).has_value());
        EXPECT_TRUE(error.contains(key)) << qPrintable(error);
    }
}

// Decoding is strict. Null is not an empty text, 1.5 is not an integer, 1 is not a flag, every
// capability value must be a flag, and a date must be readable ISO text.
TEST(GData, DecodingFailsForAValueOfTheWrongType) {
    struct Row {
        const char* name;
        QString key;
        QJsonValue value;
    };
    const std::vector<Row> rows = {
        {"text as number", "filename", 7},
        {"text as null", "webViewLink", QJsonValue::Null},
        {"integer as text", "size", "12"},
        {"integer with a fraction", "version", 1.5},
        {"flag as number", "isUploading", 1},
        {"capabilities as array", "capabilities", QJsonArray{true}},
        {"capability that is not a flag", "capabilities", QJsonObject{{"canRename", "yes"}}},
        {"date as number", "createdTime", 1700000000},
        {"date as unreadable text", "modifiedTime", "yesterday"},
    };
    const QJsonObject complete = fullRecord().toJson();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QJsonObject object = complete;
        object.insert(row.key, row.value);
        QString error;
        EXPECT_FALSE(GData::fromJson(object, &error).has_value());
        EXPECT_TRUE(error.contains(row.key)) << qPrintable(error);
    }
}

// Google's own types map to the content types of their g-extensions, a folder maps to folder and a
// shortcut to a symbolic link. Other MIME types go through fromMimeType with data as the fallback,
// and an empty text gives plain text. Identifiers are compared because a dynamic type may not
// equal a type built another way.
TEST(GData, ContentTypeOfMimeType) {
    const ContentType data = ContentType::data();
    struct Row {
        const char* name;
        QString mimeType;
        ContentType expected;
    };
    const std::vector<Row> rows = {
        {"spreadsheet", "application/vnd.google-apps.spreadsheet", *ContentType::fromFilenameExtension("gsheet")},
        {"document", "application/vnd.google-apps.document", *ContentType::fromFilenameExtension("gdoc")},
        {"drawing", "application/vnd.google-apps.drawing", *ContentType::fromFilenameExtension("gdraw")},
        {"presentation", "application/vnd.google-apps.presentation", *ContentType::fromFilenameExtension("gslides")},
        {"form", "application/vnd.google-apps.form", *ContentType::fromFilenameExtension("gform")},
        {"jam", "application/vnd.google-apps.jam", *ContentType::fromFilenameExtension("gjam")},
        {"map", "application/vnd.google-apps.map", *ContentType::fromFilenameExtension("gmap")},
        {"script", "application/vnd.google-apps.script", *ContentType::fromFilenameExtension("gscript")},
        {"site", "application/vnd.google-apps.site", *ContentType::fromFilenameExtension("gsite")},
        {"folder", "application/vnd.google-apps.folder", ContentType::folder()},
        {"shortcut", "application/vnd.google-apps.shortcut", ContentType::symbolicLink()},
        {"ordinary file", "image/png", *ContentType::fromMimeType("image/png")},
        {"letter case differs from a google row", "Application/vnd.google-apps.document",
         *ContentType::fromMimeType("Application/vnd.google-apps.document", data)},
        {"other google type takes the last row", "application/vnd.google-apps.unknown",
         *ContentType::fromMimeType("application/vnd.google-apps.unknown", data)},
        {"trash pseudo-item is no folder", "application/internal.trash",
         *ContentType::fromMimeType("application/internal.trash", data)},
        {"empty text is plain text", "", ContentType::plainText()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GData::utType(row.mimeType).identifier(), row.expected.identifier());
    }
    EXPECT_EQ(GData::utType("application/vnd.google-apps.document").preferredFilenameExtension(), "gdoc");
    // The Google rows match letter case exactly, so a differently cased name becomes a dynamic
    // type that conforms to data.
    const ContentType caseVariant = GData::utType("Application/vnd.google-apps.document");
    EXPECT_TRUE(caseVariant.isDynamic());
    EXPECT_TRUE(caseVariant.conformsTo(data));
    const ContentType trash = GData::trashItem().utType();
    // The trash pseudo item keeps its internal MIME type and is not treated as a folder.
    EXPECT_FALSE(trash.conformsTo(ContentType::folder()));
    EXPECT_EQ(trash.preferredMimeType(), "application/internal.trash");
}

// A shortcut's own type is a symbolic link, while sortcutType gives the target's type:
// spreadsheet, giving the gsheet type. With no target, sortcutType gives plain text, the same as
// utType gives for an empty text.
TEST(GData, ShortcutTypeIsTheTargetsType) {
    GData shortcut = fullRecord();
    EXPECT_EQ(shortcut.utType(), ContentType::symbolicLink());
    EXPECT_EQ(shortcut.sortcutType(), *ContentType::fromFilenameExtension("gsheet"));

    GData plain = fullRecord();
    plain.mimeType = "application/pdf";
    plain.shortcut_targetID.clear();
    plain.shortcut_targetMimeType.clear();
    EXPECT_EQ(plain.utType(), ContentType::pdf());
    EXPECT_EQ(plain.sortcutType(), ContentType::plainText());
}

// Each pseudo item is built twice, 5 ms apart. Both builds must have the same fixed texts, a
// parent of root, no capabilities, flags and size at their defaults, and no dates at all.
TEST(GData, PseudoItemsHaveNoDatesAndEveryReadAgrees) {
    struct Row {
        const char* name;
        GData (*make)();
        QString filename;
        QString identifier;
        QString mimeType;
    };
    const std::vector<Row> rows = {
        {"trash", GData::trashItem, "Trash", "Special-Trash-Identifier", "application/internal.trash"},
        {"shared with me", GData::sharedWithMeItem, "Shared With Me", "shared-with-me",
         "application/internal.sharedwithme"},
        {"searching", GData::searchingItem, "Searching Google Drive", "searching-items",
         "application/internal.searching"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GData first = row.make();
        // The pause means any date taken from the clock would differ between the two builds and
        // fail the comparison below.
        QThread::msleep(5);
        const GData second = row.make();

        EXPECT_EQ(first.filename, row.filename);
        EXPECT_EQ(first.identifier, row.identifier);
        EXPECT_EQ(first.mimeType, row.mimeType);
        EXPECT_EQ(first.parentFolderID, "root");
        EXPECT_TRUE(first.capabilities.isEmpty());
        EXPECT_FALSE(first.isUploading || first.trashed || first.isStarred || first.isShared);
        EXPECT_FALSE(first.downloadingError.has_value());
        EXPECT_EQ(first.size, 0);
        EXPECT_TRUE(first.owner.isEmpty() && first.webViewLink.isEmpty() && first.shortcut_targetID.isEmpty());

        // The time of the read would date the row anew with every listing.
        EXPECT_FALSE(first.createdTime.isValid() || first.modifiedTime.isValid() || first.lastOpened.isValid());
        expectSameFields(second, first);
    }
}

// A new folder is a placeholder: it keeps the given temporary identifier and is marked as
// uploading. All three dates are taken at creation, so each is at least the time read before the
// call.
TEST(GData, NewFolderIsAnUploadingPlaceholder) {
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const GData folder = GData::newFolder("tmp-uuid", "Reports", "me@example.com", "1Parent");
    EXPECT_EQ(folder.identifier, "tmp-uuid");
    EXPECT_EQ(folder.filename, "Reports");
    EXPECT_EQ(folder.owner, "me@example.com");
    EXPECT_EQ(folder.parentFolderID, "1Parent");
    EXPECT_EQ(folder.mimeType, "application/vnd.google-apps.folder");
    EXPECT_EQ(folder.utType(), ContentType::folder());
    EXPECT_TRUE(folder.isUploading);
    EXPECT_TRUE(folder.capabilities.isEmpty());
    EXPECT_FALSE(folder.isDownloading || folder.isDownloaded || folder.trashed);
    EXPECT_EQ(folder.size, 0);
    EXPECT_EQ(folder.version, 0);
    EXPECT_GE(folder.createdTime, before);
    EXPECT_GE(folder.modifiedTime, before);
    EXPECT_GE(folder.lastOpened, before);
}
