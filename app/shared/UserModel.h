#pragma once
// The account model: the signed-in accounts sorted by e-mail, the selected one (kept under
// "selectedUser" in the standard defaults) and one CoordinatorModel per account. Owned by
// GeneralModel; the sidebar, page container and toolbar observe it. Main thread only:
// its notification observer hops to the main thread before it touches anything.

#include "app/shared/User.h"
#include "platform/NotificationCenter.h"
#include "platform/ObservableModel.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class CoordinatorModel;

class UserModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit UserModel(QObject* parent = nullptr);
    ~UserModel() override;

    QList<std::shared_ptr<CoordinatorModel>> coordinators;
    QList<User> users;

    std::optional<User> selectedUser() const { return m_selectedUser; }
    // Stores the selection and, in the main application, runs the selection change handler.
    void setSelectedUser(std::optional<User> user);

    // Rereads the accounts and their coordinators, then (one main-thread turn later)
    // restores the selection and tells the companions.
    void reloadUsers();
    // Rereads the accounts and adds missing coordinators; the selection is left alone.
    void loadUsers();
    void updateUsers();
    void restoreSelectedUser();
    void saveSelectedUser();
    void refreshFirstCoordinator();
    void signOutSelectedUser();
    // Signs `email` out, sends what its coordinators still batch, and reloads.
    void signOutUser(const QString& email);
    // The completion of an add-account sign-in; call it on any thread.
    void signInDidFinish(bool success);
    void postWindowTitle();
    void selectedUserDidChange(bool changed);
    void databaseBackEndErrorRaised(const platform::Notification& notification);

    // How long a signed-out account's manager may still send its batched actions; 10 s.
    int signOutFlushTimeoutMs = 10000;

private:
    std::optional<User> m_selectedUser;
    platform::NotificationCenter::Token m_errorObserver = 0;
};
