/*
 * Answers the widget configuration intent: for each of its three parameters, account, view type
 * and appearance, it lists the options and names a default. The generic entry points
 * provideOptionsCollection and defaultValue dispatch on the parameter name to typed methods, and
 * untyped wraps the generic completion so typed collections reach it as plain INObject sections.
 * Accounts come from the shared user defaults; types and appearances are fixed lists, and every
 * completion here runs before its method returns.
 */
#include "intents/IntentHandler.h"

#include "widget/intent/ConfigurationValues.h"

#include "platform/UserDefaults.h"

#include <algorithm>

using platform::intents::INObject;
using platform::intents::INObjectCollection;

namespace {

// The handler's collections seen as plain parameter objects, for the system's generic call.
template <class T>
ConfigurationIntentHandling::CollectionCompletion<T> untyped(platform::intents::INOptionsProviding::Completion completion)
{
    // Each section keeps its title and order, with its items rebuilt as an INObject list; an
    // absent collection stays absent, and an error is reduced to its message.
    return [completion = std::move(completion)](std::optional<INObjectCollection<T>> collection,
                                                 std::optional<ConfigurationIntentError> error) {
        std::optional<INObjectCollection<INObject>> objects;
        if (collection) {
            QList<platform::intents::INObjectSection<INObject>> sections;
            for (const auto& section : collection->sections())
                sections.append({section.title, QList<INObject>(section.items.begin(), section.items.end())});
            objects.emplace(std::move(sections));
        }
        completion(std::move(objects), error ? std::optional<QString>(error->message) : std::nullopt);
    };
}

}  // namespace

// Absent, wrongly typed or spoiled, the stored list reads as empty, so the widget offers no
// account.
QStringList IntentHandler::storedAccounts()
{
    // Another program writes the list: one element of another type spoils all of it.
    return platform::UserDefaults::shared().stringList(QLatin1String(kAccountsKey)).value_or(QStringList());
}

void IntentHandler::provideAccountOptionsCollection(const ConfigurationIntent&,
                                                    CollectionCompletion<Account> completion)
{
    QList<Account> accounts;
    // The e-mail is both the identifier and the display text; duplicates in the stored list are
    // offered twice.
    for (const QString& email : storedAccounts())
        accounts.append(Account(email, email));
    // At once, on the calling thread.
    completion(INObjectCollection<Account>(accounts), std::nullopt);
}

void IntentHandler::provideTypeOptionsCollection(const ConfigurationIntent&, CollectionCompletion<ViewType> completion)
{
    QList<ViewType> types;
    // Each type's identifier doubles as its title.
    for (const char* type : {ConfigurationValues::kRecent, ConfigurationValues::kStarred, ConfigurationValues::kShared})
        types.append(ViewType(QString::fromLatin1(type), QString::fromLatin1(type)));
    // At once, on the calling thread.
    completion(INObjectCollection<ViewType>(types), std::nullopt);
}

void IntentHandler::provideAppearanceOptionsCollection(const ConfigurationIntent&,
                                                       CollectionCompletion<Appearance> completion)
{
    // Auto, Light and Dark, in that order, each with its own title constant.
    const QList<Appearance> appearances{
        Appearance(QString::fromLatin1(ConfigurationValues::kAppearanceAuto),
                   QString::fromLatin1(ConfigurationValues::kAppearanceAutoTitle)),
        Appearance(QString::fromLatin1(ConfigurationValues::kAppearanceLight),
                   QString::fromLatin1(ConfigurationValues::kAppearanceLightTitle)),
        Appearance(QString::fromLatin1(ConfigurationValues::kAppearanceDark),
                   QString::fromLatin1(ConfigurationValues::kAppearanceDarkTitle)),
    };
    // At once, on the calling thread.
    completion(INObjectCollection<Appearance>(appearances), std::nullopt);
}

std::optional<Account> IntentHandler::defaultAccount(const ConfigurationIntent&)
{
    // The widget lists the accounts sorted by e-mail and shows the first.
    const QStringList accounts = storedAccounts();
    const auto first = std::min_element(accounts.begin(), accounts.end());
    if (first == accounts.end())
        return std::nullopt;
    return Account(*first, *first);
}

std::optional<ViewType> IntentHandler::defaultType(const ConfigurationIntent&)
{
    // Recent, whatever the intent holds.
    return ViewType(QString::fromLatin1(ConfigurationValues::kRecent), QString::fromLatin1(ConfigurationValues::kRecent));
}

std::optional<Appearance> IntentHandler::defaultAppearance(const ConfigurationIntent&)
{
    // No appearance follows the system, as Auto does.
    return Appearance(QString::fromLatin1(ConfigurationValues::kAppearanceAuto),
                      QString::fromLatin1(ConfigurationValues::kAppearanceAutoTitle));
}

void IntentHandler::provideOptionsCollection(const QString& parameter, const platform::intents::INIntent& intent,
                                             Completion completion)
{
    // Built from the generic intent for the typed methods, none of which read it here.
    const ConfigurationIntent configuration(intent);
    // A parameter other than the three still gets its completion, with neither collection nor
    // error.
    if (parameter == QLatin1String(ConfigurationIntent::kAccount))
        provideAccountOptionsCollection(configuration, untyped<Account>(std::move(completion)));
    else if (parameter == QLatin1String(ConfigurationIntent::kType))
        provideTypeOptionsCollection(configuration, untyped<ViewType>(std::move(completion)));
    else if (parameter == QLatin1String(ConfigurationIntent::kAppearance))
        provideAppearanceOptionsCollection(configuration, untyped<Appearance>(std::move(completion)));
    else
        completion(std::nullopt, std::nullopt);
}

std::optional<INObject> IntentHandler::defaultValue(const QString& parameter, const platform::intents::INIntent& intent)
{
    const ConfigurationIntent configuration(intent);
    // The typed optional converts to an optional INObject; an unknown parameter has no default.
    if (parameter == QLatin1String(ConfigurationIntent::kAccount))
        return defaultAccount(configuration);
    if (parameter == QLatin1String(ConfigurationIntent::kType))
        return defaultType(configuration);
    if (parameter == QLatin1String(ConfigurationIntent::kAppearance))
        return defaultAppearance(configuration);
    return std::nullopt;
}
