#pragma once
// The program's window over an account of the fake Drive whose root holds photo.jpg, a
// Projects folder with the document Plan and a shortcut to Plan, shown as icons, with the
// real preview helper and the fake as the web origin the previews and file pages come from.
// Tests add files and settings of their own before the window opens through `beforeWindow`.

#include "app/browser/ui/Cell.h"
#include "app/browser/ui/KQNSCollectionView.h"
#include "app/browser/ui/SnapshotModel.h"
#include "app/core/KQQuickLookService.h"
#include "tests/app/MainWindowOnScreen.h"
#include "tests/app/QuickLookPanelOnScreen.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/app/core/HandOverLock.h"

#include <QMainWindow>
#include <algorithm>
#include <QProcess>
#include <QTest>

namespace dt::test::app {

class PreviewWindowTest : public AppCoreTest {
protected:
    static constexpr const char* kShortcutMimeType = "application/vnd.google-apps.shortcut";

    void SetUp() override
    {
        AppCoreTest::SetUp();
        KQQuickLookService::setHelperProgram(DT_BUILD_TREE "/app/kqquicklookhelper");
        // The previews come from the fake's web origin; the helper finds it in the shared settings.
        server.setWebOrigin(server.baseUrl());
        platform::UserDefaults::shared().setString(googleapi::endpointkeys::kDriveWebRoot, server.baseUrl().toString());
        const QString email = uniqueEmail("preview-window");
        seedAccount(email);
        const QString projects = addFolder(email, "Projects");
        plan = addFile(email, "Plan", projects, "application/vnd.google-apps.document");
        photo = addFile(email, "photo.jpg", "root", "image/jpeg");
        // Drive offers no file of a shortcut: it cannot be previewed.
        shortcut = server.addFile(email, QJsonObject{{"name", "Plan shortcut"},
                                                     {"mimeType", kShortcutMimeType},
                                                     {"parents", QJsonArray{"root"}},
                                                     {"shortcutDetails", QJsonObject{{"targetId", plan}}}});
        const QStringList own = beforeWindow(email);
        startModel();
        toolbar()->setSelectedViewType(0);

        app = std::make_unique<VantrelApp>();
        // Wide enough for every icon in one row: Right goes from the photo to the shortcut.
        window = openCentredMainWindow(*app, QSize(1000, 640));
        ASSERT_TRUE(window);
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
        ASSERT_TRUE(waitUntil([&] {
            icons = visibleIconView(*window);
            return icons && rowOf(photo) >= 0 && rowOf(shortcut) >= 0 &&
                   std::all_of(own.begin(), own.end(), [&](const QString& id) { return rowOf(id) >= 0; });
        })) << "the icon view shows the root";
    }

    void TearDown() override
    {
        KQQuickLookService::applicationWillTerminate();
        app.reset();
        AppCoreTest::TearDown();
    }

    // What the test adds to the account and the session before the window opens; the
    // identifiers of its files, which the window is to show.
    virtual QStringList beforeWindow(const QString& /*email*/) { return {}; }

    int rowOf(const QString& identifier) const { return dt::test::app::rowOf(*icons, identifier); }

    // The middle of the item's icon, where a person clicks.
    QPoint iconPoint(const QString& identifier) const
    {
        const QModelIndex index = icons->model()->index(rowOf(identifier), 0);
        return icons->visualRect(index).topLeft() + Cell::layout(Cell::itemSize, *SnapshotModel::item(index)).icon.center();
    }

    static bool selected(const QString& identifier)
    {
        const QSet<KQProviderItem> items = page()->selectedItems();
        return items.size() == 1 && items.begin()->itemIdentifier == identifier;
    }

    // The title of the helper's one visible window, when it shows one.
    static std::optional<QString> panelTitle()
    {
        const std::optional<QString> panel = helperWindow();
        if (!panel)
            return std::nullopt;
        QProcess name;
        name.start("xdotool", {"getwindowname", *panel});
        name.waitForFinished(5000);
        return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
    }

    // A click on the photo's icon, then Space: its panel shows, the window keeps the focus.
    void previewThePhoto()
    {
        QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, iconPoint(photo));
        ASSERT_TRUE(waitUntil([&] { return selected(photo); }));
        ASSERT_TRUE(icons->hasFocus());
        QProcess::execute("xdotool", {"key", "space"});
        std::optional<QString> title;
        ASSERT_TRUE(waitUntil([&] { return (title = panelTitle()) == QString("photo.jpg"); }, 60000))
            << "the photo's panel: " << title.value_or("none").toStdString();
        EXPECT_TRUE(window->isActiveWindow()) << "the panel leaves the focus with the window";
    }

    HandOverLock lock;
    QString photo, plan, shortcut;
    std::unique_ptr<VantrelApp> app;
    QMainWindow* window = nullptr;
    KQNSCollectionView* icons = nullptr;
};

}  // namespace dt::test::app
