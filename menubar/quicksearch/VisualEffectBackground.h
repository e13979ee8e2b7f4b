#pragma once
// The panel's backdrop: a 16-pixel rounded rectangle in the window colour. Translucent
// (0.92) when a compositing manager can blend it with what lies behind, opaque otherwise
// (the window then cuts its corners with a mask). Sits under the panel's content.

#include <QWidget>

class VisualEffectBackground : public QWidget {
    Q_OBJECT

public:
    static constexpr int cornerRadius = 16;
    static constexpr qreal translucentOpacity = 0.92;

    explicit VisualEffectBackground(QWidget* parent = nullptr);

    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_translucent = false;
};
