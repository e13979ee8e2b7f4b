// The real popover window with an account on the fake Drive, shown as the status item shows
// it: its Recent files with their icons, the no-account page, and the offline banner over the
// content. The pictures are left in the build folder to be looked at.

#include "tests/menubar/ui/PopoverFixture.h"
#include "tests/support/NextTurn.h"

#include "app/shared/IconDocumentBuilder.h"
#include "menubar/ui/ContentViewErrorView.h"
#include "menubar/ui/MenuBarPopover.h"
#include "menubar/ui/MiniTovraRowView.h"
#include "menubar/ui/MiniTovraSelectedListView.h"
#include "menubar/ui/MiniTovraSelectorRecentStarred.h"
#include "menubar/ui/MiniTovraSelectorRecentStarredButton.h"

#include <QImage>
#include <QTest>

using dt::test::nextTurn;
using dt::test::waitUntil;
using namespace menubar;

namespace {

// Unlike the row tests, these build their own models through the fixture's makeModels instead of
// the shared one.
class PopoverScreenshotTest : public dt::test::menubar::PopoverTest {
protected:
    void show(MenuBarPopover& popover)
    {
        popover.resizeToContent();
        popover.popover()->move(200, 100);
        popover.popover()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.popover()));
        // One more turn of the event loop lets the popover finish its layout before anything is
        // grabbed.
        ASSERT_TRUE(nextTurn()) << "the popover laid out";
    }

    static QImage save(MenuBarPopover& popover, const QString& name)
    {
        // Renders the popover window alone into an image in device pixels, not the screen around
        // it.
        const QImage image = popover.popover()->grab().toImage();
        // EXPECT rather than ASSERT, so the image is still returned for pixel checks when saving
        // fails.
        EXPECT_TRUE(image.save(QString(DT_SCREENSHOT_DIR) + "/" + name));
        return image;
    }
};

TEST_F(PopoverScreenshotTest, RecentFilesWithTheirIconsUnderTheSelectedCategory)
{
    const QString email = uniqueEmail("ann");
    seedAccount(email);
    addFile(email, "Quarterly budget", 5, QJsonObject{{"mimeType", "application/vnd.google-apps.spreadsheet"}});
    addFile(email, "Team meeting notes", 10, QJsonObject{{"mimeType", "application/vnd.google-apps.document"}});
    addFile(email, "Product launch", 20, QJsonObject{{"mimeType", "application/vnd.google-apps.presentation"}});
    addFile(email, "Invoice March.pdf", 30, QJsonObject{{"mimeType", "application/pdf"}});
    addFile(email, "Holiday photo.png", 40, QJsonObject{{"mimeType", "image/png"}});
    // A name much wider than a row, to show how it is drawn.
    addFile(email, "A very long file name that does not fit in the popover's row at all.txt", 50);
    makeModels();
    MenuBarPopover popover(model.get());
    show(popover);
    ASSERT_TRUE(waitUntil([&] { return popover.contentView()->list()->rows().size() == 6; }));
    // The icons for the three Google kinds render asynchronously; the next turn lets the rows pick
    // them up.
    ASSERT_TRUE(waitUntil([] {
        return IconDocumentBuilder::shared().isRendered("gsheet") && IconDocumentBuilder::shared().isRendered("gdoc")
               && IconDocumentBuilder::shared().isRendered("gslides");
    }));
    ASSERT_TRUE(nextTurn()) << "the rows took the rendered icons";
    const QImage image = save(popover, "popover-recent.png");

    // The accent bar under Recent, none under Starred.
    const auto* recent = popover.contentView()->selector()->buttons().at(0);
    const auto* starred = popover.contentView()->selector()->buttons().at(1);
    // Widget points are in logical pixels and the image is in device pixels; at ratio 2, a widget
    // point (10, 10) reads image pixel (20, 20).
    const qreal ratio = image.devicePixelRatio();
    auto pixelAt = [&](const QWidget* widget, QPoint point) {
        const QPoint at = widget->mapTo(popover.popover(), point) * ratio;
        return image.pixelColor(at);
    };
    // Sampled 2 px above each button's bottom edge at its centre: Recent's pixel has its
    // foreground colour, and Starred's differs from it.
    EXPECT_EQ(pixelAt(recent, QPoint(recent->width() / 2, recent->height() - 2)), recent->foreground());
    EXPECT_NE(pixelAt(starred, QPoint(starred->width() / 2, starred->height() - 2)), recent->foreground());
}

TEST_F(PopoverScreenshotTest, TheNoAccountPage)
{
    // With no accounts makeModels waits for nothing, so the popover shows its no-account page.
    makeModels();
    ASSERT_TRUE(model->users().isEmpty());
    MenuBarPopover popover(model.get());
    show(popover);
    save(popover, "popover-noaccount.png");
}

TEST_F(PopoverScreenshotTest, TheOfflineBannerOverTheContent)
{
    const QString email = uniqueEmail("ann");
    seedAccount(email);
    addFile(email, "Team meeting notes", 10, QJsonObject{{"mimeType", "application/vnd.google-apps.document"}});
    addFile(email, "Invoice March.pdf", 30, QJsonObject{{"mimeType", "application/pdf"}});
    makeModels();
    MenuBarPopover popover(model.get());
    show(popover);
    ASSERT_TRUE(waitUntil([&] { return popover.contentView()->list()->rows().size() == 2; }));
    setOnline(false);
    ContentViewErrorView* errors = popover.contentView()->errorView();
    // Waits until the offline banner is visible and its top lines up with the content column's
    // top, so it lies over the content.
    ASSERT_TRUE(waitUntil([&] {
        return errors->offlineBanner()->isVisible()
               && errors->offlineBanner()->y() == popover.contentView()->column()->y();
    }));
    ASSERT_TRUE(nextTurn()) << "the banner laid out";
    const QImage image = save(popover, "popover-offline.png");
    // A point 10 px into the banner, scaled to device pixels, must have the banner's offline
    // colour.
    const QPoint inside = errors->offlineBanner()->mapTo(popover.popover(), QPoint(10, 10)) * image.devicePixelRatio();
    EXPECT_EQ(image.pixelColor(inside), ContentViewErrorView::offlineColour);
}

}  // namespace
