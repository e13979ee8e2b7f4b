#pragma once
// The button at the trailing end of a shortcut recorder that deletes the stored combination.
// It never takes the keyboard focus, so clearing leaves a recording going.

#include <QAbstractButton>

class ClearButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit ClearButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
