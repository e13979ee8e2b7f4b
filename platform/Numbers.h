#pragma once
// Whole numbers read from doubles that came from outside (JSON answers, stored files).
// Converting a double outside an integer's range is undefined, so such numbers are checked
// here before they become integers.

#include <QtGlobal>
#include <limits>
#include <optional>

namespace platform {

class Numbers {
public:
    // `value` truncated toward zero, when it is finite and the result lies within
    // [min, max]; none otherwise (NaN, infinities, 1e300, or simply out of the range asked).
    static std::optional<qint64> integerWithin(double value, qint64 min = std::numeric_limits<qint64>::min(),
                                               qint64 max = std::numeric_limits<qint64>::max());
};

}  // namespace platform
