/*
 * Builds the new-document button from the shared new-document pull-down with the page-and-plus
 * symbol, held to a fixed width.
 */
#include "app/chrome/ui/ToolbarAddDocument.h"

#include "app/shared/ChromeArtwork.h"

ToolbarAddDocument::ToolbarAddDocument(QWidget* parent)
    : AddNewDocumentsButtonRepresentable(QString::fromLatin1(ChromeArtwork::kDocPlaintextBadgePlus), std::nullopt,
                                         parent)
{
    setFixedWidth(fixedWidth);
}
