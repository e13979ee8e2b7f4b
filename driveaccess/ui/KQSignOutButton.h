#pragma once
// A plain "SIGN Out" button that signs the active account out; with none it does nothing.

#include "driveaccess/KQAuthUsers.h"

#include <QPushButton>

class KQSignOutButton : public QPushButton {
    Q_OBJECT
public:
    explicit KQSignOutButton(QWidget* parent = nullptr, KQAuthUsers& users = KQAuthUsers::shared());

private:
    KQAuthUsers& users_;
};
