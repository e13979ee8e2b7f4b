#pragma once
// A plain button around a caller's label that starts a browser sign-in through the account
// store; a successful one becomes the active account. Without a delegate of the store it
// does nothing. Presenting needs a window of the program (see KQPresentingWindow).

#include "driveaccess/KQAuthUsers.h"

#include <QPushButton>
#include <functional>

class KQSignInButton : public QPushButton {
    Q_OBJECT
public:
    using Content = std::function<QWidget*()>;

    explicit KQSignInButton(Content content, QWidget* parent = nullptr, KQAuthUsers& users = KQAuthUsers::shared());

private:
    KQAuthUsers& users_;
};
