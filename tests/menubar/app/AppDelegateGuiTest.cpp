// The menu-bar delegate's URLs in the process, on the real models, account store and fake
// Drive: which URLs re-read the accounts (one reload per delivery, after the delay), and
// the query of this program's scheme as only the menu-bar program answers it.

#include "menubar/ContentViewModel.h"
#include "menubar/MenuBarURLQuery.h"
#include "menubar/app/AppDelegate.h"
#include "tests/menubar/MenuBarFixture.h"

#include <QSignalSpy>

using dt::test::spinFor;
using dt::test::waitUntil;
using menubar::AppDelegate;
using menubar::ContentViewModel;

namespace {

// Adds nothing to MenuBarTest: the process runs as the menu-bar program with its accounts in the
// fake Drive.
class AppDelegateTest : public dt::test::menubar::MenuBarTest {};

bool lists(const QList<User>& users, const QString& email)
{
    // False for an empty list.
    return std::any_of(users.begin(), users.end(), [&](const User& user) { return user.email == email; });
}

TEST_F(AppDelegateTest, OnlyAFirstReloaduserURLOfThisSchemeReloadsTheAccountsOncePerDelivery)
{
    const QString first = uniqueEmail("first");
    seedAccount(first);
    AppDelegate delegate;
    // A short delay keeps each row's wait brief while the check that nothing arrives before it
    // still holds.
    delegate.reloadUsersDelayMs = 20;
    // The first account is listed before any row counts reloads, so a reload still pending at
    // startup cannot be counted.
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
        // A new spy per row, so counts never carry over; the spin at the end of each row lets a
        // late reload land before the next spy exists.
        QSignalSpy reloaded(&delegate, &AppDelegate::usersReloaded);
        for (const QList<QUrl>& urls : row.deliveries)
            delegate.handleOpenURLs(urls);
        // Checked at once after the deliveries: a reload waits for the delay, never running inside
        // handleOpenURLs.
        EXPECT_EQ(reloaded.count(), 0) << "not before the delay";
        // The result is not checked; the equality after the spin catches both too few and too
        // many, and a row expecting 0 passes through at once.
        waitUntil([&] { return reloaded.count() >= row.reloads; });
        spinFor(300);  // a further reload would come by now
        EXPECT_EQ(reloaded.count(), row.reloads);
    }

    // An account added by the main application is in the list after one reload.
    const QString second = uniqueEmail("second");
    seedAccount(second);
    spinFor(100);
    // Seeding reloads the coordinator's users, yet the content model's list stays as it was until
    // the delegate reloads.
    EXPECT_FALSE(lists(ContentViewModel::shared().users(), second));
    delegate.handleOpenURLs({reload});
    EXPECT_TRUE(waitUntil([&] { return lists(ContentViewModel::shared().users(), second); }));
    // The reload keeps the accounts listed before it.
    EXPECT_TRUE(lists(ContentViewModel::shared().users(), first));
}

TEST_F(AppDelegateTest, TheQueryIsAnsweredOnlyInTheMenuBarProgramForItsScheme)
{
    const QUrl reload("com.quandelmorrix.menubargtovra:action?reload%20user");
    EXPECT_EQ(menubar::menuBarURLQuery(reload), QString("reload user")) << "percent-decoded";
    EXPECT_EQ(menubar::menuBarURLQuery(QUrl("https://example.com/?reloaduser")), std::nullopt);
    EXPECT_EQ(menubar::menuBarURLQuery(QUrl("reloaduser")), std::nullopt) << "no scheme";
    // The same URL with the main application's identifier answers nothing.
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kMainApplication));
    EXPECT_EQ(menubar::menuBarURLQuery(reload), std::nullopt) << "another program of the suite";
    // Restores the identifier the fixture set, as BundleInfo holds it for the whole process.
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kMenuBarApplication));
}

}  // namespace
