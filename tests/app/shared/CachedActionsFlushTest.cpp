// Releasing accounts' managers after sending what their batches still hold: offline nothing
// can be sent, so the managers are let go once the time is up.

#include "tests/app/core/AppCoreFixture.h"

#include "app/shared/CachedActionsFlush.h"

#include <QElapsedTimer>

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

    QElapsedTimer sinceFlush;
    sinceFlush.start();
    qint64 doneAfterMs = -1;
    flushCachedActions({std::move(manager)}, 150, [&] { doneAfterMs = sinceFlush.elapsed(); });
    EXPECT_EQ(doneAfterMs, -1) << "never inside the call";
    EXPECT_FALSE(watched.expired());
    ASSERT_TRUE(waitUntil([&] { return doneAfterMs >= 0; }, 15000));
    EXPECT_GE(doneAfterMs, 150) << "the rename is still pending: kept until the time is up";
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(server.file(a, file).value("name").toString(), "draft");
}

}  // namespace
