/*
 * Checks that notifyChangedLater emits changed on a later turn rather than inside the call, emits
 * it only once, and emits nothing once the model has been destroyed.
 */
#include "platform/ObservableModel.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ObservableModelTest, LaterNoticeArrivesOnceOnALaterTurnAndNeverAfterTheModelIsGone)
{
    platform::ObservableModel model;
    int seen = 0;
    QObject::connect(&model, &platform::ObservableModel::changed, [&] { ++seen; });
    model.notifyChangedLater();
    EXPECT_EQ(seen, 0);
    ASSERT_TRUE(dt::test::waitUntil([&] { return seen > 0; }));
    // Keeps the event loop running a little longer so that a second emission would be caught.
    dt::test::spinFor(20);  // and no second one
    EXPECT_EQ(seen, 1);

    int seenByGone = 0;
    auto gone = std::make_unique<platform::ObservableModel>();
    QObject::connect(gone.get(), &platform::ObservableModel::changed, [&] { ++seenByGone; });
    gone->notifyChangedLater();
    // Destroyed while the notice is still pending, so the notice must be dropped.
    gone.reset();
    dt::test::spinFor(20);
    EXPECT_EQ(seenByGone, 0);
}
