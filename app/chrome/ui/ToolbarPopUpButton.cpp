/*
 * Builds the shared toolbar pop-up button: it tints the given artwork with the palette's
 * button-text colour and attaches a menu, owned by the button, that opens on press.
 */
#include "app/chrome/ui/ToolbarPopUpButton.h"

#include "app/shared/ChromeArtwork.h"

#include <QMenu>

ToolbarPopUpButton::ToolbarPopUpButton(const char* symbol, const QString& description, const QString& toolTip,
                                       QWidget* parent)
    : QToolButton(parent), m_menu(new QMenu(this))
{
    setIcon(ChromeArtwork::icon(QString::fromLatin1(symbol), palette().color(QPalette::ButtonText)));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);
    setAccessibleName(description);
    setToolTip(toolTip);
}
