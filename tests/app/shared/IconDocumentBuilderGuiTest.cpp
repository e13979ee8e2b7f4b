// The drawn pages of the five Google kinds and the system icons of every other type: what a
// lookup answers before and after a kind is drawn, and what the page looks like.

#include "app/shared/IconDocumentBuilder.h"

#include "datalayer/KQProviderItem.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QGuiApplication>
#include <gtest/gtest.h>

using dt::test::waitUntil;

namespace {

platform::ContentType typeOfExtension(const QString& extension)
{
    return *platform::ContentType::fromFilenameExtension(extension);
}

QImage pixelsOf(const QIcon& icon)
{
    return icon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool sameIcon(const QIcon& a, const QIcon& b)
{
    return a.cacheKey() == b.cacheKey() || pixelsOf(a) == pixelsOf(b);
}

// A pixel of the page at a canvas point (the canvas lies inside the padding).
QColor canvasPixel(const QImage& page, int x, int y)
{
    return page.pixelColor(IconDocumentBuilder::padding + x, IconDocumentBuilder::padding + y);
}

bool isGrey(const QColor& c, int level, int tolerance)
{
    return c.alpha() == 255 && std::abs(c.red() - level) <= tolerance && c.red() == c.green() && c.green() == c.blue();
}

TEST(IconDocumentBuilder, LookupsAnswerTheSystemIconUntilTheKindIsDrawnThenTheDrawnPage)
{
    // As the program does: the widget style's file and folder icons are the last resort.
    IconDocumentBuilder::setFileIconProvider([](bool isFolder) {
        return QFileIconProvider().icon(isFolder ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
    });
    IconDocumentBuilder& builder = IconDocumentBuilder::shared();
    const platform::ContentType sheet = typeOfExtension("gsheet");
    QStringList order;
    QObject::connect(&builder, &IconDocumentBuilder::kindRendered, [&](const QString& kind) { order << kind; });

    // Nothing is drawn in the turn the builder is made.
    const QIcon before = builder.icon(sheet);
    EXPECT_FALSE(before.isNull());
    EXPECT_FALSE(builder.isRendered("gsheet"));

    ASSERT_TRUE(waitUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, QStringList({"gdoc", "gform", "gsheet", "gslides", "gdraw"}));
    const QIcon after = builder.icon(sheet);
    EXPECT_FALSE(sameIcon(before, after));
    EXPECT_EQ(after.availableSizes(), QList<QSize>{QSize(544, 544)});

    // A shortcut asks with its target's type.
    GData shortcut;
    shortcut.identifier = "shortcut";
    shortcut.filename = "Budget";
    shortcut.mimeType = "application/vnd.google-apps.shortcut";
    shortcut.shortcut_targetID = "sheet";
    shortcut.shortcut_targetMimeType = "application/vnd.google-apps.spreadsheet";
    EXPECT_TRUE(sameIcon(builder.icon(KQProviderItem(shortcut).contentImageType()), after));

    QList<QIcon> drawn;
    for (const QString& kind : IconDocumentBuilder::kinds())
        drawn << builder.icon(typeOfExtension(kind));
    const struct {
        const char* name;
        platform::ContentType type;
    } others[] = {
        {"a PDF", platform::ContentType::pdf()},
        {"a folder", platform::ContentType::folder()},
        {"a type without an extension", *platform::ContentType::fromMimeType("application/x-dt-unheard-of")},
        {"an unknown extension", typeOfExtension("zzqx")},
        {"a Google kind's name inside another extension", typeOfExtension("gdocx")},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        const QIcon icon = builder.icon(other.type);
        EXPECT_FALSE(icon.isNull());
        for (const QIcon& page : drawn)
            EXPECT_FALSE(sameIcon(icon, page));
        EXPECT_EQ(builder.icon(other.type).cacheKey(), icon.cacheKey()) << "cached per type";
    }
    EXPECT_TRUE(platform::ContentType::fromMimeType("application/x-dt-unheard-of")->preferredFilenameExtension().isEmpty());
}

TEST(IconDocumentBuilder, ThePageHasItsGradientFoldShadowAndCapitalName)
{
    const QImage page = IconDocumentBuilder::render("gdoc");
    ASSERT_EQ(page.size(), QSize(544, 544));
    EXPECT_EQ(page.format(), QImage::Format_ARGB32_Premultiplied);

    // Looked at by a person once; kept beside the test.
    for (const QString& kind : IconDocumentBuilder::kinds())
        IconDocumentBuilder::render(kind).save(QDir(QCoreApplication::applicationDirPath()).filePath("kind-" + kind + ".png"));

    // The page is lit from 239 at its top to 251 at its bottom (it spans y 13.5 to 498.5).
    EXPECT_TRUE(isGrey(canvasPixel(page, 100, 30), 240, 2)) << canvasPixel(page, 100, 30).name().toStdString();
    EXPECT_TRUE(isGrey(canvasPixel(page, 100, 480), 250, 2)) << canvasPixel(page, 100, 480).name().toStdString();
    // Outside the page and its shadows: nothing.
    EXPECT_EQ(page.pixelColor(4, 4).alpha(), 0);
    EXPECT_EQ(canvasPixel(page, 40, 256).alpha(), 0);
    // The page's shadow falls 9 below it, half transparent at most.
    const QColor below = canvasPixel(page, 256, 503);
    EXPECT_GT(below.alpha(), 10);
    EXPECT_LT(below.alpha(), 100);
    EXPECT_LT(below.red(), 20) << "black";
    // The fold: an opaque grey between its stops, lighter than the page's shadow under it.
    const QColor fold = canvasPixel(page, 320, 130);
    EXPECT_EQ(fold.alpha(), 255);
    EXPECT_EQ(fold.red(), fold.blue());
    EXPECT_GE(fold.red(), 224);
    EXPECT_LE(fold.red(), 253);
    // The cut corner beyond the fold shows the fold's shadow, not the page.
    const QColor corner = canvasPixel(page, 436, 14);
    EXPECT_LT(corner.alpha(), 255);

    // The name: grey 123 in the band that ends 40 above the canvas's bottom, different words
    // for different kinds.
    const auto nameBand = [](const QImage& image) {
        QImage band = image.copy(IconDocumentBuilder::padding, IconDocumentBuilder::padding + 380, 512, 92);
        int ink = 0;
        for (int y = 0; y < band.height(); ++y) {
            for (int x = 0; x < band.width(); ++x)
                ink += isGrey(band.pixelColor(x, y), 123, 12);
        }
        return std::pair(band, ink);
    };
    const auto [docBand, docInk] = nameBand(page);
    const auto [formBand, formInk] = nameBand(IconDocumentBuilder::render("gform"));
    EXPECT_GT(docInk, 300);
    EXPECT_GT(formInk, 300);
    EXPECT_NE(docBand, formBand);
    // Nothing of the name below its 40-pixel margin.
    int inkBelow = 0;
    for (int x = 0; x < 512; ++x)
        inkBelow += isGrey(canvasPixel(page, x, 490), 123, 12);
    EXPECT_EQ(inkBelow, 0);
}

}  // namespace
