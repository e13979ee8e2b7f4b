/*
 * Converts a key combination between JSON text, a QVariantMap archive and a hot-key modifier mask.
 * fromJson reads each member through integralMember and then checks the ranges the header states.
 */
#include "settings/KeyCombo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

namespace {

const QString kKeyCode = QStringLiteral("keyCode");
const QString kModifiers = QStringLiteral("modifiers");

// An integral JSON number that fits 64 bits; 3.0 counts, 3.5 and 1e300 do not.
std::optional<qint64> integralMember(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    if (!value.isDouble()) return std::nullopt;
    const qint64 asInteger = value.toInteger(0);
    // toInteger returns the given default when the number is not an exact integer, so the two
    // defaults differ only then: 3.5 gives 0 and 1, while 3.0 gives 3 twice.
    if (asInteger != value.toInteger(1)) return std::nullopt;  // not integral: the default came back
    const double asDouble = value.toDouble();
    if (!std::isfinite(asDouble) || std::trunc(asDouble) != asDouble) return std::nullopt;
    return asInteger;
}

}  // namespace

QByteArray KeyCombo::toJson() const {
    // QJsonObject orders its members by name, which is the order wanted here.
    QJsonObject object;
    object.insert(kKeyCode, keyCode);
    object.insert(kModifiers, modifiers);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<KeyCombo> KeyCombo::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<qint64> keyCode = integralMember(object, kKeyCode);
    const std::optional<qint64> modifiers = integralMember(object, kModifiers);
    if (!keyCode || !modifiers) return std::nullopt;
    // This is reached only when both members are integral; a key code of 70000 or modifiers of -1
    // still make the combination absent.
    if (*keyCode < 0 || *keyCode > maxKeyCode || *modifiers < 0) return std::nullopt;
    return KeyCombo{*keyCode, *modifiers};
}

QVariantMap KeyCombo::archive() const {
    return {{kKeyCode, keyCode}, {kModifiers, modifiers}};
}

KeyCombo KeyCombo::fromArchive(const QVariantMap& archive) {
    const auto read = [&archive](const QString& name) -> qint64 {
        bool ok = false;
        const qint64 value = archive.value(name).toLongLong(&ok);
        // A missing entry is an invalid QVariant, which toLongLong reports as not ok, so it reads
        // as 0.
        return ok ? value : 0;
    };
    return KeyCombo{read(kKeyCode), read(kModifiers)};
}

int KeyCombo::carbonModifiers() const {
    int mask = 0;
    if (modifiers & commandFlag) mask |= cmdKey;
    if (modifiers & optionFlag) mask |= optionKey;
    if (modifiers & controlFlag) mask |= controlKey;
    // Example: command plus shift, 0x100000 | 0x20000, gives 256 | 512 = 768.
    if (modifiers & shiftFlag) mask |= shiftKey;
    return mask;
}
