// The program's window during a slow download, as a person sees it: fake-Drive items listed,
// one of two downloads done and the other held back by the fake Drive, the indicator centred
// in the toolbar with its bar half full; then an upload waiting for a Drive that refuses
// connections, the bar grey and its tip saying so.

#include "app/core/DownloadProgessViewModel.h"
#include "app/core/DownloaderUploaderModel.h"
#include "app/core/ui/DownloadProgessView.h"
#include "app/core/ui/DownloadProgessViewContainer.h"
#include "tests/app/MainWindowOnScreen.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QProgressBar>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

using dt::test::waitUntil;

namespace {

// The fixture adds nothing to the shared core fixture; the test body seeds its own account.
class TransferProgressScreenshotTest : public dt::test::app::AppCoreTest {};

TEST_F(TransferProgressScreenshotTest, TheIndicatorShowsInTheToolbarDuringASlowDownload)
{
    // Downloads are saved into this folder, which QTemporaryDir removes when the test ends.
    QTemporaryDir chosen;
    ASSERT_TRUE(chosen.isValid());
    const QString email = uniqueEmail("screenshot");
    seedAccount(email);
    addFolder(email, "Projects");
    const QString report = addFile(email, "Quarterly report.txt");
    // Together with Projects, the root holds three rows, which the wait after startModel checks.
    const QString photos = addFile(email, "Holiday photos.jpg", "root", "image/jpeg");
    server.setContent(email, report, "figures");
    // The photos hold 4,096 bytes of 'x', far more than the report's seven bytes of text.
    server.setContent(email, photos, QByteArray(4096, 'x'));
    // Each download gets a fault on its file's GET. The two faults differ only in their last
    // figure: 200 for the report and 60000 for the photos.
    server.injectFault("GET", "/files/" + report + "$", fakedrive::Fault{200, {}, 2, 200});
    server.injectFault("GET", "/files/" + photos + "$", fakedrive::Fault{200, {}, 2, 60000});
    startModel();
    ASSERT_TRUE(waitUntil([&] { return namesShown().size() == 3; }));

    VantrelApp app;
    QMainWindow* window = dt::test::app::openCentredMainWindow(app);
    ASSERT_TRUE(window);
    auto* container = window->findChild<DownloadProgessViewContainer*>();
    ASSERT_TRUE(container);
    DownloadProgessView* view = container->progressView();

    const auto manager = DownloaderUploaderModel::currentDatabaseManager();
    // Both downloads go into the chosen folder, and each reports its progress through
    // registerProgress.
    for (const QString& id : {report, photos})
        manager->downloadAsset(id, QUrl::fromLocalFile(chosen.path()), std::nullopt, false,
                               &DownloaderUploaderModel::registerProgress);
    // A bar at half its maximum is what one finished download out of two shows.
    ASSERT_TRUE(waitUntil([&] { return view->isVisible() && view->bar()->value() == DownloadProgessView::kBarMaximum / 2; }));
    // The container's centre, mapped into window coordinates, must lie within half the container's
    // width of the window's middle. For a window 1,000 wide, the centre may fall between 500 −
    // kWidth/2 and 500 + kWidth/2.
    const int centre = container->mapTo(window, container->rect().center()).x();
    EXPECT_LE(std::abs(centre - window->width() / 2), DownloadProgessViewContainer::kWidth / 2) << "centred";
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed() && !loading()->isLoading; }))
        << "the window on the screen with its rows, no loading page";
    // Repainting and then processing events flushes paints, so the grab shows the current bar.
    window->repaint();
    QCoreApplication::processEvents();

    // The whole primary screen is grabbed without cropping.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(DT_BUILD_TREE "/transfer-progress.png"));

    // Cancelling through the download progress model must hide the indicator before the upload
    // part begins.
    model().downloadProgressModel()->cancel();
    EXPECT_TRUE(waitUntil([&] { return !view->isVisible(); }));

    // An upload made while Drive refuses connections: the bar greys and the tip says why.
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    QFile notes(local.filePath("Notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("notes");
    notes.close();
    // Connections stay refused until the call with 0 further down.
    server.refuseConnections(600000);
    // The upload goes to the current folder, or to "root" when the model reports none.
    const QString here = model().currentFolderIdentifier().value_or("root");
    manager->uploadAssets({QUrl::fromLocalFile(notes.fileName())}, here, &DownloaderUploaderModel::registerProgress);
    // While Drive refuses connections, the tooltip changes from its usual text to the waiting
    // message.
    ASSERT_TRUE(waitUntil([&] { return view->isVisible() && view->toolTip() == "Waiting for Google Drive"; }));
    // The new row is accepted with or without its extension.
    ASSERT_TRUE(waitUntil([&] { const QStringList names = namesShown(); return names.contains("Notes") || names.contains("Notes.txt"); })) << "its row shows meanwhile";
    // A disabled QProgressBar is drawn greyed, and that is the grey bar in the picture.
    EXPECT_FALSE(view->bar()->isEnabled());
    EXPECT_EQ(view->accessibleDescription(), "Waiting for Google Drive");
    // The tooltip is shown by hand under the middle of the indicator, since no hover is simulated,
    // so the grab includes it.
    QToolTip::showText(view->mapToGlobal(QPoint(view->width() / 2, view->height())), view->toolTip(), view);
    ASSERT_TRUE(waitUntil([&] { return QToolTip::isVisible(); }));
    window->repaint();
    QCoreApplication::processEvents();
    const QImage waiting = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(waiting.isNull());
    EXPECT_TRUE(waiting.save(DT_BUILD_TREE "/transfer-progress-waiting.png"));

    // With connections allowed again the upload can finish, and this one wait gets a longer
    // timeout of 30000.
    server.refuseConnections(0);
    EXPECT_TRUE(waitUntil([&] { return !view->isVisible(); }, 30000)) << "gone once the file is in";
    // Once the transfers end, the tooltip is back to its usual text.
    EXPECT_EQ(view->toolTip(), "Cancel transfers");
}

}  // namespace
