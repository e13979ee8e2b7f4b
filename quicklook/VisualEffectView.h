#pragma once
// The panel's background: a translucent tint when a compositor can blend it with what lies
// behind, the window colour otherwise. Main thread only.

#include <QWidget>

class VisualEffectView : public QWidget {
    Q_OBJECT

public:
    explicit VisualEffectView(QWidget* parent = nullptr);

    // Whether a compositing manager runs on the display; decided before the panel is made.
    static bool isCompositing();

protected:
    void paintEvent(QPaintEvent* event) override;
};
