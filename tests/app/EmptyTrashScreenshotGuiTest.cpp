// The Empty Trash alert over the program's window showing the Trash's fake-Drive items, as
// a person sees it.

#include "app/core/ui/EmptyTrashAlert.h"
#include "tests/app/MainWindowOnScreen.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

using dt::test::waitUntil;

namespace {

// The shared app fixture is used unchanged; the fake Drive, the account helpers and the model all
// come from it.
class EmptyTrashScreenshotTest : public dt::test::app::AppCoreTest {};

TEST_F(EmptyTrashScreenshotTest, TheAlertShowsOverTheTrash)
{
    const QString email = uniqueEmail("screenshot");
    seedAccount(email);
    // The identifiers returned here are what moveToTrash takes below.
    const QString draft = addFile(email, "Old draft");
    const QString photo = addFile(email, "Blurry photo", "root", "image/jpeg");
    addFolder(email, "Projects");
    startModel();
    // Before trashing, the root shows three rows: the two files and the folder.
    ASSERT_TRUE(waitUntil([&] { return namesShown().size() == 3; }));
    model().moveToTrash({draft, photo});
    const auto coordinator = coordinatorOf(email);
    // With both files trashed, the Trash listing holds exactly their two rows.
    coordinator->navigate(QString("Special-Trash-Identifier"));
    ASSERT_TRUE(waitForListing(*coordinator, "Special-Trash-Identifier"));
    ASSERT_EQ(namesShown().size(), 2);

    VantrelApp app;
    QMainWindow* window = dt::test::app::openCentredMainWindow(app);
    ASSERT_TRUE(window);
    window->activateWindow();
    // Both conditions are needed so that the picture shows the Trash's rows in an active window
    // rather than a loading page.
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow() && !loading()->isLoading; }))
        << "the window in front with the Trash's rows";

    bool shot = false;
    QRect alertGeometry;
    // A zero-delay timer fires only once an event loop runs. Nothing below spins events before
    // emptyTrash, so this runs inside the alert's modal wait that emptyTrash enters.
    QTimer::singleShot(0, window, [&] {
        ASSERT_TRUE(waitUntil([&] {
            auto* alert = qobject_cast<EmptyTrashAlert*>(QApplication::activeModalWidget());
            // Being exposed means the alert is mapped on screen, not only marked visible, so the
            // grab can contain it.
            return alert && alert->isVisible() && alert->windowHandle() && alert->windowHandle()->isExposed();
        }));
        auto* alert = qobject_cast<EmptyTrashAlert*>(QApplication::activeModalWidget());
        ASSERT_TRUE(waitUntil([&] { return alert->isActiveWindow(); })) << "the alert in front";
        // Forced repaints and one event pass let both windows finish drawing before the screen is
        // grabbed.
        window->repaint();
        alert->repaint();
        QCoreApplication::processEvents();
        // The alert's geometry is kept for the overlap check, which runs after the alert has
        // closed.
        alertGeometry = alert->frameGeometry();
        // Grabbing window 0 takes the whole screen, so the main window and the alert land in one
        // picture.
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        shot = !image.isNull() && image.save(DT_BUILD_TREE "/empty-trash-alert.png");
        // Cancel ends the modal wait, so emptyTrash returns and leaves the Trash as it was.
        alert->cancelButton()->click();
    });
    model().emptyTrash();
    EXPECT_TRUE(shot);
    EXPECT_TRUE(window->frameGeometry().intersects(alertGeometry)) << "over the window";
    // The Trash still lists both files because the alert was cancelled.
    EXPECT_EQ(namesShown().size(), 2) << "cancelled";
}

}  // namespace
