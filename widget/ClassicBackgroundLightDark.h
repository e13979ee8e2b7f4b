#pragma once
// Fills its whole rectangle (the widget's window) with the background of the colour scheme
// it inherits: (243, 243, 248) when light, (25, 25, 35) when dark. Its content goes in its
// layout.

#include "widget/ColorScheme.h"

#include <QColor>
#include <QWidget>

class ClassicBackgroundLightDark : public QWidget {
public:
    explicit ClassicBackgroundLightDark(QWidget* parent = nullptr) : QWidget(parent) {}

    static QColor color(ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;
};
