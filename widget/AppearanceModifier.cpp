/*
 * Turns the appearance identifier of a widget configuration into a light or dark colour scheme and
 * sets the matching palette on a widget. Without an appearance, without an identifier, or with any
 * other identifier, the widget keeps the palette it already has.
 */
#include "widget/AppearanceModifier.h"

#include "widget/intent/ConfigurationValues.h"

#include <QWidget>

std::optional<ColorScheme> AppearanceModifier::colorScheme() const
{
    if (!appearance || !appearance->identifier)
        return std::nullopt;
    if (*appearance->identifier == QLatin1String(ConfigurationValues::kAppearanceLight))
        return ColorScheme::light;
    if (*appearance->identifier == QLatin1String(ConfigurationValues::kAppearanceDark))
        return ColorScheme::dark;
    return std::nullopt;
}

void AppearanceModifier::apply(QWidget& content) const
{
    if (const std::optional<ColorScheme> scheme = colorScheme())
        content.setPalette(palette(*scheme));
}

// The light and dark palettes differ only in the base colour they are built from.
QPalette AppearanceModifier::palette(ColorScheme scheme)
{
    // Built from the window colour: black text on light, white text on dark.
    return scheme == ColorScheme::dark ? QPalette(QColor(25, 25, 35)) : QPalette(QColor(243, 243, 248));
}
