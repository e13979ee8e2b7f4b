// The widget's entry view rendered as the host shows it: the rows each family holds and where
// they sit, the texts without an account or without files, the background and rows of each
// appearance against the system's scheme, and a row that opens its file in the browser: on
// Google's host by default, on the configured web root in the browser chosen in the settings.

#include "widget/DriveTovraWidgetEntryView.h"
#include "widget/GDocsTovraMediumItemView.h"

#include "datalayer/GDownloadWorker.h"
#include "googleapi/EndpointSettings.h"
#include "platform/widgetkit/WidgetFamily.h"
#include "tests/app/shared/ChosenBrowser.h"
#include "tests/app/shared/RecordingBrowser.h"
#include "tests/support/TestSupport.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using dt::test::waitUntil;
using platform::widgetkit::WidgetFamily;

namespace {

// Without an identifier, one is derived from the name, so "a" becomes "id-a". Every item is
// text/plain.
KQProviderItem item(const QString& name, const QString& identifier = {})
{
    GData data;
    data.identifier = identifier.isEmpty() ? "id-" + name : identifier;
    data.filename = name;
    data.mimeType = "text/plain";
    return KQProviderItem(data);
}

// Names run "file 1" … "file count" in order, which the row tests match against positions.
QList<KQProviderItem> files(int count)
{
    QList<KQProviderItem> items;
    for (int i = 1; i <= count; ++i)
        items << item(QString("file %1").arg(i));
    return items;
}

// A nullopt `data` stands for no account, and an empty list stands for an account with no files.
// The appearance string is used as both identifier and display text.
SimpleEntry entry(std::optional<QList<KQProviderItem>> data, std::optional<QString> appearance = std::nullopt)
{
    ConfigurationIntent configuration;
    if (appearance)
        configuration.setAppearance(Appearance(*appearance, *appearance));
    return SimpleEntry(QDateTime::currentDateTimeUtc(), configuration, std::move(data));
}

// The view in a window of the family's size, laid out as the host shows it.
struct Shown {
    // A single processEvents after show lets the view lay out its rows before the tests read
    // geometry or render.
    Shown(SimpleEntry shownEntry, WidgetFamily family) : view(std::move(shownEntry), family)
    {
        view.resize(platform::widgetkit::widgetFamilySize(family));
        view.show();
        QCoreApplication::processEvents();
    }

    QImage render()
    {
        // The image starts transparent, so any pixel the view leaves unpainted has alpha 0 and
        // fails near(), which demands full opacity.
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        view.render(&image);
        return image;
    }

    QList<GDocsTovraMediumItemView*> rows() const
    {
        QList<GDocsTovraMediumItemView*> found = view.findChildren<GDocsTovraMediumItemView*>();
        // findChildren gives no layout order, so rows are sorted by y to make index 0 the top row.
        std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return found;
    }

    // The row's origin is mapped into the view's coordinates so frames can be compared with the
    // view's size and padding.
    QRect rowFrame(GDocsTovraMediumItemView* row) const { return QRect(row->mapTo(&view, QPoint()), row->size()); }

    DriveTovraWidgetEntryView view;
};

// Each channel must lie within `tolerance` and alpha must be 255. For example, (244, 242, 249,
// 255) is near (243, 243, 248) at tolerance 2.
bool near(QRgb pixel, const QColor& expected, int tolerance = 2)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
           std::abs(qBlue(pixel) - expected.blue()) <= tolerance && qAlpha(pixel) == 255;
}

std::string describe(QRgb pixel)
{
    return QString("(%1, %2, %3, %4)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel)).arg(qAlpha(pixel)).toStdString();
}

// The application palette (the system's scheme) for one test, put back afterwards.
class SystemScheme {
public:
    // The current application palette is saved first and restored in the destructor, so a test's
    // scheme does not leak into the next table row or test.
    explicit SystemScheme(bool dark) : m_saved(QApplication::palette())
    {
        QApplication::setPalette(dark ? QPalette(QColor(40, 40, 40)) : QPalette(QColor(236, 236, 236)));
    }
    ~SystemScheme() { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

TEST(DriveTovraWidgetEntryViewTest, RowsEachFamilyHoldsSitAtTheTop)
{
    struct Row {
        const char* name;
        WidgetFamily family;
        int files;
        int rows;
        bool fillsToTheBottom;
    };
    const std::vector<Row> table{
        {"medium, two files: two rows at the top", WidgetFamily::systemMedium, 2, 2, false},
        {"medium, ten files: the first three", WidgetFamily::systemMedium, 10, 3, true},
        {"large, ten files: the first seven", WidgetFamily::systemLarge, 10, 7, true},
        {"large, exactly seven: no space after them", WidgetFamily::systemLarge, 7, 7, true},
        {"large, six files: the rest of the height empty", WidgetFamily::systemLarge, 6, 6, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        Shown shown(entry(files(row.files)), row.family);
        const auto rows = shown.rows();
        ASSERT_EQ(rows.size(), row.rows);
        // The full row height expected per family: 45 px on large, 46 px on medium.
        const int cell = row.family == WidgetFamily::systemLarge ? 45 : 46;
        const int height = shown.view.height();
        EXPECT_EQ(shown.rowFrame(rows.first()).top(), 8) << "8 in from the top";
        for (int index = 0; index < rows.size(); ++index) {
            const QRect frame = shown.rowFrame(rows.at(index));
            EXPECT_EQ(rows.at(index)->item.filenameNoExt, QString("file %1").arg(index + 1)) << "in array order";
            EXPECT_EQ(frame.left(), 8);
            EXPECT_EQ(frame.right(), shown.view.width() - 1 - 8);
            EXPECT_LE(frame.height(), cell);
            EXPECT_GE(frame.height(), cell - 2) << "shrunk only to fit the window";
            if (index > 0) {
                // QRect::bottom() is top + height − 1, so subtracting one more yields the empty
                // gap between rows.
                EXPECT_EQ(frame.top() - shown.rowFrame(rows.at(index - 1)).bottom() - 1, 4) << "4 apart";
            }
        }
        const int lastBottom = shown.rowFrame(rows.last()).bottom();
        if (row.fillsToTheBottom)
            EXPECT_EQ(lastBottom, height - 1 - 8);
        else {
            // When the rows do not fill the view they keep full height from the top. Worked
            // example, medium with two rows: 8 + 2·46 + 1·4 − 1 = 103.
            EXPECT_EQ(lastBottom, 8 + row.rows * cell + (row.rows - 1) * 4 - 1) << "full height, from the top";
            EXPECT_LT(lastBottom, height - 1 - 8);
        }
    }
}

TEST(DriveTovraWidgetEntryViewTest, WithoutAnAccountOrFilesATextIsCentred)
{
    struct Row {
        const char* name;
        std::optional<QList<KQProviderItem>> data;
        WidgetFamily family;
        QString text;
    };
    const std::vector<Row> table{
        {"no account, medium", std::nullopt, WidgetFamily::systemMedium, "No user available"},
        {"no account, large", std::nullopt, WidgetFamily::systemLarge, "No user available"},
        {"no files, medium", QList<KQProviderItem>(), WidgetFamily::systemMedium, "No files"},
        {"no files, large", QList<KQProviderItem>(), WidgetFamily::systemLarge, "No files"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        Shown shown(entry(row.data), row.family);
        EXPECT_TRUE(shown.rows().isEmpty());
        QStringList read;
        // Every child is collected that has an accessible name; exactly one, the message, may have
        // one, and no rows.
        for (QWidget* child : shown.view.findChildren<QWidget*>()) {
            if (!child->accessibleName().isEmpty())
                read << child->accessibleName();
        }
        EXPECT_EQ(read, QStringList{row.text});
        // The drawn text's box is centred both ways.
        const QImage image = shown.render();
        // The background is sampled one pixel in from the corner; every pixel that differs counts
        // as ink.
        const QRgb background = image.pixel(1, 1);
        QRect ink;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != background)
                    ink |= QRect(x, y, 1, 1);
            }
        }
        ASSERT_FALSE(ink.isEmpty());
        // The ink box's centre must lie within 3 px of the image centre on each axis.
        EXPECT_LE(std::abs(ink.center().x() - image.width() / 2), 3) << ink.x() << "+" << ink.width();
        EXPECT_LE(std::abs(ink.center().y() - image.height() / 2), 3) << ink.y() << "+" << ink.height();
    }
}

TEST(DriveTovraWidgetEntryViewTest, TheChosenAppearanceOrTheSystemsSetsBackgroundAndRows)
{
    const QColor light(243, 243, 248), dark(25, 25, 35);
    // White at 8 % over the dark background.
    const QColor darkRow(25 + (255 - 25) * 8 / 100, 25 + (255 - 25) * 8 / 100, 35 + (255 - 35) * 8 / 100);
    struct Row {
        const char* name;
        std::optional<QString> appearance;
        bool systemDark;
        QColor background;
        QColor row;
    };
    // "2" forces dark, "1" forces light and "0" follows the system. Both an absent appearance and
    // unrecognised strings such as "3" or "dark" follow the system as well.
    const std::vector<Row> table{
        {"dark chosen, system light", "2", false, dark, darkRow},
        {"light chosen, system dark", "1", true, light, Qt::white},
        {"auto, system light", "0", false, light, Qt::white},
        {"auto, system dark", "0", true, dark, darkRow},
        {"none chosen, system dark", std::nullopt, true, dark, darkRow},
        {"unknown appearance, system light", "3", false, light, Qt::white},
        {"unknown appearance, system dark", "dark", true, dark, darkRow},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        SystemScheme system(row.systemDark);
        Shown shown(entry(files(2), row.appearance), WidgetFamily::systemMedium);
        const QImage image = shown.render();
        // The two opposite corners plus (4, 80), a point inside the 8-px left margin beside the
        // rows.
        for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1), QPoint(4, 80)})
            EXPECT_TRUE(near(image.pixel(corner), row.background)) << describe(image.pixel(corner));
        // The middle of a row's right part, away from the icon and the name.
        const QRect frame = shown.rowFrame(shown.rows().first());
        const QPoint inRow(frame.right() - 12, frame.center().y());
        EXPECT_TRUE(near(image.pixel(inRow), row.row)) << describe(image.pixel(inRow));
        // Rounded: the row's very corner shows the background.
        EXPECT_TRUE(near(image.pixel(frame.topLeft()), row.background, 12)) << describe(image.pixel(frame.topLeft()));
        // The name is drawn in the scheme's text colour: dark on light, light on dark.
        const bool darkScheme = row.background == dark;
        int contrasting = 0;
        // Columns from 50 px in to 20 px before the right edge are scanned. Each pixel with
        // lightness above 200 (dark scheme) or below 60 (light scheme) adds one, because a bool
        // converts to 0 or 1.
        for (int x = frame.left() + 50; x < frame.right() - 20; ++x) {
            for (int y = frame.top(); y <= frame.bottom(); ++y) {
                const int lightness = QColor(image.pixel(x, y)).lightness();
                contrasting += darkScheme ? lightness > 200 : lightness < 60;
            }
        }
        EXPECT_GT(contrasting, 10) << "a readable name";
    }
}

TEST(DriveTovraWidgetEntryViewTest, NamesShowLiterallyOnOneLine)
{
    // Three hard names: HTML markup that must not be interpreted, an embedded newline and 1000
    // characters.
    const QString markup = "<b>Budget</b> &amp; plan", broken = "first line\nsecond line", longName(1000, QChar('w'));
    Shown shown(entry(QList<KQProviderItem>{item(markup), item(broken), item(longName)}), WidgetFamily::systemMedium);
    const auto rows = shown.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0)->accessibleName(), markup);
    EXPECT_EQ(rows.at(1)->accessibleName(), broken);
    EXPECT_EQ(rows.at(2)->accessibleName(), longName);
    EXPECT_EQ(shown.view.width(), 330) << "a long name never widens the widget";
    const QImage image = shown.render();
    // Nothing of a name is drawn past the row's trailing padding.
    for (GDocsTovraMediumItemView* row : rows) {
        const QRect frame = shown.rowFrame(row);
        // A band of 17 lines around the row's centre, in columns 7 to 2 px inside the right edge,
        // must stay the plain row colour.
        for (int y = frame.center().y() - 8; y <= frame.center().y() + 8; ++y) {
            for (int x = frame.right() - 7; x <= frame.right() - 2; ++x)
                EXPECT_TRUE(near(image.pixel(x, y), Qt::white)) << x << "," << y << describe(image.pixel(x, y));
        }
    }
}

TEST(DriveTovraWidgetEntryViewTest, ARowOpensItsFileOnTheDocsHostInTheBrowser)
{
    dt::test::app::RecordingBrowser browser;
    // An identifier Drive would never give, whose "&" and "#" must stay part of the value.
    const QString odd = "1a&id=evil#top";
    Shown shown(entry(QList<KQProviderItem>{item("plain", "1AbC_dEf-123"), item("odd", odd)}),
                WidgetFamily::systemMedium);
    const auto rows = shown.rows();
    ASSERT_EQ(rows.size(), 2);
    for (GDocsTovraMediumItemView* row : rows) {
        EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(row->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    }
    const QString plainAddress = GDownloadWorker::linkFileURL("1AbC_dEf-123").toString(QUrl::FullyEncoded);
    const QString oddAddress = GDownloadWorker::linkFileURL(odd).toString(QUrl::FullyEncoded);
    EXPECT_EQ(plainAddress, "https://docs.google.com/open?id=1AbC_dEf-123") << "an ordinary identifier as it stands";
    // Decoding the `id` query item must give back the whole identifier, which proves "&" and "#"
    // were percent-encoded rather than splitting the query.
    EXPECT_EQ(QUrlQuery(QUrl(oddAddress)).queryItemValue("id", QUrl::FullyDecoded), odd);

    // A click anywhere on the row, also on its name or its right end.
    QTest::mouseClick(rows.at(0), Qt::LeftButton, {}, QPoint(rows.at(0)->width() - 10, rows.at(0)->height() / 2));
    // The browser receives addresses asynchronously, so each step waits for the received count to
    // grow before checking it.
    ASSERT_TRUE(waitUntil([&] { return browser.received().size() == 1; }));
    EXPECT_EQ(browser.received(), QStringList{plainAddress});
    QTest::mouseClick(rows.at(1), Qt::LeftButton, {}, QPoint(60, rows.at(1)->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return browser.received().size() == 2; }));
    EXPECT_EQ(browser.received().at(1), oddAddress);

    // Keys, as on a button: Space and Enter on the focused row.
    rows.at(0)->setFocus();
    QTest::keyClick(rows.at(0), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return browser.received().size() == 3; }));
    QTest::keyClick(rows.at(0), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return browser.received().size() == 4; }));
    // Space and Return each open the file once more, so the third and fourth addresses are both
    // the plain row's.
    EXPECT_EQ(browser.received().mid(2), QStringList({plainAddress, plainAddress}));
}

// The same table as the other programs' ways of opening a file, with the widget's one way.
TEST(DriveTovraWidgetEntryViewTest, ARowOpensItsFilesPageOnTheConfiguredWebRootInTheChosenBrowser)
{
    dt::test::app::ChosenBrowser browser;
    fakedrive::FakeDriveServer server;
    ASSERT_TRUE(server.listen());
    server.addAccount("ann@example.com");
    const QString minutes =
        server.addFile("ann@example.com", {{"name", "Minutes.pdf"}, {"mimeType", "application/pdf"}});
    // Plain http on loopback, as the fake Drive's own settings name it.
    const QString root = server.baseUrl().toString();
    ASSERT_TRUE(root.startsWith("http://127.0.0.1:"));
    // The web root must be stored before the view is built, so the row's link uses the fake server
    // instead of Google's host.
    platform::UserDefaults::shared().setString(googleapi::endpointkeys::kDriveWebRoot, root);
    Shown shown(entry(QList<KQProviderItem>{item("Minutes.pdf", minutes)}), WidgetFamily::systemMedium);
    ASSERT_EQ(shown.rows().size(), 1);
    GDocsTovraMediumItemView* row = shown.rows().first();

    // The expected page is the root plus "/open?id=" and the file's identifier from the fake
    // server.
    dt::test::app::expectEachOpensItsPage(
        browser, {{"a click on the widget's row",
                   [&] { QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, row->height() / 2)); },
                   root + "/open?id=" + minutes, "Minutes.pdf"}});
}

TEST(DriveTovraWidgetEntryViewTest, AFamilyWithoutAViewDrawsNothing)
{
    // 7 is not one of the families used elsewhere here, and for it the view creates no child
    // widgets.
    Shown shown(entry(files(3)), static_cast<WidgetFamily>(7));
    EXPECT_TRUE(shown.view.findChildren<QWidget*>().isEmpty());
}

}  // namespace
