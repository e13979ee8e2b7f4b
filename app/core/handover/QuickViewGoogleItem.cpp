/*
 * Decodes the helper's copy of the hand-over record from JSON. Only an object whose five required
 * fields are all strings is accepted; browserIdentifier is optional.
 */
#include "app/core/handover/QuickViewGoogleItem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

std::optional<QuickViewGoogleItem> QuickViewGoogleItem::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    QuickViewGoogleItem item;
    // A table pairing each key with its field, so every required member is checked the same way.
    // One missing or non-string member, for example accessToken given as a number, makes the
    // result absent.
    const std::pair<const char*, QString*> required[] = {{"id", &item.id},
                                                          {"itemIdentifier", &item.itemIdentifier},
                                                          {"webViewLink", &item.webViewLink},
                                                          {"filenameNoExt", &item.filenameNoExt},
                                                          {"accessToken", &item.accessToken}};
    for (const auto& [key, field] : required) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            return std::nullopt;
        *field = value.toString();
    }
    // browserIdentifier may be missing or JSON null, and either way stays unset. Any other
    // non-string value rejects the record. Unknown extra members are ignored.
    const QJsonValue browser = object.value(QLatin1String("browserIdentifier"));
    if (browser.isString())
        item.browserIdentifier = browser.toString();
    else if (!browser.isUndefined() && !browser.isNull())
        return std::nullopt;
    return item;
}
