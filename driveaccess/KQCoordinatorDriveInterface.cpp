/*
 * Configures the account store for this process and becomes its delegate. A coordinator takes the
 * scopes, client prefix and application group from GScopes, then registers itself, which makes the
 * store load its accounts. The other methods pass straight through to the store.
 */
#include "driveaccess/KQCoordinatorDriveInterface.h"

#include "driveaccess/GScopes.h"

KQCoordinatorDriveInterface& KQCoordinatorDriveInterface::shared()
{
    // The static shared_ptr keeps the coordinator alive until exit, which the store needs because
    // it holds its delegate only weakly.
    static const std::shared_ptr<KQCoordinatorDriveInterface> coordinator = create();
    return *coordinator;
}

std::shared_ptr<KQCoordinatorDriveInterface> KQCoordinatorDriveInterface::create(KQAuthUsers& users)
{
    // Plain `new` because the constructor is private; init() runs only once a shared_ptr owns the
    // object, since shared_from_this() needs an owner.
    std::shared_ptr<KQCoordinatorDriveInterface> coordinator(new KQCoordinatorDriveInterface(users));
    coordinator->init();
    return coordinator;
}

KQCoordinatorDriveInterface::KQCoordinatorDriveInterface(KQAuthUsers& users) : users_(users) {}

void KQCoordinatorDriveInterface::init()
{
    scopes_ = GScopes::scopes();
    users_.GID = GScopes::clientIdentifierPrefix();
    users_.KQAppGroupName = GScopes::appGroupIdentifier();
    // Last: the store loads its accounts as soon as it has a delegate.
    users_.setDelegate(shared_from_this());
}

void KQCoordinatorDriveInterface::reloadListOfUsers()
{
    users_.reloadListOfUsers();
}

QStringList KQCoordinatorDriveInterface::availableUsers() const
{
    const QSet<QString> users = users_.loggedUsers();
    return QStringList(users.begin(), users.end());
}

void KQCoordinatorDriveInterface::signOutUser(const QString& email)
{
    users_.signOut(email);
}

bool KQCoordinatorDriveInterface::isAuthorized(const QString&) const
{
    return false;
}

void KQCoordinatorDriveInterface::requestNewSignIn(SignInCompletion completion)
{
    // The new account's e-mail is dropped; success means only that no error came back, and a null
    // completion is tolerated.
    users_.signIn([completion = std::move(completion)](std::optional<QString>, std::optional<platform::Error> error) {
        if (completion)
            completion(!error.has_value(), std::move(error));
    });
}

void KQCoordinatorDriveInterface::activeUserDidChange(const std::optional<KQGooUser>&) {}
