/*
 * Builds the ten entries once, on the first lookup, and hands them out by enum value. The two
 * lists name the create half and the template half, each in table order.
 */
#include "app/shared/NewGDocuments.h"

#include <array>

namespace NewGDocumentsTable {

namespace {

NewGDocument entry(const char* title, const char* path, const char* image, const char* key, int idx)
{
    // The host and the path are joined with nothing between them, so each path must begin with a
    // slash.
    return {QString::fromLatin1(title), QString::fromLatin1(kDocsHost) + QString::fromLatin1(path),
            QString::fromLatin1(image), QString::fromLatin1(key), idx};
}

}  // namespace

const NewGDocument& document(NewGDocuments which)
{
    // The table is indexed by the enum's underlying value, so entry i must sit at position i, and
    // idx repeats that position. Reordering the enum without the table sends each lookup to the
    // wrong entry.
    static const std::array<NewGDocument, 10> table = {
        entry("New Document", "/document/create", "gdoc", "T", 0),
        entry("New Spreadsheet", "/spreadsheets/create", "gsheet", "S", 1),
        entry("New Presentation", "/presentation/create", "gslides", "P", 2),
        entry("New Drawing", "/drawings/create", "gdraw", "D", 3),
        entry("New Form", "/forms/create", "gform", "O", 4),
        entry("Document", "/document/", "gdoc", "T", 5),
        entry("Spreadsheet", "/spreadsheets/", "gsheet", "S", 6),
        entry("Presentation", "/presentation/", "gslides", "P", 7),
        entry("Drawing", "/drawings/", "gdraw", "D", 8),
        entry("Form", "/forms/", "gform", "O", 9),
    };
    // at() throws std::out_of_range for a value outside 0 to 9, such as an integer cast to the
    // enum.
    return table.at(static_cast<std::size_t>(which));
}

const QList<NewGDocuments>& newDocuments()
{
    // These are enum values 0 to 4.
    static const QList<NewGDocuments> list = {NewGDocuments::newDocument, NewGDocuments::newSpreadsheet,
                                              NewGDocuments::newPresentation, NewGDocuments::newDrawing,
                                              NewGDocuments::newForm};
    return list;
}

const QList<NewGDocuments>& templates()
{
    // These are enum values 5 to 9.
    static const QList<NewGDocuments> list = {NewGDocuments::templateDocument, NewGDocuments::templateSpreadsheet,
                                              NewGDocuments::templatePresentation, NewGDocuments::templateDrawing,
                                              NewGDocuments::templateForm};
    return list;
}

}  // namespace NewGDocumentsTable
