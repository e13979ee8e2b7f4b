#pragma once
// The formats Drive converts each kind of Google-native document into, under the titles the
// Export menus show. Keyed by the kind's private file-name extension, matched exactly. Shared
// by every program that offers an export.

#include <QList>
#include <QString>

#include <optional>

struct ExportFormat {
    QString title;
    QString mimeType;
};

// The formats of "gdoc", "gsheet", "gdraw" and "gslides" in menu order; nothing for any other
// extension (forms cannot be exported, and "GDOC" is not "gdoc").
std::optional<QList<ExportFormat>> exportFormats(const QString& fileExtension);
