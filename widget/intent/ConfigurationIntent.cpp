/*
 * Keeps the widget configuration's account, view type and appearance in the base intent's
 * parameter storage and converts each between the generic object and its typed class. A getter
 * reads by key and rebuilds the typed value from identifier, display string and pronunciation
 * hint. A setter widens the value back to the base object. An absent value stays absent both ways.
 */
#include "widget/intent/ConfigurationIntent.h"

namespace {

template <class T>
std::optional<T> typed(const std::optional<platform::intents::INObject>& value)
{
    if (!value)
        return std::nullopt;
    // Only these three base fields carry over, so anything else the typed value held is not
    // restored.
    return T(value->identifier, value->displayString, value->pronunciationHint);
}

template <class T>
std::optional<platform::intents::INObject> untyped(const std::optional<T>& value)
{
    if (!value)
        return std::nullopt;
    return platform::intents::INObject(*value);
}

}  // namespace

// These keys must match the ones the accessors use, or dialog fields would not line up with stored
// parameters.
platform::intents::INIntentDefinition ConfigurationIntent::definition()
{
    return {QStringLiteral("Configuration"),
            {{QLatin1String(kAccount), QStringLiteral("Account")},
             {QLatin1String(kType), QStringLiteral("View Type")},
             {QLatin1String(kAppearance), QStringLiteral("Appearance")}}};
}

std::optional<Account> ConfigurationIntent::account() const
{
    return typed<Account>(parameter(QLatin1String(kAccount)));
}

void ConfigurationIntent::setAccount(const std::optional<Account>& value)
{
    setParameter(QLatin1String(kAccount), untyped(value));
}

std::optional<ViewType> ConfigurationIntent::type() const
{
    return typed<ViewType>(parameter(QLatin1String(kType)));
}

void ConfigurationIntent::setType(const std::optional<ViewType>& value)
{
    setParameter(QLatin1String(kType), untyped(value));
}

std::optional<Appearance> ConfigurationIntent::appearance() const
{
    return typed<Appearance>(parameter(QLatin1String(kAppearance)));
}

void ConfigurationIntent::setAppearance(const std::optional<Appearance>& value)
{
    setParameter(QLatin1String(kAppearance), untyped(value));
}
