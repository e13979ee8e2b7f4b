/*
 * Tests the bar shown while a sign-in waits for the browser, with two rows that end the wait by
 * cancel and by time limit. The redirect timeout is set through a static setter, so TearDown puts
 * back the default before the base clean-up. Each row builds a fresh window with the bar above a
 * stretched label and starts a sign-in. It then checks the bar's texts, the error the sign-in ends
 * with, that the bar hides, and that the redirect holder stops waiting.
 */
#include "driveaccess/ui/KQSignInWaitingView.h"
#include "tests/driveaccess/ui/KQAuthViewsFixture.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace dt::test;
using namespace dt::test::accounts;

namespace {

class KQSignInWaitingViewTest : public SignInServerTest {
protected:
    void TearDown() override
    {
        KQAuthorizations::setRedirectTimeout(platform::WebAuthenticationSession::kDefaultTimeout);
        SignInServerTest::TearDown();
    }
};

}  // namespace

// While a sign-in waits for the browser the bar says so and offers Cancel; the user's cancel
// ends it quietly, and a browser that never comes back ends it after the time limit with a
// message. Either way the bar goes.
TEST_F(KQSignInWaitingViewTest, ShowsWhileWaitingAndEndsByCancelOrTimeLimit)
{
    struct Row {
        const char* name;
        std::chrono::milliseconds limit;
        bool cancel;
    };
    const std::vector<Row> rows{
        {"the user's cancel", std::chrono::minutes(10), true},
        {"no answer in time", std::chrono::milliseconds(300), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // opened is kept across rows, so it is cleared to make the count of one below concern this
        // row only.
        opened.clear();
        // Ten minutes for the cancel row keeps the timer from ending it first; 300 ms for the
        // other row ends it quickly.
        KQAuthorizations::setRedirectTimeout(row.limit);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* view = new KQSignInWaitingView(&window);
        layout->addWidget(view);
        layout->addWidget(new QLabel("My Drive", &window), 1);
        window.resize(600, 200);
        window.show();
        EXPECT_FALSE(view->isVisible());

        bool done = false;
        std::optional<platform::Error> error;
        KQAuthorizations::authotizationSignIn({"email"}, QString::fromLatin1(kPrefix), std::nullopt,
                                              [&](std::shared_ptr<googleapi::AuthSession> session,
                                                  std::optional<platform::Error> failure) {
                                                  // A wait that ends by cancel or time-out gives no
                                                  // session, only an error.
                                                  EXPECT_FALSE(session);
                                                  error = failure;
                                                  done = true;
                                              });
        ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
        EXPECT_EQ(opened.size(), 1);
        EXPECT_EQ(view->waitingText()->text(), KQSignInWaitingView::kWaitingText);
        EXPECT_EQ(view->cancelButton()->text(), KQSignInWaitingView::kCancelText);
        if (row.cancel) {
            // The screenshot is saved only in the cancel row, while the bar is up.
            // DT_SCREENSHOT_DIR picks the folder, or the temp folder is used otherwise.
            window.grab().save(qEnvironmentVariable("DT_SCREENSHOT_DIR", QDir::tempPath()) + "/signin-waiting-bar.png");
            view->cancelButton()->click();
        }
        ASSERT_TRUE(waitUntil([&] { return done; }));
        ASSERT_TRUE(error);
        if (row.cancel) {
            EXPECT_EQ(error->code, platform::kUserCancelCode);
        } else {
            EXPECT_EQ(error->code, platform::WebAuthenticationSession::kTimedOutCode);
            EXPECT_TRUE(error->message.startsWith("No answer came back from the browser")) << error->message.toStdString();
        }
        EXPECT_TRUE(waitUntil([&] { return !view->isVisible(); }));
        // The redirect holder is no longer waiting once the sign-in has ended, so the next row
        // starts clean.
        EXPECT_FALSE(KQAuthorizationsRedirectURI::shared().isWaiting());
    }
}
