// Quitting the program's window while Drive refuses connections: the question comes up over
// the window instead of the rename being lost; Wait sends it once Drive is back and then lets
// the program end, Quit Anyway ends it at once, Cancel keeps it running, and a question left
// open ends as Wait would once the rename is in. An upload under way is asked about too, in
// its own line. The account's Sign Out asks the same over the window; signed out anyway, an
// upload waiting for Drive ends and the banner names it until dismissed.

#include "app/chrome/ui/ContentView.h"
#include "app/chrome/ui/ErrorViewPage.h"
#include "app/chrome/ui/SideBar.h"
#include "app/chrome/ui/SideBarItem.h"
#include "app/core/AppDelegate.h"
#include "app/core/DownloaderUploaderModel.h"
#include "app/core/ui/DownloadProgessView.h"
#include "app/core/ui/DownloadProgessViewContainer.h"
#include "app/core/ui/QuitPendingChangesDialog.h"
#include "app/core/ui/VantrelApp.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/app/core/HandOverLock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

using dt::test::waitUntil;

namespace {

// How long Drive keeps its answer to an upload back, and half as long its answer to the batch
// beside it: the question is up long before either.
constexpr int kAnswerHeldMs = 6'000;

QuitPendingChangesDialog* shownQuestion()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QuitPendingChangesDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed())
            return dialog;
    }
    return nullptr;
}

class QuitPendingChangesTest : public dt::test::app::AppCoreTest {
protected:
    // The window showing the account's root, Report.txt and Projects in it.
    bool openWindow(VantrelApp& app)
    {
        seedAccount(ann);
        report = addFile(ann, "Report.txt");
        addFolder(ann, "Projects");
        startModel();
        const auto coordinator = coordinatorOf(ann);
        EXPECT_TRUE(coordinator && waitForListing(*coordinator, "root"));
        if (!coordinator)
            return false;
        manager = coordinator->databaseManager;
        const auto batcher = manager->backEnd()->backendCachingActions();
        batcher->setRetryPolicy({4, std::chrono::milliseconds(20), std::chrono::milliseconds(100)});

        app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
        QMainWindow* window = app.mainWindow();
        EXPECT_TRUE(window);
        if (!window)
            return false;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        window->move(screen.center() - QPoint(window->width() / 2, window->height() / 2));
        window->activateWindow();
        return waitUntil([&] { return window->isActiveWindow(); });
    }

    // Report.txt renamed to Summary.txt in the window, left in the batch, as Ctrl+Q or Sign
    // Out a moment after the edit.
    bool renameReport()
    {
        model().rename(report, "Summary.txt");
        return waitUntil([] { return namesShown().contains("Summary.txt"); });
    }

    // The program's quit flow under way, asked.
    QuitPendingChangesDialog* askToQuit(VantrelApp& app)
    {
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(app.appDelegate()->applicationShouldTerminate([this] {
            ++terminated;
            uploadsAtQuit = manager->unfinishedUploadCount();
        }));
        EXPECT_TRUE(waitUntil([] { return shownQuestion() != nullptr; }));
        EXPECT_EQ(QString::fromStdString(::testing::internal::GetCapturedStdout()), "canWeLeave false\n");
        EXPECT_EQ(terminated, 0);
        return shownQuestion();
    }

    // The window with the account's root, Report.txt renamed while Drive refuses connections;
    // the program's quit flow is under way and has asked.
    QuitPendingChangesDialog* quitWhileDriveRefuses(VantrelApp& app)
    {
        if (!openWindow(app))
            return nullptr;
        server.refuseConnections(600 * 1000);
        EXPECT_TRUE(renameReport());
        return askToQuit(app);
    }

    // The question shown in front, pictured as the screen shows it.
    void picture(QuitPendingChangesDialog* question, const char* file)
    {
        // The window manager gives the question the focus before the picture.
        ASSERT_TRUE(waitUntil([&] { return question->isActiveWindow(); })) << "the question in front";
        question->repaint();
        QCoreApplication::processEvents();
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        EXPECT_TRUE(!image.isNull() && image.save(QString(DT_BUILD_TREE "/") + file));
    }

    // Sign Out from the account's "…" menu, as a person does it; the question it asks.
    QuitPendingChangesDialog* askToSignOut(VantrelApp& app)
    {
        auto* content = qobject_cast<ContentView*>(app.mainWindow()->centralWidget());
        EXPECT_TRUE(content);
        SideBarItem* row = content ? content->sideBar()->row(0) : nullptr;
        EXPECT_TRUE(row && row->email() == ann);
        if (!row)
            return nullptr;
        QTest::mouseClick(row->menuButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return row->menu()->isVisible(); }));
        QTest::mouseClick(row->menu(), Qt::LeftButton, {}, row->menu()->actionGeometry(row->signOutAction()).center());
        EXPECT_TRUE(waitUntil([] { return shownQuestion() != nullptr; }));
        return shownQuestion();
    }

    QString nameOnDrive() const { return server.file(ann, report).value("name").toString(); }

    // Quitting removes the preview's record.
    dt::test::app::HandOverLock lock;
    const QString ann = uniqueEmail("ann");
    QString report;
    std::shared_ptr<GDatabaseManager> manager;
    int terminated = 0;
    int uploadsAtQuit = -1;
};

TEST_F(QuitPendingChangesTest, WaitSendsTheRenameOnceDriveIsBackThenQuits)
{
    VantrelApp app;
    QuitPendingChangesDialog* question = quitWhileDriveRefuses(app);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->messageText(), "1 change has not reached Google Drive yet.");
    EXPECT_EQ(question->waitButton()->text(), "Wait");
    EXPECT_EQ(question->quitAnywayButton()->text(), "Quit Anyway");
    EXPECT_EQ(question->cancelButton()->text(), "Cancel");
    EXPECT_TRUE(app.mainWindow()->frameGeometry().intersects(question->frameGeometry())) << "over the window";
    picture(question, "quit-pending-changes.png");

    QTest::mouseClick(question->waitButton(), Qt::LeftButton);
    EXPECT_TRUE(question->isShowingProgress());
    EXPECT_EQ(question->detailText(), "Sending it to Google Drive\u2026");
    EXPECT_FALSE(question->waitButton()->isEnabled());
    EXPECT_TRUE(app.appDelegate()->isWaitingForDrive());
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(nameOnDrive(), "Report.txt");

    server.refuseConnections(0);  // Drive answers again
    ASSERT_TRUE(waitUntil([&] { return terminated == 1; }));
    EXPECT_EQ(nameOnDrive(), "Summary.txt") << "in Drive before the program ended";
    EXPECT_TRUE(waitUntil([] { return shownQuestion() == nullptr; }));
}

TEST_F(QuitPendingChangesTest, QuitAnywayEndsAtOnceAndCancelKeepsTheProgramRunning)
{
    VantrelApp app;
    QuitPendingChangesDialog* question = quitWhileDriveRefuses(app);
    ASSERT_TRUE(question);

    QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return shownQuestion() == nullptr; }));
    EXPECT_FALSE(app.appDelegate()->isTerminating());
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(manager->dataFilename(report), "Summary.txt") << "the rename is still there, still waiting";

    // Asked again, the user gives up on the change.
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(app.appDelegate()->applicationShouldTerminate([this] { ++terminated; }));
    ASSERT_TRUE(waitUntil([] { return shownQuestion() != nullptr; }));
    ::testing::internal::GetCapturedStdout();
    QTest::mouseClick(shownQuestion()->quitAnywayButton(), Qt::LeftButton);
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(nameOnDrive(), "Report.txt");
}

TEST_F(QuitPendingChangesTest, AQuestionLeftOpenEndsAsWaitWouldOnceTheRenameIsIn)
{
    VantrelApp app;
    QuitPendingChangesDialog* question = quitWhileDriveRefuses(app);
    ASSERT_TRUE(question);

    server.refuseConnections(0);  // Drive answers again, the question still unanswered
    ASSERT_TRUE(waitUntil([&] { return terminated == 1; })) << question->messageText().toStdString();
    EXPECT_EQ(nameOnDrive(), "Summary.txt");
    EXPECT_TRUE(waitUntil([] { return shownQuestion() == nullptr; }));
}

TEST_F(QuitPendingChangesTest, QuitDuringAnUploadAsksInItsOwnLineAndWaitQuitsOnceItIsIn)
{
    VantrelApp app;
    ASSERT_TRUE(openWindow(app));
    QTemporaryDir local;
    QFile receipt(local.filePath("Scanned receipt.txt"));
    ASSERT_TRUE(receipt.open(QIODevice::WriteOnly));
    receipt.write("receipt");
    receipt.close();
    // Drive takes both at once and holds its answers back.
    server.injectFault("", "^/upload/", fakedrive::Fault{200, {}, 1, kAnswerHeldMs});
    server.injectFault("POST", "^/batch/drive/v3$", fakedrive::Fault{200, {}, 1, kAnswerHeldMs / 2});
    manager->uploadAssets({QUrl::fromLocalFile(receipt.fileName())}, "root", &DownloaderUploaderModel::registerProgress);
    ASSERT_TRUE(waitUntil([&] { return manager->unfinishedUploadCount() == 1; }));
    ASSERT_TRUE(renameReport());

    QuitPendingChangesDialog* question = askToQuit(app);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->messageText(), "1 change has not reached Google Drive yet.\n1 upload has not finished.");
    picture(question, "quit-pending-upload.png");

    QTest::mouseClick(question->waitButton(), Qt::LeftButton);
    EXPECT_EQ(question->detailText(), "Sending them to Google Drive\u2026");
    EXPECT_EQ(terminated, 0);
    ASSERT_TRUE(waitUntil([&] { return terminated == 1; }, kAnswerHeldMs + 10'000));
    QStringList namesOnDrive;
    for (const QString& id : server.childrenOf(ann, server.file(ann, "root").value("id").toString()))
        namesOnDrive << server.file(ann, id).value("name").toString();
    EXPECT_TRUE(namesOnDrive.contains("Scanned receipt.txt")) << "in Drive before the program ended";
    EXPECT_EQ(nameOnDrive(), "Summary.txt");
    EXPECT_EQ(uploadsAtQuit, 0) << "the upload had ended when the program did";
}

TEST_F(QuitPendingChangesTest, SignOutWhileDriveRefusesAsksOverTheWindowAndSignOutAnywayDropsTheRename)
{
    VantrelApp app;
    ASSERT_TRUE(openWindow(app));
    server.refuseConnections(600 * 1000);
    ASSERT_TRUE(renameReport());

    QuitPendingChangesDialog* question = askToSignOut(app);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->windowTitle(), "Sign Out");
    EXPECT_EQ(question->messageText(), "1 change has not reached Google Drive yet.");
    EXPECT_EQ(question->waitButton()->text(), "Wait");
    EXPECT_EQ(question->anywayButton()->text(), "Sign Out Anyway");
    EXPECT_EQ(question->cancelButton()->text(), "Cancel");
    EXPECT_TRUE(coordinatorOf(ann) != nullptr) << "asked before the account goes";
    picture(question, "sign-out-pending-changes.png");

    QTest::mouseClick(question->anywayButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return coordinatorOf(ann) == nullptr && shownQuestion() == nullptr; }));
    EXPECT_FALSE(GDatabaseManager::availableUsers().contains(ann));
    EXPECT_EQ(nameOnDrive(), "Report.txt");
}

// An upload waiting for Drive when the user signs out anyway cannot arrive: the toolbar stops
// saying it waits, and the banner names it until the user dismisses it.
TEST_F(QuitPendingChangesTest, SignOutAnywayDuringAWaitingUploadEndsItAndTheBannerNamesItUntilDismissed)
{
    VantrelApp app;
    ASSERT_TRUE(openWindow(app));
    auto* transfers = app.mainWindow()->findChild<DownloadProgessViewContainer*>();
    ASSERT_TRUE(transfers);
    DownloadProgessView* indicator = transfers->progressView();
    QTemporaryDir local;
    QFile receipt(local.filePath("Scanned receipt.txt"));
    ASSERT_TRUE(receipt.open(QIODevice::WriteOnly));
    receipt.write("receipt");
    receipt.close();
    server.refuseConnections(600 * 1000);
    manager->uploadAssets({QUrl::fromLocalFile(receipt.fileName())}, "root", &DownloaderUploaderModel::registerProgress);
    ASSERT_TRUE(waitUntil([&] { return indicator->isVisible() && indicator->toolTip() == "Waiting for Google Drive"; }));

    QuitPendingChangesDialog* question = askToSignOut(app);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->messageText(), "1 upload has not finished.");
    QTest::mouseClick(question->anywayButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return coordinatorOf(ann) == nullptr && shownQuestion() == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return !indicator->isVisible(); })) << "no transfer left to show";

    // The page without an account, its banner naming the upload, slid in and held there.
    const QString told = "1 upload could not reach Google Drive: \u201CScanned receipt.txt\u201D";
    ErrorViewPage* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* page : app.mainWindow()->findChildren<ErrorViewPage*>()) {
            if (page->isVisible() && page->errorBanner()->isVisible() && page->errorText()->text() == told
                && page->dismissButton()->isVisible() && page->errorBanner()->y() == ErrorViewPage::shownOffset)
                shown = page;
        }
        return shown != nullptr;
    })) << "the banner names the upload";
    ErrorPageModel* errors = model().pageContainerModel()->errorPageModel();
    EXPECT_TRUE(errors->errorKeptUntilDismissed);
    EXPECT_FALSE(errors->isTimerActive()) << "no hide pending";
    app.mainWindow()->repaint();
    QCoreApplication::processEvents();
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(!image.isNull() && image.save(QString(DT_BUILD_TREE "/") + "sign-out-upload-not-sent.png"));

    // The pointer reaches the button through the page's otherwise see-through banners.
    QAbstractButton* dismiss = shown->dismissButton();
    const QPoint centre = dismiss->mapTo(app.mainWindow(), dismiss->rect().center());
    EXPECT_EQ(app.mainWindow()->childAt(centre), dismiss);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !shown->errorBanner()->isVisible(); }));
    EXPECT_FALSE(errors->showingOtherError);
}

}  // namespace
