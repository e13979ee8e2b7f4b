#pragma once
// An intent: its parameters stored by name, each an INObject or absent. Subclasses expose
// typed properties over this storage. Stored as one JSON object of the parameters; each
// parameter is read on its own, so an unreadable one is absent and the others stay.

#include "platform/intents/INObject.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform::intents {

class INIntent {
public:
    INIntent() = default;
    // The decoding initializer.
    explicit INIntent(const QJsonObject& json);
    virtual ~INIntent() = default;
    INIntent(const INIntent&) = default;
    INIntent& operator=(const INIntent&) = default;

    std::optional<INObject> parameter(const QString& name) const;
    // Absent removes the parameter.
    void setParameter(const QString& name, const std::optional<INObject>& value);
    QStringList parameterNames() const;

    QJsonObject toJson() const;

private:
    QHash<QString, INObject> m_parameters;
};

}  // namespace platform::intents
