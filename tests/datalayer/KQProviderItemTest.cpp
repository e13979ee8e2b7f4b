/*
 * Checks the row model that KQProviderItem builds from a GData record, and the text helpers it
 * shows its values through. An item fixes its displayed names when it is constructed, while
 * readers such as contentType and isGoogleItem read the record as it is at call time. Copies share
 * one record until one of them writes to it. Equality and hashing compare only the fields a view
 * redraws for. Capability flags are granted unless Drive lists the key as false, and a folder or
 * form that Drive lets download still cannot. Pseudo items and the kind converter are checked
 * against fixed texts.
 */
#include "datalayer/KQProviderItem.h"

#include "datalayer/TextHelpers.h"

#include <QLocale>
#include <QMimeDatabase>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ostream>
#include <unordered_set>
#include <utility>

// Readable failure messages; found by argument-dependent lookup.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Every record gets the parent "parent-1" and, unless one is given, the identifier "id-1"; size
// and the other fields keep GData's defaults.
GData record(const QString& filename, const QString& mimeType, const QString& identifier = QStringLiteral("id-1")) {
    GData data;
    data.filename = filename;
    data.identifier = identifier;
    data.mimeType = mimeType;
    data.parentFolderID = QStringLiteral("parent-1");
    return data;
}

// Takes the record by value, so the caller's copy keeps its own capabilities.
GData withCapabilities(GData data, const QMap<QString, bool>& capabilities) {
    data.capabilities = capabilities;
    return data;
}

// Google MIME types used in several tests; the other types are written inline.
const QString kDoc = QStringLiteral("application/vnd.google-apps.document");
const QString kSheet = QStringLiteral("application/vnd.google-apps.spreadsheet");
const QString kFolder = QStringLiteral("application/vnd.google-apps.folder");
const QString kShortcut = QStringLiteral("application/vnd.google-apps.shortcut");
const QString kForm = QStringLiteral("application/vnd.google-apps.form");

// What the platform calls a type it knows only from its MIME database.
QString mimeComment(const QString& mimeType) { return QMimeDatabase().mimeTypeForName(mimeType).comment(); }

// Returns a copy of the record with its size set.
GData sized(GData data, qint64 size) {
    data.size = size;
    return data;
}

// The texts a list shows for a row, in a user's locale and time zone.
TEST(KQProviderItemTest, RowTexts) {
    // Locale and time zone are set for the whole process, and nothing here puts them back, so
    // later tests in the same run see them too.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    qputenv("TZ", "America/New_York");
    // Sizes in the rows: 1023 bytes shows as "1,023 bytes" and 1024 as "1 KB". 1536 rounds to "2
    // KB", and MB + MB / 2, which is 1,572,864 bytes, shows "1.5 MB". GB + GB / 4 shows "1.25 GB",
    // and an unset size shows "Zero KB".
    const qint64 KB = 1024, MB = KB * 1024, GB = MB * 1024;
    struct Row {
        const char* what;
        GData data;
        QString filename;
        QString filenamelowercase;
        QString kind;
        QString size;
    };
    // Google types gain their own extension, so Budget becomes Budget.gdoc. Other files gain the
    // MIME type's extension unless the name already ends in one, in any letter case. Folders, the
    // root and shortcuts keep their names. A Google type in other letters matches no Google row
    // and gets the kind Document.
    const std::vector<Row> rows = {
        {"Google document gets its private extension", record("Budget", kDoc), "Budget.gdoc", "budget.gdoc",
         "Google Docs", "Zero KB"},
        {"spreadsheet", sized(record("Plan", kSheet), 1), "Plan.gsheet", "plan.gsheet", "Google Sheets", "1 byte"},
        {"slides", sized(record("Deck", "application/vnd.google-apps.presentation"), 1023), "Deck.gslides",
         "deck.gslides", "Google Slides", "1,023 bytes"},
        {"drawing", sized(record("Sketch", "application/vnd.google-apps.drawing"), KB), "Sketch.gdraw",
         "sketch.gdraw", "Google Drawings", "1 KB"},
        {"form", record("Poll", kForm), "Poll.gform", "poll.gform", "Google Forms", "Zero KB"},
        {"jamboard", record("Board", "application/vnd.google-apps.jam"), "Board.gjam", "board.gjam",
         "Google Jamboard", "Zero KB"},
        {"map", record("Trip", "application/vnd.google-apps.map"), "Trip.gmap", "trip.gmap", "Google My Maps",
         "Zero KB"},
        {"script", record("Macro", "application/vnd.google-apps.script"), "Macro.gscript", "macro.gscript",
         "Google Apps Script", "Zero KB"},
        {"site", record("Home", "application/vnd.google-apps.site"), "Home.gsite", "home.gsite", "Google Sites",
         "Zero KB"},
        {"folder keeps its name", record("Photos.2024", kFolder), "Photos.2024", "photos.2024", "Folder", "Zero KB"},
        {"root is a folder whatever its MIME type", record("My Drive", kDoc, QStringLiteral("root")), "My Drive",
         "my drive", "Folder", "Zero KB"},
        {"shortcut is an alias and takes no extension", record("To Plan", kShortcut), "To Plan", "to plan", "Alias",
         "Zero KB"},
        {"ordinary file gains its extension", sized(record("Report", "application/pdf"), MB + MB / 2), "Report.pdf",
         "report.pdf", mimeComment("application/pdf"), "1.5 MB"},
        {"existing extension is kept", sized(record("photo.jpg", "image/jpeg"), KB + KB / 2), "photo.jpg",
         "photo.jpg", mimeComment("image/jpeg"), "2 KB"},
        {"existing extension in capitals is kept", sized(record("IMG.JPEG", "image/jpeg"), GB + GB / 4), "IMG.JPEG",
         "img.jpeg", mimeComment("image/jpeg"), "1.25 GB"},
        {"Google type in other letter case matches no Google row",
         record("Odd", "application/vnd.google-apps.Document"), "Odd", "odd", "Document", "Zero KB"},
        {"unlisted Google type", record("Table", "application/vnd.google-apps.fusiontable"), "Table", "table",
         "Document", "Zero KB"},
        {"Trash pseudo-item is no folder", GData::trashItem(), "Trash", "trash", "Document", "Zero KB"},
        {"Shared With Me has no kind", GData::sharedWithMeItem(), "Shared With Me", "shared with me", "", "Zero KB"},
        {"search pseudo-item", GData::searchingItem(), "Searching Google Drive", "searching google drive",
         "Document", "Zero KB"},
    };
    // Each row checks the display names, the kind, both size texts and the identifiers taken from
    // the record.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const KQProviderItem item(row.data);
        EXPECT_EQ(item.filename, row.filename);
        // filenameNoExt stays the record's name, whatever extension was added for display.
        EXPECT_EQ(item.filenameNoExt, row.data.filename);
        EXPECT_EQ(item.filenamelowercase, row.filenamelowercase);
        EXPECT_EQ(item.kind(), row.kind);
        EXPECT_EQ(item.documentSizeString(), row.size);
        // The size text from the item and the one from TextHelpers must agree for every row.
        EXPECT_EQ(TextHelpers::toString(item.sizeBytes()), row.size);
        EXPECT_EQ(item.itemIdentifier, row.data.identifier);
        EXPECT_EQ(item.parentItemIdentifier(), row.data.parentFolderID);
    }

    // Dates read in the user's time zone: 18:51 UTC is early afternoon in New York.
    const QDateTime modified(QDate(2026, 12, 12), QTime(18, 51, 40), QTimeZone::utc());
    // December is on standard time, UTC-5, so 18:51 UTC reads as 13:51, written as 1:51 PM.
    QString text = TextHelpers::toString(modified);
    text.replace(QChar(0x202F), QLatin1Char(' '));  // newer locale data puts a narrow space before PM
    EXPECT_EQ(text, "Dec 12, 2026, 1:51 PM");
}

TEST(KQProviderItemTest, NamesAreFixedAtConstruction) {
    // The item is built while the record is a Google document; the record is then renamed and
    // retyped through data.
    KQProviderItem item(record("Budget", kDoc));
    item.data->filename = QStringLiteral("Renamed");
    item.data->mimeType = QStringLiteral("application/pdf");
    // The display names stay as they were built from the first name and type.
    EXPECT_EQ(item.filename, "Budget.gdoc");
    EXPECT_EQ(item.filenameNoExt, "Budget");
    // Derived readers follow the record as it is now.
    EXPECT_EQ(item.contentType(), platform::ContentType::pdf());
    EXPECT_FALSE(item.isGoogleItem());
}

TEST(KQProviderItemTest, CopiesShareTheRecordUntilOneWritesToIt) {
    const KQProviderItem original(record("Budget", kDoc));
    KQProviderItem copy = original;
    // std::as_const picks the const accessor, so reading the address does not by itself give the
    // copy a record of its own.
    EXPECT_EQ(&*std::as_const(copy).data, &*original.data) << "a copy holds no record of its own";
    // The first write through data gives the copy its own record; the second write then changes
    // only that copy.
    copy.data->isStarred = true;
    copy.data->filename = QStringLiteral("Renamed");
    EXPECT_NE(&*std::as_const(copy).data, &*original.data);
    EXPECT_FALSE(original.starred()) << "the original is left alone";
    EXPECT_EQ(original.data->filename, "Budget");
    EXPECT_TRUE(copy.starred());
    EXPECT_NE(copy, original) << "the written copy is a changed row";
    // Assigning a record gives the row a new one; copies taken before keep the old.
    KQProviderItem reassigned = original;
    // Assigning a GData replaces the row's record, while the original still holds Budget.
    reassigned.data = record("Other", kDoc);
    EXPECT_EQ(reassigned.data->filename, "Other");
    EXPECT_EQ(original.data->filename, "Budget");
}

TEST(KQProviderItemTest, ContentAndIconTypes) {
    // A shortcut whose target is a spreadsheet.
    GData shortcut = record("To Plan", kShortcut);
    shortcut.shortcut_targetID = QStringLiteral("target-1");
    shortcut.shortcut_targetMimeType = kSheet;
    const KQProviderItem alias(shortcut);
    EXPECT_TRUE(alias.isAlias());
    // The content type is a link, but the icon takes the target's type, so its extension is
    // gsheet. A shortcut counts as a Google item yet cannot be exported.
    EXPECT_EQ(alias.contentType(), platform::ContentType::symbolicLink());
    EXPECT_EQ(alias.contentImageType().preferredFilenameExtension(), "gsheet");
    EXPECT_EQ(alias.kind(), "Alias");
    EXPECT_TRUE(alias.isGoogleItem());
    EXPECT_FALSE(alias.isGoogleDocDownloadable());

    const KQProviderItem document(record("Budget", kDoc));
    EXPECT_FALSE(document.isAlias());
    // For an item that is not an alias, the icon type is just the content type.
    EXPECT_EQ(document.contentImageType(), document.contentType());

    // The identifier root makes the item a folder, even with a PDF MIME type.
    const KQProviderItem root(record("My Drive", "application/pdf", QStringLiteral("root")));
    EXPECT_EQ(root.contentType(), platform::ContentType::folder());

    EXPECT_TRUE(KQProviderItem::trashItem().isTrash());
    // Trash does not conform to folder, and Shared With Me is not Trash.
    EXPECT_FALSE(KQProviderItem::trashItem().contentType().conformsTo(platform::ContentType::folder()));
    EXPECT_FALSE(KQProviderItem::sharedWithMeItem().isTrash());
}

TEST(KQProviderItemTest, GoogleItemsAndWhichOfThemDownload) {
    struct Row {
        QString mimeType;
        bool isGoogleItem;
        bool isGoogleDocDownloadable;
    };
    // Non-Google files always download; of the Google types only document, spreadsheet, drawing
    // and presentation do. A folder counts as neither, and a Google type in other letters counts
    // as Google but does not download.
    const std::vector<Row> rows = {
        {"application/pdf", false, true},
        {"image/jpeg", false, true},
        {kDoc, true, true},
        {kSheet, true, true},
        {"application/vnd.google-apps.drawing", true, true},
        {"application/vnd.google-apps.presentation", true, true},
        {kFolder, false, false},
        {kForm, true, false},
        {"application/vnd.google-apps.site", true, false},
        {kShortcut, true, false},
        {"application/vnd.google-apps.Document", true, false},
        {"application/internal.trash", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mimeType.toStdString());
        const KQProviderItem item(record("x", row.mimeType));
        EXPECT_EQ(item.isGoogleItem(), row.isGoogleItem);
        EXPECT_EQ(item.isGoogleDocDownloadable(), row.isGoogleDocDownloadable);
    }
}

TEST(KQProviderItemTest, CapabilitiesDriveDidNotListAreGranted) {
    using Flag = bool (KQProviderItem::*)() const;
    const std::vector<std::pair<QString, Flag>> flags = {
        {"canRename", &KQProviderItem::canRename},   {"canDelete", &KQProviderItem::canDelete},
        {"canCopy", &KQProviderItem::canDuplicate},  {"canTrash", &KQProviderItem::canTrash},
        {"canUntrash", &KQProviderItem::canUntrash}, {"canDownload", &KQProviderItem::canDownload},
    };
    const GData pdf = record("Report.pdf", "application/pdf");
    for (const auto& [key, flag] : flags) {
        SCOPED_TRACE(key.toStdString());
        // Only an explicit false refuses: an empty map, a map without the key, or a true value all
        // grant.
        EXPECT_TRUE((KQProviderItem(pdf).*flag)()) << "empty map";
        EXPECT_TRUE((KQProviderItem(withCapabilities(pdf, {{"somethingElse", false}})).*flag)()) << "key missing";
        EXPECT_TRUE((KQProviderItem(withCapabilities(pdf, {{key, true}})).*flag)()) << "granted";
        EXPECT_FALSE((KQProviderItem(withCapabilities(pdf, {{key, false}})).*flag)()) << "refused";
        // Each flag reads its own key only.
        for (const auto& [otherKey, otherFlag] : flags) {
            if (otherKey != key) {
                // Refusing one key leaves every other flag granted.
                EXPECT_TRUE((KQProviderItem(withCapabilities(pdf, {{key, false}})).*otherFlag)()) << "other key";
            }
        }
    }
    // Trash, and a newly made folder with no capabilities listed, can both be deleted.
    EXPECT_TRUE(KQProviderItem::trashItem().canDelete());
    EXPECT_TRUE(KQProviderItem(GData::newFolder("tmp-1", "New", "me@example.com", "root")).canDelete());
}

TEST(KQProviderItemTest, DownloadNeedsAFileForm) {
    struct Row {
        const char* what;
        GData data;
        bool canDownload;
    };
    // A folder or a form cannot download even when Drive says canDownload is true, yet a folder
    // with no canDownload entry can. For a document the key decides.
    const std::vector<Row> rows = {
        {"folder Drive allows has no file form", withCapabilities(record("F", kFolder), {{"canDownload", true}}),
         false},
        {"folder about which Drive said nothing", record("F", kFolder), true},
        {"folder without the key", withCapabilities(record("F", kFolder), {{"canRename", true}}), true},
        {"form Drive allows", withCapabilities(record("P", kForm), {{"canDownload", true}}), false},
        {"document Drive allows", withCapabilities(record("B", kDoc), {{"canDownload", true}}), true},
        {"document Drive refuses", withCapabilities(record("B", kDoc), {{"canDownload", false}}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(KQProviderItem(row.data).canDownload(), row.canDownload);
    }
}

// The one-walk reading a selection uses must answer as the single readers do.
TEST(KQProviderItemTest, ActionCapabilitiesAgreeWithEachReader) {
    // The rows mix listed, missing and refused keys, plus the folder and form cases where
    // canDownload differs from the raw key.
    const std::vector<std::pair<const char*, GData>> rows = {
        {"nothing listed", record("Report.pdf", "application/pdf")},
        {"unrelated key only", withCapabilities(record("Report.pdf", "application/pdf"), {{"somethingElse", false}})},
        {"all refused", withCapabilities(record("Report.pdf", "application/pdf"),
                                         {{"canRename", false}, {"canCopy", false}, {"canDownload", false},
                                          {"canTrash", false}, {"canDelete", true}})},
        {"all granted", withCapabilities(record("Report.pdf", "application/pdf"),
                                         {{"canRename", true}, {"canCopy", true}, {"canDownload", true},
                                          {"canTrash", true}, {"canUntrash", false}})},
        {"mixed", withCapabilities(record("B", kDoc), {{"canRename", false}, {"canTrash", true}, {"canCopy", true}})},
        {"folder Drive allows downloading", withCapabilities(record("F", kFolder), {{"canDownload", true}})},
        {"form Drive allows downloading", withCapabilities(record("P", kForm), {{"canDownload", true}})},
        {"folder about which Drive said nothing", record("F", kFolder)},
    };
    for (const auto& [what, data] : rows) {
        SCOPED_TRACE(what);
        const KQProviderItem item(data);
        // Only rename, duplicate, download and trash are compared with their single readers.
        const KQProviderItem::ActionCapabilities granted = item.actionCapabilities();
        EXPECT_EQ(granted.canRename, item.canRename());
        EXPECT_EQ(granted.canDuplicate, item.canDuplicate());
        EXPECT_EQ(granted.canDownload, item.canDownload());
        EXPECT_EQ(granted.canTrash, item.canTrash());
    }
}

TEST(KQProviderItemTest, PdfFormOfGoogleItems) {
    const KQProviderItem pdf(record("Report.pdf", "application/pdf"));
    // A non-Google file comes back unchanged.
    const KQProviderItem same = pdf.verifyGoogleFile();
    EXPECT_EQ(same.data->mimeType, "application/pdf");
    EXPECT_EQ(same.filename, "Report.pdf");

    KQProviderItem document(record("Budget", kDoc));
    // The display name is changed so the test can show that the exported name comes from
    // filenameNoExt, not from filename.
    document.filename = QStringLiteral("Shown differently");
    const KQProviderItem exported = document.verifyGoogleFile();
    EXPECT_EQ(exported.data->mimeType, "application/pdf");
    // Budget plus .pdf gives Budget.pdf, while filenamelowercase keeps budget.gdoc from
    // construction.
    EXPECT_EQ(exported.filename, "Budget.pdf");
    EXPECT_EQ(exported.filenameNoExt, "Budget");
    EXPECT_EQ(exported.filenamelowercase, "budget.gdoc");
    EXPECT_EQ(exported.contentType(), platform::ContentType::pdf());
    EXPECT_FALSE(exported.isGoogleItem());
    EXPECT_EQ(document.data->mimeType, kDoc) << "the original row is left alone";

    const KQProviderItem folder(record("Photos", kFolder));
    // A folder is not converted.
    EXPECT_EQ(folder.verifyGoogleFile().data->mimeType, kFolder);
}

TEST(KQProviderItemTest, EqualityCoversWhatViewsRedrawFor) {
    const GData base = record("Budget", kDoc);
    const KQProviderItem original(base);
    struct Row {
        const char* what;
        std::function<void(GData&)> change;
        bool equal;
    };
    // Changing size, times, owner, links, version, capabilities or sharing leaves two rows equal.
    // Changing identifier, name, MIME type, parent, trashed, starred, downloading or uploading
    // makes them differ.
    const std::vector<Row> rows = {
        {"size", [](GData& d) { d.size = 4096; }, true},
        {"modification time", [](GData& d) { d.modifiedTime = QDateTime::currentDateTimeUtc().addDays(-3); }, true},
        {"owner, links and version",
         [](GData& d) {
             d.owner = QStringLiteral("other@example.com");
             d.webViewLink = QStringLiteral("https://drive.google.com/x");
             d.version = 9;
         },
         true},
        {"capabilities", [](GData& d) { d.capabilities = {{"canRename", false}}; }, true},
        {"shared", [](GData& d) { d.isShared = true; }, true},
        {"identifier", [](GData& d) { d.identifier = QStringLiteral("id-2"); }, false},
        {"name", [](GData& d) { d.filename = QStringLiteral("Budget 2"); }, false},
        {"MIME type changes the shown name", [](GData& d) { d.mimeType = kSheet; }, false},
        {"parent", [](GData& d) { d.parentFolderID = QStringLiteral("parent-2"); }, false},
        {"trashed", [](GData& d) { d.trashed = true; }, false},
        {"starred", [](GData& d) { d.isStarred = true; }, false},
        {"downloading", [](GData& d) { d.isDownloading = true; }, false},
        {"uploading", [](GData& d) { d.isUploading = true; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GData changed = base;
        row.change(changed);
        const KQProviderItem other(changed);
        EXPECT_EQ(original == other, row.equal);
        if (row.equal) {
            // Equal rows must hash the same under qHash with a seed, under std::hash and under
            // hashValue. Unequal rows are not checked, since their hashes may collide.
            EXPECT_EQ(qHash(original, 7), qHash(other, 7));
            EXPECT_EQ(std::hash<KQProviderItem>()(original), std::hash<KQProviderItem>()(other));
            EXPECT_EQ(original.hashValue(), other.hashValue());
        }
    }
}

TEST(KQProviderItemTest, SetsTellRowsApart) {
    GData starred = record("Budget", kDoc);
    starred.isStarred = true;
    GData resized = record("Budget", kDoc);
    resized.size = 123;
    // The resized row equals the plain one, so the four items hold three distinct rows, the
    // starred row among them.
    const QList<KQProviderItem> items = {KQProviderItem(record("Budget", kDoc)), KQProviderItem(resized),
                                         KQProviderItem(starred), KQProviderItem(record("Plan", kSheet, "id-2"))};
    const QSet<KQProviderItem> qtSet(items.cbegin(), items.cend());
    // QSet and std::unordered_set both rely on the item's hash and equality, so each must come to
    // the same three rows.
    const std::unordered_set<KQProviderItem> stdSet(items.cbegin(), items.cend());
    EXPECT_EQ(qtSet.size(), 3);
    EXPECT_EQ(stdSet.size(), 3u);
    EXPECT_TRUE(qtSet.contains(KQProviderItem(starred)));
}

TEST(KQProviderItemTest, PassThroughReaders) {
    GData data = record("Budget", kDoc);
    data.owner = QStringLiteral("owner@example.com");
    data.sharingUser = QStringLiteral("friend@example.com");
    data.webViewLink = QStringLiteral("https://docs.google.com/document/d/1/edit");
    data.thumbnailLink = QStringLiteral("https://lh3.googleusercontent.com/t");
    data.shortcut_targetID = QStringLiteral("target");
    data.shortcut_targetMimeType = kSheet;
    data.trashed = true;
    data.isStarred = true;
    data.isShared = true;
    data.isDownloading = true;
    data.isUploading = true;
    data.createdTime = QDateTime(QDate(2021, 1, 2), QTime(3, 4), QTimeZone::utc());
    data.modifiedTime = data.createdTime.addDays(1);
    data.lastOpened = data.createdTime.addDays(2);
    // Five billion bytes needs more than 32 bits, so sizeBytes and documentSize must not truncate
    // it.
    data.size = 5'000'000'000;
    const KQProviderItem item(data);
    EXPECT_EQ(item.mimeType(), kDoc);
    EXPECT_EQ(item.owner(), data.owner);
    EXPECT_EQ(item.sharingUser(), data.sharingUser);
    EXPECT_EQ(item.webViewLink(), data.webViewLink);
    EXPECT_EQ(item.thumbnailLink(), data.thumbnailLink);
    EXPECT_EQ(item.simLinkTargetID(), "target");
    EXPECT_EQ(item.simLinkTargetMimeType(), kSheet);
    // Each flag reader passes the record's own flag through.
    EXPECT_TRUE(item.trashed() && item.starred() && item.shared() && item.isDownloading() && item.isUploading());
    EXPECT_EQ(item.creationDate(), data.createdTime);
    EXPECT_EQ(item.contentModificationDate(), data.modifiedTime);
    EXPECT_EQ(item.lastUsedDate(), data.lastOpened);
    EXPECT_EQ(item.sizeBytes(), 5'000'000'000);
    EXPECT_EQ(item.documentSize(), std::optional<qint64>(5'000'000'000));
}

TEST(KQProviderItemTest, PseudoItemRows) {
    // Each pseudo item has a fixed identifier and its own MIME type.
    EXPECT_EQ(KQProviderItem::trashItem().itemIdentifier, "Special-Trash-Identifier");
    EXPECT_EQ(KQProviderItem::trashItem().mimeType(), KQProviderItem::trashMimeType);
    EXPECT_EQ(KQProviderItem::sharedWithMeItem().itemIdentifier, "shared-with-me");
    EXPECT_EQ(KQProviderItem::sharedWithMeItem().mimeType(), KQProviderItem::sharedWithMeMimeType);
    EXPECT_EQ(KQProviderItem::searchItem().itemIdentifier, "searching-items");
    EXPECT_EQ(KQProviderItem::searchItem().mimeType(), KQProviderItem::searchItemMimeType);
    EXPECT_EQ(KQProviderItem::rootItemIdentifier, GData::rootGenericIdentifier);
    // Trash sits under root.
    EXPECT_EQ(KQProviderItem::trashItem().parentItemIdentifier(), "root");
}

TEST(KQProviderItemTest, GoogleKindConverter) {
    // Only the exact lower-case short names convert; GDOC, Folder, any other text and the empty
    // string come back unchanged.
    const std::vector<std::pair<QString, QString>> rows = {
        {"symbolic link", "Alias"},      {"folder", "Folder"},
        {"gdoc", "Google Docs"},         {"gsheet", "Google Sheets"},
        {"gform", "Google Forms"},       {"gslides", "Google Slides"},
        {"gdraw", "Google Drawings"},    {"gjam", "Google Jamboard"},
        {"gscript", "Google Apps Script"}, {"gsite", "Google Sites"},
        {"gmap", "Google My Maps"},      {"GDOC", "GDOC"},
        {"Folder", "Folder"},            {"PDF document", "PDF document"},
        {"", ""},
    };
    for (const auto& [text, kind] : rows) {
        EXPECT_EQ(TextHelpers::googleKindConverter(text), kind) << text.toStdString();
    }
}

}  // namespace
