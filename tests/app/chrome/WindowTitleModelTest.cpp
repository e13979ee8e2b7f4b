/*
 * Checks that the window title model follows the update-window-title notice. A text object becomes
 * the title, any other object restores the default, and each notice announces changed(), even when
 * the title stays the same. A post from another thread is applied only on the main thread, and
 * destroying the model leaves the center with one observer fewer.
 */
#include "app/chrome/WindowTitleModel.h"

#include "app/shared/AppStrings.h"
#include "platform/NotificationCenter.h"

#include "tests/app/chrome/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

using dt::test::ChangeCount;

namespace {

// Posts the update-window-title notice on the default center, with object as its payload.
void postTitle(const QVariant& object)
{
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(AppStrings::KQUpdateWindowTitle), object);
}

}  // namespace

TEST(WindowTitleModel, ShowsAPostedTextAndTheDefaultForAnythingElse)
{
    WindowTitleModel model;
    EXPECT_EQ(model.windowTitle, "Drive Tovra");
    EXPECT_EQ(WindowTitleModel::defaultTitle(), "Drive Tovra");
    ChangeCount changes(&model);

    // An empty QString still counts as a text, while an invalid QVariant, a number, a list or a
    // date all bring back the default.
    const struct {
        const char* name;
        QVariant object;
        QString expected;
    } rows[] = {
        {"an e-mail names the window", QStringLiteral("someone@example.com"), "someone@example.com"},
        {"an empty text is still a text", QString(), ""},
        {"no object gives the default", QVariant(), "Drive Tovra"},
        {"a number gives the default", QVariant(42), "Drive Tovra"},
        {"a list of texts gives the default", QStringList{"a", "b"}, "Drive Tovra"},
        {"a date gives the default", QDate(2024, 1, 2), "Drive Tovra"},
    };
    int expectedChanges = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Start each row from a folder's title, so the default really has to come back.
        postTitle(QStringLiteral("My Drive"));
        ASSERT_EQ(model.windowTitle, "My Drive");
        postTitle(row.object);
        EXPECT_EQ(model.windowTitle, row.expected);
        // Two posts per row, each announcing once; the announcements may arrive later, hence the
        // wait.
        expectedChanges += 2;
        ASSERT_TRUE(dt::test::waitUntil([&] { return changes.count == expectedChanges; }));
    }
}

TEST(WindowTitleModel, ATitlePostedOffTheMainThreadArrivesOnItAndAnnouncesEvenWhenUnchanged)
{
    WindowTitleModel model;
    ChangeCount changes(&model);
    std::thread([] { postTitle(QStringLiteral("Reports")); }).join();
    EXPECT_EQ(model.windowTitle, "Drive Tovra");  // not written from the posting thread
    ASSERT_TRUE(dt::test::waitUntil([&] { return model.windowTitle == "Reports" && changes.count == 1; }));

    // The same title again changes nothing visible but must still announce.
    postTitle(QStringLiteral("Reports"));
    EXPECT_TRUE(dt::test::waitUntil([&] { return changes.count == 2; }));
}

TEST(WindowTitleModel, AModelThatIsGoneHearsNothing)
{
    auto model = std::make_unique<WindowTitleModel>();
    const QString name = QString::fromLatin1(AppStrings::KQUpdateWindowTitle);
    // Counted before, so a drop of exactly one shows that the model removed its own observer when
    // destroyed.
    const int before = platform::NotificationCenter::defaultCenter().observerCount(name);
    postTitle(QStringLiteral("Queued"));  // its announcement is still queued
    model.reset();
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount(name), before - 1);
    // The post after destruction reaches no freed model; spinFor lets any queued announcement run
    // first.
    postTitle(QStringLiteral("After"));
    dt::test::spinFor(20);
}
