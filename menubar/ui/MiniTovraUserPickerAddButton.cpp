/*
 * Gives the shared add-documents button a plus symbol, std::nullopt as its first argument and a
 * fixed 40-pixel width.
 */
#include "menubar/ui/MiniTovraUserPickerAddButton.h"

#include "app/shared/ChromeArtwork.h"

namespace menubar {

MiniTovraUserPickerAddButton::MiniTovraUserPickerAddButton(QWidget* parent)
    : AddNewDocumentsButtonRepresentable(std::nullopt, QString::fromLatin1(ChromeArtwork::kPlus), parent)
{
    setFixedWidth(buttonWidth);
}

}  // namespace menubar
