// The preview driven from the program's window with the keys a person uses, the display
// delivering them: Space on a file opens its panel, which draws the file's page also where
// there is no OpenGL, an arrow to an item that cannot be previewed takes the panel away rather
// than leaving the former file on show, Space there opens nothing, and Escape in the window
// closes the panel while the window keeps the focus.

#include "app/core/KQQuickLookService.h"
#include "datalayer/Notifications.h"
#include "tests/app/PreviewWindowFixture.h"
#include "tests/app/QuickLookPanelOnScreen.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <algorithm>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// A helper that ran a web page takes its web engine down before it ends.
constexpr int kHelperEndMs = 30000;

bool helperEnded()
{
    return !KQQuickLookService::isHelperRunning();
}

void key(const char* name)
{
    QProcess::execute("xdotool", {"key", name});
}

class QuickLookKeysGuiTest : public dt::test::app::PreviewWindowTest {};

TEST_F(QuickLookKeysGuiTest, AnItemThatCannotBePreviewedTakesThePanelAwayAndSpaceThereOpensNothing)
{
    previewThePhoto();
    if (HasFatalFailure())
        return;

    key("Right");
    ASSERT_TRUE(waitUntil([&] { return selected(shortcut); })) << "the shortcut selected";
    EXPECT_TRUE(waitUntil(helperEnded, kHelperEndMs)) << "the photo is no longer on show";

    key("space");
    spinFor(1000);
    EXPECT_TRUE(helperEnded()) << "Space on the shortcut opens no panel";
    EXPECT_FALSE(panelTitle());
}

TEST_F(QuickLookKeysGuiTest, WithoutOpenGLThePanelDrawsThePhotosPage)
{
    // The helper started by Space gets no OpenGL, as on a display without GLX, and no hint of
    // ours how to draw without it.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    qunsetenv("QT_QUICK_BACKEND");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    previewThePhoto();
    if (HasFatalFailure())
        return;

    const auto pageAsked = [&] {
        const QList<fakedrive::RequestLogEntry> requests = server.requestLog();
        return std::any_of(requests.begin(), requests.end(), [&](const fakedrive::RequestLogEntry& request) {
            return request.path == "/file/d/" + photo + "/preview" && request.authorized;
        });
    };
    // A helper that died draws nothing more: no use waiting for it.
    waitUntil([&] { return dt::test::app::previewSheetDrawn() || helperEnded(); }, 60000);
    EXPECT_TRUE(pageAsked()) << "the page asked for with the account's token";
    EXPECT_TRUE(dt::test::app::previewSheetDrawn()) << "the photo's page drawn in the panel";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(DT_BUILD_TREE "/quicklook-without-opengl.png"));
    EXPECT_FALSE(helperEnded()) << "the helper lives on";
    EXPECT_TRUE(errors.notifications.isEmpty()) << "nothing to tell";
}

TEST_F(QuickLookKeysGuiTest, EscapeInTheWindowClosesThePanel)
{
    previewThePhoto();
    if (HasFatalFailure())
        return;

    key("Escape");
    EXPECT_TRUE(waitUntil(helperEnded, kHelperEndMs)) << "the panel closed";
    EXPECT_TRUE(window->isActiveWindow());
    EXPECT_TRUE(selected(photo)) << "Escape leaves the selection";
}

}  // namespace
