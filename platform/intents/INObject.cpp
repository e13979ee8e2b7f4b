/*
 * Converts a parameter value to a JSON object and reads it back strictly. displayString is always
 * written; the two optional strings are written only when set.
 */
#include "platform/intents/INObject.h"

namespace platform::intents {

namespace {

constexpr const char* kIdentifier = "identifier";
constexpr const char* kDisplayString = "displayString";
constexpr const char* kPronunciationHint = "pronunciationHint";

// Absent members read as absent; null counts as absent; anything but a string is a fault.
bool readOptionalString(const QJsonObject& json, const char* key, std::optional<QString>& out)
{
    const QJsonValue value = json.value(QLatin1String(key));
    // In these cases out is left untouched, so a member that is missing or null stays absent.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

}  // namespace

INObject::INObject(std::optional<QString> identifier_, QString displayString_, std::optional<QString> pronunciationHint_)
    : identifier(std::move(identifier_)),
      displayString(std::move(displayString_)),
      pronunciationHint(std::move(pronunciationHint_))
{
}

QJsonObject INObject::toJson() const
{
    // displayString is always written, because fromJson refuses any object without it.
    QJsonObject json{{QLatin1String(kDisplayString), displayString}};
    if (identifier)
        json.insert(QLatin1String(kIdentifier), *identifier);
    if (pronunciationHint)
        json.insert(QLatin1String(kPronunciationHint), *pronunciationHint);
    return json;
}

std::optional<INObject> INObject::fromJson(const QJsonObject& json)
{
    const QJsonValue display = json.value(QLatin1String(kDisplayString));
    // A display string that is missing or not a string makes the whole object unreadable.
    if (!display.isString())
        return std::nullopt;
    INObject object(std::nullopt, display.toString());
    // The object starts with no identifier and no hint. For example, {"displayString": "A",
    // "identifier": 5} is refused because the identifier is not a string, while a null identifier
    // reads as absent.
    if (!readOptionalString(json, kIdentifier, object.identifier) ||
        !readOptionalString(json, kPronunciationHint, object.pronunciationHint))
        return std::nullopt;
    return object;
}

bool INObject::operator==(const INObject& other) const
{
    // An absent value equals only another absent value, so an unset identifier differs from an
    // empty one.
    return identifier == other.identifier && displayString == other.displayString &&
           pronunciationHint == other.pronunciationHint;
}

}  // namespace platform::intents
