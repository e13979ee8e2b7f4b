// Quitting the program's window while Drive refuses connections: the question comes up over
// the window instead of the rename being lost; Wait sends it once Drive is back and then lets
// the program end, Quit Anyway ends it at once, Cancel keeps it running.

#include "app/core/AppDelegate.h"
#include "app/core/ui/QuitPendingChangesDialog.h"
#include "app/core/ui/VantrelApp.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/app/core/HandOverLock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

using dt::test::waitUntil;

namespace {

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
    // The window showing the account's root with Report.txt renamed in it while Drive refuses
    // connections; the program's quit flow is under way and has asked.
    QuitPendingChangesDialog* quitWhileDriveRefuses(VantrelApp& app)
    {
        seedAccount(ann);
        report = addFile(ann, "Report.txt");
        addFolder(ann, "Projects");
        startModel();
        const auto coordinator = coordinatorOf(ann);
        EXPECT_TRUE(coordinator && waitForListing(*coordinator, "root"));
        if (!coordinator)
            return nullptr;
        manager = coordinator->databaseManager;
        const auto batcher = manager->backEnd()->backendCachingActions();
        batcher->setRetryPolicy({4, std::chrono::milliseconds(20), std::chrono::milliseconds(100)});

        app.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
        QMainWindow* window = app.mainWindow();
        EXPECT_TRUE(window);
        if (!window)
            return nullptr;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        window->move(screen.center() - QPoint(window->width() / 2, window->height() / 2));
        window->activateWindow();
        EXPECT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));

        server.refuseConnections(600 * 1000);
        model().rename(report, "Summary.txt");  // left in the batch, as Ctrl+Q a moment after the edit
        EXPECT_TRUE(waitUntil([] { return namesShown().contains("Summary.txt"); }));
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(app.appDelegate()->applicationShouldTerminate([this] { ++terminated; }));
        EXPECT_TRUE(waitUntil([] { return shownQuestion() != nullptr; }));
        EXPECT_EQ(QString::fromStdString(::testing::internal::GetCapturedStdout()), "canWeLeave false\n");
        EXPECT_EQ(terminated, 0);
        return shownQuestion();
    }

    QString nameOnDrive() const { return server.file(ann, report).value("name").toString(); }

    // Quitting removes the preview's record.
    dt::test::app::HandOverLock lock;
    const QString ann = uniqueEmail("ann");
    QString report;
    std::shared_ptr<GDatabaseManager> manager;
    int terminated = 0;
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
    // The window manager gives the question the focus before the picture.
    ASSERT_TRUE(waitUntil([&] { return question->isActiveWindow(); })) << "the question in front";
    question->repaint();
    QCoreApplication::processEvents();
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(!image.isNull() && image.save(DT_BUILD_TREE "/quit-pending-changes.png"));

    QTest::mouseClick(question->waitButton(), Qt::LeftButton);
    EXPECT_TRUE(question->isShowingProgress());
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

}  // namespace
