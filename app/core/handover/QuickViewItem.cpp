/*
 * Builds hand-over records for the quick-look helper and writes them as compact JSON. make gives
 * each record a fresh id, and toJson turns the fields into one JSON object.
 */
#include "app/core/handover/QuickViewItem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

QuickViewItem QuickViewItem::make(QString itemIdentifier, QString webViewLink, QString filenameNoExt,
                                  std::optional<QString> browserIdentifier, QString accessToken)
{
    // The id is a random UUID in its 36-character hyphenated form, without braces and in upper
    // case, so two records never share an id.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return {id, std::move(itemIdentifier), std::move(webViewLink), std::move(filenameNoExt), std::move(browserIdentifier),
            std::move(accessToken)};
}

QByteArray QuickViewItem::toJson() const
{
    QJsonObject object{{"id", id},
                       {"itemIdentifier", itemIdentifier},
                       {"webViewLink", webViewLink},
                       {"filenameNoExt", filenameNoExt},
                       {"accessToken", accessToken}};
    // An absent browserIdentifier leaves the key out rather than writing null, and the decoder
    // accepts either form.
    if (browserIdentifier)
        object.insert("browserIdentifier", *browserIdentifier);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
