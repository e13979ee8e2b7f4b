/*
 * Checks that each of the six provider-item pictures loads as a 256×256 image at device pixel
 * ratio 2, paints more than a tenth of its area, reads the same on every call and differs from the
 * others. It also checks that the dark-appearance answer follows the application palette's window
 * and text colours.
 */
#include "datalayer/ui/KQProviderItemImages.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

// Pixels that are not fully transparent: an image that loaded but drew nothing has none.
int paintedPixels(const QImage& image) {
    // Converting first lets qAlpha read every pixel the same way whatever format the picture came
    // in. An image without an alpha channel becomes fully opaque here, so all of its pixels count
    // as painted.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int painted = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            painted += qAlpha(argb.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return painted;
}

TEST(KQProviderItemImagesGuiTest, EveryPictureLoadsAndDrawsSomething) {
    const std::vector<std::pair<const char*, QImage (*)()>> pictures = {
        {"trashLightEmpty", &KQProviderItemImages::trashLightEmpty},
        {"trashLightFull", &KQProviderItemImages::trashLightFull},
        {"trashDarkEmpty", &KQProviderItemImages::trashDarkEmpty},
        {"trashDarkFull", &KQProviderItemImages::trashDarkFull},
        {"sharedIcon", &KQProviderItemImages::sharedIcon},
        {"searchIcon", &KQProviderItemImages::searchIcon},
    };
    QList<QImage> seen;
    for (const auto& [name, read] : pictures) {
        SCOPED_TRACE(name);
        const QImage image = read();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(256, 256));
        // The device-independent size is the pixel size divided by the device pixel ratio, so 256
        // pixels shown as 128 means a ratio of 2.
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(128, 128));
        // 256 * 256 / 10 is 65536 / 10, which integer division makes 6553, so at least 6554 pixels
        // must have some alpha.
        EXPECT_GT(paintedPixels(image), 256 * 256 / 10);
        EXPECT_EQ(read(), image) << "each read draws the same picture";
        // QImage equality compares pixels, so two names that draw identical pictures fail here.
        EXPECT_FALSE(seen.contains(image)) << "a picture of its own";
        seen.append(image);
    }
}

TEST(KQProviderItemImagesGuiTest, DarkAppearanceFollowsThePalette) {
    const QPalette original = QGuiApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    QGuiApplication::setPalette(dark);
    EXPECT_TRUE(KQProviderItemImages::isDarkAppearance());

    QPalette light;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    light.setColor(QPalette::WindowText, QColor(20, 20, 20));
    QGuiApplication::setPalette(light);
    EXPECT_FALSE(KQProviderItemImages::isDarkAppearance());
    // The startup palette is put back so later tests do not inherit the light one. Only EXPECTs
    // precede this line, so it runs even when they fail.
    QGuiApplication::setPalette(original);
}

}  // namespace
