#pragma once
// The appearance chosen in an entry's configuration: "1" light, "2" dark, anything else (or
// nothing) the system's. A chosen one gives the view a palette of that scheme, which its
// background and rows inherit; otherwise the view keeps the palette it inherits.

#include "widget/ColorScheme.h"
#include "widget/SimpleEntry.h"

#include <QPalette>
#include <optional>

class QWidget;

class AppearanceModifier {
public:
    explicit AppearanceModifier(const SimpleEntry& entry) : appearance(entry.configuration.appearance()) {}

    // The entry's configured appearance.
    const std::optional<Appearance> appearance;

    std::optional<ColorScheme> colorScheme() const;
    void apply(QWidget& content) const;

    static QPalette palette(ColorScheme scheme);
};
