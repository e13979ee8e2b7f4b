#include "platform/Numbers.h"

#include <cmath>

namespace platform {

std::optional<qint64> Numbers::integerWithin(double value, qint64 min, qint64 max)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // 2^63 is exact as a double; every finite double below it and at or above -2^63 converts.
    constexpr double kTwoToThe63 = 9223372036854775808.0;
    if (value >= kTwoToThe63 || value < -kTwoToThe63)
        return std::nullopt;
    const qint64 integer = static_cast<qint64>(value);
    if (integer < min || integer > max)
        return std::nullopt;
    return integer;
}

}  // namespace platform
