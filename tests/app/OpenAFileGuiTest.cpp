// Every way of opening a file from the program's window, with the fake Drive as the web root
// (plain http on loopback) and a browser chosen in the settings: a double click on a file, a
// double click on a Drive shortcut, and the preview's "Open with" button in the real helper.
// Each opens the file's address in the chosen browser and the fake shows the file's page there.
// The popover, quick search and the widget have the same table in their own programs' tests.

#include "app/browser/ui/Cell.h"
#include "app/browser/ui/KQNSCollectionView.h"
#include "app/browser/ui/SnapshotModel.h"
#include "app/core/KQQuickLookService.h"
#include "tests/app/MainWindowOnScreen.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/app/core/HandOverLock.h"
#include "tests/app/shared/ChosenBrowser.h"

#include <QMainWindow>
#include <QProcess>
#include <QTest>

using dt::test::waitUntil;

namespace {

constexpr const char* kShortcutMimeType = "application/vnd.google-apps.shortcut";

QString xdotool(const QStringList& arguments)
{
    QProcess run;
    run.start("xdotool", arguments);
    run.waitForFinished(5000);
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

// The helper's one visible window, when it shows one.
std::optional<QString> panelWindow()
{
    const qint64 pid = KQQuickLookService::helperProcessId();
    if (pid == 0)
        return std::nullopt;
    const QStringList windows =
        xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)}).split('\n', Qt::SkipEmptyParts);
    return windows.size() == 1 ? std::optional(windows.first()) : std::nullopt;
}

class OpenAFileGuiTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        browser = std::make_unique<dt::test::app::ChosenBrowser>(false);
        KQQuickLookService::setHelperProgram(DT_BUILD_TREE "/app/kqquicklookhelper");
        server.setWebOrigin(server.baseUrl());
        platform::UserDefaults::shared().setString(googleapi::endpointkeys::kDriveWebRoot, server.baseUrl().toString());
        const QString email = uniqueEmail("open-a-file");
        seedAccount(email);
        minutes = addFile(email, "Minutes.pdf", "root", "application/pdf");
        photo = addFile(email, "photo.jpg", "root", "image/jpeg");
        const QString projects = addFolder(email, "Projects");
        plan = addFile(email, "Plan", projects, "application/vnd.google-apps.document");
        shortcut = server.addFile(email, QJsonObject{{"name", "Plan shortcut"},
                                                     {"mimeType", kShortcutMimeType},
                                                     {"parents", QJsonArray{"root"}},
                                                     {"shortcutDetails", QJsonObject{{"targetId", plan}}}});
        startModel();
        toolbar()->setSelectedViewType(0);
        app = std::make_unique<VantrelApp>();
        window = dt::test::app::openCentredMainWindow(*app, QSize(1000, 640));
        ASSERT_TRUE(window);
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
        ASSERT_TRUE(waitUntil([&] {
            icons = dt::test::app::visibleIconView(*window);
            return icons && rowOf(minutes) >= 0 && rowOf(photo) >= 0 && rowOf(shortcut) >= 0;
        })) << "the icon view shows the root";
    }

    void TearDown() override
    {
        KQQuickLookService::applicationWillTerminate();
        app.reset();
        AppCoreTest::TearDown();
    }

    int rowOf(const QString& identifier) const { return dt::test::app::rowOf(*icons, identifier); }

    // The middle of the item's icon, where a person clicks.
    QPoint iconPoint(const QString& identifier) const
    {
        const QModelIndex index = icons->model()->index(rowOf(identifier), 0);
        return icons->visualRect(index).topLeft() + Cell::layout(Cell::itemSize, *SnapshotModel::item(index)).icon.center();
    }

    void doubleClick(const QString& identifier) const
    {
        QTest::mouseDClick(icons->viewport(), Qt::LeftButton, {}, iconPoint(identifier));
    }

    // Space on the photo, then a click on the button at the right end of the panel's top row.
    void openThePhotosPreviewInTheBrowser() const
    {
        QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, iconPoint(photo));
        ASSERT_TRUE(waitUntil([&] {
            const QSet<KQProviderItem> items = page()->selectedItems();
            return items.size() == 1 && items.begin()->itemIdentifier == photo;
        }));
        xdotool({"key", "space"});
        std::optional<QString> panel;
        ASSERT_TRUE(waitUntil([&] { return (panel = panelWindow()) && xdotool({"getwindowname", *panel}) == "photo.jpg"; },
                              60000))
            << "the photo's preview panel";
        QMap<QString, int> geometry;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", *panel}).split('\n')) {
            if (const QStringList pair = line.split('='); pair.size() == 2)
                geometry.insert(pair[0], pair[1].toInt());
        }
        // The button ends 6 in from the panel's right edge, centred on its 28-high top row.
        const QPoint button(geometry.value("X") + geometry.value("WIDTH") - 18, geometry.value("Y") + 14);
        xdotool({"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"});
    }

    dt::test::app::HandOverLock lock;
    std::unique_ptr<dt::test::app::ChosenBrowser> browser;
    QString minutes, photo, plan, shortcut;
    std::unique_ptr<VantrelApp> app;
    QMainWindow* window = nullptr;
    KQNSCollectionView* icons = nullptr;
};

TEST_F(OpenAFileGuiTest, EachWayOpensTheFilesPageOnTheConfiguredWebRootInTheChosenBrowser)
{
    const QString root = server.baseUrl().toString();
    dt::test::app::expectEachOpensItsPage(
        *browser, {
                      {"a double click on a file", [&] { doubleClick(minutes); }, root + "/open?id=" + minutes,
                       "Minutes.pdf"},
                      {"a double click on a Drive shortcut opens its target", [&] { doubleClick(shortcut); },
                       root + "/open?id=" + plan, "Plan"},
                      {"the preview's Open with button", [&] { openThePhotosPreviewInTheBrowser(); },
                       root + "/file/d/" + photo + "/view?usp=drivesdk", "photo.jpg"},
                  });
}

}  // namespace
