#pragma once
// The sign-in button of the no-account page: its label is a picture of our artwork, the
// whole frame reacts (not only the drawn pixels), hovering tints it lightly and pressing
// tints it more, and it is clipped to a rounded rectangle.

#include <QAbstractButton>
#include <QString>

class KQAddNewAccountStyle : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double hoverTintOpacity = 0.06;
    static constexpr double pressedTintOpacity = 0.08;
    static constexpr double cornerRadius = 22;

    // The artwork `labelArtwork` drawn `height` points high, its proportions kept.
    KQAddNewAccountStyle(const QString& labelArtwork, int height, QWidget* parent = nullptr);

    bool isHover() const { return isHover_; }
    // The opacity of the text-coloured overlay now: pressed, else hover, else none.
    double tintOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void setHover(bool hover);

    QString labelArtwork_;
    int height_;
    bool isHover_ = false;
};
