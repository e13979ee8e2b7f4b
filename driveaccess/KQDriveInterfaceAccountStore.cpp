// The facade's link to the account store, kept apart so the facade itself needs only the
// three calls it makes.

#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQDriveInterface.h"

#include <QPointer>

// The process-wide store, wrapped by of() like any other.
KQDriveInterface::AccountStore KQDriveInterface::AccountStore::shared()
{
    return of(KQAuthUsers::shared());
}

// Each hook checks the QPointer first. Once the KQAuthUsers is destroyed, goUser answers no user,
// refreshToken answers no account, no session and no error, and updateAuth returns the pair
// unchanged without storing it.
KQDriveInterface::AccountStore KQDriveInterface::AccountStore::of(KQAuthUsers& users)
{
    QPointer<KQAuthUsers> guarded(&users);
    AccountStore store;
    store.goUser = [guarded](const QString& email, std::function<void(std::optional<KQGooUser>)> done) {
        if (!guarded) {
            done(std::nullopt);
            return;
        }
        guarded->goUser(email, std::move(done));
    };
    store.refreshToken = [guarded](auto done) {
        if (!guarded) {
            done(std::nullopt, nullptr, std::nullopt);
            return;
        }
        guarded->refreshToken(std::move(done));
    };
    store.updateAuth = [guarded](const QString& email, const std::shared_ptr<googleapi::AuthSession>& auth) {
        if (!guarded)
            return KQGooUser{email, auth};
        return guarded->updateAuth(email, auth);
    };
    return store;
}
