#include "app/shared/ErrorPageModel.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/Notifications.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"

#include "tests/app/chrome/ModelTestSupport.h"
#include "tests/datalayer/ManualNetwork.h"
#include "tests/support/NextTurn.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

using dt::test::ChangeCount;
using Status = platform::NetworkPath::Status;

namespace {

// The data layer posts from its own threads; so do the tests.
void postFromWorker(const char* name, const QVariant& object = {})
{
    std::thread([&] { platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), object); })
        .join();
}

void postError(const QString& message)
{
    platform::Error error = DatabaseErrors::otherErrors();
    error.message = message;
    postFromWorker(Notifications::KQDatabaseBackendErrorRaised, QVariant::fromValue(error));
}

// Runs the three turns a notice from a worker takes to reach the banner: its delivery, the
// showing it asks for, and the announcement of the change. Whatever was posted before has then
// had its effect.
[[nodiscard]] bool settled()
{
    return dt::test::nextTurn() && dt::test::nextTurn() && dt::test::nextTurn();
}

// Online before the model is made. The monitor starts with the shared connectivity, so that
// comes first, or the path would arrive after the model's first look.
void goOnline()
{
    auto* network = installManualNetwork();
    GBackEndConnectivity::shared();
    network->setPath(Status::satisfied);
    network->waitUntilDelivered();
    ASSERT_TRUE(GBackEndConnectivity::shared().areWeConnected());
}

}  // namespace

TEST(ErrorPageModel, TheOfflineBannerFollowsConnectivityAndChangesOncePerFlip)
{
    auto* network = installManualNetwork();  // no path yet: offline

    ErrorPageModel model;
    // Right from the start, before any notice arrived.
    EXPECT_TRUE(model.showingNoNetworkConnection);
    ChangeCount changes(&model);
    ASSERT_TRUE(dt::test::waitUntil([&] { return changes.count == 1; }));

    network->setPath(Status::satisfied);
    ASSERT_TRUE(dt::test::waitUntil([&] { return !model.showingNoNetworkConnection; }));
    ASSERT_TRUE(dt::test::waitUntil([&] { return changes.count == 2; }));

    // A notice that agrees with the banner changes nothing.
    postFromWorker(Notifications::KQNetworkConnectionDidChange);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(model.showingNoNetworkConnection);
    EXPECT_EQ(changes.count, 2);

    // Going offline, announced twice: the banner changes once.
    network->setPath(Status::unsatisfied);
    network->waitUntilDelivered();
    postFromWorker(Notifications::KQNetworkConnectionDidChange);
    ASSERT_TRUE(dt::test::waitUntil([&] { return model.showingNoNetworkConnection; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(changes.count, 3);
}

TEST(ErrorPageModel, OnlyAnErrorValueRaisesTheBanner)
{
    goOnline();
    ErrorPageModel model;
    model.timerTimeOnScreen = 60;  // stays up for the whole test once shown
    ChangeCount changes(&model);
    ASSERT_TRUE(settled());
    const int before = changes.count;

    const struct {
        const char* name;
        QVariant object;
    } ignored[] = {
        {"no object", QVariant()},
        {"a text", QStringLiteral("Something failed")},
        {"a number", QVariant(20)},
        {"a map that looks like an error", QVariantMap{{"message", "Something failed"}, {"code", 20}}},
    };
    for (const auto& row : ignored) {
        SCOPED_TRACE(row.name);
        postFromWorker(Notifications::KQDatabaseBackendErrorRaised, row.object);
        ASSERT_TRUE(settled());
        EXPECT_TRUE(model.errorMessage.isEmpty());
        EXPECT_FALSE(model.showingOtherError);
        EXPECT_FALSE(model.isTimerActive());
        EXPECT_EQ(changes.count, before);
    }

    // The same road with an error value does raise it, with the error's text verbatim.
    postFromWorker(Notifications::KQDatabaseBackendErrorRaised, QVariant::fromValue(DatabaseErrors::error429()));
    EXPECT_TRUE(model.errorMessage.isEmpty());  // not written on the posting thread
    ASSERT_TRUE(dt::test::waitUntil([&] { return model.showingOtherError; }));
    EXPECT_EQ(model.errorMessage, DatabaseErrors::error429().message);
    EXPECT_TRUE(model.isTimerActive());
}

TEST(ErrorPageModel, ASecondErrorRestartsTheTimeOnScreenAndReplacesTheText)
{
    goOnline();
    ErrorPageModel model;
    // Scaled: one "second" of the banner's life is 200 ms, so 5 s on screen, 3 s apart.
    const int second = 200;
    model.timerTimeOnScreen = 5 * second / 1000.0;

    postError(QStringLiteral("First failure"));
    ASSERT_TRUE(dt::test::waitUntil([&] { return model.showingOtherError; }));
    EXPECT_EQ(model.errorMessage, "First failure");
    dt::test::spinFor(3 * second);
    ASSERT_TRUE(model.showingOtherError);

    ChangeCount changes(&model);
    postError(QStringLiteral("Second failure"));
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    ASSERT_TRUE(dt::test::waitUntil([&] { return model.errorMessage == "Second failure"; }));
    // Hidden and shown again, so the banner slides in anew.
    ASSERT_TRUE(dt::test::waitUntil([&] { return changes.count >= 2; }));

    // Past the first error's 5 "seconds", the second one still shows.
    dt::test::spinFor(3 * second);
    EXPECT_TRUE(model.showingOtherError);
    EXPECT_EQ(model.errorMessage, "Second failure");

    ASSERT_TRUE(dt::test::waitUntil([&] { return !model.showingOtherError; }));
    EXPECT_GE(sinceSecond.elapsed(), 4 * second);  // the first error's timer would end at 2
    EXPECT_FALSE(model.isTimerActive());
    EXPECT_EQ(model.errorMessage, "Second failure");  // the text stays, only the banner goes
}

TEST(ErrorPageModel, ALaterBareRepeatOfTheErrorOnShowKeepsItsFullerText)
{
    goOnline();
    const auto ended = [](const QString& email, const QString& more = {}) {
        platform::Error error = DatabaseErrors::noAccess();
        if (!more.isEmpty())
            error.message += "\n" + more;
        error.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), email);
        return error;
    };
    // The banner names the account whose sign-in ended: more than one may be signed in.
    const QString fuller =
        DatabaseErrors::noAccessMessage("ann@example.com") + "\n1 change could not reach Google Drive: \u201Ca\u201D";
    struct Row {
        const char* name;
        platform::Error later;
        QString shown;
    };
    const std::vector<Row> rows{
        {"the same account's bare end of its sign-in", ended("ann@example.com"), fuller},
        {"another account's", ended("bob@example.com"), DatabaseErrors::noAccessMessage("bob@example.com")},
        {"another error of the account", [] {
             platform::Error error = DatabaseErrors::error429();
             error.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), "ann@example.com");
             return error;
         }(), DatabaseErrors::error429().message},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ErrorPageModel model;
        model.timerTimeOnScreen = 60;
        postFromWorker(Notifications::KQDatabaseBackendErrorRaised,
                       QVariant::fromValue(ended("ann@example.com", "1 change could not reach Google Drive: \u201Ca\u201D")));
        // Posted before the first has been shown, as a late request's answer can be.
        postFromWorker(Notifications::KQDatabaseBackendErrorRaised, QVariant::fromValue(row.later));
        ASSERT_TRUE(settled());
        ASSERT_TRUE(dt::test::waitUntil([&] { return model.showingOtherError; }));
        EXPECT_EQ(model.errorMessage, row.shown);
    }

    // Once the fuller text has left the screen, the bare one shows again as any error does.
    ErrorPageModel model;
    model.timerTimeOnScreen = 0.01;
    postFromWorker(Notifications::KQDatabaseBackendErrorRaised,
                   QVariant::fromValue(ended("ann@example.com", "1 change could not reach Google Drive: \u201Ca\u201D")));
    ASSERT_TRUE(dt::test::waitUntil([&] { return model.errorMessage == fuller && !model.isTimerActive() && !model.showingOtherError; }));
    postFromWorker(Notifications::KQDatabaseBackendErrorRaised, QVariant::fromValue(ended("ann@example.com")));
    ASSERT_TRUE(dt::test::waitUntil([&] { return model.errorMessage == DatabaseErrors::noAccessMessage("ann@example.com"); }));
}

// An error naming lost work stays past the time on screen until the user dismisses it;
// another error shows over it for its own time, then the kept one comes back.
TEST(ErrorPageModel, AnErrorNamingLostWorkStaysUntilDismissed)
{
    goOnline();
    ErrorPageModel model;
    model.timerTimeOnScreen = 0.01;
    platform::Error lost = DatabaseErrors::noAccess();
    lost.message += "\n1 upload could not reach Google Drive: \u201Ca.txt\u201D";
    lost.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), "ann@example.com");
    lost.userInfo.insert(QString(ErrorPageModel::keptUntilDismissedKey), true);
    const QString shown =
        DatabaseErrors::noAccessMessage("ann@example.com") + "\n1 upload could not reach Google Drive: \u201Ca.txt\u201D";
    postFromWorker(Notifications::KQDatabaseBackendErrorRaised, QVariant::fromValue(lost));
    ASSERT_TRUE(dt::test::waitUntil([&] { return model.showingOtherError && model.errorKeptUntilDismissed; }));
    EXPECT_EQ(model.errorMessage, shown);
    EXPECT_FALSE(model.isTimerActive()) << "no hide pending";

    // Another error comes and goes after its time on screen; the kept one is back then.
    postError(QStringLiteral("Rate limit"));
    ASSERT_TRUE(dt::test::waitUntil([&] { return model.errorMessage == "Rate limit"; }));
    EXPECT_FALSE(model.errorKeptUntilDismissed);
    ASSERT_TRUE(dt::test::waitUntil([&] { return model.errorMessage == shown; }));
    EXPECT_TRUE(model.showingOtherError);
    EXPECT_TRUE(model.errorKeptUntilDismissed);
    // The same account's bare end of its sign-in, late, tells nothing new.
    platform::Error bare = DatabaseErrors::noAccess();
    bare.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), "ann@example.com");
    postFromWorker(Notifications::KQDatabaseBackendErrorRaised, QVariant::fromValue(bare));
    ASSERT_TRUE(settled());
    EXPECT_EQ(model.errorMessage, shown);
    EXPECT_TRUE(model.showingOtherError);

    model.dismissOtherError();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(model.showingOtherError);
    EXPECT_FALSE(model.errorKeptUntilDismissed);
    // Dismissed, it is gone for good: the next error goes after its time.
    postError(QStringLiteral("Later"));
    ASSERT_TRUE(dt::test::waitUntil([&] { return model.errorMessage == "Later" && model.showingOtherError; }));
    ASSERT_TRUE(dt::test::waitUntil([&] { return !model.showingOtherError; }));
    EXPECT_EQ(model.errorMessage, "Later");
}

TEST(ErrorPageModel, AModelThatIsGoneIgnoresLateNoticesAndItsTimer)
{
    if (!dt::test::builtWithAddressSanitizer)
        GTEST_SKIP() << "only the address sanitizer sees a touch of the freed model";
    goOnline();
    auto model = std::make_unique<ErrorPageModel>();
    model->timerTimeOnScreen = 0.01;
    postError(QStringLiteral("Failure"));
    postFromWorker(Notifications::KQNetworkConnectionDidChange);
    model.reset();  // with both deliveries still queued for the main thread
    ASSERT_TRUE(settled());
    postError(QStringLiteral("Later"));
    ASSERT_TRUE(settled());  // the sanitizer reports any touch of the freed model
}
