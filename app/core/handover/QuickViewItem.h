#pragma once
// The hand-over record the main application writes for the quick-look helper: one file's
// identity, link, title, the preferred browser and the account's access token, as a JSON
// object. A plain value; every record gets a new "id".

#include <QByteArray>
#include <QString>
#include <optional>

struct QuickViewItem {
    // A record with a new id.
    static QuickViewItem make(QString itemIdentifier, QString webViewLink, QString filenameNoExt,
                              std::optional<QString> browserIdentifier, QString accessToken);

    QString id;
    QString itemIdentifier;
    QString webViewLink;
    QString filenameNoExt;
    std::optional<QString> browserIdentifier;  // left out of the JSON when absent
    QString accessToken;

    // Compact JSON, UTF-8.
    QByteArray toJson() const;

    bool operator==(const QuickViewItem&) const = default;
};
