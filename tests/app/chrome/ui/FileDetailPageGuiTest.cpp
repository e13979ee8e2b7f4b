// The inspector in the window of an account on the fake Drive: what it shows for the Trash
// row, one file and two items; the rows of one item; and the quick-action row as the user
// clicks it, in My Drive, the Trash and Shared With Me.

#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/chrome/ui/FileDetailPage.h"
#include "app/chrome/ui/FileDetailPageImage.h"
#include "app/chrome/ui/FileDetailPageInfoBlock.h"
#include "app/chrome/ui/FileDetailPageQuickActionsSection.h"
#include "app/chrome/ui/FileDetailPageSections.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "app/chrome/ui/QuickActionsModelMenus.h"
#include "platform/ContentType.h"
#include "tests/app/chrome/ui/ChromeViewsFixture.h"
#include "tests/app/shared/ui/FolderDialogAnswer.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>

namespace {

using dt::test::spinFor;
using dt::test::waitUntil;

// One plain file type and two Google kinds: two documents export together, while a document and a
// sheet turn export off.
const QString kPdf = QStringLiteral("application/pdf");
const QString kDoc = QStringLiteral("application/vnd.google-apps.document");
const QString kSheet = QStringLiteral("application/vnd.google-apps.spreadsheet");

// Builds an item under root without Drive; with the default empty capabilities the restrictions
// rows show nothing restricted.
GData record(const QString& identifier, const QString& name, const QString& mimeType,
             QMap<QString, bool> capabilities = {})
{
    GData data;
    data.identifier = identifier;
    data.filename = name;
    data.mimeType = mimeType;
    data.parentFolderID = QStringLiteral("root");
    data.capabilities = std::move(capabilities);
    return data;
}

// Button texts with " (off)" added for disabled ones, so one list checks both the labels and the
// enabled states.
QStringList labels(const QList<QAbstractButton*>& buttons)
{
    QStringList list;
    for (const QAbstractButton* button : buttons)
        list << button->text() + (button->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return list;
}

class FileDetailPageGuiTest : public dt::test::views::ChromeViewsTest {
protected:
    void SetUp() override
    {
        ChromeViewsTest::SetUp();
        email = uniqueEmail("inspector");
        seedAccount(email);
        report = addFile(email, "Report", "root", kPdf);
        minutes = addFile(email, "Minutes", "root", kDoc);
        budget = addFile(email, "Budget", "root", kSheet);
        agenda = addFile(email, "Agenda", "root", kDoc);
        // Added on the fake server with a sharing time and another owner, unlike the account's own
        // files added through addFile.
        shared = server.addFile(email, QJsonObject{{"name", "From Bob"}, {"mimeType", kPdf},
                                                   {"sharedWithMeTime", "2026-01-02T03:04:05.000Z"},
                                                   {"owners", QJsonArray{QJsonObject{{"emailAddress", "bob@example.com"}}}}});
        showContentView();
        coordinator = coordinatorOf(email);
        ASSERT_TRUE(coordinator);
        ASSERT_TRUE(waitForListing(*coordinator, "root"));
        // The inspector strip appears only after the panel is opened, so the wait below comes
        // before fileDetailPage is read.
        model().pageContainerModel()->setIsDetailPanelVisible(true);
        content = window->findChild<PageContainerContent*>();
        ASSERT_TRUE(content);
        ASSERT_TRUE(waitUntil([&] { return content->inspectorStrip()->isVisible(); }));
        inspector = content->fileDetailPage();
        ASSERT_TRUE(inspector);
    }

    void TearDown() override
    {
        // Clears the chooser, so a later test does not open this test's folder dialog.
        QuickActionsModel::setDestinationFolderChooser({});
        ChromeViewsTest::TearDown();
    }

    // Finds the listed row by identifier among the page's sorted items; when none matches, an item
    // built from empty data comes back.
    static KQProviderItem row(const QString& identifier)
    {
        for (const KQProviderItem& item : std::as_const(page()->sortedItems))
            if (item.itemIdentifier == identifier)
                return item;
        return KQProviderItem(GData{});
    }

    // Selection goes through the page model; processEvents lets the inspector rebuild before the
    // test reads it.
    static void select(const QSet<KQProviderItem>& items)
    {
        page()->setSelectedItems(items);
        QCoreApplication::processEvents();
    }

    // Navigates the coordinator and waits for the folder's listing, so the quick-action row
    // reflects that folder.
    void show(const QString& folder)
    {
        coordinator->navigate(folder);
        ASSERT_TRUE(waitForListing(*coordinator, folder));
    }

    QList<QAbstractButton*> buttons() const { return inspector->quickActionsSection()->buttons(); }

    QString email, report, minutes, budget, agenda, shared;
    std::shared_ptr<CoordinatorModel> coordinator;
    PageContainerContent* content = nullptr;
    FileDetailPage* inspector = nullptr;
};

TEST_F(FileDetailPageGuiTest, TheTrashRowAloneLeavesTheStripEmptyAndItsButtonsOutOfReach)
{
    // The Trash row gives the model no items to describe, yet the strip keeps its fixed width.
    select({KQProviderItem::trashItem()});
    EXPECT_TRUE(page()->fileDetailPageModel()->items.isEmpty());
    EXPECT_FALSE(inspector->isShowingSelection());
    EXPECT_EQ(content->inspectorStrip()->width(), PageContainerContent::inspectorWidth);
    // Where the row's buttons would be, a click reaches none of them.
    const QWidget* strip = content->inspectorStrip();
    // Samples the strip's bottom 80 pixels every 10, where the quick-action buttons sit for a real
    // selection, using the window's hit test as a click would.
    for (int y = strip->height() - 80; y < strip->height(); y += 10) {
        QWidget* receiver = receiverAt(strip, QPoint(strip->width() / 2, y));
        EXPECT_FALSE(qobject_cast<QAbstractButton*>(receiver)) << "at y " << y;
    }
}

TEST_F(FileDetailPageGuiTest, OneFileThenTwoItemsAsTheSelectionChanges)
{
    select({row(report)});
    ASSERT_TRUE(inspector->isShowingSelection());
    // The inspector counts its reads of the selection; the value is kept to show that a repaint
    // adds none.
    const qint64 reads = inspector->selectionReads();
    EXPECT_EQ(inspector->titleSection()->countLabel()->fullText(), "Report");  // as Drive names it
    EXPECT_TRUE(inspector->titleSection()->summaryLabel()->fullText().endsWith(" - Zero KB"))
        << inspector->titleSection()->summaryLabel()->fullText().toStdString();
    EXPECT_EQ(inspector->image()->icons().size(), 1);
    EXPECT_GE(inspector->informationSection()->rows().size(), 3);
    // A PDF can be downloaded but not exported, so Export Document is listed but disabled.
    EXPECT_EQ(labels(buttons()), (QStringList{"Download", "Export Document (off)", "Duplicate", "Move to Trash"}));
    // Painting reads nothing of the selection again.
    inspector->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(inspector->selectionReads(), reads);

    select({row(report), row(minutes)});
    EXPECT_EQ(inspector->titleSection()->countLabel()->fullText(), "2 items");
    EXPECT_EQ(inspector->image()->icons().size(), 2);
    // The stacked icons turn by index: 0 not at all, 1 by ten degrees, 2 by minus ten.
    EXPECT_EQ(FileDetailPageImage::rotation(0), 0.0);
    EXPECT_EQ(FileDetailPageImage::rotation(1), 10.0);
    EXPECT_EQ(FileDetailPageImage::rotation(2), -10.0);
    EXPECT_TRUE(inspector->informationSection()->rows().isEmpty()) << "headers alone for several";
    EXPECT_TRUE(inspector->restrictionsSection()->rows().isEmpty());

    // An empty selection returns the inspector to showing nothing.
    select({});
    EXPECT_FALSE(inspector->isShowingSelection());
}

TEST_F(FileDetailPageGuiTest, RowsOfOneItem)
{
    using Rows = QList<std::pair<QString, QString>>;
    GData plain = record("a", "Plain", kPdf);
    // Two capabilities set to false give two NO rows, Rename before Trash.
    GData owned = record("b", "Owned", kPdf, {{"canRename", false}, {"canTrash", false}});
    owned.owner = "Ann Owner";
    owned.sharingUser = "Bob Sharer";
    owned.createdTime = QDateTime(QDate(2026, 3, 4), QTime(9, 30), Qt::UTC);
    const GData form = record("c", "Survey", "application/vnd.google-apps.form", {{"canDownload", true}});

    EXPECT_TRUE(FileDetailPageRestictionsSection::rowsFor(KQProviderItem(plain)).isEmpty())
        << "no capabilities map: nothing restricted";
    const Rows plainInfo = FileDetailPageInformationSection::rowsFor(KQProviderItem(plain));
    // Without an owner or a sharing user there are three rows, and the third, Last opened, has an
    // empty value.
    EXPECT_EQ(plainInfo.size(), 3) << "no owner, no sharing user";
    EXPECT_EQ(plainInfo.at(2), (std::pair<QString, QString>("Last opened", QString()))) << "a date Drive did not send";

    const Rows ownedInfo = FileDetailPageInformationSection::rowsFor(KQProviderItem(owned));
    // An owner and a sharing user add a fourth and a fifth row after the three common ones.
    ASSERT_EQ(ownedInfo.size(), 5);
    EXPECT_FALSE(ownedInfo.at(0).second.isEmpty());
    EXPECT_EQ(ownedInfo.at(3), (std::pair<QString, QString>("Owner", "Ann Owner")));
    EXPECT_EQ(ownedInfo.at(4), (std::pair<QString, QString>("Shared by", "Bob Sharer")));
    EXPECT_EQ(FileDetailPageRestictionsSection::rowsFor(KQProviderItem(owned)),
              (Rows{{"Rename", "NO"}, {"Trash", "NO"}}));
    EXPECT_EQ(FileDetailPageRestictionsSection::rowsFor(KQProviderItem(form)), (Rows{{"Download", "NO"}}))
        << "a Google kind without a file form, whatever its capability";

    // A shortcut shows its target's icon.
    GData shortcut = record("d", "To report", "application/vnd.google-apps.shortcut");
    // The shortcut's own type is the shortcut kind; its drawn image must match the PDF's image
    // pixel for pixel at 64 pixels.
    shortcut.shortcut_targetMimeType = kPdf;
    const QImage drawn =
        FileDetailPageModel::image(KQProviderItem(shortcut).contentImageType()).pixmap(64).toImage();
    const QImage target = FileDetailPageModel::image(*platform::ContentType::fromMimeType(kPdf)).pixmap(64).toImage();
    EXPECT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn, target);

    // Names are text, never markup, on one line.
    select({KQProviderItem(record("e", "<b>bold</b>", kPdf))});
    const ElidedTextLabel* title = inspector->titleSection()->countLabel();
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_TRUE(title->text().startsWith("<b>")) << title->text().toStdString();
}

TEST_F(FileDetailPageGuiTest, TheRowInTheTrashAndInSharedWithMe)
{
    // In Shared With Me the fourth button is Remove in place of Move to Trash.
    show(QString(GData::sharedWithMeItemIdentifier));
    // A short wait before the cloud update, so the batched request reaches the fake server
    // quickly.
    coordinator->databaseManager->backEnd()->backendCachingActions()->setTimerToWaitBeforeCloudUpdate(0.02);
    GData fromBob = record(shared, "From Bob", kPdf);
    // The record sits under Shared With Me, so the model offers that folder's actions.
    fromBob.parentFolderID = QString(GData::sharedWithMeItemIdentifier);
    select({KQProviderItem(fromBob)});
    ASSERT_EQ(labels(buttons()), (QStringList{"Download", "Export Document (off)", "Duplicate", "Remove"}));
    // The log is cleared, so only requests caused by the click are searched.
    server.clearRequestLog();
    click(buttons().at(3));
    // True once a DELETE of one of the file's permissions is logged, and only if it was sent in a
    // batch.
    const auto permissionRemoved = [&] {
        for (const auto& entry : server.requestLog())
            if (entry.method == "DELETE" && entry.path.contains("/files/" + shared + "/permissions/"))
                return !entry.batchId.isEmpty();
        return false;
    };
    EXPECT_TRUE(waitUntil(permissionRemoved, 15000)) << "the account's permission goes, in a batch";

    show(QStringLiteral("root"));
    show(QString(GData::trashItemIdentifier));
    // Both capabilities are false, yet Put Back and Delete stay enabled in the Trash.
    select({KQProviderItem(record("t", "Old", kPdf, {{"canUntrash", false}, {"canDelete", false}}))});
    EXPECT_EQ(labels(buttons()), (QStringList{"Put Back", "Delete"})) << "both always enabled";
}

TEST_F(FileDetailPageGuiTest, DisabledButtonsIgnoreClicksAndExportFollowsTheKinds)
{
    // Two documents: download offers PDF, and export is one button carrying a menu of formats.
    select({row(minutes), row(agenda)});
    QStringList titles = labels(buttons());
    EXPECT_EQ(titles.value(0), "Download as PDF");
    EXPECT_EQ(titles.value(1), "Export Documents");
    auto* exportButton = qobject_cast<QToolButton*>(buttons().at(1));
    ASSERT_TRUE(exportButton && exportButton->menu());
    QStringList formats;
    for (const QAction* action : exportButton->menu()->actions())
        formats << action->text();
    QStringList expected;
    // The menu's entries must match the quick-actions model's export items in the same order.
    for (const QuickActionsExportMenuItem& item : page()->fileDetailPageModel()->quickactionsModel()->exportMenuItems)
        expected << item.title;
    EXPECT_FALSE(formats.isEmpty());
    EXPECT_EQ(formats, expected);
    // With an instant popup, a click opens the format menu rather than acting at once.
    EXPECT_EQ(exportButton->popupMode(), QToolButton::InstantPopup);

    select({row(minutes), row(budget)});
    EXPECT_EQ(labels(buttons()).value(1), "Export Documents (off)") << "mixed kinds";

    // A button the model turned off takes no click: nothing reaches Drive.
    select({KQProviderItem(record(report, "Report", kPdf, {{"canTrash", false}, {"canCopy", false}}))});
    titles = labels(buttons());
    ASSERT_EQ(titles.value(3), "Move to Trash (off)");
    server.clearRequestLog();
    // Clicks Move to Trash and Duplicate, both disabled, through the window as a user would.
    click(buttons().at(3));
    click(buttons().at(2));
    // Leaves 300 ms for any request to go out before the log is checked, and the real row must
    // still not be trashed.
    spinFor(300);
    EXPECT_TRUE(server.requestLog().isEmpty());
    EXPECT_FALSE(row(report).trashed());
}

TEST_F(FileDetailPageGuiTest, DownloadAsksForAFolderAndTheFileArrives)
{
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    // The chooser opens the real folder dialog, which the answer helper fills with the temporary
    // folder.
    QuickActionsModel::setDestinationFolderChooser([] { return QuickActionsModelMenus::chooseDestinationFolder(nullptr); });
    select({row(report)});
    // Set up before the click, because the dialog opens from it.
    const auto answer = dt::test::views::answerFolderDialog(target.path());
    click(buttons().at(0));
    ASSERT_TRUE(waitUntil([&] { return answer->answered || answer->gaveUp; })) << "the folder dialog is answered";
    ASSERT_TRUE(answer->answered) << "the dialog never took the typing";
    // The dialog picks a folder, with Select as its accept label.
    EXPECT_EQ(answer->acceptLabel, "Select");
    EXPECT_EQ(answer->fileMode, QFileDialog::Directory);
    // The PDF is saved under its Drive name, with a .pdf extension.
    EXPECT_TRUE(waitUntil([&] { return QDir(target.path()).entryList(QDir::Files).contains("Report.pdf"); }))
        << "the file arrives in the chosen folder: " << QDir(target.path()).entryList(QDir::Files).join(", ").toStdString();
}

}  // namespace
