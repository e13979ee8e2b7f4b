// The status item's picture as drawn for the tray, read pixel by pixel: the program's icon,
// faded under a blue bar while a transfer runs, the red triangle while offline and the orange
// one above it after a Drive error, fed by the real models and notifications. One picture of
// the states side by side is left in the build folder to be looked at.

#include "tests/menubar/MenuBarFixture.h"

#include "app/shared/ErrorPageModel.h"
#include "datalayer/DatabaseErrors.h"
#include "menubar/MenuBarButtonView.h"
#include "menubar/ProgressViewModel.h"

#include <QPainter>

using dt::test::waitUntil;
using menubar::MenuBarButtonView;

namespace {

// Pictures are read at 44 pixels: two pixels a point.
constexpr int kPixels = 2 * MenuBarButtonView::pointSize;

QColor at(const QImage& image, QPointF points)
{
    return image.pixelColor((points * kPixels / MenuBarButtonView::pointSize).toPoint());
}

bool isRed(const QColor& c)
{
    return c.alpha() > 200 && c.red() > 200 && c.green() < 110 && c.blue() < 110;
}

bool isOrange(const QColor& c)
{
    return c.alpha() > 200 && c.red() > 200 && c.green() > 110 && c.green() < 190 && c.blue() < 70;
}

bool isBlue(const QColor& c)
{
    return c.alpha() > 200 && c.blue() > 200 && c.red() < 60 && c.green() < 160;
}

bool anyPixel(const QImage& image, const std::function<bool(const QColor&)>& test)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (test(image.pixelColor(x, y)))
                return true;
        }
    }
    return false;
}

// Points of the 22-point picture: inside the program's icon, clear of the bar and of the
// triangles' box; on the bar's line; the inset triangle's core (the red one's mark is cut out
// there); a corner of the red triangle that the orange one leaves open.
const QPointF kIconBody(5.5, 14);
const qreal kBarLine = 11;
const QPointF kInsetCore(13, 16.1);
const QPointF kRedCorner(10.1, 18.3);

class MenuBarButtonViewTest : public dt::test::menubar::MenuBarTest {
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        errors = std::make_unique<ErrorPageModel>();
        view = std::make_unique<MenuBarButtonView>(&progress, errors.get());
        view->setIconColor(Qt::black);
    }

    void TearDown() override
    {
        view.reset();
        errors.reset();
        MenuBarTest::TearDown();
    }

    void setTransferring(bool transferring)
    {
        progress.setDownloadProgressVisible(transferring);
        ASSERT_TRUE(waitUntil([&] { return view->isAnimating() == transferring; }));
    }

    menubar::ProgressViewModel progress;
    std::unique_ptr<ErrorPageModel> errors;
    std::unique_ptr<MenuBarButtonView> view;
};

TEST_F(MenuBarButtonViewTest, TheLayersShowTheTransferTheConnectionAndTheLastError)
{
    QList<QImage> states;
    const QImage idle = view->image(kPixels);
    states << idle;
    EXPECT_GT(at(idle, kIconBody).alpha(), 240) << "the icon at full strength";
    EXPECT_FALSE(anyPixel(idle, isBlue) || anyPixel(idle, isRed) || anyPixel(idle, isOrange));
    EXPECT_FALSE(view->isAnimating()) << "no frames without the bar";
    const QList<QSize> sizes = view->icon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(22, 22)) && sizes.contains(QSize(44, 44)));

    // A transfer fades the icon under a moving bar.
    view->frameIntervalMs = 10;
    setTransferring(true);
    int iconChanges = 0;
    QObject::connect(view.get(), &MenuBarButtonView::iconChanged, view.get(), [&] { ++iconChanges; });
    const QImage transferring = view->image(kPixels);
    states << transferring;
    EXPECT_NEAR(at(transferring, kIconBody).alpha(), 0.2 * 255, 12) << "faded to a fifth";
    bool barOnItsLine = false;
    for (int x = 0; x < kPixels; ++x)
        barOnItsLine = barOnItsLine || isBlue(transferring.pixelColor(x, int(kBarLine * 2)));
    const int frame = view->frame();
    ASSERT_TRUE(waitUntil([&] { return view->frame() != frame && iconChanges > 0; }));
    const bool moved = waitUntil([&] { return view->image(kPixels) != transferring; });
    EXPECT_TRUE(barOnItsLine);
    EXPECT_TRUE(moved) << "the bar sweeps";
    setTransferring(false);
    EXPECT_TRUE(view->image(kPixels) == idle) << "back to the plain icon";

    // Offline: the red triangle, from the connectivity itself.
    setOnline(false);
    ASSERT_TRUE(waitUntil([&] { return isRed(at(view->icon().pixmap(kPixels).toImage(), kRedCorner)); }));
    const QImage offline = view->image(kPixels);
    states << offline;
    EXPECT_FALSE(anyPixel(offline, isOrange));

    // A Drive error while offline: the orange triangle above the red one.
    GDatabaseManager::notifyError(DatabaseErrors::error403());
    ASSERT_TRUE(waitUntil([&] { return errors->showingOtherError; }));
    EXPECT_TRUE(waitUntil([&] { return isOrange(at(view->image(kPixels), kInsetCore)); })) << "the orange triangle drawn";
    const QImage both = view->image(kPixels);
    states << both;
    EXPECT_TRUE(isOrange(at(both, kInsetCore))) << "orange on top";
    EXPECT_TRUE(isRed(at(both, kRedCorner))) << "red still shows around it";

    // Online again: the orange one alone, until its time is up.
    setOnline(true);
    ASSERT_TRUE(waitUntil([&] { return !errors->showingNoNetworkConnection; }));
    EXPECT_TRUE(waitUntil([&] { return !anyPixel(view->image(kPixels), isRed); })) << "the red triangle gone";
    const QImage error = view->image(kPixels);
    states << error;
    EXPECT_TRUE(isOrange(at(error, kInsetCore)));
    EXPECT_FALSE(anyPixel(error, isRed));
    errors->hideOtherError();
    EXPECT_TRUE(waitUntil([&] { return view->image(kPixels) == idle; })) << "back to the plain icon";

    // Everything at once, then the strip to look at.
    setTransferring(true);
    setOnline(false);
    errors->showOtherError();
    EXPECT_TRUE(waitUntil([&] {
        const QImage all = view->image(kPixels);
        return isOrange(at(all, kInsetCore)) && isRed(at(all, kRedCorner));
    })) << "both triangles over the transfer";
    states << view->image(kPixels);
    QImage strip(kPixels * states.size() * 4, kPixels * 4, QImage::Format_ARGB32_Premultiplied);
    strip.fill(QColor(236, 236, 236));
    {
        QPainter painter(&strip);
        for (int i = 0; i < states.size(); ++i)
            painter.drawImage(QRect(i * kPixels * 4, 0, kPixels * 4, kPixels * 4), states[i]);
    }
    EXPECT_TRUE(strip.save(QString(DT_SCREENSHOT_DIR) + "/menubar-status-icon.png"));
}

}  // namespace
