#pragma once
// Light or dark, as a view sees it: from the palette it inherits. Qt has no colour-scheme
// hint, so a palette whose window is darker than its text is the dark scheme; read from the
// application palette this is the system's scheme.

#include <QPalette>
#include <QWidget>

enum class ColorScheme { light, dark };

inline ColorScheme colorScheme(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
               ? ColorScheme::dark
               : ColorScheme::light;
}

inline ColorScheme colorScheme(const QWidget& view)
{
    return colorScheme(view.palette());
}
