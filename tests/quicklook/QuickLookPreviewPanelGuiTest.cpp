#include "quicklook/AppDelegate.h"
#include "quicklook/QLPreviewButton.h"
#include "quicklook/QuickLookPreviewPanelContentView.h"
#include "quicklook/QuickLookPreviewPaneltoolbar.h"
#include "quicklook/QuickLookPreviewPanel.h"
#include "tests/quicklook/WebEngineTestSupport.h"
#include "tests/support/NextTurn.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using dt::test::nextTurn;
using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

QuickViewGoogleItem itemOf(const QString& file, const QString& name)
{
    return {"id-" + file, file, "https://drive.google.com/file/d/" + file + "/view?usp=drivesdk", name, std::nullopt,
            "token"};
}

class QuickLookPreviewPanelTest : public ::testing::Test {
protected:
    QuickLookPreviewPanelTest()
    {
        controller()->fadeDurationMs = 20;
        controller()->terminate = [this] { ++terminations; };
    }

    QuickLookPreviewPanelWindowController* controller() const { return panel.panelController(); }
    // What the facade does for the open road.
    void open(const QuickViewGoogleItem& item)
    {
        panel.isRequestedToOpen = true;
        panel.accessToken = item.accessToken;
        panel.open(item);
    }

    QuickLookPreviewPanel panel;
    int terminations = 0;
};

}  // namespace

TEST_F(QuickLookPreviewPanelTest, AnotherFileReplacesTheContentAndTheSameFileFadesItOut)
{
    QWidget main;
    main.setWindowTitle("main");
    main.resize(400, 300);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return main.isActiveWindow(); }));

    open(itemOf("a", "Alpha"));
    ASSERT_TRUE(waitUntil([&] { return controller()->window() && controller()->window()->isVisible(); }));
    QLPanel* window = controller()->window();
    EXPECT_EQ(window->title(), "Alpha");
    EXPECT_EQ(controller()->level(), QuickLookPreviewPanelWindowController::kFloatingLevel);
    EXPECT_FALSE(window->isKeyWindow());
    spinFor(100);
    EXPECT_TRUE(main.isActiveWindow()) << "the panel never takes the focus";

    panel.selectionChanged(itemOf("b", "Beta"));
    ASSERT_TRUE(waitUntil([&] { return window->title() == "Beta"; }));
    EXPECT_EQ(controller()->window(), window) << "the same window";
    const QUrl preview("https://drive.google.com/file/d/b/preview?usp=drivesdk");
    EXPECT_TRUE(waitUntil([&] { return controller()->contentModel()->url() == preview; }));

    panel.selectionChanged(itemOf("b", "Beta"));
    EXPECT_FALSE(panel.item);
    EXPECT_FALSE(panel.isRequestedToOpen);
    EXPECT_TRUE(controller()->window()) << "the fade runs first";
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; }, 30000));
    EXPECT_FALSE(controller()->window());
    spinFor(50);
    EXPECT_EQ(terminations, 1);
}

TEST_F(QuickLookPreviewPanelTest, OpeningTheFileOnShowClosesItToo)
{
    open(itemOf("a", "Alpha"));
    ASSERT_TRUE(waitUntil([&] { return controller()->window() != nullptr; }));
    open(itemOf("a", "Alpha, renamed"));
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; }, 30000));
    EXPECT_FALSE(controller()->window());
}

TEST_F(QuickLookPreviewPanelTest, AClearedSelectionClosesAtOnceAndEndsTheRequestAMomentLater)
{
    panel.selectionChanged(itemOf("a", "Alpha"));
    spinFor(50);
    EXPECT_FALSE(controller()->window()) << "no panel and no request: the selection is dropped";

    open(itemOf("a", "Alpha"));
    ASSERT_TRUE(waitUntil([&] { return controller()->window() != nullptr; }));
    panel.selectionChanged(std::nullopt);
    EXPECT_FALSE(controller()->window()) << "no fade";
    EXPECT_FALSE(panel.item);
    EXPECT_TRUE(panel.isRequestedToOpen);
    ASSERT_TRUE(waitUntil([&] { return !panel.isRequestedToOpen; }, 15000));
    EXPECT_FALSE(panel.timer);
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; }, 30000));
}

TEST_F(QuickLookPreviewPanelTest, LevelsFollowTheMainApplicationOnlyWhileThePanelExists)
{
    controller()->setLevel(QuickLookPreviewPanelWindowController::kFloatingLevel);
    EXPECT_EQ(controller()->level(), QuickLookPreviewPanelWindowController::kNormalLevel) << "no panel: nothing";

    open(itemOf("a", "Alpha"));
    ASSERT_TRUE(waitUntil([&] { return controller()->window() != nullptr; }));
    QWindow* native = controller()->window()->windowHandle();
    ASSERT_TRUE(native);
    controller()->setLevel(QuickLookPreviewPanelWindowController::kNormalLevel);
    EXPECT_FALSE(native->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(controller()->window()->isVisible()) << "a level change keeps the panel on screen";
    controller()->setLevel(QuickLookPreviewPanelWindowController::kFloatingLevel);
    EXPECT_TRUE(native->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(controller()->window()->isVisible());
}

TEST(QuickLookContentModelTest, TheSameItemTwicePublishesOnce)
{
    QuickLookPreviewPanelContentItemModel model;
    struct {
        int n = 0;
        int count() const { return n; }
    } changes;
    QObject::connect(&model, &platform::ObservableModel::changed, [&changes] { ++changes.n; });
    const QuickViewGoogleItem item = itemOf("a", "Alpha");
    model.setItem(item);
    model.setItem(item);
    // Each change is announced on the next turn, so a second one would be in by the marker.
    ASSERT_TRUE(nextTurn());
    EXPECT_EQ(changes.count(), 1);
    model.setItem(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 2; }));
    EXPECT_FALSE(model.url());
    EXPECT_FALSE(QuickLookPreviewPanelContentItemModel::previewURL("no url at all"));
}

TEST(QuickLookURLTest, OnlyTheSchemeWithOpenFirstOpens)
{
    struct Row {
        const char* name;
        const char* url;
        bool opens;
    };
    const std::vector<Row> rows = {
        {"the open URL", "com.quandelmorrix.quicklook:action?open", true},
        {"open first, more after", "com.quandelmorrix.quicklook:action?open=1&close", true},
        {"the host is not looked at", "com.quandelmorrix.quicklook:other?open", true},
        {"open second", "com.quandelmorrix.quicklook:action?close&open", false},
        {"no query", "com.quandelmorrix.quicklook:action", false},
        {"another scheme", "com.quandelmorrix.gtovra:action?open", false},
        {"the web", "https://example.com/?open", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(quicklook::AppDelegate::isOpenURL(QUrl(row.url)), row.opens) << row.name;
}

TEST(QuickLookToolbarTest, FollowsTheModelAndItsButtonShowsHoverAndPress)
{
    QuickLookPreviewPanelContentItemModel model;
    QuickLookPreviewPanelContentView view(&model, {}, nullptr, nullptr);
    QuickLookPreviewPaneltoolbar* toolbar = view.toolbar();
    EXPECT_EQ(toolbar->title(), "") << "no item";
    EXPECT_EQ(toolbar->openButtonText(), "Open with ");

    // No browser chosen and a desktop without one: "Unknown"; the item's name is shown as it is.
    QTemporaryDir desktop;
    ASSERT_TRUE(desktop.isValid());
    const QByteArray folder = desktop.path().toUtf8();
    dt::test::ScopedVariable configHome("XDG_CONFIG_HOME", folder), configDirs("XDG_CONFIG_DIRS", folder),
        dataHome("XDG_DATA_HOME", folder), dataDirs("XDG_DATA_DIRS", folder);
    QuickViewGoogleItem item = itemOf("a", "<i>Alpha</i>");
    model.setItem(item);
    ASSERT_TRUE(waitUntil([&] { return toolbar->title() == "<i>Alpha</i>"; }));
    EXPECT_EQ(toolbar->openButtonText(), "Open with Unknown");

    // Absent actions make the buttons do nothing.
    toolbar->openButton()->click();
    toolbar->closeButton()->click();

    QLPreviewButton* button = toolbar->openButton();
    EXPECT_EQ(button->fillOpacity(), 0.0) << "clear at rest";
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->fillOpacity(), 0.08) << "light under the pointer";
    button->setDown(true);
    EXPECT_EQ(button->fillOpacity(), 0.15) << "darker while pressed";
    button->setDown(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->fillOpacity(), 0.0);
}
