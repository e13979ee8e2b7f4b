// The menu-bar delegate's URLs in the process, on the real models, account store and fake
// Drive: which URLs re-read the accounts (one reload per delivery, after the delay), and
// the query of this program's scheme as only the menu-bar program answers it.

#include "datalayer/GDownloadWorker.h"
#include "googleapi/DriveStrings.h"
#include "menubar/ContentViewModel.h"
#include "menubar/MenuBarURLQuery.h"
#include "menubar/app/AppDelegate.h"
#include "menubar/quicksearch/DTQWindow.h"
#include "menubar/quicksearch/DTQuickSearchWindowManager.h"
#include "tests/app/shared/RecordingBrowser.h"
#include "tests/menubar/MenuBarFixture.h"

#include <QSignalSpy>

using dt::test::spinFor;
using dt::test::waitUntil;
using menubar::AppDelegate;
using menubar::ContentViewModel;

namespace {

class AppDelegateTest : public dt::test::menubar::MenuBarTest {};

bool lists(const QList<User>& users, const QString& email)
{
    return std::any_of(users.begin(), users.end(), [&](const User& user) { return user.email == email; });
}

TEST_F(AppDelegateTest, OnlyAFirstReloaduserURLOfThisSchemeReloadsTheAccountsOncePerDelivery)
{
    const QString first = uniqueEmail("first");
    seedAccount(first);
    AppDelegate delegate;
    delegate.reloadUsersDelayMs = 20;
    ASSERT_TRUE(waitUntil([&] { return lists(ContentViewModel::shared().users(), first); }));

    const QUrl reload("com.quandelmorrix.menubargtovra:action?reloaduser");
    struct Row {
        const char* name;
        QList<QList<QUrl>> deliveries;
        int reloads;
    };
    const std::vector<Row> rows = {
        {"reloaduser reloads once", {{reload}}, 1},
        {"two within a second reload twice", {{reload}, {reload}}, 2},
        {"another query is ignored", {{QUrl("com.quandelmorrix.menubargtovra:action?open")}}, 0},
        {"the query is case-sensitive", {{QUrl("com.quandelmorrix.menubargtovra:action?ReloadUser")}}, 0},
        {"no query is ignored", {{QUrl("com.quandelmorrix.menubargtovra:action")}}, 0},
        {"the main application's scheme is ignored", {{QUrl("com.quandelmorrix.gtovra:action?reloaduser")}}, 0},
        {"an empty list does nothing", {{}}, 0},
        {"only the first URL is looked at", {{QUrl("com.quandelmorrix.gtovra:action?open"), reload}}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QSignalSpy reloaded(&delegate, &AppDelegate::usersReloaded);
        for (const QList<QUrl>& urls : row.deliveries)
            delegate.handleOpenURLs(urls);
        EXPECT_EQ(reloaded.count(), 0) << "not before the delay";
        waitUntil([&] { return reloaded.count() >= row.reloads; });
        spinFor(300);  // a further reload would come by now
        EXPECT_EQ(reloaded.count(), row.reloads);
    }

    // An account added by the main application is in the list after one reload.
    const QString second = uniqueEmail("second");
    seedAccount(second);
    spinFor(100);
    EXPECT_FALSE(lists(ContentViewModel::shared().users(), second));
    delegate.handleOpenURLs({reload});
    EXPECT_TRUE(waitUntil([&] { return lists(ContentViewModel::shared().users(), second); }));
    EXPECT_TRUE(lists(ContentViewModel::shared().users(), first));
}

TEST_F(AppDelegateTest, TheQueryIsAnsweredOnlyInTheMenuBarProgramForItsScheme)
{
    const QUrl reload("com.quandelmorrix.menubargtovra:action?reload%20user");
    EXPECT_EQ(menubar::menuBarURLQuery(reload), QString("reload user")) << "percent-decoded";
    EXPECT_EQ(menubar::menuBarURLQuery(QUrl("https://example.com/?reloaduser")), std::nullopt);
    EXPECT_EQ(menubar::menuBarURLQuery(QUrl("reloaduser")), std::nullopt) << "no scheme";
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kMainApplication));
    EXPECT_EQ(menubar::menuBarURLQuery(reload), std::nullopt) << "another program of the suite";
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kMenuBarApplication));
}

TEST_F(AppDelegateTest, ReturnInQuickSearchOpensAShortcutsTargetAndAnyOtherItemItself)
{
    const dt::test::app::RecordingBrowser browser(false);
    const QString email = uniqueEmail("quick");
    seedAccount(email);
    const QString report = addFile(email, "Report", 5);
    const QString shortcut = addFile(email, "Report shortcut", 6,
                                     {{"mimeType", QString(googleapi::kShortcutMimeType)},
                                      {"shortcutDetails", QJsonObject{{"targetId", report}}}});
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    const auto validate = DTQuickSearchWindowManager::shared().validateAction();
    ASSERT_TRUE(validate);

    const auto itemOf = [](const QString& id, const QString& mimeType, const QString& target) {
        GData data;
        data.identifier = id;
        data.filename = id;
        data.mimeType = mimeType;
        data.shortcut_targetID = target;
        data.shortcut_targetMimeType = target.isEmpty() ? QString() : QStringLiteral("text/plain");
        return ContentViewModel::quickSearchItems(QList<KQProviderItem>{KQProviderItem(data)}).first();
    };
    struct Row {
        const char* name;
        QuickSearchItem item;
        QString opened;
    };
    const std::vector<Row> rows = {
        {"a shortcut opens its target", itemOf(shortcut, QString(googleapi::kShortcutMimeType), report), report},
        {"a file opens itself", itemOf(report, "text/plain", {}), report},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype before = browser.received().size();
        validate(row.item.id, row.item.representedObject);
        ASSERT_TRUE(waitUntil([&] { return browser.received().size() > before; }, 15000));
        EXPECT_EQ(browser.received().value(before), GDownloadWorker::linkFileURL(row.opened).toString());
    }
}

}  // namespace
