// The page that stands in place of a folder Drive could not list, in the program's window,
// as a person sees it: why, and that the folder comes by itself once Drive answers.

#include "app/chrome/ui/ErrorViewPage.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "app/shared/ErrorPageModel.h"
#include "datalayer/DatabaseErrors.h"
#include "tests/app/MainWindowOnScreen.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>

using dt::test::waitUntil;

namespace {

class FolderErrorPageScreenshotTest : public dt::test::app::AppCoreTest {};

TEST_F(FolderErrorPageScreenshotTest, AFolderNeverListedSaysWhyInItsPlace)
{
    const QString email = uniqueEmail("screenshot");
    seedAccount(email);
    const QString projects = addFolder(email, "Projects");
    addFile(email, "Plan A", projects);
    addFile(email, "Plan B", projects, "image/jpeg");
    addFile(email, "Budget");
    startModel();
    const auto coordinator = coordinatorOf(email);
    ASSERT_TRUE(coordinator && waitForListing(*coordinator, "root"));

    VantrelApp app;
    QMainWindow* window = dt::test::app::openCentredMainWindow(app);
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow() && !loading()->isLoading; }));

    server.refuseConnections(600000);
    coordinator->navigate(projects);
    // The one over the folder page; another lies over the no-account page.
    auto* content = window->findChild<PageContainerContent*>();
    ASSERT_TRUE(content);
    ErrorViewPage* errorView = content->errorViewPage();
    ASSERT_TRUE(errorView);
    ASSERT_TRUE(waitUntil([&] { return errorView->folderErrorPage()->isVisible() && !loading()->isLoading; }))
        << "the page in the folder's place";
    EXPECT_EQ(errorView->folderErrorText()->text(), DatabaseErrors::noNetwork().message);
    EXPECT_TRUE(errorView->folderWillLoadText()->isVisible());
    EXPECT_EQ(errorView->folderErrorPage()->geometry(), errorView->rect()) << "the whole folder page";
    EXPECT_TRUE(errorView->isModal()) << "what lies under it takes no clicks";
    // The banner that told of the refusal has gone again: the page alone, as a user finds it.
    model().pageContainerModel()->errorPageModel()->hideOtherError();
    ASSERT_TRUE(waitUntil([&] { return !errorView->errorBanner()->isVisible(); }));
    window->repaint();
    QCoreApplication::processEvents();
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(!image.isNull() && image.save(DT_BUILD_TREE "/folder-error-page.png"));

    // Back to a folder listed before: its rows, not the page; forward again: the page again.
    coordinator->goBack();
    ASSERT_TRUE(waitForListing(*coordinator, "root"));
    EXPECT_FALSE(errorView->folderErrorPage()->isVisible());
    EXPECT_EQ(namesShown(), (QStringList{"Budget", "Projects"}));
    coordinator->goForward();
    ASSERT_TRUE(waitUntil([&] { return errorView->folderErrorPage()->isVisible() && !loading()->isLoading; }));

    server.refuseConnections(0);
    EXPECT_TRUE(waitUntil([&] { return !errorView->folderErrorPage()->isVisible() && namesShown().size() == 2; }, 30000))
        << "the folder's rows once Drive answers";
}

}  // namespace
