/*
 * Declares what the configuration handler implements, all answers going through std::function
 * completions rather than return values, except the synchronous defaults. Three pure virtual calls
 * supply the option collections for account, view type and appearance, each with an optional
 * error. The rest have fallbacks: handle and confirm answer with a default response whose code is
 * unspecified, the default values are absent, and the array forms report neither options nor
 * error.
 */
#pragma once
// A handler of the configuration intent: the three option lists are required; the rest
// have answers a handler that leaves them out gives (handle and confirm: code 0; defaults
// and the array forms: nothing). Each completion runs exactly once.

#include "widget/intent/Account.h"
#include "widget/intent/Appearance.h"
#include "widget/intent/ConfigurationIntent.h"
#include "widget/intent/ConfigurationIntentResponse.h"
#include "widget/intent/ViewType.h"

#include "platform/intents/INObjectCollection.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The error a handler may give with its options.
struct ConfigurationIntentError {
    QString domain;
    int code = 0;
    QString message;
};

class ConfigurationIntentHandling {
public:
    // Both arguments are optional, so a completion can deliver options, an error, both or neither.
    template <class T>
    using CollectionCompletion =
        std::function<void(std::optional<platform::intents::INObjectCollection<T>>, std::optional<ConfigurationIntentError>)>;
    template <class T>
    using ArrayCompletion = std::function<void(std::optional<QList<T>>, std::optional<ConfigurationIntentError>)>;
    using ResponseCompletion = std::function<void(ConfigurationIntentResponse)>;

    virtual ~ConfigurationIntentHandling() = default;

    // A concrete handler must override all three of these collection providers.
    virtual void provideAccountOptionsCollection(const ConfigurationIntent& intent,
                                                 CollectionCompletion<Account> completion) = 0;
    virtual void provideTypeOptionsCollection(const ConfigurationIntent& intent,
                                              CollectionCompletion<ViewType> completion) = 0;
    virtual void provideAppearanceOptionsCollection(const ConfigurationIntent& intent,
                                                    CollectionCompletion<Appearance> completion) = 0;

    // The default calls its completion at once with code unspecified (0) and no user activity.
    virtual void handleConfiguration(const ConfigurationIntent&, ResponseCompletion completion)
    {
        completion(ConfigurationIntentResponse());
    }
    virtual void confirmConfiguration(const ConfigurationIntent&, ResponseCompletion completion)
    {
        completion(ConfigurationIntentResponse());
    }
    // Each default returns absent, so a handler overrides only the parameters it can preset.
    virtual std::optional<Account> defaultAccount(const ConfigurationIntent&) { return std::nullopt; }
    virtual std::optional<ViewType> defaultType(const ConfigurationIntent&) { return std::nullopt; }
    virtual std::optional<Appearance> defaultAppearance(const ConfigurationIntent&) { return std::nullopt; }
    // Each array form's default invokes its completion immediately with both arguments absent.
    virtual void provideAccountOptions(const ConfigurationIntent&, ArrayCompletion<Account> completion)
    {
        completion(std::nullopt, std::nullopt);
    }
    virtual void provideTypeOptions(const ConfigurationIntent&, ArrayCompletion<ViewType> completion)
    {
        completion(std::nullopt, std::nullopt);
    }
    virtual void provideAppearanceOptions(const ConfigurationIntent&, ArrayCompletion<Appearance> completion)
    {
        completion(std::nullopt, std::nullopt);
    }
};
