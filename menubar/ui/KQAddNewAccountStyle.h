#pragma once
// The no-account page's button: white label on the accent colour, darkened by black at 0.08
// while pressed, 6 points of corner radius, padding 6 above and below and 10 at the sides.

#include <QPushButton>

namespace menubar {

class KQAddNewAccountStyle : public QPushButton {
    Q_OBJECT

public:
    explicit KQAddNewAccountStyle(const QString& title, const QIcon& icon, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The fill the button shows: the accent colour, with the press's shade over it.
    QColor fillColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace menubar
