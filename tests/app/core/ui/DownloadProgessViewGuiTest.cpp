// The toolbar's transfer indicator in a real window, on the running application's models and
// two downloads held back by the fake Drive: it appears with them, its bar follows, hovering
// turns the cloud into a cross, and a click on the cross stops both.

#include "app/core/ui/DownloadProgessView.h"
#include "app/core/ui/DownloadProgessViewContainer.h"

#include "app/core/DownloadProgessViewModel.h"
#include "app/core/DownloaderUploaderModel.h"
#include "tests/app/chrome/ui/ChromeViewsFixture.h"

#include <QDir>
#include <QProgressBar>
#include <QVBoxLayout>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

class DownloadProgessViewTest : public dt::test::views::ChromeViewsTest {
protected:
    void SetUp() override
    {
        ChromeViewsTest::SetUp();
        // Downloads are saved into this temporary folder.
        ASSERT_TRUE(chosen.isValid());
        email = uniqueEmail("indicator");
        seedAccount(email);
    }

    // Adds a file whose content is its own name, and holds back Drive's answer to the GET for that
    // file by latencyMs.
    QString addSlowContent(const QString& name, int latencyMs)
    {
        const QString id = addFile(email, name);
        server.setContent(email, id, name.toUtf8());
        server.injectFault("GET", "/files/" + id + "$", fakedrive::Fault{200, {}, 2, latencyMs});
        return id;
    }

    void download(const QString& id)
    {
        // The download goes into the temporary folder and reports through registerProgress, which
        // is what the indicator's model follows.
        DownloaderUploaderModel::currentDatabaseManager()->downloadAsset(
            id, QUrl::fromLocalFile(chosen.path()), std::nullopt, false, &DownloaderUploaderModel::registerProgress);
    }

    // The container alone in a window, as the toolbar holds it.
    DownloadProgessViewContainer* showContainer()
    {
        // The model starts only after the files exist, so its first listing contains them.
        startModel();
        auto* host = new QWidget;
        auto* layout = new QVBoxLayout(host);
        auto* container = new DownloadProgessViewContainer(model().toolbarModel(), model().downloadProgressModel());
        layout->addWidget(container, 0, Qt::AlignCenter);
        show(host, QSize(200, 80));
        return container;
    }

    QString email;
    QTemporaryDir chosen;
};

TEST_F(DownloadProgessViewTest, TheIndicatorFollowsTwoDownloadsAndItsCrossStopsThem)
{
    // With 400 ms against 3000 ms, the quick file finishes long before the slow one, so the bar
    // can be seen at one of two.
    const QString quick = addSlowContent("quick.txt", 400);
    const QString slow = addSlowContent("slow.txt", 3000);
    DownloadProgessViewContainer* container = showContainer();
    DownloadProgessView* view = container->progressView();
    EXPECT_EQ(container->width(), DownloadProgessViewContainer::kWidth);
    EXPECT_FALSE(view->isVisible()) << "nothing transfers yet";

    ASSERT_TRUE(waitUntil([&] { return coordinatorOf(email) && DownloaderUploaderModel::currentDatabaseManager(); }));
    auto manager = DownloaderUploaderModel::currentDatabaseManager();
    ASSERT_TRUE(waitUntil([&] { return manager->data(quick) && manager->data(slow); }));
    download(quick);
    download(slow);
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
    EXPECT_EQ(view->symbolName(), "cloud");
    EXPECT_EQ(view->width(), DownloadProgessView::kWidth);
    EXPECT_EQ(view->bar()->width(), 30);
    // bottom()+1 is the bar's lower edge: the symbol's height plus half of the slot and bar
    // heights together, less 6.
    EXPECT_EQ(view->bar()->geometry().bottom() + 1,
              DownloadProgessView::kSymbolHeight + (DownloadProgessView::kBarSlotHeight + DownloadProgessView::kBarHeight) / 2 - 6)
        << "raised 6 pixels";
    ASSERT_TRUE(waitUntil([&] { return view->bar()->value() == DownloadProgessView::kBarMaximum / 2; }))
        << "one of two done";

    const QImage cloud = view->grab().toImage();
    movePointer(view, view->rect().center());
    EXPECT_TRUE(view->isHover());
    EXPECT_EQ(view->symbolName(), "xmark");
    const QImage cross = view->grab().toImage();
    EXPECT_NE(cross, cloud) << "the picture changes, not only its name";
    movePointer(container->parentWidget(), QPoint(2, 2));
    EXPECT_FALSE(view->isHover());
    EXPECT_EQ(view->symbolName(), "cloud");

    // The overall progress is kept before the click, because it has to be checked after the
    // indicator clears.
    const auto overall = model().downloadProgressModel()->progress();
    click(view);
    EXPECT_TRUE(overall->isCancelled());
    ASSERT_TRUE(waitUntil([&] { return !view->isVisible(); }));
    // The cancel leaves no download operation queued.
    ASSERT_TRUE(waitUntil([&] { return manager->downloadOperationQueue().operationCount() == 0; }));
    EXPECT_EQ(view->bar()->value(), 0);
    // Waits beyond the slow file's 3000 ms delay, so an arrival after the cancel would show in the
    // folder.
    spinFor(3200);
    EXPECT_EQ(QDir(chosen.path()).entryList(QDir::Files), QStringList{"quick.txt"}) << "the slow one never arrived";
    EXPECT_FALSE(view->isVisible());
}

}  // namespace
