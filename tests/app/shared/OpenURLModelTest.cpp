// URLs delivered to the main window: adding an account is refused at three accounts with
// the fixed error and starts the browser sign-in below that; the other actions of the
// program's own scheme change nothing.

#include "tests/app/core/AppCoreFixture.h"

#include "app/shared/OpenURLModel.h"
#include "datalayer/Notifications.h"
#include "driveaccess/KQAuthorizations.h"
#include "driveaccess/KQAuthorizationsRedirectURI.h"
#include "platform/BundleInfo.h"

using dt::test::Posted;
using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

class OpenURLModelTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        // The sign-in's client, before the account store is configured with it.
        qputenv(platform::kClientIdVariable, "123456789012-abcdefghijklmnopqrstuvwxyz012345");
        AppCoreTest::SetUp();
        KQAuthorizations::setIssuer(server.issuer());
        // The browser the sign-in page would open in: the test only watches it.
        KQAuthorizations::setBrowserOpener([this](const QUrl& url) {
            browserOpened << url;
            return true;
        });
    }

    void TearDown() override
    {
        KQAuthorizations::setBrowserOpener(nullptr);
        AppCoreTest::TearDown();
    }

    QList<QUrl> browserOpened;
};

TEST_F(OpenURLModelTest, NewAccountIsRefusedAtThreeAccountsAndStartsTheSignInBelow)
{
    const QString a = uniqueEmail("a"), b = uniqueEmail("b"), c = uniqueEmail("c");
    for (const QString& email : {a, b, c})
        seedAccount(email);
    startModel();
    ASSERT_EQ(OpenURLModel::currentApp(), OpenURLModel::App::main);
    const QUrl newAccount("com.quandelmorrix.gtovra:action?newaccount");

    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    OpenURLModel::handle(newAccount);
    ASSERT_TRUE(waitUntil([&] { return !errors.notifications.isEmpty(); }));
    const auto error = errors.notifications.first().object.value<platform::Error>();
    EXPECT_EQ(error.domain, "Undefined");
    EXPECT_EQ(error.code, 30);
    EXPECT_EQ(error.message, "Sorry, you have reach the maximum number of users.\n"
                             "We may expand the limitation in the future.");
    spinFor(100);
    EXPECT_TRUE(browserOpened.isEmpty()) << "no sign-in starts";

    model().userModel()->signOutUser(c);
    ASSERT_EQ(model().userModel()->users.size(), 2);
    OpenURLModel::handle(newAccount);
    ASSERT_TRUE(waitUntil([&] { return !browserOpened.isEmpty(); }));
    EXPECT_TRUE(browserOpened.first().toString().startsWith(server.authorizationEndpoint().toString()));
    EXPECT_EQ(errors.notifications.size(), 1);
}

TEST_F(OpenURLModelTest, NewAccountWhileASignInRunsLeavesThatSignInAlone)
{
    seedAccount(uniqueEmail("a"));
    startModel();
    const QUrl newAccount("com.quandelmorrix.gtovra:action?newaccount");
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);

    // Twice at once, before the browser opens: one sign-in.
    OpenURLModel::handle(newAccount);
    OpenURLModel::handle(newAccount);
    ASSERT_TRUE(waitUntil([&] { return !browserOpened.isEmpty(); }));
    const std::shared_ptr<platform::WebAuthenticationSession> running = KQAuthorizationsRedirectURI::shared().authHolder();
    ASSERT_TRUE(running && running->isPending());

    // Any page may open the address again while the user signs in in the browser.
    OpenURLModel::handle(newAccount);
    spinFor(300);
    EXPECT_EQ(browserOpened.size(), 1) << "no second sign-in";
    EXPECT_EQ(KQAuthorizationsRedirectURI::shared().authHolder(), running);
    EXPECT_TRUE(running->isPending()) << "the user's sign-in goes on";
    EXPECT_TRUE(errors.notifications.isEmpty());

    // Once that sign-in has ended, the address starts one again.
    KQAuthorizationsRedirectURI::shared().setAuthHolder(nullptr);
    EXPECT_FALSE(running->isPending());
    ASSERT_TRUE(waitUntil([&] {
        OpenURLModel::handle(newAccount);
        return browserOpened.size() == 2;
    }));
    EXPECT_TRUE(errors.notifications.isEmpty()) << "the user's own cancel needs no banner";
    KQAuthorizationsRedirectURI::shared().setAuthHolder(nullptr);
}

TEST_F(OpenURLModelTest, OtherActionsOfTheProgramsSchemeChangeNothing)
{
    const QString a = uniqueEmail("a");
    seedAccount(a);
    GeneralModel& general = startModel();
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    const QUuid selected = general.userModel()->selectedUser()->id;

    for (const char* url : {"com.quandelmorrix.gtovra:action?open", "com.quandelmorrix.gtovra:action",
                            "com.quandelmorrix.gtovra:action?newaccount&x=1"}) {
        OpenURLModel::handle(QUrl(url));
        spinFor(50);
        EXPECT_TRUE(errors.notifications.isEmpty()) << url;
        EXPECT_TRUE(browserOpened.isEmpty()) << url;
        EXPECT_EQ(general.userModel()->selectedUser()->id, selected) << url << ": no reload";
    }
}

TEST_F(OpenURLModelTest, CompanionsAndUrlsAreLeftAloneOutsideTheMainApplication)
{
    platform::BundleInfo::setMainIdentifier(platform::programs::kMenuBarApplication);
    ASSERT_EQ(OpenURLModel::currentApp(), OpenURLModel::App::menubar);
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    // With no account a "newaccount" would start a sign-in in the main application.
    OpenURLModel::handle(QUrl("com.quandelmorrix.gtovra:action?newaccount"));
    OpenURLModel::notifyCompanions();
    spinFor(100);
    EXPECT_TRUE(browserOpened.isEmpty());
    EXPECT_TRUE(errors.notifications.isEmpty());
}

}  // namespace
