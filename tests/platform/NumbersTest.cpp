/*
 * Table-driven check of integerWithin: a double becomes a qint64 only if it is finite and, after
 * truncation toward zero, lies in [min, max] inclusive. Otherwise the result is nullopt.
 */
#include "platform/Numbers.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using platform::Numbers;

TEST(Numbers, IntegerWithinConvertsOnlyWhatFits) {
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    struct Case {
        const char* name;
        double value;
        qint64 min;
        qint64 max;
        std::optional<qint64> expected;
    };
    // -2^63 is exactly representable as a double and equals kMin, whereas kMax (2^63 - 1) is not,
    // and the nearest double, 2^63, lies outside the range and must be refused.
    const std::vector<Case> cases = {
        {"whole number", 3600, kMin, kMax, 3600},
        {"fraction truncates toward zero", 3.9, kMin, kMax, 3},
        {"negative fraction truncates toward zero", -3.9, kMin, kMax, -3},
        {"lowest 64-bit integer is exact", -9223372036854775808.0, kMin, kMax, kMin},
        {"2^63 is one past the largest", 9223372036854775808.0, kMin, kMax, std::nullopt},
        {"below -2^63", -1e19, kMin, kMax, std::nullopt},
        {"far out of range", 1e300, kMin, kMax, std::nullopt},
        {"not a number", std::nan(""), kMin, kMax, std::nullopt},
        {"infinity", std::numeric_limits<double>::infinity(), kMin, kMax, std::nullopt},
        {"range's upper end is inside", 10, 1, 10, 10},
        {"above the range asked", 11, 1, 10, std::nullopt},
        {"below the range asked", -5, 1, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case name, since all cases share one EXPECT.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Numbers::integerWithin(c.value, c.min, c.max), c.expected);
    }
}
