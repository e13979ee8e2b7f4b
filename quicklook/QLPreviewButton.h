#pragma once
// The toolbar's bordered button: a thin gray outline with rounded corners, clear at rest, a
// light fill under the pointer and a darker one while pressed. Main thread only.

#include <QPushButton>

class QLPreviewButton : public QPushButton {
    Q_OBJECT

public:
    explicit QLPreviewButton(qreal cornerRadius, QWidget* parent = nullptr);

    bool isHovered() const { return m_hover; }
    // The fill's opacity in the button's current state.
    qreal fillOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qreal m_cornerRadius;
    bool m_hover = false;
};
