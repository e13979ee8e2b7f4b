// Every way of opening a file from the program's window, with the fake Drive as the web root
// (plain http on loopback) and a browser chosen in the settings: a double click on a file, a
// double click on a Drive shortcut, and the preview's "Open with" button in the real helper.
// Each opens the file's address in the chosen browser and the fake shows the file's page there.
// The popover, quick search and the widget have the same table in their own programs' tests.

#include "tests/app/PreviewWindowFixture.h"
#include "tests/app/shared/ChosenBrowser.h"

#include <QProcess>
#include <QTest>

using dt::test::waitUntil;

namespace {

class OpenAFileGuiTest : public dt::test::app::PreviewWindowTest {
protected:
    QStringList beforeWindow(const QString& email) override
    {
        browser = std::make_unique<dt::test::app::ChosenBrowser>(false);
        minutes = addFile(email, "Minutes.pdf", "root", "application/pdf");
        return {minutes};
    }

    void doubleClick(const QString& identifier) const
    {
        QTest::mouseDClick(icons->viewport(), Qt::LeftButton, {}, iconPoint(identifier));
    }

    // The photo's preview, then a click on the button at the right end of the panel's top row.
    void openThePhotosPreviewInTheBrowser()
    {
        previewThePhoto();
        const std::optional<QRect> panel = dt::test::app::helperPanel();
        ASSERT_TRUE(panel);
        // The button ends 6 in from the panel's right edge, centred on its 28-high top row.
        const QPoint button(panel->right() + 1 - 18, panel->top() + 14);
        QProcess::execute("xdotool", {"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"});
    }

    std::unique_ptr<dt::test::app::ChosenBrowser> browser;
    QString minutes;
};

TEST_F(OpenAFileGuiTest, EachWayOpensTheFilesPageOnTheConfiguredWebRootInTheChosenBrowser)
{
    const QString root = server.baseUrl().toString();
    dt::test::app::expectEachOpensItsPage(
        *browser, {
                      {"a double click on a file", [&] { doubleClick(minutes); }, root + "/open?id=" + minutes,
                       "Minutes.pdf"},
                      {"a double click on a Drive shortcut opens its target", [&] { doubleClick(shortcut); },
                       root + "/open?id=" + plan, "Plan"},
                      {"the preview's Open with button", [&] { openThePhotosPreviewInTheBrowser(); },
                       root + "/file/d/" + photo + "/view?usp=drivesdk", "photo.jpg"},
                  });
}

}  // namespace
