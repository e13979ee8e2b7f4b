#pragma once
// A boxed section of the settings pane: its content padded by 8 pixels, on a faint fill with a
// faint rounded outline.

#include <QWidget>

class QLayout;

class SectionStylingModifier : public QWidget {
    Q_OBJECT

public:
    explicit SectionStylingModifier(QLayout* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
