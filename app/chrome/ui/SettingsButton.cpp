/*
 * Makes a flat gear button that triggers the given settings action when clicked. The action is
 * held through a QPointer, so a click after the action is destroyed does nothing.
 */
#include "app/chrome/ui/SettingsButton.h"

#include "app/shared/ChromeArtwork.h"

#include <QAction>
#include <QPointer>

SettingsButton::SettingsButton(QAction* settings, QWidget* parent) : QToolButton(parent)
{
    // The icon is tinted once, with the ButtonText colour at construction.
    setIcon(ChromeArtwork::icon(QString::fromLatin1(ChromeArtwork::kGearshape), palette().color(QPalette::ButtonText)));
    setText(tr("Settings"));
    setAccessibleName(tr("Settings"));
    setToolTip(tr("Settings..."));
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [settings = QPointer<QAction>(settings)] {
        if (settings)
            settings->trigger();
    });
}
