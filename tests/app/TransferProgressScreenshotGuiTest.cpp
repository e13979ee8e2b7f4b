// The program's window during a slow download, as a person sees it: fake-Drive items listed,
// one of two downloads done and the other held back by the fake Drive, the indicator centred
// in the toolbar with its bar half full.

#include "app/core/DownloadProgessViewModel.h"
#include "app/core/DownloaderUploaderModel.h"
#include "app/core/ui/DownloadProgessView.h"
#include "app/core/ui/DownloadProgessViewContainer.h"
#include "app/core/ui/VantrelApp.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QProgressBar>
#include <QScreen>
#include <QWindow>

using dt::test::waitUntil;

namespace {

class TransferProgressScreenshotTest : public dt::test::app::AppCoreTest {};

TEST_F(TransferProgressScreenshotTest, TheIndicatorShowsInTheToolbarDuringASlowDownload)
{
    QTemporaryDir chosen;
    ASSERT_TRUE(chosen.isValid());
    const QString email = uniqueEmail("screenshot");
    seedAccount(email);
    addFolder(email, "Projects");
    const QString report = addFile(email, "Quarterly report.txt");
    const QString photos = addFile(email, "Holiday photos.jpg", "root", "image/jpeg");
    server.setContent(email, report, "figures");
    server.setContent(email, photos, QByteArray(4096, 'x'));
    server.injectFault("GET", "/files/" + report + "$", fakedrive::Fault{200, {}, 2, 200});
    server.injectFault("GET", "/files/" + photos + "$", fakedrive::Fault{200, {}, 2, 60000});
    startModel();
    ASSERT_TRUE(waitUntil([&] { return namesShown().size() == 3; }));

    VantrelApp app;
    app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
    QMainWindow* window = app.mainWindow();
    ASSERT_TRUE(window);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window->move(screen.center() - QPoint(window->width() / 2, window->height() / 2));
    auto* container = window->findChild<DownloadProgessViewContainer*>();
    ASSERT_TRUE(container);
    DownloadProgessView* view = container->progressView();

    const auto manager = DownloaderUploaderModel::currentDatabaseManager();
    for (const QString& id : {report, photos})
        manager->downloadAsset(id, QUrl::fromLocalFile(chosen.path()), std::nullopt, false,
                               &DownloaderUploaderModel::registerProgress);
    ASSERT_TRUE(waitUntil([&] { return view->isVisible() && view->bar()->value() == DownloadProgessView::kBarMaximum / 2; }));
    const int centre = container->mapTo(window, container->rect().center()).x();
    EXPECT_LE(std::abs(centre - window->width() / 2), DownloadProgessViewContainer::kWidth / 2) << "centred";
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed() && !loading()->isLoading; }))
        << "the window on the screen with its rows, no loading page";
    window->repaint();
    QCoreApplication::processEvents();

    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(DT_BUILD_TREE "/transfer-progress.png"));

    model().downloadProgressModel()->cancel();
    EXPECT_TRUE(waitUntil([&] { return !view->isVisible(); }));
}

}  // namespace
