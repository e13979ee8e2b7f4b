// Releasing accounts' managers after sending what their batches still hold: offline nothing
// can be sent, so the managers are let go once the time is up.

#include "tests/app/core/AppCoreFixture.h"

#include "app/shared/CachedActionsFlush.h"

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

class CachedActionsFlushTest : public dt::test::app::AppCoreTest {};

TEST_F(CachedActionsFlushTest, OfflineTheManagersAreReleasedWhenTheTimeIsUp)
{
    const QString a = uniqueEmail("a");
    seedAccount(a);
    const QString file = addFile(a, "draft");
    startModel();
    ASSERT_TRUE(waitForListing(*coordinatorOf(a), "root"));
    auto manager = coordinatorOf(a)->databaseManager;
    std::weak_ptr<GDatabaseManager> watched = manager;
    manager->renameItem(file, "final");
    setOnline(false);
    model().userModel()->coordinators.clear();

    bool done = false;
    flushCachedActions({std::move(manager)}, 150, [&] { done = true; });
    EXPECT_FALSE(done) << "never inside the call";
    spinFor(60);
    EXPECT_FALSE(done) << "the rename is still pending";
    EXPECT_FALSE(watched.expired());
    ASSERT_TRUE(waitUntil([&] { return done; }, 15000));
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(server.file(a, file).value("name").toString(), "draft");
}

}  // namespace
