/*
 * Builds a flat button that signs out whichever account is active at the time of the click.
 */
#include "driveaccess/ui/KQSignOutButton.h"

KQSignOutButton::KQSignOutButton(QWidget* parent, KQAuthUsers& users) : QPushButton(parent), users_(users)
{
    setFlat(true);
    setText(tr("SIGN Out"));
    connect(this, &QPushButton::clicked, this, [this] {
        if (const std::optional<KQGooUser>& active = users_.activeUser())
            users_.signOut(active->email);
    });
}
