// The program's window as a person sees it with the inspector on: for one file of the fake
// Drive and for several; and the welcome sheet over the window on a fresh home.

#include "app/browser/CollectionViewPageModel.h"
#include "app/chrome/ui/FileDetailPage.h"
#include "app/chrome/ui/FileDetailPageImage.h"
#include "app/chrome/ui/FileDetailPageInfoBlock.h"
#include "app/chrome/ui/FileDetailPageSections.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "app/chrome/ui/WelcomeWhatsNewView.h"
#include "app/core/ui/VantrelApp.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/support/NextTurn.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>

using dt::test::nextTurn;
using dt::test::waitUntil;

namespace {

// Each test gets one account on the fake Drive holding a PDF, a document, a spreadsheet and a
// folder in its root. The four identifiers are kept so that a test can pick the same items out of
// the page's sorted rows and select them.
class DetailPaneScreenshotTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        const QString email = uniqueEmail("inspector");
        seedAccount(email);
        report = addFile(email, "Quarterly report", "root", "application/pdf");
        minutes = addFile(email, "Meeting minutes", "root", "application/vnd.google-apps.document");
        budget = addFile(email, "Budget", "root", "application/vnd.google-apps.spreadsheet");
        projects = addFolder(email, "Projects");
    }

    // The window, active unless a sheet comes over it.
    QMainWindow* showWindow(VantrelApp& app, bool active = true)
    {
        // After the open address, the window gets a fixed 1100×700 size, centred on the primary
        // screen, so each picture frames it the same way.
        app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
        QMainWindow* window = app.mainWindow();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        window->resize(1100, 700);
        window->move(screen.center() - QPoint(window->width() / 2, window->height() / 2));
        window->activateWindow();
        // With `active` false the wait passes at once: a sheet over the window keeps the focus, so
        // waiting for the window to become active would only run out the time.
        EXPECT_TRUE(waitUntil([&] { return !active || window->isActiveWindow(); }));
        return window;
    }

    // Looks the identifier up in the page's current sorted items. An identifier that is not listed
    // gives an item built from an empty GData rather than failing here.
    static KQProviderItem row(const QString& identifier)
    {
        for (const KQProviderItem& item : std::as_const(page()->sortedItems))
            if (item.itemIdentifier == identifier)
                return item;
        return KQProviderItem(GData{});
    }

    // Paints the windows now, so the picture shows what they hold.
    static bool save(const char* path)
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                top->repaint();
        QCoreApplication::processEvents();
        // Grabbing window 0 takes the whole screen, so a sheet or any other window over the main
        // one is in the picture too; a null grab counts as a failed save.
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return !shot.isNull() && shot.save(QString::fromLatin1(DT_BUILD_TREE) + "/" + path);
    }

    QString report, minutes, budget, projects;
};

TEST_F(DetailPaneScreenshotTest, TheInspectorForOneFileAndForSeveral)
{
    VantrelApp app;
    QMainWindow* window = showWindow(app);
    ASSERT_TRUE(window);
    // Four names means the three files and the folder are all listed from the root before the
    // panel is opened.
    ASSERT_TRUE(waitUntil([&] { return namesShown().size() == 4; }));
    model().pageContainerModel()->setIsDetailPanelVisible(true);
    auto* content = window->findChild<PageContainerContent*>();
    ASSERT_TRUE(content);
    ASSERT_TRUE(waitUntil([&] { return content->inspectorStrip()->isVisible(); }));

    // A selection passes through a timer before the inspector takes it. The wait needs the timer
    // idle, one icon in the image and the report's name in the title, so the picture is not of a
    // stale selection.
    page()->setSelectedItems({row(report)});
    FileDetailPage* inspector = content->fileDetailPage();
    ASSERT_TRUE(waitUntil([&] {
        return !page()->isSelectionTimerActive() && inspector->isShowingSelection() && inspector->image()->icons().size() == 1 &&
               inspector->titleSection()->countLabel()->fullText().startsWith("Quarterly report");
    })) << "the inspector shows the report";
    // One more turn of the event loop lets the layout from the last change finish before the
    // windows are painted.
    ASSERT_TRUE(nextTurn()) << "the inspector laid out";
    EXPECT_TRUE(save("inspector-one-file.png"));

    // Four items are selected, but the pile in the image holds three icons, while the title counts
    // all four.
    page()->setSelectedItems({row(report), row(minutes), row(budget), row(projects)});
    ASSERT_TRUE(waitUntil([&] {
        return !page()->isSelectionTimerActive() && inspector->image()->icons().size() == 3 &&
               inspector->titleSection()->countLabel()->fullText() == "4 items";
    })) << "the inspector shows the four items, three of them in a pile";
    ASSERT_TRUE(nextTurn()) << "the inspector laid out";
    EXPECT_TRUE(save("inspector-several.png"));
}

TEST_F(DetailPaneScreenshotTest, TheWelcomeSheetOverTheWindowOnAFreshHome)
{
    // With no last saved version stored, the program treats the home as fresh and shows the
    // welcome sheet. That is why the window is not awaited as active.
    platform::UserDefaults::standard().removeObject(QStringLiteral("lastsavedversion"));
    VantrelApp app;
    QMainWindow* window = showWindow(app, false);
    ASSERT_TRUE(window);
    WelcomeWhatsNewView* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sheet = window->findChild<WelcomeWhatsNewView*>();
        return sheet && sheet->isVisible() && sheet->windowHandle() && sheet->windowHandle()->isExposed();
    })) << "the welcome sheet on the screen";
    EXPECT_TRUE(save("inspector-welcome-sheet.png"));
    // Accepting the sheet closes it, so it does not stay open past the test.
    sheet->accept();
}

}  // namespace
