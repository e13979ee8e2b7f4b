#pragma once
// The on/off switch of the settings rows: a checkable control drawn as a track with a knob,
// at 0.77 of its natural size. Its accessible name is the row's text.

#include <QAbstractButton>

class SettingsSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit SettingsSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
