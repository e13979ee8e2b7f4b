/*
 * Encodes an account's authorisation bytes as base64 under "data" and decodes them back, telling a
 * missing entry apart from a malformed one.
 */
#include "driveaccess/AuthStateCodable.h"

#include <QJsonObject>

namespace {
constexpr QLatin1StringView kDataKey("data");
}

QJsonValue AuthStateCodable::toJson() const
{
    QJsonObject object;
    if (data)
        object.insert(kDataKey, QString::fromLatin1(data->toBase64()));
    return object;
}

std::optional<AuthStateCodable> AuthStateCodable::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonValue value = json.toObject().value(kDataKey);
    // A missing or null "data" is a valid item with no state, not a failure.
    if (value.isUndefined() || value.isNull())
        return AuthStateCodable{};
    if (!value.isString())
        return std::nullopt;
    // AbortOnBase64DecodingErrors makes bad base64 fail instead of decoding partly.
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return AuthStateCodable{*decoded};
}
