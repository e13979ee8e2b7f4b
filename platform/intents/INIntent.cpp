/*
 * Keeps an intent's parameters by name and converts them to and from one JSON object whose members
 * are the parameter objects.
 */
#include "platform/intents/INIntent.h"

#include <algorithm>

namespace platform::intents {

INIntent::INIntent(const QJsonObject& json)
{
    for (auto it = json.begin(); it != json.end(); ++it) {
        // Members that are not objects, and objects that INObject::fromJson rejects, are skipped,
        // so the remaining parameters still load.
        if (!it.value().isObject())
            continue;
        if (std::optional<INObject> value = INObject::fromJson(it.value().toObject()))
            m_parameters.insert(it.key(), *value);
    }
}

std::optional<INObject> INIntent::parameter(const QString& name) const
{
    const auto it = m_parameters.constFind(name);
    if (it == m_parameters.constEnd())
        return std::nullopt;
    return *it;
}

void INIntent::setParameter(const QString& name, const std::optional<INObject>& value)
{
    // A new base INObject is built from the three fields, so a subclass value is stored as its
    // base.
    if (value)
        m_parameters.insert(name, INObject(value->identifier, value->displayString, value->pronunciationHint));
    else
        m_parameters.remove(name);
}

QStringList INIntent::parameterNames() const
{
    QStringList names = m_parameters.keys();
    // QHash order is arbitrary, so the names are sorted to give callers a stable order.
    std::sort(names.begin(), names.end());
    return names;
}

QJsonObject INIntent::toJson() const
{
    QJsonObject json;
    for (auto it = m_parameters.begin(); it != m_parameters.end(); ++it)
        json.insert(it.key(), it.value().toJson());
    return json;
}

}  // namespace platform::intents
