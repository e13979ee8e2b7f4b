// The preview's "Open with" button in the real helper when the user has chosen no browser: it
// names the desktop's default browser, as the settings show it, to a person and a screen
// reader alike, and a click hands that browser the file's page.

#include "settings/SettingsKeys.h"
#include "tests/app/PreviewWindowFixture.h"
#include "tests/app/ScreenReaderNames.h"
#include "tests/app/shared/RecordingBrowser.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

using dt::test::waitUntil;

namespace {

class QuickLookOpenWithGuiTest : public dt::test::app::PreviewWindowTest {
protected:
    QStringList beforeWindow(const QString& /*email*/) override
    {
        // The desktop's default, beside the shared settings in the test's own config folder.
        browser = std::make_unique<dt::test::app::RecordingBrowser>(false);
        platform::UserDefaults::shared().removeObject(QString::fromLatin1(SettingsKeys::kWebBrowser));
        // The helper inherits it: it then serves what a screen reader reads.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        return {};
    }

    void TearDown() override
    {
        PreviewWindowTest::TearDown();
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    }

    std::unique_ptr<dt::test::app::RecordingBrowser> browser;
};

TEST_F(QuickLookOpenWithGuiTest, WithNoBrowserChosenTheButtonNamesTheDesktopsDefaultAndOpensThePageThere)
{
    previewThePhoto();
    if (HasFatalFailure())
        return;
    const qint64 helper = KQQuickLookService::helperProcessId();
    QStringList names;
    ASSERT_TRUE(waitUntil(
        [&] {
            names = dt::test::app::screenReaderNames(helper);
            return names.contains("Open with Browser") || names.contains("Open with Unknown");
        },
        30000))
        << names.join(" | ").toStdString();
    EXPECT_TRUE(names.contains("Open with Browser")) << names.join(" | ").toStdString();

    ASSERT_TRUE(waitUntil(dt::test::app::previewSheetDrawn, 30000)) << "the preview drawn in the panel";
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(shot.save(DT_BUILD_TREE "/quicklook-open-with-default.png"));

    // The button ends 6 in from the panel's right edge, centred on its 28-high top row.
    const std::optional<QRect> panel = dt::test::app::helperPanel();
    ASSERT_TRUE(panel);
    const QPoint button(panel->right() + 1 - 18, panel->top() + 14);
    QProcess::execute("xdotool", {"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return !browser->received().isEmpty(); }, 20000)) << "nothing reached the browser";
    EXPECT_EQ(browser->received().join(' ').toStdString(),
              (server.baseUrl().toString() + "/file/d/" + photo + "/view?usp=drivesdk").toStdString());
}

}  // namespace
