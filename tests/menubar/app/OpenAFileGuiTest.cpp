// Every way of opening a file in the menu-bar program, through its delegate's popover and
// quick-search panel on the real models, with the fake Drive as the web root (plain http on
// loopback) and a browser chosen in the settings: a click on a popover row, the row's Open
// entry and Return in quick search, on a shortcut its target's. Each opens the file's address
// in the chosen browser and the fake shows the file's page there, as the main window's table
// checks for its own ways.

#include "googleapi/DriveStrings.h"
#include "googleapi/EndpointSettings.h"
#include "menubar/ContentViewModel.h"
#include "menubar/app/AppDelegate.h"
#include "menubar/quicksearch/DTQWindow.h"
#include "menubar/quicksearch/DTQuickSearchContentView.h"
#include "menubar/quicksearch/DTQuickSearchContentViewSearchTextField.h"
#include "menubar/quicksearch/DTQuickSearchContentViewSearchView.h"
#include "menubar/quicksearch/DTQuickSearchWindowManager.h"
#include "menubar/ui/MenuBarPopover.h"
#include "menubar/ui/MiniTovraRowView.h"
#include "menubar/ui/MiniTovraRowViewActionButton.h"
#include "tests/app/shared/ChosenBrowser.h"
#include "tests/menubar/MenuBarFixture.h"

#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>

using dt::test::waitUntil;
using namespace menubar;

namespace {

bool xdotool(const QStringList& arguments)
{
    QProcess run;
    run.start("xdotool", arguments);
    return run.waitForFinished(10000) && run.exitCode() == 0;
}

class OpenAFileGuiTest : public dt::test::menubar::MenuBarTest {
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        browser = std::make_unique<dt::test::app::ChosenBrowser>(false);
        platform::UserDefaults::shared().setString(googleapi::endpointkeys::kDriveWebRoot, server.baseUrl().toString());
    }

    void TearDown() override
    {
        delegate.reset();
        MenuBarTest::TearDown();
    }

    MiniTovraRowView* row(const QString& identifier) const
    {
        for (MiniTovraRowView* shown : delegate->popover()->popover()->findChildren<MiniTovraRowView*>()) {
            if (shown->item().itemIdentifier == identifier)
                return shown;
        }
        return nullptr;
    }

    // The row's "…" button clicked, and Open chosen in the menu once it is up.
    void chooseOpen(const QString& identifier) const
    {
        MiniTovraRowViewActionButton* actions = row(identifier)->actionButton();
        QMenu* menu = actions->actionsMenu();
        auto* watch = new QTimer(actions);
        QObject::connect(watch, &QTimer::timeout, watch, [menu, watch] {
            if (!menu->isVisible())
                return;
            watch->deleteLater();
            for (QAction* entry : menu->actions()) {
                if (entry->text() == "Open") {
                    menu->setActiveAction(entry);
                    QTest::keyClick(menu, Qt::Key_Return);
                }
            }
            menu->close();
        });
        watch->start(20);
        QTest::mouseClick(actions, Qt::LeftButton);
    }

    // The panel brought up as its hot key does, the term typed, and Return on its one result.
    static void quickSearch(const QString& term)
    {
        DTQuickSearchWindowManager& manager = DTQuickSearchWindowManager::shared();
        ASSERT_TRUE(xdotool({"mousemove", "600", "300"}));
        manager.show();
        DTQWindow* window = manager.window();
        auto* field = window->findChild<DTQuickSearchContentView*>()->searchView()->textField();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow() && field->hasFocus(); }));
        // The panel shows the last term again: it is cleared first.
        ASSERT_TRUE(xdotool({"key", "ctrl+a", "BackSpace"}));
        ASSERT_TRUE(xdotool({"type", "--delay", "15", term}));
        // The panel keeps the last search's rows until this term's answer replaces them.
        const DTQuickSearchContentViewModel& results = manager.model();
        ASSERT_TRUE(waitUntil(
            [&] {
                return results.searchTerm() == term && !results.isSearchTimerPending() && !results.isSearching() &&
                       results.items().size() == 1;
            },
            20000))
            << "term " << results.searchTerm().toStdString() << ", " << results.items().size() << " rows";
        ASSERT_TRUE(xdotool({"key", "Return"}));
    }

    std::unique_ptr<dt::test::app::ChosenBrowser> browser;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(OpenAFileGuiTest, EachWayOpensTheFilesPageOnTheConfiguredWebRootInTheChosenBrowser)
{
    const QString email = uniqueEmail("open-a-file");
    seedAccount(email);
    const QString plan = addFile(email, "Plan", 1, {{"mimeType", "application/vnd.google-apps.document"}});
    const QString minutes = addFile(email, "Minutes.pdf", 2, {{"mimeType", "application/pdf"}});
    const QString report = addFile(email, "Quarterly report.txt", 3);
    addFile(email, "Report shortcut", 4,
            {{"mimeType", QString(googleapi::kShortcutMimeType)}, {"shortcutDetails", QJsonObject{{"targetId", report}}}});

    delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    ContentViewModel& model = ContentViewModel::shared();
    ASSERT_TRUE(waitUntil([&] { return !model.recentIsUpdating() && model.dataRecent().size() == 4; }, 20000));
    QWidget* popover = delegate->popover()->popover();
    delegate->popover()->resizeToContent();
    popover->move(200, 100);
    popover->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    ASSERT_TRUE(waitUntil([&] { return row(plan) && row(minutes); }));

    const QString root = server.baseUrl().toString();
    dt::test::app::expectEachOpensItsPage(
        *browser, {
                      {"a click on a popover row",
                       [&] { QTest::mouseClick(row(plan), Qt::LeftButton, {}, QPoint(20, row(plan)->height() / 2)); },
                       root + "/open?id=" + plan, "Plan"},
                      {"the row's Open entry", [&] { chooseOpen(minutes); }, root + "/open?id=" + minutes,
                       "Minutes.pdf"},
                      {"Return in quick search", [&] { quickSearch("Quarterly"); }, root + "/open?id=" + report,
                       "Quarterly report.txt"},
                      {"Return on a shortcut in quick search opens its target", [&] { quickSearch("Report sh"); },
                       root + "/open?id=" + report, "Quarterly report.txt"},
                  });
}

}  // namespace
