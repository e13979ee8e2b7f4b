/*
 * Makes a flat reload button with a clockwise arrow, using Reload as both tooltip and accessible
 * name; a click calls the model's selectedUserDidChange.
 */
#include "menubar/ui/MiniTovraUserPickerReloadButton.h"

#include "app/shared/ChromeArtwork.h"
#include "menubar/ContentViewModel.h"
#include "menubar/MenuBarStrings.h"

#include <QPointer>

namespace menubar {

MiniTovraUserPickerReloadButton::MiniTovraUserPickerReloadButton(ContentViewModel* model, QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setIcon(ChromeArtwork::icon(ChromeArtwork::kArrowClockwise, palette().color(QPalette::ButtonText)));
    setIconSize(QSize(12, 12));
    setToolTip(QString::fromUtf8(MenuBarStrings::kReload));
    setAccessibleName(toolTip());
    // The model is held by a guarded pointer, so a click after the model is deleted does nothing.
    connect(this, &QToolButton::clicked, this, [model = QPointer<ContentViewModel>(model)] {
        if (model)
            model->selectedUserDidChange();
    });
}

}  // namespace menubar
