#pragma once
// A widget's configuration: account, list and appearance, each absent until chosen. The
// values live in the base intent's parameter storage under the property names.

#include "widget/intent/Account.h"
#include "widget/intent/Appearance.h"
#include "widget/intent/ViewType.h"

#include "platform/intents/INIntent.h"
#include "platform/intents/INIntentDefinition.h"

class ConfigurationIntent : public platform::intents::INIntent {
public:
    static constexpr const char* kAccount = "account";
    static constexpr const char* kType = "type";
    static constexpr const char* kAppearance = "appearance";

    ConfigurationIntent() = default;
    // The decoding initializer.
    explicit ConfigurationIntent(const QJsonObject& coder) : INIntent(coder) {}
    // The same parameters, seen as this intent.
    explicit ConfigurationIntent(const platform::intents::INIntent& intent) : INIntent(intent) {}

    // The parameters as the configuration dialog shows them: Account, View Type, Appearance.
    static platform::intents::INIntentDefinition definition();

    std::optional<Account> account() const;
    void setAccount(const std::optional<Account>& value);
    std::optional<ViewType> type() const;
    void setType(const std::optional<ViewType>& value);
    std::optional<Appearance> appearance() const;
    void setAppearance(const std::optional<Appearance>& value);
};
