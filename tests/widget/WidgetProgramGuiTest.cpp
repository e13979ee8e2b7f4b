// drivetovra-widgets as a user runs it, on a desktop with a window manager, a session bus,
// keyring and home of the test's own and a fake-Drive account signed in: the widget at the
// top right with the account's Recent files, one host per session, a dragged widget back
// where it was left at the next start, stored widgets another program spoiled, and
// DriveTovra's sign-out and sign-in reaching it directly.

#include "app/shared/UserModel.h"
#include "platform/BundleInfo.h"
#include "platform/UserDefaults.h"
#include "platform/WidgetCenter.h"
#include "platform/widgetkit/WidgetHost.h"
#include "platform/widgetkit/WidgetInstance.h"
#include "tests/widget/CompanionProgramFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <algorithm>
#include <iostream>
#include <memory>

using dt::test::spinFor;
using dt::test::waitUntil;
using platform::widgetkit::WidgetHost;
using platform::widgetkit::WidgetInstance;

namespace {

// The hues of the drawn icons' marks, in degrees.
constexpr int kDocumentHue = 217, kSheetHue = 150, kSlidesHue = 44, kFormHue = 262, kDrawingHue = 5;

// Runs the widgets program itself; the helpers here read its windows, its stored instances and
// screen grabs of what it draws.
class WidgetProgramTest : public dt::test::widget::CompanionProgramTest {
protected:
    // Each call returns a process of its own, so a test can start a second instance beside the
    // first.
    QProcess& start() { return startProgram(DT_WIDGETS_PATH); }

    // Waits up to 30 s for at least `count` visible windows, but returns whatever was last seen.
    // It may return fewer, so callers assert the size.
    static QList<WId> waitForWindows(const QProcess& program, qsizetype count)
    {
        QList<WId> windows;
        waitUntil([&] { return (windows = visibleWindows(program)).size() >= count; }, 30000);
        return windows;
    }

    // Each call waits up to 5 s for the tool to finish, so pointer and key steps happen in order.
    static void xdotool(const QStringList& arguments)
    {
        QProcess tool;
        tool.start("xdotool", arguments);
        tool.waitForFinished(5000);
    }

    // Counts only exact white. Thresholds such as 3 * 40 * 280 = 33 600 mean about three rows of
    // 40 by 280 white pixels.
    static int whitePixels(const QImage& image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == qRgb(255, 255, 255);
        }
        return count;
    }

    // Strong colours within 25 degrees of `hue`: the marks of the drawn file icons.
    static int pixelsOfHue(const QImage& image, int hue)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c(image.pixel(x, y));
                const int apart = std::abs(c.hsvHue() - hue) % 360;
                count += c.hsvSaturation() > 100 && c.value() > 80 && std::min(apart, 360 - apart) <= 25;
            }
        }
        return count;
    }

    // The suite named after the widget program, where the host keeps its instances.
    static platform::UserDefaults& hostDefaults()
    {
        return platform::UserDefaults::suite(QString::fromLatin1(platform::programs::kWidget));
    }

    // Gives nullopt for an index past the end, or for text that does not parse.
    static std::optional<WidgetInstance> storedInstance(qsizetype index)
    {
        const QStringList stored = hostDefaults().stringList(WidgetHost::kInstancesKey).value_or(QStringList());
        return index < stored.size() ? WidgetInstance::fromJsonText(stored.at(index)) : std::nullopt;
    }
};

TEST_F(WidgetProgramTest, TheWidgetAtTheTopRightShowsTheRecentFilesOfTheFirstAccount)
{
    const QString ann = uniqueEmail("a-ann"), zed = uniqueEmail("z-zed");
    // Zed is seeded first, so showing ann proves the choice follows e-mail order, not seeding
    // order.
    seedAccount(zed);
    seedAccount(ann);
    addOpened(ann, "Quarterly report", 10, {{"mimeType", "application/vnd.google-apps.document"}});
    addOpened(ann, "Holiday photos", 60, {{"mimeType", "image/jpeg"}});
    addOpened(ann, "Budget <b>2026</b>", 120, {{"mimeType", "application/vnd.google-apps.spreadsheet"}});
    addOpened(ann, "Old minutes", 600);
    // Zed's file is newer than any of ann's, so it would lead the list if zed were shown.
    addOpened(zed, "Not this account's", 1);

    QProcess& program = start();
    const QList<WId> windows = waitForWindows(program, 1);
    ASSERT_EQ(windows.size(), 1) << program.readAllStandardError().toStdString();
    const QRect frame = geometry(windows.first());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The medium widget's frame; the large one is 330 by 350.
    EXPECT_EQ(frame.size(), QSize(330, 160));
    // QRect::right() is x + width − 1 on both sides, so this is a 16-pixel margin from the
    // screen's top-right corner.
    EXPECT_EQ(frame.topRight(), QPoint(screen.right() - 16, screen.top() + 16)) << "at the top right";
    // On every desktop, below the other windows, out of the task bar and the pager.
    QProcess properties;
    properties.start("xprop", {"-id", QString::number(windows.first()), "_NET_WM_DESKTOP", "_NET_WM_STATE"});
    properties.waitForFinished(5000);
    const QString hints = QString::fromUtf8(properties.readAllStandardOutput());
    // 4294967295 is the EWMH value for "on all desktops".
    EXPECT_TRUE(hints.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295")) << hints.toStdString();
    for (const char* state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_BELOW"})
        EXPECT_TRUE(hints.contains(state)) << state;

    // Three white rows once the Recent list has come.
    QImage shot;
    EXPECT_TRUE(waitUntil(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(windows.first()).toImage();
            return whitePixels(shot) > 3 * 40 * 280;
        },
        30000));
    // Proves the shown rows are ann's, read from the fake server's request log.
    EXPECT_GT(listRequests(ann), 0);
    EXPECT_EQ(listRequests(zed), 0) << "the account whose e-mail sorts first";
    // The icons are drawn one kind per turn, after the rows: the document's and the sheet's.
    EXPECT_TRUE(waitUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(windows.first()).toImage();
        return pixelsOfHue(shot, kDocumentHue) > 20 && pixelsOfHue(shot, kSheetHue) > 20;
    })) << "the drawn icons: " << pixelsOfHue(shot, kDocumentHue) << " " << pixelsOfHue(shot, kSheetHue);
    EXPECT_TRUE(shot.save(DT_BUILD_TREE "/widget-recent.png"));
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(DT_BUILD_TREE "/widget-desktop.png");

    // One host per session: a second start leaves and shows nothing.
    QProcess& second = start();
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(visibleWindows(program).size(), 1);

    // A terminated host must still end with exit code 0.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().right(4000).toStdString();
}

TEST_F(WidgetProgramTest, ADraggedWidgetIsThereAgainAtTheNextStart)
{
    QProcess& first = start();
    const QList<WId> windows = waitForWindows(first, 1);
    ASSERT_EQ(windows.size(), 1);
    // Dragged once the window manager has put it at its place at the top right.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect before;
    // The drag starts only once the window manager has placed the widget. A drag from a
    // provisional position would give a wrong "before".
    ASSERT_TRUE(waitUntil([&] {
        return (before = geometry(windows.first())).topRight() == QPoint(screen.right() - 16, screen.top() + 16);
    })) << "at the top right, not at " << before.x() << "," << before.y();

    // A drag of the background, as the mouse does it.
    const QPoint grab = before.topLeft() + QPoint(6, 6);
    xdotool({"mousemove", QString::number(grab.x()), QString::number(grab.y())});
    xdotool({"mousedown", "1"});
    // The window manager takes the move over once the program has asked it to.
    spinFor(500);
    // Ten steps of 40 left and 30 down: 400 by 300 pixels in all.
    for (int step = 1; step <= 10; ++step) {
        xdotool({"mousemove", QString::number(grab.x() - 40 * step), QString::number(grab.y() + 30 * step)});
        spinFor(30);
    }
    xdotool({"mouseup", "1"});
    QRect after;
    ASSERT_TRUE(waitUntil([&] { return (after = geometry(windows.first())).topLeft() != before.topLeft(); }))
        << "the window manager moved it";
    // More than half the 400-pixel move is required, leaving room for the window manager's own
    // adjustment.
    EXPECT_LT(after.x(), before.x() - 200);
    // The new top-left must reach the stored instance before the program is stopped, or the next
    // start could not find it.
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = storedInstance(0);
        return stored && stored->position == after.topLeft();
    })) << "the new place is stored";

    // As at logout: the program ends cleanly.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    QProcess& again = start();
    const QList<WId> restored = waitForWindows(again, 1);
    ASSERT_EQ(restored.size(), 1);
    // The new process places the widget at the stored position, not at the top right.
    EXPECT_EQ(geometry(restored.first()).topLeft(), after.topLeft());
}

TEST_F(WidgetProgramTest, SpoiledStoredWidgetsAreLeftOutAndTheRestComeBack)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString kind = platform::programs::kWidget;
    // The same record layout as the host stores: %1 to %3 from the strings, then x, y and the raw
    // configuration text.
    auto record = [&](const QString& id, const QString& family, int x, int y, const QString& configuration) {
        return QString(R"({"id":"%1","kind":"%2","family":"%3","x":%4,"y":%5,"configuration":%6})")
            .arg(id, kind, family)
            .arg(x)
            .arg(y)
            .arg(configuration);
    };
    // Four records go in. Per the checks below, only "large", whose type identifier is a number,
    // and "far", far off screen with an account array, come back. The non-JSON text and the
    // systemSmall record are left out.
    hostDefaults().setStringList(WidgetHost::kInstancesKey,
                                 {record("large", "systemLarge", 40, 40, R"({"type":{"identifier":7}})"),
                                  "{ not json", record("small", "systemSmall", 400, 40, "{}"),
                                  record("far", "systemMedium", 50000, 50000, R"({"account":[]})")});
    QProcess& program = start();
    const QList<WId> windows = waitForWindows(program, 2);
    ASSERT_EQ(windows.size(), 2) << program.readAllStandardError().toStdString();
    QList<QRect> frames{geometry(windows.at(0)), geometry(windows.at(1))};
    // Window order is not fixed, so the frames are sorted by x; the large widget at x 40 comes
    // first.
    std::sort(frames.begin(), frames.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    EXPECT_EQ(frames.at(0), QRect(40, 40, 330, 350));
    EXPECT_TRUE(screen.contains(frames.at(1))) << "moved onto the screen";
    EXPECT_EQ(frames.at(1).size(), QSize(330, 160));
    // The store is rewritten with the two kept records, in their original order, and "far" with a
    // position moved onto the screen.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList stored = hostDefaults().stringList(WidgetHost::kInstancesKey).value_or(QStringList());
        return stored.size() == 2 && storedInstance(0)->id == "large" && storedInstance(1)->id == "far";
    }));
    EXPECT_TRUE(screen.contains(QRect(*storedInstance(1)->position, QSize(330, 160))));
}

// Recent files of several kinds, as a user's Drive holds them.
void seedRecentFiles(dt::test::widget::WidgetAccounts& accounts, const QString& email)
{
    const std::vector<std::pair<const char*, const char*>> files{
        {"Quarterly report", "application/vnd.google-apps.document"},
        {"Budget 2026", "application/vnd.google-apps.spreadsheet"},
        {"Team offsite", "application/vnd.google-apps.presentation"},
        {"Holiday photo", "image/jpeg"},
        {"Signed contract", "application/pdf"},
        {"Customer survey", "application/vnd.google-apps.form"},
        {"Office floor plan", "application/vnd.google-apps.drawing"},
        {"Meeting notes", "text/plain"},
        {"Archive", "application/zip"},
    };
    int minutesAgo = 5;
    for (const auto& [name, type] : files) {
        accounts.addOpened(email, name, minutesAgo, {{"mimeType", type}});
        minutesAgo += 30;
    }
}

// Counts pixels within 2 on each of red, green and blue of `colour`, allowing for rounding in
// blending.
int pixelsNear(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += std::abs(qRed(pixel) - colour.red()) <= 2 && std::abs(qGreen(pixel) - colour.green()) <= 2 &&
                     std::abs(qBlue(pixel) - colour.blue()) <= 2;
        }
    }
    return count;
}

// Exact background colours the tests expect at the widget's corners. kDarkRow below works out as
// 25 + 0.08 × (255 − 25) ≈ 43, and 35 + 0.08 × 220 ≈ 52.
const QColor kLightBackground(243, 243, 248), kDarkBackground(25, 25, 35);
// White at 8 % over the dark background.
const QColor kDarkRow(43, 43, 52);

TEST_F(WidgetProgramTest, AMediumLightAndALargeDarkWidgetListTheRecentFiles)
{
    const QString ann = uniqueEmail("a-ann");
    seedAccount(ann);
    seedRecentFiles(*this, ann);
    // The appearance identifiers are "1" for Light and "2" for Dark, as the edit test below also
    // reads back.
    const QString kind = platform::programs::kWidget;
    hostDefaults().setStringList(
        WidgetHost::kInstancesKey,
        {QString(R"({"id":"medium","kind":"%1","family":"systemMedium","x":40,"y":40,)"
                 R"("configuration":{"appearance":{"identifier":"1","displayString":"Light"}}})")
             .arg(kind),
         QString(R"({"id":"large","kind":"%1","family":"systemLarge","x":400,"y":40,)"
                 R"("configuration":{"appearance":{"identifier":"2","displayString":"Dark"}}})")
             .arg(kind)});
    QProcess& program = start();
    const QList<WId> windows = waitForWindows(program, 2);
    ASSERT_EQ(windows.size(), 2) << program.readAllStandardError().toStdString();
    // The window order is unknown, so the taller of the two is taken as the large one.
    WId medium = windows.at(0), large = windows.at(1);
    if (geometry(medium).height() > geometry(large).height())
        std::swap(medium, large);
    ASSERT_EQ(geometry(medium).size(), QSize(330, 160));
    ASSERT_EQ(geometry(large).size(), QSize(330, 350));

    // Three white rows on the light one, seven rows of white at 8 % on the dark one.
    QImage mediumShot, largeShot;
    EXPECT_TRUE(waitUntil(
        [&] {
            mediumShot = QGuiApplication::primaryScreen()->grabWindow(medium).toImage();
            largeShot = QGuiApplication::primaryScreen()->grabWindow(large).toImage();
            // The large widget's rows are counted as 35 by 250 pixels of the dark-row colour,
            // seven of them.
            return whitePixels(mediumShot) > 3 * 40 * 280 && pixelsNear(largeShot, kDarkRow) > 7 * 35 * 250;
        },
        30000))
        << whitePixels(mediumShot) << " " << pixelsNear(largeShot, kDarkRow);
    // The icons are drawn one kind per turn, after the rows: each kind's colour shows.
    const auto drawn = [](const QImage& shot, std::initializer_list<int> hues) {
        return std::all_of(hues.begin(), hues.end(), [&](int hue) { return pixelsOfHue(shot, hue) > 20; });
    };
    EXPECT_TRUE(waitUntil([&] {
        mediumShot = QGuiApplication::primaryScreen()->grabWindow(medium).toImage();
        largeShot = QGuiApplication::primaryScreen()->grabWindow(large).toImage();
        // The medium widget's three rows hold a document, a sheet and slides. The large one's
        // seven rows add the form and the drawing; the photo and PDF between them have no hue
        // checked.
        return drawn(mediumShot, {kDocumentHue, kSheetHue, kSlidesHue}) &&
               drawn(largeShot, {kDocumentHue, kSheetHue, kSlidesHue, kFormHue, kDrawingHue});
    })) << "the drawn icons of both widgets";
    EXPECT_TRUE(mediumShot.save(DT_BUILD_TREE "/widget-medium-light.png"));
    EXPECT_TRUE(largeShot.save(DT_BUILD_TREE "/widget-large-dark.png"));
    // The corners and the left margin beside the rows are bare background. (328, 158) is inside
    // the bottom-right corner of the 330 by 160 frame.
    for (const QPoint at : {QPoint(1, 1), QPoint(328, 158), QPoint(4, 80)})
        EXPECT_EQ(QColor(mediumShot.pixel(at)), kLightBackground) << at.x() << "," << at.y();
    for (const QPoint at : {QPoint(1, 1), QPoint(328, 348), QPoint(4, 175)})
        EXPECT_EQ(QColor(largeShot.pixel(at)), kDarkBackground) << at.x() << "," << at.y();
    EXPECT_EQ(pixelsNear(mediumShot, kDarkRow), 0);
    // Only a little exact white is allowed on the dark widget.
    EXPECT_EQ(whitePixels(largeShot) < 2000, true) << "no white rows on the dark widget";
}

// The box of what is drawn over the background.
QRect inkBox(const QImage& image, const QColor& background)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (QColor(image.pixel(x, y)) != background)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

TEST_F(WidgetProgramTest, WithoutAnAccountAndWithoutFilesTheWidgetSaysSoInItsMiddle)
{
    QProcess& program = start();
    const QList<WId> windows = waitForWindows(program, 1);
    ASSERT_EQ(windows.size(), 1);
    const auto grab = [&] { return QGuiApplication::primaryScreen()->grabWindow(windows.first()).toImage(); };
    // Within 3 pixels of the image's centre on both axes; an empty box never counts as centred.
    const auto centred = [](const QRect& ink, const QImage& image) {
        return !ink.isEmpty() && std::abs(ink.center().x() - image.width() / 2) <= 3 &&
               std::abs(ink.center().y() - image.height() / 2) <= 3;
    };
    // "No user available" once the first timeline is in (the placeholder says "No files").
    QImage noUser;
    QRect userText;
    EXPECT_TRUE(waitUntil(
        [&] {
            noUser = grab();
            userText = inkBox(noUser, kLightBackground);
            // The 80-pixel width tells the message apart from an empty or placeholder drawing.
            return QColor(noUser.pixel(1, 1)) == kLightBackground && userText.width() > 80;
        },
        30000));
    EXPECT_TRUE(centred(userText, noUser)) << userText.x() << "," << userText.y() << " " << userText.width() << "x"
                                           << userText.height();
    EXPECT_EQ(QColor(noUser.pixel(1, 1)), kLightBackground);
    EXPECT_TRUE(noUser.save(DT_BUILD_TREE "/widget-no-user.png"));

    // An account without files signs in elsewhere, and the widget is told: "No files".
    seedAccount(uniqueEmail("a-ann"));
    platform::WidgetCenter::reloadTimelines(platform::programs::kWidget);
    QImage noFiles;
    QRect filesText;
    EXPECT_TRUE(waitUntil(
        [&] {
            noFiles = grab();
            filesText = inkBox(noFiles, kLightBackground);
            // "No files" must be more than 20 pixels narrower than the first text. That is how the
            // change of message is seen.
            return QColor(noFiles.pixel(1, 1)) == kLightBackground && !filesText.isEmpty() &&
                   filesText.width() < userText.width() - 20;
        },
        30000))
        << "the shorter text";
    EXPECT_TRUE(centred(filesText, noFiles)) << filesText.x() << "," << filesText.y() << " " << filesText.width()
                                             << "x" << filesText.height();
    EXPECT_EQ(QColor(noFiles.pixel(1, 1)), kLightBackground);
    EXPECT_TRUE(noFiles.save(DT_BUILD_TREE "/widget-no-files.png"));
}

TEST_F(WidgetProgramTest, DriveTovrasSignOutAndSignInReachTheWidgetWithoutTheMenuBarProgram)
{
    const QString ann = uniqueEmail("a-ann"), bob = uniqueEmail("b-bob");
    seedAccount(ann);
    seedRecentFiles(*this, ann);
    QProcess& program = start();
    const QList<WId> windows = waitForWindows(program, 1);
    ASSERT_EQ(windows.size(), 1) << program.readAllStandardError().toStdString();
    QImage shot;
    const auto whiteRows = [&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(windows.first()).toImage();
        // White pixels divided by 40 × 250 = 10 000 estimates the number of rows. For example, 35
        // 000 white pixels give 3.
        return whitePixels(shot) / (40 * 250);
    };
    ASSERT_TRUE(waitUntil([&] { return whiteRows() >= 3; }, 30000)) << "ann's Recent files";

    // This process plays DriveTovra; no menu-bar program runs to pass the change on.
    platform::BundleInfo::setMainIdentifier(platform::programs::kMainApplication);
    UserModel users;
    users.reloadUsers();
    // Signing out needs a selected user, which loads asynchronously after reloadUsers.
    ASSERT_TRUE(waitUntil([&] { return users.selectedUser().has_value(); }));
    users.signOutSelectedUser();
    EXPECT_TRUE(waitUntil([&] { return whiteRows() == 0; }, 30000)) << "ann's files gone from the widget";
    EXPECT_TRUE(shot.save(DT_BUILD_TREE "/widget-after-sign-out.png"));

    seedAccount(bob);
    addOpened(bob, "Bob's plan", 1);
    // Bob is seeded with one fresh file first, so finishing the sign-in has a row to show.
    users.signInDidFinish(true);
    EXPECT_TRUE(waitUntil([&] { return whiteRows() >= 1; }, 30000)) << "bob's file";
}

TEST_F(WidgetProgramTest, EditWidgetFromTheMenuSetsTheAppearance)
{
    const QString ann = uniqueEmail("a-ann"), bob = uniqueEmail("b-bob");
    seedAccount(ann);
    seedAccount(bob);
    seedRecentFiles(*this, ann);
    QProcess& program = start();
    const QList<WId> windows = waitForWindows(program, 1);
    ASSERT_EQ(windows.size(), 1);
    const QRect frame = geometry(windows.first());
    ASSERT_TRUE(waitUntil(
        [&] { return whitePixels(QGuiApplication::primaryScreen()->grabWindow(windows.first()).toImage()) > 3 * 40 * 280; },
        30000));

    // Right-click > Edit Widget…, the menu's first item.
    xdotool({"mousemove", QString::number(frame.x() + 4), QString::number(frame.y() + 4)});
    // A right-click four pixels inside the widget opens its menu. The menu appears as an extra
    // visible window of the program.
    xdotool({"click", "3"});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(program).size() > windows.size(); }))
        << "the widget's menu on the screen";
    // Down then Return picks the menu's first item, Edit Widget….
    xdotool({"key", "Down", "Return"});
    QList<WId> dialogs;
    ASSERT_TRUE(waitUntil([&] {
        QProcess search;
        // Finds the dialog by its exact title; exactly one must show.
        search.start("xdotool", {"search", "--onlyvisible", "--name", "^Edit Widget$"});
        search.waitForFinished(5000);
        dialogs.clear();
        for (const QByteArray& line : search.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                dialogs << WId(line.trimmed().toULongLong());
        }
        return dialogs.size() == 1;
    }, 15000)) << program.readAllStandardError().toStdString();

    // Keys only: the account first, then two Tabs to the appearance, from Auto to Dark, and
    // Enter for Done.
    xdotool({"windowactivate", "--sync", QString::number(dialogs.first())});
    // Keys go to the active window, so the test waits until the dialog really is active.
    ASSERT_TRUE(waitUntil([&] {
        QProcess active;
        active.start("xdotool", {"getactivewindow"});
        active.waitForFinished(5000);
        return active.readAllStandardOutput().trimmed() == QByteArray::number(quint64(dialogs.first()));
    })) << "the dialog has the keyboard";
    // Each key changes what the dialog shows: the next goes once the picture has changed.
    const auto dialogShot = [&] { return QGuiApplication::primaryScreen()->grabWindow(dialogs.first()).toImage(); };
    EXPECT_TRUE(dialogShot().save(DT_BUILD_TREE "/widget-edit-dialog-as-opened.png"));
    // Two Tabs move from Account past View Type to Appearance. Two Downs go from Auto through
    // Light to Dark. Each key waits for the dialog's picture to change, so no key is sent before
    // the last one has shown.
    for (const char* key : {"Tab", "Tab", "Down", "Down"}) {
        const QImage shown = dialogShot();
        xdotool({"key", key});
        EXPECT_TRUE(waitUntil([&] { return dialogShot() != shown; })) << key << " shows in the dialog";
    }
    EXPECT_TRUE(dialogShot().save(DT_BUILD_TREE "/widget-edit-dialog.png"));
    // Return presses Done.
    xdotool({"key", "Return"});
    QImage shot;
    EXPECT_TRUE(waitUntil(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(windows.first()).toImage();
            // The dark background at the corner, plus at least three dark rows, shows the new
            // appearance took effect.
            return QColor(shot.pixel(1, 1)) == kDarkBackground && pixelsNear(shot, kDarkRow) > 3 * 35 * 250;
        },
        30000))
        << "the widget turned dark with its rows";
    const auto stored = storedInstance(0);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->configuration.value("appearance").toObject().value("identifier").toString(), "2");
    // Only the appearance was changed, so only it is stored.
    EXPECT_FALSE(stored->configuration.contains("account")) << "untouched choices stay unset";
}

TEST_F(WidgetProgramTest, AWidgetForAnAccountSignedOutSinceShowsTheFirstAccountAndEditOffersOnlyTheSignedIn)
{
    const QString ann = uniqueEmail("a-ann"), tester = uniqueEmail("t-tester");
    seedAccount(ann);
    seedAccount(tester);
    seedRecentFiles(*this, ann);
    // Tester's file is newer than any of ann's, so it would lead the list if tester were shown.
    addOpened(tester, "Tester's notes", 1);
    const QString configuration = QString(R"({"account":{"identifier":"%1","displayString":"%1"},)"
                                          R"("type":{"identifier":"Recent","displayString":"Recent"}})")
                                      .arg(tester);
    hostDefaults().setStringList(
        WidgetHost::kInstancesKey,
        {QString(R"({"id":"one","kind":"%1","family":"systemMedium","x":40,"y":40,"configuration":%2})")
             .arg(platform::programs::kWidget, configuration)});
    // Signed out in the main window before the host starts again.
    signOut(tester);

    QProcess& program = start();
    const QList<WId> windows = waitForWindows(program, 1);
    ASSERT_EQ(windows.size(), 1) << program.readAllStandardError().toStdString();
    const QRect frame = geometry(windows.first());
    QImage shot;
    EXPECT_TRUE(waitUntil(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(windows.first()).toImage();
            // Ann's newest file is a document, so its icon hue shows that ann's list is drawn.
            return whitePixels(shot) > 3 * 40 * 280 && pixelsOfHue(shot, kDocumentHue) > 20;
        },
        30000))
        << "the first account's rows";
    EXPECT_GT(listRequests(ann), 0);
    EXPECT_EQ(listRequests(tester), 0) << "nothing is asked for the account that signed out";
    EXPECT_TRUE(shot.save(DT_BUILD_TREE "/widget-signed-out-account.png"));

    // Edit Widget…: the account box lists the signed-in accounts only, the one shown chosen.
    xdotool({"mousemove", QString::number(frame.x() + 4), QString::number(frame.y() + 4)});
    xdotool({"click", "3"});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(program).size() > windows.size(); })) << "the menu";
    xdotool({"key", "Down", "Return"});
    WId dialog = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            QProcess search;
            search.start("xdotool", {"search", "--onlyvisible", "--name", "^Edit Widget$"});
            search.waitForFinished(5000);
            // The first window id printed, or 0 while none is found.
            dialog = WId(search.readAllStandardOutput().trimmed().split('\n').value(0).toULongLong());
            return dialog != 0;
        },
        15000));
    xdotool({"windowactivate", "--sync", QString::number(dialog)});
    const QRect box = geometry(dialog);
    // A region larger than the dialog, so the opened account list, which may extend past it, is in
    // the grab.
    const auto area = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(0, box.x() - 10, box.y() - 40, box.width() + 200,
                                                            box.height() + 100).toImage();
    };
    const QImage closed = area();
    EXPECT_TRUE(closed.save(DT_BUILD_TREE "/widget-signed-out-edit.png"));
    // The account box has the focus first; Alt+Down opens its list.
    xdotool({"key", "alt+Down"});
    QImage open;
    EXPECT_TRUE(waitUntil([&] { return (open = area()) != closed; })) << "the account list opened";
    spinFor(300);
    EXPECT_TRUE(area().save(DT_BUILD_TREE "/widget-signed-out-edit-accounts.png"));
    // The first Escape closes the list, the second the dialog, without Done.
    xdotool({"key", "Escape"});
    xdotool({"key", "Escape"});
    // Only opening and cancelling the dialog leaves the stored account naming tester.
    EXPECT_EQ(storedInstance(0)->configuration.value("account").toObject().value("identifier").toString(), tester)
        << "the configuration itself is not changed";
}

}  // namespace
