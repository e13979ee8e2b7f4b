#include "platform/WebAuthenticationSession.h"

#include <gtest/gtest.h>

using platform::Error;
using platform::WebAuthenticationSession;

namespace {

const QUrl kAuthorizationUrl("https://accounts.example/o/oauth2/v2/auth?state=s-123");
const QUrl kRedirect("com.googleusercontent.apps.123-abc:/oauthredirect");

struct Outcome {
    int calls = 0;
    std::optional<QUrl> redirect;
    std::optional<Error> error;
};

std::unique_ptr<WebAuthenticationSession> makeSession(Outcome& outcome, QList<QUrl>* opened = nullptr,
                                                      bool browserStarts = true)
{
    return std::make_unique<WebAuthenticationSession>(
        kAuthorizationUrl, kRedirect, "s-123",
        [&outcome](std::optional<QUrl> redirect, std::optional<Error> error) {
            ++outcome.calls;
            outcome.redirect = redirect;
            outcome.error = error;
        },
        [opened, browserStarts](const QUrl& url) {
            if (opened)
                opened->append(url);
            return browserStarts;
        });
}

}  // namespace

TEST(WebAuthenticationSessionTest, AcceptsOnlyItsOwnRedirect)
{
    struct Row {
        const char* name;
        QString url;
        bool accepted;
    };
    const std::vector<Row> rows = {
        {"matching code redirect", "com.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s-123", true},
        {"matching error redirect", "com.googleusercontent.apps.123-abc:/oauthredirect?error=access_denied&state=s-123", true},
        {"scheme case does not matter", "COM.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s-123", true},
        {"wrong state", "com.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s-999", false},
        {"missing state", "com.googleusercontent.apps.123-abc:/oauthredirect?code=c", false},
        {"two states", "com.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s-123&state=s-999", false},
        {"wrong path", "com.googleusercontent.apps.123-abc:/other?code=c&state=s-123", false},
        {"wrong scheme", "com.googleusercontent.apps.999-zzz:/oauthredirect?code=c&state=s-123", false},
        {"host added", "com.googleusercontent.apps.123-abc://evil/oauthredirect?code=c&state=s-123", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Outcome outcome;
        QList<QUrl> opened;
        auto session = makeSession(outcome, &opened);
        session->start();
        ASSERT_EQ(opened, QList<QUrl>{kAuthorizationUrl});
        EXPECT_EQ(session->resume(QUrl(row.url)), row.accepted);
        EXPECT_EQ(outcome.calls, row.accepted ? 1 : 0);
        EXPECT_EQ(session->isPending(), !row.accepted);
        if (row.accepted) {
            EXPECT_EQ(outcome.redirect, QUrl(row.url));
            EXPECT_FALSE(outcome.error);
        }
    }
}

TEST(WebAuthenticationSessionTest, EndsExactlyOnce)
{
    const QUrl good("com.googleusercontent.apps.123-abc:/oauthredirect?code=c&state=s-123");

    Outcome resumed;
    auto session = makeSession(resumed);
    session->start();
    EXPECT_TRUE(session->resume(good));
    EXPECT_FALSE(session->resume(good));
    session->cancel();
    EXPECT_EQ(resumed.calls, 1);
    EXPECT_FALSE(resumed.error);

    Outcome cancelled;
    session = makeSession(cancelled);
    session->start();
    session->cancel();
    EXPECT_FALSE(session->resume(good));
    ASSERT_EQ(cancelled.calls, 1);
    ASSERT_TRUE(cancelled.error);
    EXPECT_EQ(cancelled.error->domain, "UserDidCancel");
    EXPECT_EQ(cancelled.error->code, -7);

    Outcome noBrowser;
    session = makeSession(noBrowser, nullptr, false);
    session->start();
    EXPECT_EQ(noBrowser.calls, 1);
    ASSERT_TRUE(noBrowser.error);
    EXPECT_NE(noBrowser.error->code, -7);
    EXPECT_FALSE(session->resume(good));
}
