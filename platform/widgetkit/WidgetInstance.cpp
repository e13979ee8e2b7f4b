/*
 * Converts one widget instance to and from a compact JSON text, the form in which the host stores
 * each instance in the defaults. fromJsonText() requires a non-empty string id, a string kind and
 * a known family name, and returns nothing otherwise. A position is restored only when both x and
 * y are valid coordinates. A missing or non-object configuration becomes an empty object.
 */
#include "platform/widgetkit/WidgetInstance.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace platform::widgetkit {

namespace {

// A coordinate is a whole number an X screen can hold.
std::optional<int> coordinate(const QJsonValue& value)
{
    // JSON numbers are read as doubles; strings and other types are rejected.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Rejects NaN, infinities, fractions and values beyond ±1,000,000; for example, 12.5 and 2e6
    // are both rejected, which also keeps the int conversion in range.
    if (!std::isfinite(number) || number != std::floor(number) || std::abs(number) > 1e6)
        return std::nullopt;
    return int(number);
}

}  // namespace

QString WidgetInstance::toJsonText() const
{
    QJsonObject json{{"id", id}, {"kind", kind}, {"family", widgetFamilyName(family)}, {"configuration", configuration}};
    // Without a position, x and y are left out, and reading the text back gives no position.
    if (position) {
        json.insert("x", position->x());
        json.insert("y", position->y());
    }
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

std::optional<WidgetInstance> WidgetInstance::fromJsonText(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject json = document.object();
    const QJsonValue id = json.value("id"), kind = json.value("kind"), family = json.value("family");
    if (!id.isString() || id.toString().isEmpty() || !kind.isString() || !family.isString())
        return std::nullopt;
    const std::optional<WidgetFamily> known = widgetFamilyNamed(family.toString());
    if (!known)
        return std::nullopt;
    WidgetInstance instance;
    instance.id = id.toString();
    instance.kind = kind.toString();
    instance.family = *known;
    const std::optional<int> x = coordinate(json.value("x")), y = coordinate(json.value("y"));
    // If either coordinate is invalid, the position is dropped, and the host then picks a free
    // one.
    if (x && y)
        instance.position = QPoint(*x, *y);
    instance.configuration = json.value("configuration").toObject();
    return instance;
}

}  // namespace platform::widgetkit
