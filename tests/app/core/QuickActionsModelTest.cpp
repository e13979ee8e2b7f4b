// The quick actions of a selection on the real application model: the enabling rules and
// titles for the selections users make, the folder rules of "Shared With Me", the star title
// across selections, and the export entries' and folder chooser's bad input.

#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/core/GeneralModel.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QAction>

namespace {

using dt::test::app::AppCoreTest;

// Builds a minimal record in root whose filename equals its identifier. Capabilities default to an
// empty map, which the rows below show enabling every action.
GData record(const QString& identifier, const QString& mimeType, QMap<QString, bool> capabilities = {})
{
    GData data;
    data.identifier = identifier;
    data.filename = identifier;
    data.mimeType = mimeType;
    data.parentFolderID = QStringLiteral("root");
    data.capabilities = std::move(capabilities);
    return data;
}

const QString kDoc = QStringLiteral("application/vnd.google-apps.document");
const QString kSheet = QStringLiteral("application/vnd.google-apps.spreadsheet");
const QString kFolder = QStringLiteral("application/vnd.google-apps.folder");
const QString kShortcut = QStringLiteral("application/vnd.google-apps.shortcut");
const QString kPdf = QStringLiteral("application/pdf");

// One bool per enabled state. The defaulted == compares all nine, and Flags{} is all false.
struct Flags {
    bool download, exportEnabled, duplicate, trash, rename, quickLook, makeAlias, getInfo, star;
    bool operator==(const Flags&) const = default;
};

// Positional aggregate initialisation, so the order must match the fields of Flags.
Flags flagsOf(const QuickActionsModel& m)
{
    return {m.isDownloadPDFEnabled, m.isExportEnabled, m.isDuplicateEnabled, m.isTrashEnabled, m.isRenameEnabled,
            m.isQuickLookEnabled, m.isMakeAliasEnabled, m.isGetInfoEnabled, m.isStarredEnabled};
}

// Prints each flag as 0 or 1, so a failed row shows the state it actually got.
std::string describe(const Flags& f)
{
    return "download " + std::to_string(f.download) + ", export " + std::to_string(f.exportEnabled) + ", duplicate " +
           std::to_string(f.duplicate) + ", trash " + std::to_string(f.trash) + ", rename " + std::to_string(f.rename) +
           ", quick look " + std::to_string(f.quickLook) + ", alias " + std::to_string(f.makeAlias) + ", info " +
           std::to_string(f.getInfo) + ", star " + std::to_string(f.star);
}

class QuickActionsModelTest : public AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        seedAccount(uniqueEmail("quick"));
        startModel();
    }

    static QuickActionsModel* actions() { return page()->fileDetailPageModel()->quickactionsModel(); }

    // Builds the selection set from records; an empty list clears the selection.
    static void select(const QList<GData>& records)
    {
        QSet<KQProviderItem> selection;
        for (const GData& data : records)
            selection.insert(KQProviderItem(data));
        page()->setSelectedItems(selection);
    }

    // Sets the current folder directly, with no navigation or listing, so only the rules that
    // depend on the folder change.
    static void showFolder(const QString& identifier)
    {
        model().currentCoordinator()->currentStack = identifier;
    }
};

TEST(QuickActionsModelAloneTest, AFreshModelOffersNothing)
{
    // A model outside the application, with no delegate or selection; everything starts disabled
    // with the singular titles.
    QuickActionsModel model;
    EXPECT_EQ(flagsOf(model), (Flags{}));
    EXPECT_EQ(model.downloadTitle, "Download");
    EXPECT_EQ(model.exportTitle, "Export Document");
    EXPECT_EQ(model.starredTitle, "Add Star");
    EXPECT_TRUE(model.exportMenuItems.isEmpty());
    // Without a delegate or steps the actions touch nothing.
    model.updateEnabledStates();
    EXPECT_EQ(flagsOf(model), (Flags{}));
    model.starUnstar();
    model.storeCopiedItems();
}

TEST_F(QuickActionsModelTest, EachSelectionEnablesItsActions)
{
    struct Row {
        const char* name;
        QList<GData> selection;
        Flags flags;
        QString downloadTitle;
        QString exportTitle;
        qsizetype formats;
    };
    const QMap<QString, bool> noDownload{{"canDownload", false}};
    const QMap<QString, bool> downloadShared{{"canDownload", true}, {"canCopy", true}};
    const QMap<QString, bool> noCopyShared{{"canCopy", false}, {"canTrash", true}};
    GData shortcut = record("a1", kShortcut);
    shortcut.shortcut_targetID = "d9";
    shortcut.shortcut_targetMimeType = kDoc;
    // Flags order: download, export, duplicate, trash, rename, quick look, alias, info, star. A
    // single item may rename and star. Several items turn off rename, quick look, alias and star.
    // Only all-Google-document selections, or a document shortcut, title the download as PDF.
    const std::vector<Row> rows = {
        {"one Google document", {record("d1", kDoc)}, {true, true, true, true, true, true, true, true, true},
         "Download as PDF", "Export Document", 7},
        {"two spreadsheets", {record("s1", kSheet), record("s2", kSheet)},
         {true, true, true, true, false, false, false, true, false}, "Download as PDF", "Export Documents", 4},
        {"a document and a PDF", {record("d1", kDoc), record("p1", kPdf)},
         {true, false, true, true, false, false, false, true, false}, "Download", "Export Documents", 0},
        {"a folder", {record("f1", kFolder)}, {true, false, true, true, true, false, true, true, true}, "Download",
         "Export Document", 0},
        {"a shortcut", {shortcut}, {true, false, true, true, true, true, false, true, true},
         "Download as PDF", "Export Document", 0},
        {"a file Drive keeps from download", {record("p1", kPdf, noDownload)},
         {false, false, true, true, true, false, true, true, true}, "Download", "Export Document", 0},
        {"a file that cannot be renamed, copied or trashed",
         {record("p2", kPdf, {{"canRename", false}, {"canCopy", false}, {"canTrash", false}})},
         {true, false, false, false, false, true, true, true, true}, "Download", "Export Document", 0},
        // One capabilities map shared by several rows, as the mirror keeps them.
        {"a document and a folder sharing a map that allows downloading",
         {record("d1", kDoc, downloadShared), record("f1", kFolder, downloadShared)},
         {false, false, true, true, false, false, false, true, false}, "Download", "Export Documents", 0},
        {"PDFs sharing a map that refuses copying", {record("p1", kPdf, noCopyShared), record("p2", kPdf, noCopyShared)},
         {true, false, false, true, false, false, false, true, false}, "Download", "Export Documents", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows equal for the views would not count as a new selection.
        select({});
        select(row.selection);
        const QuickActionsModel& m = *actions();
        EXPECT_EQ(flagsOf(m), row.flags) << describe(flagsOf(m));
        EXPECT_EQ(m.downloadTitle, row.downloadTitle);
        EXPECT_EQ(m.exportTitle, row.exportTitle);
        EXPECT_EQ(m.exportMenuItems.size(), row.formats);
    }
    select({record("d1", kDoc)});
    // A document's seven formats run from Word first to EPUB last.
    EXPECT_EQ(actions()->exportMenuItems.first().title, "MS Word document");
    EXPECT_EQ(actions()->exportMenuItems.last().title, "EPUB");
}

TEST_F(QuickActionsModelTest, SharedWithMeOffersRemoveEvenWithNothingSelected)
{
    showFolder(QString(GData::sharedWithMeItemIdentifier));
    select({record("p1", kPdf)});
    select({});
    // In Shared With Me, with nothing selected, only trash, here Remove, is enabled.
    EXPECT_EQ(flagsOf(*actions()), (Flags{false, false, false, true, false, false, false, false, false}));
    select({record("p1", kPdf, {{"canTrash", false}})});
    EXPECT_TRUE(actions()->isTrashEnabled) << "Remove is not Drive's trash";
    // In root the same refused capability disables trash, unlike in Shared With Me.
    showFolder(QString(GData::rootGenericIdentifier));
    select({record("p2", kPdf, {{"canTrash", false}})});
    EXPECT_FALSE(actions()->isTrashEnabled);
}

TEST_F(QuickActionsModelTest, TheStarTitleFollowsOneItemAndStaysForSeveral)
{
    GData starred = record("p1", kPdf);
    starred.isStarred = true;
    select({starred});
    // One starred item gives Remove Star. With two selected, the title stays Remove Star but
    // starring is disabled.
    EXPECT_EQ(actions()->starredTitle, "Remove Star");
    EXPECT_TRUE(actions()->isStarredEnabled);
    select({starred, record("p2", kPdf)});
    EXPECT_EQ(actions()->starredTitle, "Remove Star");
    EXPECT_FALSE(actions()->isStarredEnabled);
    select({record("p3", kPdf)});
    EXPECT_EQ(actions()->starredTitle, "Add Star");
}

TEST_F(QuickActionsModelTest, RebuiltExportEntriesNeverShareAnIdentifier)
{
    select({record("d1", kDoc)});
    const QList<QuickActionsExportMenuItem> first = actions()->exportMenuItems;
    select({record("d2", kDoc)});
    ASSERT_EQ(first.size(), actions()->exportMenuItems.size());
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].title, actions()->exportMenuItems[i].title);
        // Titles match between rebuilds, yet the entries compare unequal, so == does not go by
        // title.
        EXPECT_FALSE(first[i] == actions()->exportMenuItems[i]);
    }
}

TEST_F(QuickActionsModelTest, OnlyAnOfferedFormatAsksForAFolder)
{
    int asked = 0;
    // The chooser counts its calls and returns no folder, so no export goes past choosing a
    // destination.
    QuickActionsModel::setDestinationFolderChooser([&]() -> std::optional<QUrl> {
        ++asked;
        return std::nullopt;
    });
    select({record("d1", kDoc)});
    struct Row {
        const char* name;
        QVariant represented;
        int asked;
    };
    // Only a string naming a format offered for the selected document asks for a folder.
    // Everything else returns before the chooser.
    const std::vector<Row> rows = {
        {"no represented object", QVariant(), 0},
        {"a number", QVariant(42), 0},
        {"a string list", QVariant(QStringList{"text/plain"}), 0},
        {"a format of no kind of ours", QVariant(QStringLiteral("application/x-sh")), 0},
        {"a spreadsheet format for a document", QVariant(QStringLiteral("text/csv")), 0},
        {"the document's plain text", QVariant(QStringLiteral("text/plain")), 1},
    };
    for (const Row& row : rows) {
        asked = 0;
        actions()->exportSelected(row.represented);
        EXPECT_EQ(asked, row.asked) << row.name;
    }
    // Clears the chooser so no later test calls a lambda that captures this test's local counter.
    QuickActionsModel::setDestinationFolderChooser({});
}

TEST_F(QuickActionsModelTest, RenamePostsTheReturnKeyRequest)
{
    dt::test::Posted posted(AppStrings::DTRequestSimulateReturnKeyPress);
    actions()->renameDoc();
    EXPECT_TRUE(dt::test::waitUntil([&] { return posted.notifications.size() == 1; }));
    // renameDoc posts exactly one request, carrying no object.
    EXPECT_FALSE(posted.notifications.first().object.isValid());
}

}  // namespace
