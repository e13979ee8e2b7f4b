#pragma once
// The answer to an intent, with the activity the system would continue in the app. The
// subclass adds its code.

#include <QString>
#include <optional>

namespace platform::intents {

class INIntentResponse {
public:
    INIntentResponse() = default;
    virtual ~INIntentResponse() = default;
    INIntentResponse(const INIntentResponse&) = default;
    INIntentResponse& operator=(const INIntentResponse&) = default;

    // The activity type to continue in the app, if any.
    std::optional<QString> userActivity;
};

}  // namespace platform::intents
