// The preview driven from the program's window with the keys a person uses, the display
// delivering them: Space on a file opens its panel, which draws the file's page also where
// there is no OpenGL, an arrow to an item that cannot be previewed takes the panel away rather
// than leaving the former file on show, Space there opens nothing, and Escape in the window
// closes the panel while the window keeps the focus.

#include "app/browser/ui/Cell.h"
#include "app/browser/ui/KQNSCollectionView.h"
#include "app/browser/ui/SnapshotModel.h"
#include "app/core/KQQuickLookService.h"
#include "datalayer/Notifications.h"
#include "tests/app/MainWindowOnScreen.h"
#include "tests/app/QuickLookPanelOnScreen.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/app/core/HandOverLock.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <algorithm>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

constexpr const char* kShortcutMimeType = "application/vnd.google-apps.shortcut";
// A helper that ran a web page takes its web engine down before it ends.
constexpr int kHelperEndMs = 30000;

// The title of the helper's one visible window, when it shows one.
std::optional<QString> panelTitle()
{
    const std::optional<QString> window = dt::test::app::helperWindow();
    if (!window)
        return std::nullopt;
    QProcess name;
    name.start("xdotool", {"getwindowname", *window});
    name.waitForFinished(5000);
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

bool helperEnded()
{
    return !KQQuickLookService::isHelperRunning();
}

void key(const char* name)
{
    QProcess::execute("xdotool", {"key", name});
}

class QuickLookKeysGuiTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        KQQuickLookService::setHelperProgram(DT_BUILD_TREE "/app/kqquicklookhelper");
        // The previews come from the fake's web origin; the helper finds it in the shared settings.
        server.setWebOrigin(server.baseUrl());
        platform::UserDefaults::shared().setString(googleapi::endpointkeys::kDriveWebRoot, server.baseUrl().toString());
        const QString email = uniqueEmail("quicklook-keys");
        seedAccount(email);
        const QString projects = addFolder(email, "Projects");
        const QString plan = addFile(email, "Plan", projects, "application/vnd.google-apps.document");
        photo = addFile(email, "photo.jpg", "root", "image/jpeg");
        // Drive offers no file of a shortcut: it cannot be previewed.
        shortcut = server.addFile(email, QJsonObject{{"name", "Plan shortcut"},
                                                     {"mimeType", kShortcutMimeType},
                                                     {"parents", QJsonArray{"root"}},
                                                     {"shortcutDetails", QJsonObject{{"targetId", plan}}}});
        startModel();
        toolbar()->setSelectedViewType(0);
        ASSERT_TRUE(waitUntil([&] { return namesShown().size() == 3; }));

        app = std::make_unique<VantrelApp>();
        // Wide enough for every icon in one row: Right goes from the photo to the shortcut.
        window = dt::test::app::openCentredMainWindow(*app, QSize(1000, 640));
        ASSERT_TRUE(window);
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
        ASSERT_TRUE(waitUntil([&] {
            icons = dt::test::app::visibleIconView(*window);
            return icons && rowOf(photo) >= 0 && rowOf(shortcut) >= 0;
        })) << "the icon view shows the root";
    }

    void TearDown() override
    {
        KQQuickLookService::applicationWillTerminate();
        app.reset();
        AppCoreTest::TearDown();
    }

    int rowOf(const QString& identifier) const { return dt::test::app::rowOf(*icons, identifier); }

    static bool selected(const QString& identifier)
    {
        const QSet<KQProviderItem> items = page()->selectedItems();
        return items.size() == 1 && items.begin()->itemIdentifier == identifier;
    }

    // A click on the photo's icon, then Space: its panel shows, the window keeps the focus.
    void previewThePhoto()
    {
        const KQProviderItem& item = *SnapshotModel::item(icons->model()->index(rowOf(photo), 0));
        const QRect rect = icons->visualRect(icons->model()->index(rowOf(photo), 0));
        QTest::mouseClick(icons->viewport(), Qt::LeftButton, {},
                          rect.topLeft() + Cell::layout(Cell::itemSize, item).icon.center());
        ASSERT_TRUE(waitUntil([&] { return selected(photo); }));
        ASSERT_TRUE(icons->hasFocus());
        key("space");
        std::optional<QString> title;
        ASSERT_TRUE(waitUntil([&] { return (title = panelTitle()) == QString("photo.jpg"); }, 60000))
            << "the photo's panel: " << title.value_or("none").toStdString();
        EXPECT_TRUE(window->isActiveWindow()) << "the panel leaves the focus with the window";
    }

    dt::test::app::HandOverLock lock;
    QString photo, shortcut;
    std::unique_ptr<VantrelApp> app;
    QMainWindow* window = nullptr;
    KQNSCollectionView* icons = nullptr;
};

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
