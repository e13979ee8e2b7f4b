// Real drags on an X display between the window and another program, the pointer driven by
// xdotool: a row dropped on the other program arrives there as a file with Drive's bytes; a
// file dragged from it onto a folder row uploads there; a target that says the drop is over
// while it waits for the files leaves the program running. The picture of the second drag shows
// the tinted folder row, then the page's focus ring over a file row.

#include "tests/app/browser/ui/StalledDownload.h"
#include "tests/app/chrome/ui/ChromeViewsFixture.h"
#include "tests/support/NextTurn.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/ui/CollectionViewPage.h"
#include "app/browser/ui/CollectionViewPageListView.h"
#include "app/browser/ui/CoordinatorTVS.h"
#include "app/browser/ui/FilePromiseProvider.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/browser/ui/KQTableViewDiffableDataSource.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using dt::test::nextTurn;
using dt::test::waitUntil;

namespace {

// Fixture for drags through a real X display. It owns two child processes: `receiver` is the other
// program, and `pointer` is xdotool moving the real pointer. `received` keeps everything the
// receiver has printed so far, so later checks can search the whole transcript.
class DragDropXvfbTest : public dt::test::views::ChromeViewsTest {
protected:
    void TearDown() override
    {
        // Both processes are killed before the base fixture tears down, so a test that fails
        // midway leaves no receiver or xdotool running into the next test; each wait is capped at
        // 2000 ms.
        if (receiver.state() != QProcess::NotRunning) {
            receiver.kill();
            receiver.waitForFinished(2000);
        }
        if (pointer.state() != QProcess::NotRunning) {
            pointer.kill();
            pointer.waitForFinished(2000);
        }
        ChromeViewsTest::TearDown();
    }

    // Needs the account seeded first, as every test here does. The final wait, until the table's
    // data source holds exactly the page's sorted items, makes a row index from rowOf the same row
    // the table draws.
    void showAccount()
    {
        // The rows are the list's.
        toolbar()->setSelectedViewType(1);
        showContentView(QSize(900, 500));
        coordinatorModel = coordinatorOf(email);
        ASSERT_TRUE(coordinatorModel);
        ASSERT_TRUE(waitForListing(*coordinatorModel, "root"));
        listView = contentView()->pageContainer()->pageContainerContent()->collectionViewPage()->listView();
        ASSERT_TRUE(listView);
        ASSERT_TRUE(waitUntil([&] { return source()->rows() == page()->sortedItems; }));
    }
    KQNSTableView* table() const { return listView->tableView(); }
    KQTableViewDiffableDataSource* source() const { return listView->coordinator()->dataSource(); }
    // Linear search by full filename over the page's sorted items; the first match wins on
    // duplicates, and -1 means the name is not listed.
    int rowOf(const QString& name) const
    {
        for (int row = 0; row < page()->sortedItems.size(); ++row) {
            if (page()->sortedItems.at(row).filename == name)
                return row;
        }
        return -1;
    }
    QPoint globalRow(const QString& name) const
    {
        // The centre of the row's column-1 cell, mapped to screen coordinates because xdotool
        // moves the pointer in screen coordinates, not in the window's.
        return table()->viewport()->mapToGlobal(table()->visualRect(source()->index(rowOf(name), 1)).center());
    }

    // Starts the other program and answers the centre of its window.
    std::optional<QPoint> startReceiver(const QStringList& arguments = {},
                                        const QString& program = QStringLiteral(DT_DROP_RECEIVER))
    {
        // Only stderr is forwarded to the test's own; stdout stays readable, since the receiver
        // reports through it ("ready", "dropped", "got", "file", "done").
        receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        receiver.start(program, arguments);
        if (!waitUntil([&] { return output().contains("ready "); }, 10'000))
            return std::nullopt;
        // Takes the first line starting at "ready " and splits it on spaces: "ready 400 300" gives
        // QPoint(400, 300). A missing word reads as an empty value, so its coordinate becomes 0.
        const QList<QByteArray> words = output().mid(output().indexOf("ready ")).split('\n').first().split(' ');
        return QPoint(words.value(1).toInt(), words.value(2).toInt());
    }
    QByteArray output()
    {
        // readAllStandardOutput consumes what it returns, so each read is appended to `received`;
        // otherwise a word read in one poll would be gone by the next check.
        received += receiver.readAllStandardOutput();
        return received;
    }

    // Runs xdotool with `commands` in the background: the drag's own event loop runs meanwhile.
    void drive(const QStringList& commands)
    {
        // Started without waiting for it to finish: the drag runs its own event loop in this
        // process while xdotool moves the pointer, and the later waitUntil calls keep events
        // flowing.
        pointer.start(QStringLiteral("xdotool"), commands);
        ASSERT_TRUE(pointer.waitForStarted());
    }
    static QStringList moveTo(const QPoint& at)
    {
        // Each move is followed by a 0.15 s pause so the display delivers that motion before the
        // next one.
        return {"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.15"};
    }
    // A path of small steps from `from` to `to`, as a hand would move.
    static QStringList glide(const QPoint& from, const QPoint& to, int steps = 8)
    {
        QStringList commands;
        // Steps run from 1 to `steps`, so the start point is skipped and the last step lands
        // exactly on `to`. For example, from (0,0) to (40,0) in 4 steps gives (10,0), (20,0),
        // (30,0), (40,0).
        for (int i = 1; i <= steps; ++i)
            commands << moveTo(from + (to - from) * i / steps);
        return commands;
    }

    // A distinct account for each fixture instance, so tests sharing the fake server don't see
    // each other's files.
    QString email = uniqueEmail("dragreal");
    std::shared_ptr<CoordinatorModel> coordinatorModel;
    CollectionViewPageListView* listView = nullptr;
    QProcess receiver;
    QProcess pointer;
    QByteArray received;
};

TEST_F(DragDropXvfbTest, ARowDroppedOnAnotherProgramArrivesThereWithDrivesBytes)
{
    seedAccount(email);
    server.addFile(email, QJsonObject{{"name", "report.txt"}, {"mimeType", "text/plain"},
                                      {"content", "quarterly numbers"}, {"parents", QJsonArray{"root"}}});
    showAccount();
    ASSERT_GE(rowOf("report.txt"), 0);
    const std::optional<QPoint> target = startReceiver();
    ASSERT_TRUE(target);
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); })) << "the window in front, under the pointer";

    const QPoint start = globalRow("report.txt");
    QStringList commands = moveTo(start);
    // The click selects the row first; the pauses let the selection settle before the press that
    // starts the drag.
    commands << "click" << "1" << "sleep" << "0.3" << "mousedown" << "1" << "sleep" << "0.2";
    // The first 40 px stay inside the window, past the drag threshold, so the drag begins before
    // the pointer heads for the receiver's centre.
    commands << glide(start, start + QPoint(40, 0), 4) << glide(start + QPoint(40, 0), *target, 10);
    // The pause over the target lets it see the drag hovering before the button is released.
    commands << "sleep" << "0.4" << "mouseup" << "1";
    drive(commands);
    ASSERT_TRUE(waitUntil([&] { return output().contains("done"); }, 20'000)) << output().constData();
    // The receiver prints each arrived file's name followed by its bytes in hex, so the check
    // compares the exact content the fake Drive held.
    const QByteArray expected = "file report.txt " + QByteArray("quarterly numbers").toHex();
    EXPECT_TRUE(output().contains(expected)) << output().constData();
}

TEST_F(DragDropXvfbTest, ATargetThatEndsTheDropWhileTheFilesAreAwaitedLeavesTheProgramRunning)
{
    seedAccount(email);
    dt::test::app::StalledDownload stalled(server, email);
    showAccount();
    stalled.hold();
    // A static value shared by every test in the process; this test shortens it to 1500 ms so the
    // wait for the files ends well within the 20 s poll below.
    FilePromiseProvider::waitBoundMs = 1500;
    const std::optional<QPoint> target = startReceiver({}, QStringLiteral(DT_DROP_ENDER));
    ASSERT_TRUE(target);
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); })) << "the window in front, under the pointer";

    // The drag, and its data with it, is deleted while the request for the files waits.
    const QPoint start = globalRow("Stalled.txt");
    QStringList commands = moveTo(start);
    commands << "click" << "1" << "sleep" << "0.3" << "mousedown" << "1" << "sleep" << "0.2";
    commands << glide(start, start + QPoint(40, 0), 4) << glide(start + QPoint(40, 0), *target, 10);
    commands << "sleep" << "0.4" << "mouseup" << "1";
    drive(commands);
    ASSERT_TRUE(waitUntil([&] { return output().contains("got "); }, 20'000)) << output().constData();
    EXPECT_TRUE(output().contains("dropped"));
    // The receiver reports zero complete files, or none at all; both mean nothing partial was
    // handed over.
    EXPECT_TRUE(output().contains("got 0") || output().contains("got none")) << "nothing complete: " << output().constData();
    // The banners are expected to name the stalled file; surviving the failed drop is then shown
    // by the window still being visible.
    ASSERT_TRUE(waitUntil([&] { return !stalled.banners.isEmpty(); }));
    EXPECT_TRUE(stalled.banners.first().contains("Stalled.txt")) << stalled.banners.first().toStdString();
    EXPECT_TRUE(window->isVisible());

    // Set back to 4000 so later tests in the same process see that bound rather than this test's
    // 1500.
    FilePromiseProvider::waitBoundMs = 4000;
}

TEST_F(DragDropXvfbTest, AFileDraggedFromAnotherProgramOntoAFolderRowUploadsThere)
{
    seedAccount(email);
    const QString folder = addFolder(email, "Projects");
    addFile(email, "Budget notes.txt");
    showAccount();
    // The temporary directory and the scan.txt inside it are removed when `local` goes out of
    // scope at the end of the test.
    QTemporaryDir local;
    QFile file(local.filePath("scan.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("scanned");
    file.close();
    // With "--drag" the receiver offers the given file as a drag source and reports its own window
    // centre, the point where the drag starts.
    const std::optional<QPoint> from = startReceiver({"--drag", file.fileName()});
    ASSERT_TRUE(from);

    const QPoint onFolder = globalRow("Projects");
    const QPoint onFile = globalRow("Budget notes.txt");
    QStringList commands = moveTo(*from);
    // There is no click first: the press on the receiver's window is what starts its drag.
    commands << "mousedown" << "1" << "sleep" << "0.2";
    commands << glide(*from, *from + QPoint(-40, 0), 4) << glide(*from + QPoint(-40, 0), onFolder, 10);
    // The 2 s pauses on the folder and on the file row give the test time to see each state and
    // grab a picture before the pointer moves on.
    commands << "sleep" << "2" << glide(onFolder, onFile, 4) << "sleep" << "2" << glide(onFile, onFolder, 4);
    commands << "sleep" << "1" << "mouseup" << "1";
    drive(commands);

    // During the drag: the folder row tinted, then the page's ring over a file row.
    ASSERT_TRUE(waitUntil([&] { return table()->highlightedIdentifier() == std::optional(folder); }, 15'000));
    // The highlight is set before the notices that repaint it have run, so the grab waits one turn
    // to show the tint.
    ASSERT_TRUE(nextTurn()) << "the tint's notices have run";
    const QImage tinted = window->grab().toImage();
    ASSERT_TRUE(waitUntil([&] { return page()->isFocusRingVisible; }, 10'000));
    ASSERT_TRUE(nextTurn()) << "the ring's notices have run";
    const QImage ring = window->grab().toImage();
    // Over a file row nothing is highlighted; the page's ring marks the folder shown as the
    // destination instead.
    EXPECT_FALSE(table()->highlightedIdentifier());

    // The two grabs are stacked vertically in device pixels. Drawing uses logical coordinates, so
    // the second image is placed at tinted height divided by the ratio: at ratio 2, a 1000 px tall
    // grab places the ring's image at logical y 500, which is pixel 1000.
    QImage shot(tinted.width(), tinted.height() + ring.height(), QImage::Format_ARGB32);
    shot.setDevicePixelRatio(tinted.devicePixelRatio());
    QPainter painter(&shot);
    painter.drawImage(QPoint(0, 0), tinted);
    painter.drawImage(QPointF(0, tinted.height() / tinted.devicePixelRatio()), ring);
    painter.end();
    ASSERT_TRUE(shot.save(QDir(QStringLiteral(DT_SCREENSHOT_DIR)).filePath("DragDropOutsideFiles.png")));

    // Waiting for either answer lets a refusal fail the next check with the transcript printed,
    // rather than timing out.
    ASSERT_TRUE(waitUntil([&] { return output().contains("dropped") || output().contains("refused"); }, 15'000));
    EXPECT_TRUE(output().contains("dropped")) << output().constData();
    EXPECT_TRUE(waitUntil([&] {
        // Polls the fake server for a child of the folder named scan.txt; the first such child
        // decides the result, by whether its stored bytes equal what was written locally.
        for (const QString& id : server.model().childrenOf(email, folder)) {
            const fakedrive::FakeFile* f = server.model().findFile(email, id);
            if (f && f->name == "scan.txt")
                return server.model().bytesOf(*f) == "scanned";
        }
        return false;
    }, 20'000));
    // Once the drop is over, the ring and the folder tint are both gone.
    EXPECT_FALSE(page()->isFocusRingVisible);
    EXPECT_FALSE(table()->highlightedIdentifier());
}

}  // namespace
