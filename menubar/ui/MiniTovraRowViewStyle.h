#pragma once
// The popover row's look: 8 points above and below its label, a white tint whose opacity
// depends on the appearance and the press, and corners rounded by 8 points.

#include <QColor>

namespace menubar {

class MiniTovraRowViewStyle {
public:
    static constexpr int verticalPadding = 8;
    static constexpr qreal cornerRadius = 8;

    // White at the opacity of the table: light 0.3 / pressed 0.2, dark 0.08 / pressed 0.05.
    static qreal opacity(bool dark, bool pressed)
    {
        if (dark)
            return pressed ? 0.05 : 0.08;
        return pressed ? 0.2 : 0.3;
    }
    static QColor tint(bool dark, bool pressed)
    {
        QColor white(Qt::white);
        white.setAlphaF(opacity(dark, pressed));
        return white;
    }
};

}  // namespace menubar
