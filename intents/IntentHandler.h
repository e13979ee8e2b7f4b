#pragma once
// The principal object of the widget's configuration handler: offers the signed-in accounts
// in their stored order, the three view types and the three appearances, and as defaults
// what the widget shows while its configuration names none. Stateless; reads the shared
// suite's account list on every request and writes nothing. Each option request completes
// once, at once, on the calling thread.

#include "widget/intent/ConfigurationIntentHandling.h"

#include "platform/intents/INExtension.h"
#include "platform/intents/INOptionsProviding.h"

#include <QStringList>

class IntentHandler : public platform::intents::INExtension,
                      public ConfigurationIntentHandling,
                      public platform::intents::INOptionsProviding {
public:
    // The shared suite's key of the signed-in e-mails, which the account manager writes.
    static constexpr const char* kAccountsKey = "kqgoogletauth";

    IntentHandler() = default;

    void provideAccountOptionsCollection(const ConfigurationIntent& intent,
                                         CollectionCompletion<Account> completion) override;
    void provideTypeOptionsCollection(const ConfigurationIntent& intent,
                                      CollectionCompletion<ViewType> completion) override;
    void provideAppearanceOptionsCollection(const ConfigurationIntent& intent,
                                            CollectionCompletion<Appearance> completion) override;

    // The widget's own fallbacks: the account whose e-mail sorts first, Recent, Auto.
    std::optional<Account> defaultAccount(const ConfigurationIntent& intent) override;
    std::optional<ViewType> defaultType(const ConfigurationIntent& intent) override;
    std::optional<Appearance> defaultAppearance(const ConfigurationIntent& intent) override;

    // The operations above, by parameter name; other names offer nothing.
    void provideOptionsCollection(const QString& parameter, const platform::intents::INIntent& intent,
                                  Completion completion) override;
    std::optional<platform::intents::INObject> defaultValue(const QString& parameter,
                                                            const platform::intents::INIntent& intent) override;

    // The stored e-mails; empty when the list is missing or holds anything but strings.
    static QStringList storedAccounts();
};
