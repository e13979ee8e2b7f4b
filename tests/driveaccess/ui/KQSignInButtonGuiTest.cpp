/*
 * Tests the sign-in button against the fake sign-in server, with the test acting as the browser.
 * followAuthorization requests the opened authorization address with redirects off and returns the
 * redirect's Location. That address is handed to a URL scheme handoff, which the callback handler
 * routes back to the waiting sign-in. The tests show the button signs in only once a coordinator
 * exists and a window is shown.
 */
#include "driveaccess/ui/KQAuthViewSignInCallbackModifier.h"
#include "driveaccess/ui/KQPresentingWindow.h"
#include "driveaccess/ui/KQSignInButton.h"
#include "platform/UrlSchemeHandoff.h"
#include "tests/driveaccess/ui/KQAuthViewsFixture.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace dt::test;
using namespace dt::test::accounts;

namespace {

class KQSignInButtonTest : public SignInServerTest {
protected:
    QUrl followAuthorization(const QUrl& url)
    {
        QNetworkRequest request(url);
        // With manual redirects the reply stops at the server's answer, so its Location header
        // still holds the redirect address with the code. An answer without that header gives an
        // empty URL.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return QUrl::fromEncoded(reply->rawHeader("Location"));
    }

    KQSignInButton* makeButton(QWidget* parent)
    {
        // The window becomes the button's parent and deletes it, so the raw pointer needs no
        // deletion here.
        return new KQSignInButton([] { return new QLabel("Sign in with Google"); }, parent, *users);
    }

    QNetworkAccessManager network;
};

}  // namespace

TEST_F(KQSignInButtonTest, SignsInFromAWindowAndResumesWithTheReceivedUrl)
{
    QWidget window;
    KQSignInButton* button = makeButton(&window);
    // The scheme name takes a fresh UUID per run and listens for the reversed client id scheme.
    platform::UrlSchemeHandoff handoff("com.quandelmorrix.drivetovra.test.t" + QUuid::createUuid().toString(QUuid::Id128),
                                       {platform::reversedClientId(kPrefix)});
    KQAuthViewSignInCallbackModifier::signInCallBackHandler(&window, handoff);

    // A URL that no sign-in waits for changes nothing.
    EXPECT_TRUE(handoff.OpenURL(platform::reversedClientId(kPrefix) + ":/oauthredirect?code=c&state=s"));
    EXPECT_TRUE(users->loggedUsers().isEmpty());

    // Without a delegate of the store the button does nothing.
    window.show();
    button->click();
    spinFor(50);
    EXPECT_TRUE(opened.isEmpty());

    coordinator = KQCoordinatorDriveInterface::create(*users);
    // Set to the client id prefix the fake server knows, so the sign-in uses that client.
    users->GID = QString::fromLatin1(kPrefix);
    button->click();
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_TRUE(handoff.OpenURL(followAuthorization(opened.first()).toString(QUrl::FullyEncoded)));
    ASSERT_TRUE(waitUntil([&] { return users->activeUser().has_value(); }));
    EXPECT_EQ(users->activeUser()->email, kAlice);
    EXPECT_EQ(storedUsers(), QStringList{kAlice});
    // The item is written before the next test's clean-up runs.
    ASSERT_TRUE(waitUntil([&] {
        bool present = false, done = false;
        keychain->object(kAlice, [&](std::optional<QJsonValue> value, KQKeychain::Status) {
            present = value.has_value();
            done = true;
        });
        waitUntil([&] { return done; });
        return present;
    }));
}

TEST_F(KQSignInButtonTest, NoSignInWithoutAWindow)
{
    coordinator = KQCoordinatorDriveInterface::create(*users);
    users->GID = QString::fromLatin1(kPrefix);
    QWidget window;
    KQSignInButton* button = makeButton(&window);
    // The window is not shown yet, so there is no presenting window and the click has nothing to
    // sign in from.
    EXPECT_EQ(KQPresentingWindow::presentingWindow(), nullptr);
    button->click();
    spinFor(300);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(users->loggedUsers().isEmpty());

    window.show();
    EXPECT_EQ(KQPresentingWindow::presentingWindow(), &window);
}
