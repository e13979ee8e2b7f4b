#pragma once
// The ten ways to make a Google-native document: the five kinds' create addresses and the
// five editors' start pages (their templates), each opened in the preferred browser. The File
// menu and the new-document button of every program offer them from this one table.

#include <QList>
#include <QMetaType>
#include <QString>

// One entry of the table.
struct NewGDocument {
    QString title;            // shown as it is, no translation
    QString urlstr;           // the whole address the entry opens
    QString imagename;        // the kind's glyph among the shared artwork ("gdoc", ...)
    QString keyequivalentstr; // the letter of the entry's File menu shortcut
    int idx = 0;              // the entry's position, 0 to 9

    bool operator==(const NewGDocument& other) const = default;
};

enum class NewGDocuments {
    newDocument,
    newSpreadsheet,
    newPresentation,
    newDrawing,
    newForm,
    templateDocument,
    templateSpreadsheet,
    templatePresentation,
    templateDrawing,
    templateForm,
};

namespace NewGDocumentsTable {

// The host every entry's address is on.
inline constexpr const char* kDocsHost = "https://docs.google.com";
// The title of the submenu gathering the template entries, in the File menu and the button.
inline constexpr const char* kNewTemplatesTitle = "New Templates";
// The button's tool tip and the face's spoken name.
inline constexpr const char* kCreateNewDocuments = "Create new documents";

// The record of a case.
const NewGDocument& document(NewGDocuments entry);
// The five create entries and the five template entries, each in table order.
const QList<NewGDocuments>& newDocuments();
const QList<NewGDocuments>& templates();

}  // namespace NewGDocumentsTable

Q_DECLARE_METATYPE(NewGDocument)
