/*
 * Tests that a platform::Error with extra keys survives a round trip through QVariant and still
 * compares equal.
 */
#include "platform/Error.h"

#include <QVariant>
#include <gtest/gtest.h>

TEST(Error, TravelsThroughAVariantWithItsExtraKeys) {
    platform::Error e{"Network", -1009, "offline", {{platform::kErrorReasonKey, "dns"}}};
    QVariant v = QVariant::fromValue(e);
    ASSERT_TRUE(v.canConvert<platform::Error>());
    EXPECT_EQ(v.value<platform::Error>(), e);
}
