#pragma once
// The account coordinator of a process: configures the account store (client, application
// group, itself as delegate), holds the scopes of every sign-in and offers the account
// operations the programs use. One per process through shared(); it lives until the end.

#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQAuthUsersDelegate.h"
#include "platform/Error.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class KQCoordinatorDriveInterface : public KQAuthUsersDelegate,
                                    public std::enable_shared_from_this<KQCoordinatorDriveInterface> {
public:
    static KQCoordinatorDriveInterface& shared();
    // A coordinator of `users`, configured and set as its delegate (which loads the accounts).
    static std::shared_ptr<KQCoordinatorDriveInterface> create(KQAuthUsers& users = KQAuthUsers::shared());

    void reloadListOfUsers();
    // The signed-in e-mails in no particular order: callers that show them sort them.
    QStringList availableUsers() const;
    void signOutUser(const QString& email);
    // Answers false for every account.
    bool isAuthorized(const QString& email) const;
    // Success exactly when the account store reports no error; a failure carries that error
    // (the user's cancel included: callers decide what they show).
    using SignInCompletion = std::function<void(bool success, std::optional<platform::Error> error)>;
    void requestNewSignIn(SignInCompletion completion);

    void activeUserDidChange(const std::optional<KQGooUser>& user) override;
    QStringList scopes() const override { return scopes_; }
    void setScopes(const QStringList& scopes) override { scopes_ = scopes; }

private:
    explicit KQCoordinatorDriveInterface(KQAuthUsers& users);
    void init();

    KQAuthUsers& users_;
    QStringList scopes_;
};
