// Addresses the desktop hands the program: the sign-in redirect goes to the waiting sign-in,
// our own scheme to the one main window, which comes forward and is never made twice.

#include "app/core/ui/VantrelApp.h"

#include "driveaccess/KQAuthorizationsRedirectURI.h"
#include "platform/BundleInfo.h"
#include "platform/WebAuthenticationSession.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QApplication>
#include <QMainWindow>

using dt::test::waitUntil;

namespace {

class VantrelAppTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        // The client id is put into the environment before the base SetUp runs. The redirect
        // scheme below is derived from the same id.
        qputenv(platform::kClientIdVariable, "123-shell");
        AppCoreTest::SetUp();
        startModel();
    }
};

TEST_F(VantrelAppTest, RedirectReachesTheWaitingSignInAndOurSchemeTheWindow)
{
    // The reversed client id must be among the bundle's URL schemes for the redirect address to be
    // one the program registers.
    const QString redirectScheme = platform::reversedClientId("123-shell");
    ASSERT_TRUE(platform::BundleInfo::main().urlSchemes().contains(redirectScheme));
    const QUrl redirect(redirectScheme + ":/oauthredirect");

    std::optional<QUrl> signedIn;
    // The session is started and handed to the shared redirect holder before the app exists. Its
    // completion stores whatever URL it receives, and its last callback answers true for every
    // URL.
    auto session = std::make_shared<platform::WebAuthenticationSession>(
        QUrl("https://accounts.example/auth"), redirect, "state-1",
        [&](std::optional<QUrl> url, std::optional<platform::Error>) { signedIn = url; },
        [](const QUrl&) { return true; });
    session->start();
    KQAuthorizationsRedirectURI::shared().setAuthHolder(session);

    VantrelApp app;
    // The answer carries the same state, "state-1", that the session was created with.
    const QUrl answer(redirect.toString() + "?code=c&state=state-1");
    app.openURL(answer);
    // The sign-in answer reaches the session and opens no window.
    EXPECT_EQ(signedIn, answer);

    EXPECT_FALSE(app.mainWindow());
    app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
    QMainWindow* window = app.mainWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    // The window's minimum size is 600 by 400.
    EXPECT_EQ(window->minimumSize(), QSize(600, 400));
    // An address without "?open", and "?open" a second time, both leave the one window. Counting
    // it among the top-level widgets checks that it is listed only once.
    app.openURL(QUrl("com.quandelmorrix.gtovra:action"));
    app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
    EXPECT_EQ(app.mainWindow(), window) << "never a second main window";
    EXPECT_EQ(QApplication::topLevelWidgets().count(window), 1);

    window->close();
    // mainWindow() becomes empty only after the event loop runs following close(), hence the wait.
    ASSERT_TRUE(waitUntil([&] { return !app.mainWindow(); }));
    app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
    ASSERT_TRUE(app.mainWindow()) << "an address brings a closed window back";
    EXPECT_TRUE(app.mainWindow()->isVisible());
}

class ReopenedWindowTest : public dt::test::app::AppCoreTest {};

TEST_F(ReopenedWindowTest, AWindowMadeAgainShowsTheFolderTheClosedOneShowed)
{
    const QString email = uniqueEmail("reopen");
    seedAccount(email);
    const QString projects = addFolder(email, "Projects");
    addFile(email, "plan.txt", projects);
    startModel();
    const auto coordinator = coordinatorOf(email);
    ASSERT_TRUE(coordinator);
    ASSERT_TRUE(waitForListing(*coordinator, "root"));

    VantrelApp app;
    app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
    ASSERT_TRUE(app.mainWindow());
    // Navigation happens after the window is open, and its title follows the folder's name.
    coordinator->navigate(projects);
    ASSERT_TRUE(waitForListing(*coordinator, projects));
    ASSERT_TRUE(waitUntil([&] { return app.mainWindow()->windowTitle() == "Projects"; }));

    app.mainWindow()->close();
    ASSERT_TRUE(waitUntil([&] { return !app.mainWindow(); }));
    app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
    QMainWindow* again = app.mainWindow();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isVisible());
    // The remade window opens on the coordinator's current folder, Projects, not on the root.
    EXPECT_EQ(again->windowTitle(), "Projects") << "on the folder the closed one showed";
    // The rows shown are those of Projects, its single file.
    EXPECT_EQ(namesShown(), QStringList{"plan.txt"});
}

}  // namespace
