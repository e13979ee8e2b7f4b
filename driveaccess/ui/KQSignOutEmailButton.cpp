/*
 * Builds a flat button that signs out the one email it was given, whether or not that account is
 * active.
 */
#include "driveaccess/ui/KQSignOutEmailButton.h"

KQSignOutEmailButton::KQSignOutEmailButton(QString email, QWidget* parent, KQAuthUsers& users)
    : QPushButton(parent), email_(std::move(email)), users_(users)
{
    setFlat(true);
    setText(tr("SIGN Out"));
    connect(this, &QPushButton::clicked, this, [this] { users_.signOut(email_); });
}
