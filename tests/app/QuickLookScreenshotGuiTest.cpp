// The preview helper's panel over the program's window, as a person sees it: a fake-Drive file
// selected in the window, its panel centred on the screen with the file's preview page from the
// fake's web origin and "Open with" naming the chosen browser, the window still active.

#include "app/core/KQQuickLookService.h"
#include "settings/SettingsKeys.h"
#include "tests/app/MainWindowOnScreen.h"
#include "tests/app/QuickLookPanelOnScreen.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/app/core/HandOverLock.h"
#include "tests/quicklook/WebEngineTestSupport.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>

using dt::test::app::helperPanel;
using dt::test::app::helperWindow;
using dt::test::waitUntil;

namespace {

class QuickLookScreenshotTest : public dt::test::app::AppCoreTest {
protected:
    dt::test::app::HandOverLock lock;
};

TEST_F(QuickLookScreenshotTest, ThePanelOfTheSelectedFileIsCentredOverTheWindow)
{
    KQQuickLookService::setHelperProgram(DT_BUILD_TREE "/app/kqquicklookhelper");
    // The fake's web origin serves the previews; the helper finds it in the shared settings.
    server.setWebOrigin(server.baseUrl());
    platform::UserDefaults::shared().setString(googleapi::endpointkeys::kDriveWebRoot, server.baseUrl().toString());
    // The chosen browser, installed for this test alone; the helper inherits the data folder.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ASSERT_TRUE(QDir(data.path()).mkpath("applications"));
    QFile entry(data.filePath("applications/testbrowser.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Test Browser\nExec=true %u\n");
    entry.close();
    platform::UserDefaults::shared().setString(SettingsKeys::kWebBrowser, "testbrowser.desktop");
    const QString email = uniqueEmail("screenshot");
    seedAccount(email);
    addFile(email, "Quarterly report");
    addFile(email, "Holiday photos", "root", "image/jpeg");
    addFolder(email, "Projects");
    startModel();
    ASSERT_TRUE(waitUntil([&] { return namesShown().size() == 3; }));

    VantrelApp app;
    QMainWindow* window = dt::test::app::openCentredMainWindow(app);
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));

    KQProviderItem report = page()->sortedItems.first();
    for (const KQProviderItem& item : std::as_const(page()->sortedItems)) {
        if (item.filenameNoExt == "Quarterly report")
            report = item;
    }
    model().selectItem(report.data);
    // The selection settles first, as it does before the user asks for a preview.
    ASSERT_TRUE(waitUntil([&] { return page()->selectedItems() == QSet<KQProviderItem>{report}; }))
        << "the report selected";
    model().quickLook(page()->selectedItems().values());

    std::optional<QRect> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = helperPanel()).has_value(); }, 20000))
        << "helper " << KQQuickLookService::helperProcessId();
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    EXPECT_LE((panel->center() - centre).manhattanLength(), 4) << "centred";
    const auto requested = [&](const QString& path) {
        for (const fakedrive::RequestLogEntry& request : server.requestLog()) {
            if (request.path.startsWith(path))
                return request.authorized ? 1 : -1;
        }
        return 0;
    };
    ASSERT_TRUE(waitUntil([&] { return requested("/preview/sheet.svg") != 0; }, 30000)) << "the page loaded";
    EXPECT_EQ(requested("/file/d/" + report.itemIdentifier + "/preview"), 1) << "with the account's token";
    // Drawn after it loaded: the sheet's blue title bar shows in the panel on the screen.
    ASSERT_TRUE(waitUntil(dt::test::app::previewSheetDrawn, 30000))
        << "the preview drawn in the panel";
    window->repaint();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isActiveWindow()) << "the window keeps the focus";

    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(DT_BUILD_TREE "/quicklook-panel.png"));

    // Escape in the panel fades it out, and the helper ends.
    const std::optional<QString> helper = helperWindow();
    ASSERT_TRUE(helper);
    QProcess::execute("xdotool", {"windowfocus", "--sync", *helper});
    QProcess::execute("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitUntil([] { return !KQQuickLookService::isHelperRunning(); }, 10000)) << "the helper ended";

    // The preview goes with the program's last window, as it goes when the program quits.
    model().quickLook(page()->selectedItems().values());
    ASSERT_TRUE(waitUntil([&] { return helperPanel().has_value(); }, 20000));
    window->close();
    EXPECT_TRUE(waitUntil([] { return !KQQuickLookService::isHelperRunning(); }, 10000)) << "the preview closed";

    KQQuickLookService::applicationWillTerminate();
    EXPECT_FALSE(KQQuickLookService::isHelperRunning());
}

}  // namespace
