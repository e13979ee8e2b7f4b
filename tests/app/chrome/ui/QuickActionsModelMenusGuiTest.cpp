// The action and context menus built into real QMenus on the running application model, read
// as a user reads them (titles, separators, dimmed items), for the selections and folders the
// menus are opened in; and Download and Export through the real folder dialog, answered by
// the test, into a temporary folder from the fake Drive.

#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/chrome/ToolbarModel.h"
#include "app/chrome/ui/QuickActionsModelMenus.h"
#include "app/core/StackForNavigationMenu.h"
#include "app/shared/ui/DestinationFolderDialog.h"
#include "tests/app/shared/ui/FolderDialogAnswer.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using dt::test::app::AppCoreTest;
using dt::test::waitUntil;
namespace menus = QuickActionsModelMenus;

// A Google Docs type, which gets export formats, and a plain PDF, which does not.
const QString kDoc = QStringLiteral("application/vnd.google-apps.document");
const QString kPdf = QStringLiteral("application/pdf");

// Builds a selection record whose filename equals its identifier, parented in root; capabilities
// default to empty.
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

// The menu as a user reads it: "—" for a separator, "(off)" after a dimmed title.
QStringList read(const QMenu& menu)
{
    QStringList lines;
    for (const QAction* action : menu.actions()) {
        // Separators have no text, so they are shown as a dash.
        if (action->isSeparator())
            lines << QStringLiteral("—");
        else
            lines << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
    }
    return lines;
}

// Each test gets a fresh unique account, seeded before the model starts.
class QuickActionsModelMenusGuiTest : public AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        email = uniqueEmail("menus");
        seedAccount(email);
        startModel();
    }

    void TearDown() override
    {
        // The chooser is set through a static call, so a chooser one test installs is cleared here
        // before the next test runs.
        QuickActionsModel::setDestinationFolderChooser({});
        AppCoreTest::TearDown();
    }

    // The quick actions model reached through the page's file detail model.
    static QuickActionsModel* actions() { return page()->fileDetailPageModel()->quickactionsModel(); }

    // Passes through an empty selection first, so each row starts from no selection before the new
    // set is applied.
    static void select(const QList<GData>& records)
    {
        QSet<KQProviderItem> selection;
        for (const GData& data : records)
            selection.insert(KQProviderItem(data));
        page()->setSelectedItems({});
        page()->setSelectedItems(selection);
    }

    // Switches the shown folder by setting the coordinator's current stack directly.
    static void showFolder(const QString& identifier) { model().currentCoordinator()->currentStack = identifier; }

    // Fills a fresh menu each call; identifier names the clicked row (such as the Trash row), and
    // always is set as in the toolbar's rows.
    static QStringList contextMenu(const std::optional<QString>& identifier = std::nullopt, bool always = false)
    {
        QMenu menu;
        menus::fillContextMenu(actions(), &menu, identifier, always);
        return read(menu);
    }

    QString email;
};

TEST_F(QuickActionsModelMenusGuiTest, EachPlaceOpensItsMenu)
{
    // Each row gives the folder shown, the selection, the clicked row, the always flag and the
    // menu text expected.
    struct Row {
        const char* name;
        QString folder;
        QList<GData> selection;
        std::optional<QString> identifier;
        bool always;
        QStringList expected;
    };
    const QString root(GData::rootGenericIdentifier);
    const QString trash(GData::trashItemIdentifier);
    const QString shared(GData::sharedWithMeItemIdentifier);
    // The item part of the menu, appended after the folder part when the toolbar's menu has one
    // file.
    const QStringList itemBlock = {"Download", "Export Document (off)", "—", "Move to Trash", "—", "Get Info", "Rename",
                                   "Duplicate", "Make Alias", "Quick Look", "—", "Copy", "—", "Add Star"};
    // Example: two PDFs make Export plural and dim Rename, Make Alias, Quick Look and Add Star,
    // while Download, Duplicate and Copy stay on.
    const std::vector<Row> rows = {
        {"the Trash row in My Drive", root, {}, QString(GData::trashItemIdentifier), false, {"Empty Trash"}},
        {"empty space in the Trash",
         trash,
         {},
         std::nullopt,
         false,
         {"New Folder (off)", "Paste (off)", "Move (off)", "—", "Refresh", "—", "Upload (off)", "—", "Put Back (off)",
          "—", "Delete (off)", "—", "Empty Trash"}},
        {"a file in the Trash",
         trash,
         {record("t1", kPdf)},
         std::nullopt,
         false,
         {"Put Back", "—", "Delete", "—", "Empty Trash"}},
        {"two files in My Drive",
         root,
         {record("p1", kPdf), record("p2", kPdf)},
         std::nullopt,
         false,
         {"Download", "Export Documents (off)", "—", "Move to Trash", "—", "Get Info", "Rename (off)", "Duplicate",
          "Make Alias (off)", "Quick Look (off)", "—", "Copy", "—", "Add Star (off)"}},
        {"empty space in My Drive",
         root,
         {},
         std::nullopt,
         false,
         {"New Folder", "Paste (off)", "Move (off)", "—", "Refresh", "—", "Upload", "—"}},
        {"the toolbar's menu with one file",
         root,
         {record("p3", kPdf)},
         std::nullopt,
         true,
         QStringList{"New Folder", "Paste (off)", "Move (off)", "—", "Refresh", "—", "Upload", "—"} + itemBlock},
        {"the toolbar's menu in Shared With Me",
         shared,
         {},
         std::nullopt,
         true,
         {"New Folder (off)", "Paste (off)", "Move (off)", "—", "Refresh", "—", "Upload (off)", "—", "Download (off)",
          "Export Document (off)", "—", "Remove (off)", "—", "Get Info (off)", "Rename (off)", "Duplicate (off)",
          "Make Alias (off)", "Quick Look (off)", "—", "Copy (off)", "—", "Add Star (off)"}},
        {"a shared file Drive keeps from download",
         shared,
         {record("s1", kPdf, {{"canDownload", false}})},
         std::nullopt,
         false,
         {"Download (off)", "Export Document (off)", "—", "Remove (off)", "—", "Get Info", "Rename", "Duplicate",
          "Make Alias", "Quick Look (off)", "—", "Copy", "—", "Add Star"}},
        {"search results",
         QString::fromLatin1(AppStrings::kSearchingItemsIdentifier),
         {},
         std::nullopt,
         false,
         {"New Folder (off)", "Paste (off)", "Move (off)", "—", "Refresh", "—", "Upload (off)", "—"}},
    };
    // SCOPED_TRACE names the row in any failure.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The folder is set before the selection, the same order for every row.
        showFolder(row.folder);
        select(row.selection);
        EXPECT_EQ(contextMenu(row.identifier, row.always), row.expected);
    }
}

TEST_F(QuickActionsModelMenusGuiTest, TheExportSubmenuOffersTheSelectionsFormats)
{
    showFolder(QString(GData::rootGenericIdentifier));
    select({record("d1", kDoc)});
    QMenu menu;
    menus::fillContextMenu(actions(), &menu, std::nullopt);
    // Index 1 is the Export item, right after Download.
    const QAction* exportItem = menu.actions().at(1);
    ASSERT_NE(exportItem->menu(), nullptr);
    EXPECT_EQ(exportItem->text(), "Export Document");
    EXPECT_TRUE(exportItem->isEnabled());
    EXPECT_EQ(read(*exportItem->menu()), (QStringList{"MS Word document", "Open Office doc", "HTML", "HTML (zipped)",
                                                      "Plain text", "Rich text", "EPUB"}));
    // Each format carries its MIME type in the action's data; EPUB is last.
    EXPECT_EQ(exportItem->menu()->actions().last()->data().toString(), "application/epub+zip");

    // Rebuilt on every opening: the menu holds one submenu, never more.
    menus::fillContextMenu(actions(), &menu, std::nullopt);
    // Only direct child menus are counted, so a second fill must have replaced the first submenu,
    // not added to it.
    EXPECT_EQ(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(QuickActionsModelMenusGuiTest, PasteAndMoveCountTheCopiedItems)
{
    // Copied items and their source folder are set on the coordinator directly.
    const auto coordinator = model().currentCoordinator();
    struct Row {
        const char* name;
        QSet<QString> copied;
        QString copiedFrom;
        QString shown;
        QStringList expected;
    };
    // Example: three items copied from folderA and shown in folderA give "Move 3 items (off)", and
    // the Trash dims both entries.
    const std::vector<Row> rows = {
        {"one item from another folder", {"a"}, "folderA", "root", {"Paste 1 item", "Move 1 item"}},
        {"three items from another folder", {"a", "b", "c"}, "folderA", "root", {"Paste 3 items", "Move 3 items"}},
        {"three items back in their folder", {"a", "b", "c"}, "folderA", "folderA", {"Paste 3 items", "Move 3 items (off)"}},
        {"three items in the Trash", {"a", "b", "c"}, "folderA", QString(GData::trashItemIdentifier),
         {"Paste 3 items (off)", "Move 3 items (off)"}},
        {"nothing copied", {}, QString(), "root", {"Paste (off)", "Move (off)"}},
    };
    select({});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        coordinator->copiedItems = row.copied;
        // An empty source folder means nothing was copied from anywhere, so nullopt.
        coordinator->parentCopiedItems = row.copiedFrom.isEmpty() ? std::nullopt : std::optional(row.copiedFrom);
        showFolder(row.shown);
        // Entries 1 and 2 are Paste and Move, right after New Folder.
        EXPECT_EQ(contextMenu().mid(1, 2), row.expected);
    }
}

TEST_F(QuickActionsModelMenusGuiTest, TheToolbarsActionMenuIsEmptyOffline)
{
    showFolder(QString(GData::rootGenericIdentifier));
    select({record("p1", kPdf)});
    QMenu menu;
    // A stale entry shows that filling clears what the menu held before.
    menu.addAction("stale");
    menus::fillActionMenu(actions(), &menu);
    // 22 is the 8-line folder part plus the 14-line item part, as in the toolbar row with one
    // file.
    EXPECT_EQ(read(menu).size(), 22);
    setOnline(false);
    menus::fillActionMenu(actions(), &menu);
    // Offline, even the previous entries are gone.
    EXPECT_TRUE(menu.actions().isEmpty());
    // Restores the online state for what follows.
    setOnline(true);
}

TEST(StackForNavigationMenuTest, AFolderNameNeverBecomesAMnemonic)
{
    // Names with a lone ampersand, a leading one, an already doubled pair and none at all.
    for (const QString& name : {QStringLiteral("R&D"), QStringLiteral("&Budget"), QStringLiteral("A && B"),
                                QStringLiteral("Plain")}) {
        const StackForNavigationMenu row{QStringLiteral("id"), name, QIcon()};
        QMenu menu;
        const QAction* action = menu.addAction(row.menuTitle());
        // No mnemonic means no ampersand in the title turns into a keyboard shortcut.
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << name.toStdString();
        // Folding each "&&" back to "&" recovers the name, so the title doubles every ampersand:
        // "A && B" must come out as "A &&&& B".
        EXPECT_EQ(QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&")), name);
    }
}

TEST_F(QuickActionsModelMenusGuiTest, DownloadAndExportArriveInTheChosenFolder)
{
    // addFile returns the new file's identifier.
    const QString pdf = addFile(email, "Report", "root", kPdf);
    const QString doc = addFile(email, "Minutes", "root", kDoc);
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    // The user's Downloads folder, where the first question opens.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    ASSERT_FALSE(downloads.isEmpty());
    ASSERT_TRUE(QDir().mkpath(downloads));
    // Makes the model open the real folder dialog, with no parent.
    QuickActionsModel::setDestinationFolderChooser([] { return menus::chooseDestinationFolder(nullptr); });
    // Waits until the root listing holds both files.
    ASSERT_TRUE(waitUntil([&] { return page()->items.size() >= 2; })) << "the root's listing is shown";
    // Looks up a listed record by identifier; an unlisted one yields an empty GData.
    const auto rowOf = [&](const QString& identifier) {
        for (const KQProviderItem& row : std::as_const(page()->items)) {
            if (row.itemIdentifier == identifier)
                return GData(row.data);
        }
        return GData();
    };

    bool progressShown = false;
    // The toolbar outlives this test: the connection ends with it.
    QObject watch;
    // The watch object is the connection's context, so the lambda stops firing when the test's
    // locals go.
    QObject::connect(toolbar(), &platform::ObservableModel::changed, &watch,
                     [&] { progressShown = progressShown || toolbar()->isDownloadProgressVisisble; });

    select({rowOf(pdf)});
    // Armed before the call, because the dialog opens inside downloadDocs and the answer is
    // checked after it returns.
    auto answer = dt::test::views::answerFolderDialog(target.path());
    actions()->downloadDocs();
    ASSERT_TRUE(answer->answered) << "the folder dialog took the typed folder";
    EXPECT_EQ(answer->acceptLabel, "Select");
    EXPECT_EQ(answer->fileMode, QFileDialog::Directory);
    // The first dialog opens in Downloads, not in the process's current folder.
    EXPECT_EQ(answer->startedIn, QDir(downloads).absolutePath()) << "not the program's working folder";
    EXPECT_TRUE(waitUntil([&] { return QDir(target.path()).entryList(QDir::Files).contains("Report.pdf"); }))
        << "the file arrives in the chosen folder: " << QDir(target.path()).entryList(QDir::Files).join(", ").toStdString();

    select({rowOf(doc)});
    // A new answer for the second dialog replaces the first.
    answer = dt::test::views::answerFolderDialog(target.path());
    QMenu menu;
    menus::fillContextMenu(actions(), &menu, std::nullopt);
    QMenu* exportMenu = menu.actions().at(1)->menu();
    ASSERT_NE(exportMenu, nullptr);
    exportMenu->actions().at(4)->trigger();  // Plain text
    ASSERT_TRUE(answer->answered) << "the folder dialog took the typed folder";
    // The second dialog opens where the first one was answered.
    EXPECT_EQ(answer->startedIn, QDir(target.path()).absolutePath()) << "the folder chosen last";
    EXPECT_TRUE(waitUntil([&] { return QDir(target.path()).entryList(QDir::Files).contains("Minutes.txt"); }))
        << "the export arrives in the chosen folder: " << QDir(target.path()).entryList(QDir::Files).join(", ").toStdString();
    // Progress must have shown at least once during the two transfers.
    EXPECT_TRUE(progressShown);
}

TEST_F(QuickActionsModelMenusGuiTest, TheFolderDialogOpensOnTheLastFolderWhileItExistsElseOnDownloads)
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    ASSERT_TRUE(QDir().mkpath(downloads));
    // Held by a unique_ptr so the folder can be deleted partway through.
    auto gone = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(gone->isValid());
    const QString goneFolder = QDir(gone->path()).absolutePath();

    // Normalised to absolute paths so the comparisons match.
    const auto startsIn = [] { return QDir(DestinationFolderDialog::startingFolder()).absolutePath(); };
    EXPECT_EQ(startsIn(), QDir(downloads).absolutePath()) << "nothing chosen yet";

    const auto answer = dt::test::views::answerFolderDialog(goneFolder);
    // The chosen folder comes back as a local-file URL.
    ASSERT_EQ(menus::chooseDestinationFolder(nullptr), std::optional<QUrl>(QUrl::fromLocalFile(goneFolder)));
    EXPECT_TRUE(answer->answered);
    EXPECT_EQ(startsIn(), goneFolder) << "the folder chosen last";

    // Deleting the remembered folder makes the dialog fall back to Downloads.
    gone.reset();
    EXPECT_EQ(startsIn(), QDir(downloads).absolutePath()) << "the last one is gone";
    EXPECT_NE(startsIn(), QDir::currentPath());

    // Cancelled: nothing chosen, nothing remembered.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
            poll->deleteLater();
            dialog->reject();
        }
    });
    poll->start(20);
    // A cancelled dialog yields nullopt and leaves the starting folder at Downloads.
    EXPECT_EQ(menus::chooseDestinationFolder(nullptr), std::nullopt);
    EXPECT_EQ(startsIn(), QDir(downloads).absolutePath());
}

}  // namespace
