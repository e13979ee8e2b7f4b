#pragma once
// The keychain item of one account: {"data": base64 of the authorisation state}. "data" is
// left out when the state could not be encoded.

#include <QByteArray>
#include <QJsonValue>
#include <optional>

struct AuthStateCodable {
    std::optional<QByteArray> data;

    QJsonValue toJson() const;
    // Absent when the JSON is not an object or "data" is not base64 text.
    static std::optional<AuthStateCodable> fromJson(const QJsonValue& json);
};
