/*
 * Answers the export formats of a Google-native document kind from one fixed table, built on the
 * first lookup and only read after that. Each lookup matches the extension exactly and returns the
 * kind's list by value, or nothing for a kind the table lacks.
 */
#include "app/shared/ExportFormats.h"

#include <QHash>

namespace {

// This function-local static is built once, on the first call, and the language makes that first
// build safe across threads. Every later call shares it.
const QHash<QString, QList<ExportFormat>>& table()
{
    // Only four kinds are keys here, so gform has no entry. A title and MIME type may repeat
    // across kinds, such as "HTML (zipped)" with application/zip.
    static const QHash<QString, QList<ExportFormat>> formats = {
        {QStringLiteral("gdoc"),
         {
             {QStringLiteral("MS Word document"),
              QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
             {QStringLiteral("Open Office doc"), QStringLiteral("application/vnd.oasis.opendocument.text")},
             {QStringLiteral("HTML"), QStringLiteral("text/html")},
             {QStringLiteral("HTML (zipped)"), QStringLiteral("application/zip")},
             {QStringLiteral("Plain text"), QStringLiteral("text/plain")},
             {QStringLiteral("Rich text"), QStringLiteral("application/rtf")},
             {QStringLiteral("EPUB"), QStringLiteral("application/epub+zip")},
         }},
        {QStringLiteral("gsheet"),
         {
             {QStringLiteral("MS Excel"),
              QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
             {QStringLiteral("Open Office sheet"), QStringLiteral("application/vnd.oasis.opendocument.spreadsheet")},
             {QStringLiteral("CSV (first sheet only)"), QStringLiteral("text/csv")},
             {QStringLiteral("HTML (zipped)"), QStringLiteral("application/zip")},
         }},
        {QStringLiteral("gdraw"),
         {
             {QStringLiteral("JPEG"), QStringLiteral("image/jpeg")},
             {QStringLiteral("PNG"), QStringLiteral("image/png")},
             {QStringLiteral("SVG"), QStringLiteral("image/svg+xml")},
         }},
        {QStringLiteral("gslides"),
         {
             {QStringLiteral("MS PowerPoint"),
              QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
             {QStringLiteral("Open Office presentation"),
              QStringLiteral("application/vnd.oasis.opendocument.presentation")},
             {QStringLiteral("Plain text"), QStringLiteral("text/plain")},
         }},
    };
    return formats;
}

}  // namespace

std::optional<QList<ExportFormat>> exportFormats(const QString& fileExtension)
{
    // The hash compares whole strings, case included, so ".gdoc" with its dot also finds nothing.
    const auto found = table().constFind(fileExtension);
    // An unknown kind answers nullopt, never an empty list; each known kind has three to seven
    // formats.
    if (found == table().constEnd())
        return std::nullopt;
    // Copies the found list into the optional; the table itself never changes.
    return *found;
}
