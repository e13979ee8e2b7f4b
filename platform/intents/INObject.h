#pragma once
// A parameter value of an intent: an identifier, the text shown for it and how to say it.
// Kept as JSON, the form intents are stored in. Reading is strict (secure coding): a member
// of the wrong type makes the whole object unreadable rather than half-filled.

#include <QJsonObject>
#include <QString>
#include <optional>

namespace platform::intents {

class INObject {
public:
    INObject(std::optional<QString> identifier, QString displayString,
             std::optional<QString> pronunciationHint = std::nullopt);
    virtual ~INObject() = default;
    INObject(const INObject&) = default;
    INObject& operator=(const INObject&) = default;

    std::optional<QString> identifier;
    QString displayString;
    std::optional<QString> pronunciationHint;

    static bool supportsSecureCoding() { return true; }

    QJsonObject toJson() const;
    // Absent when a member has the wrong type or the display string is missing.
    static std::optional<INObject> fromJson(const QJsonObject& json);

    bool operator==(const INObject& other) const;

protected:
    // Subclasses add no fields: they read as the base and take its values.
    template <class T>
    static std::optional<T> decode(const QJsonObject& json)
    {
        const std::optional<INObject> base = fromJson(json);
        if (!base)
            return std::nullopt;
        return T(base->identifier, base->displayString, base->pronunciationHint);
    }
};

}  // namespace platform::intents
