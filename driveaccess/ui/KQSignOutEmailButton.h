#pragma once
// A plain "SIGN Out" button that signs one account out, active or not.

#include "driveaccess/KQAuthUsers.h"

#include <QPushButton>
#include <QString>

class KQSignOutEmailButton : public QPushButton {
    Q_OBJECT
public:
    explicit KQSignOutEmailButton(QString email, QWidget* parent = nullptr, KQAuthUsers& users = KQAuthUsers::shared());

    QString email() const { return email_; }

private:
    QString email_;
    KQAuthUsers& users_;
};
