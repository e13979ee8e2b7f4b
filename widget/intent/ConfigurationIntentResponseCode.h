#pragma once
// The seven codes of a configuration response; only their raw values are fixed.

#include <QHashFunctions>
#include <optional>

enum class ConfigurationIntentResponseCode : int {
    unspecified = 0,
    ready = 1,
    continueInApp = 2,
    inProgress = 3,
    success = 4,
    failure = 5,
    failureRequiringAppLaunch = 6,
};

// Absent for a raw value outside 0 to 6.
inline std::optional<ConfigurationIntentResponseCode> configurationIntentResponseCode(int raw)
{
    if (raw < 0 || raw > 6)
        return std::nullopt;
    return static_cast<ConfigurationIntentResponseCode>(raw);
}

inline size_t qHash(ConfigurationIntentResponseCode code, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(code), seed);
}
