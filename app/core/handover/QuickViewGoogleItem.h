#pragma once
// The helper's reading of a hand-over record. Decoding is strict about the six known keys
// (each required one present and a string; "browserIdentifier" a string, null or absent)
// and ignores any other key. A plain value.

#include <QByteArray>
#include <QString>
#include <optional>

struct QuickViewGoogleItem {
    // Absent for bytes that are not one JSON object of that shape.
    static std::optional<QuickViewGoogleItem> decode(const QByteArray& json);

    QString id;
    QString itemIdentifier;
    QString webViewLink;
    QString filenameNoExt;
    std::optional<QString> browserIdentifier;
    QString accessToken;

    bool operator==(const QuickViewGoogleItem&) const = default;
};
