#pragma once
// The account model: the signed-in accounts sorted by e-mail, the selected one (kept under
// "selectedUser" in the standard defaults) and one CoordinatorModel per account. Owned by
// GeneralModel; the sidebar, page container and toolbar observe it. Main thread only:
// its notification observer hops to the main thread before it touches anything.

#include "app/shared/PendingWorkWatch.h"
#include "app/shared/User.h"
#include "platform/NotificationCenter.h"
#include "platform/ObservableModel.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

class CoordinatorModel;
class GDatabaseManager;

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
    // Signs `email` out, sends what its coordinators still batch, and reloads. Uploads that
    // had not arrived end, and the banner names them.
    void signOutUser(const QString& email);

    // What the user answers when the account to sign out holds work Drive does not have yet.
    enum class SignOutAnswer { wait, signOutAnyway, cancel };
    // Sign Out as the user asks for it. When `email` holds changes or uploads Drive does not
    // have yet, they are sent first and the account is signed out once they are in. When
    // Drive cannot be reached, an upload is under way or signOutFlushTimeoutMs passes first,
    // the user is asked (signOutQuestionNeeded) if a view asks, else the account is signed
    // out then. One at a time: a request while one runs is ignored.
    void requestSignOut(const QString& email);
    void requestSignOutOfSelectedUser();
    // Set by the view that shows the question.
    void setAsksBeforeSigningOut(bool asks) { m_signOutWatch->asks = asks; }
    // Wait sends the changes now and signs out once they and the uploads are in, as does
    // their arrival while the question is open; Cancel keeps the account.
    void answerSignOutQuestion(SignOutAnswer answer);
    bool isWaitingToSignOut() const { return m_signOutWatch->isWaiting(); }
    // The account being signed out through requestSignOut, empty when none.
    QString accountSigningOut() const { return m_signingOut; }
    int signOutPendingChanges() const { return m_signOutWatch->pendingChanges(); }
    int signOutPendingUploads() const { return m_signOutWatch->pendingUploads(); }
    // The completion of an add-account sign-in; call it on any thread.
    void signInDidFinish(bool success);
    void postWindowTitle();
    void selectedUserDidChange(bool changed);
    void databaseBackEndErrorRaised(const platform::Notification& notification);

    // How long a signed-out account's manager may still send its batched actions; 10 s.
    int signOutFlushTimeoutMs = 10000;

signals:
    // The account holds changes or uploads Drive does not have: the view asks the user, who
    // answers answerSignOutQuestion.
    void signOutQuestionNeeded(const QString& email, int pendingChanges, int pendingUploads);
    // While the question is up or the user waits, the counts as they go down.
    void signOutPendingChanged(int pendingChanges, int pendingUploads);
    // The question is over: answered, the account signed out, or kept.
    void signOutQuestionEnded();

private:
    // Ends the requested sign-out; with `signOut`, the account goes.
    void endSignOut(bool signOut, bool asked);
    // With `send`, what the account's managers still batch goes to Drive before they go. Its
    // uploads end; answers the names of those that will not arrive.
    QStringList signOut(const QString& email, bool send);

    std::optional<User> m_selectedUser;
    QString m_signingOut;
    PendingWorkWatch* m_signOutWatch = nullptr;
    platform::NotificationCenter::Token m_errorObserver = 0;
};
