#pragma once
// The answer to a configuration intent: a code, 0 until set.

#include "widget/intent/ConfigurationIntentResponseCode.h"

#include "platform/intents/INIntentResponse.h"

#include <QJsonObject>

class ConfigurationIntentResponse : public platform::intents::INIntentResponse {
public:
    ConfigurationIntentResponse() = default;
    ConfigurationIntentResponse(ConfigurationIntentResponseCode code_, std::optional<QString> userActivity_)
        : ConfigurationIntentResponse()
    {
        code = code_;
        userActivity = std::move(userActivity_);
    }
    // Decoding: the code starts at 0; only the base's activity is read.
    static ConfigurationIntentResponse fromJson(const QJsonObject& coder)
    {
        ConfigurationIntentResponse response;
        const QJsonValue activity = coder.value(QLatin1String("userActivity"));
        if (activity.isString())
            response.userActivity = activity.toString();
        return response;
    }

    ConfigurationIntentResponseCode code = ConfigurationIntentResponseCode::unspecified;
};
