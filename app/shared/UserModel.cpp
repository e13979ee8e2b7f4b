#include "app/shared/UserModel.h"

#include "app/shared/AppStrings.h"
#include "app/shared/CachedActionsFlush.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/ErrorPageModel.h"
#include "app/shared/MainWindowSteps.h"
#include "app/shared/OpenURLModel.h"
#include "datalayer/DatabaseErrors.h"
#include "datalayer/GDatabaseManager.h"
#include "datalayer/Notifications.h"
#include "datalayer/TransferFailure.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

QString selectedUserKey()
{
    return QString::fromLatin1(AppStrings::kSelectedUserKey);
}

// "1 change could not reach Google Drive: “Report.txt”", naming a few of several.
QString notSentText(const QStringList& names, const char* one, const char* several)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QStringLiteral("\u201C%1\u201D").arg(name);
    const QString listed = TransferFailure::listed(quoted);
    if (names.size() == 1)
        return QString::fromUtf8(one).arg(listed);
    return QString::fromUtf8(several).arg(names.size()).arg(listed);
}

// The lines naming the changes and uploads an account that went kept from Drive, empty when
// it kept none.
QString notSentLines(const QStringList& changes, const QStringList& uploads)
{
    QStringList lines;
    if (!changes.isEmpty())
        lines << notSentText(changes, AppStrings::kOneChangeNotSent, AppStrings::kChangesNotSent);
    if (!uploads.isEmpty())
        lines << notSentText(uploads, AppStrings::kOneUploadNotSent, AppStrings::kUploadsNotSent);
    return lines.join(QLatin1Char('\n'));
}

// Told a turn later, so the banner takes it after any bare error of the same moment; it names
// lost work, so it stays until the user puts it away.
void tellNotSent(platform::Error told, const QString& email)
{
    told.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), email);
    told.userInfo.insert(QString(ErrorPageModel::keptUntilDismissedKey), true);
    platform::MainQueue::async(static_cast<QObject*>(nullptr), [told] { GDatabaseManager::notifyError(told); });
}

void postTitle(const std::optional<QString>& title)
{
    const QString name = QString::fromLatin1(AppStrings::KQUpdateWindowTitle);
    if (title)
        platform::NotificationCenter::defaultCenter().post(name, *title);
    else
        platform::NotificationCenter::defaultCenter().post(name);
}

}  // namespace

UserModel::UserModel(QObject* parent)
    : platform::ObservableModel(parent), m_signOutWatch(new PendingWorkWatch(this))
{
    connect(m_signOutWatch, &PendingWorkWatch::questionNeeded, this, [this](int pendingChanges, int pendingUploads) {
        emit signOutQuestionNeeded(m_signingOut, pendingChanges, pendingUploads);
    });
    connect(m_signOutWatch, &PendingWorkWatch::pendingChanged, this, &UserModel::signOutPendingChanged);
    connect(m_signOutWatch, &PendingWorkWatch::ended, this, &UserModel::endSignOut);
    m_errorObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(Notifications::KQDatabaseBackendErrorRaised), this,
        [this](const platform::Notification& n) { databaseBackEndErrorRaised(n); },
        platform::NotificationCenter::Delivery::MainThread);
}

UserModel::~UserModel()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_errorObserver);
}

void UserModel::setSelectedUser(std::optional<User> user)
{
    const std::optional<User> previous = std::exchange(m_selectedUser, std::move(user));
    if (OpenURLModel::currentApp() != OpenURLModel::App::main)
        return;
    selectedUserDidChange(previous != m_selectedUser);
}

void UserModel::loadUsers()
{
    QList<User> listed;
    for (const QString& email : GDatabaseManager::availableUsers())
        listed.append(User{QUuid::createUuid(), email});
    std::stable_sort(listed.begin(), listed.end(), [](const User& a, const User& b) { return a.email < b.email; });
    users = std::move(listed);
    notifyChanged();
    updateUsers();
}

void UserModel::reloadUsers()
{
    loadUsers();
    QPointer<UserModel> self(this);
    platform::MainQueue::async(static_cast<QObject*>(nullptr), [self] {
        if (self)
            self->restoreSelectedUser();
        OpenURLModel::notifyCompanions();
    });
}

void UserModel::updateUsers()
{
    QSet<QString> covered;
    for (const auto& coordinator : std::as_const(coordinators))
        covered.insert(coordinator->user);
    for (const User& user : std::as_const(users)) {
        if (covered.contains(user.email))
            continue;
        covered.insert(user.email);
        coordinators.append(std::make_shared<CoordinatorModel>(user.email));
    }
}

void UserModel::restoreSelectedUser()
{
    const std::optional<QString> saved = platform::UserDefaults::standard().string(selectedUserKey());
    std::optional<User> chosen;
    if (saved) {
        const auto found =
            std::find_if(users.begin(), users.end(), [&](const User& user) { return user.email == *saved; });
        if (found != users.end())
            chosen = *found;
    }
    if (!chosen && !users.isEmpty())
        chosen = users.first();
    setSelectedUser(chosen);
}

void UserModel::saveSelectedUser()
{
    if (m_selectedUser)
        platform::UserDefaults::standard().setString(selectedUserKey(), m_selectedUser->email);
    else
        platform::UserDefaults::standard().removeObject(selectedUserKey());
}

void UserModel::refreshFirstCoordinator()
{
    if (!m_selectedUser)
        return;
    for (const auto& coordinator : std::as_const(coordinators)) {
        if (coordinator->user == m_selectedUser->email) {
            coordinator->refresh();
            return;
        }
    }
}

void UserModel::postWindowTitle()
{
    postTitle(m_selectedUser ? std::optional<QString>(m_selectedUser->email) : std::nullopt);
    if (MainWindowSteps* steps = MainWindowSteps::installed())
        steps->setToolbarItemsShown(m_selectedUser.has_value());
}

void UserModel::selectedUserDidChange(bool changed)
{
    if (!changed) {
        if (!m_selectedUser)
            postWindowTitle();
        return;
    }
    if (MainWindowSteps* steps = MainWindowSteps::installed())
        steps->endSearch();
    refreshFirstCoordinator();
    postWindowTitle();
    saveSelectedUser();
    notifyChanged();
}

void UserModel::signOutSelectedUser()
{
    if (!m_selectedUser)
        return;
    signOutUser(m_selectedUser->email);
}

void UserModel::signOutUser(const QString& email)
{
    const QStringList uploads = signOut(email, true);
    if (uploads.isEmpty())
        return;
    platform::Error told = TransferFailure::uploadsCancelled(uploads, email);
    told.message = notSentLines({}, uploads);
    tellNotSent(told, email);
}

QStringList UserModel::signOut(const QString& email, bool send)
{
    // A sign-out the user asked for and that waits for Drive is over: the account goes now.
    if (m_signOutWatch->isRunning() && m_signingOut == email)
        m_signOutWatch->end(false);
    QList<std::shared_ptr<GDatabaseManager>> released;
    coordinators.removeIf([&](const std::shared_ptr<CoordinatorModel>& coordinator) {
        if (coordinator->user != email)
            return false;
        released.append(coordinator->databaseManager);
        return true;
    });
    // Its uploads cannot go on without the account: they end now, so nothing shows them as
    // still going or waiting, and the caller names them.
    QStringList uploads;
    for (const auto& manager : std::as_const(released)) {
        if (manager)
            uploads += manager->endUploadsAsAccountGoes();
    }
    GDatabaseManager::signOutUser(email);
    // Changes the user already sees in the window still reach Drive before the manager goes.
    if (send && !released.isEmpty())
        flushCachedActions(std::move(released), signOutFlushTimeoutMs, {});
    reloadUsers();
    return uploads;
}

void UserModel::requestSignOutOfSelectedUser()
{
    if (m_selectedUser)
        requestSignOut(m_selectedUser->email);
}

void UserModel::requestSignOut(const QString& email)
{
    if (m_signOutWatch->isRunning())
        return;
    QList<std::shared_ptr<GDatabaseManager>> managers;
    for (const auto& coordinator : std::as_const(coordinators)) {
        if (coordinator->user == email && coordinator->databaseManager)
            managers << coordinator->databaseManager;
    }
    if (std::all_of(managers.begin(), managers.end(),
                    [](const auto& manager) { return PendingWorkWatch::isComplete(*manager); })) {
        signOutUser(email);
        return;
    }
    // Signing out now would lose work the user already sees in the window: send it first.
    m_signingOut = email;
    m_signOutWatch->start(std::move(managers), signOutFlushTimeoutMs);
}

void UserModel::answerSignOutQuestion(SignOutAnswer answer)
{
    m_signOutWatch->answer(answer == SignOutAnswer::wait            ? PendingWorkWatch::Answer::wait
                           : answer == SignOutAnswer::signOutAnyway ? PendingWorkWatch::Answer::goAnyway
                                                                    : PendingWorkWatch::Answer::cancel);
}

void UserModel::endSignOut(bool signOut, bool asked)
{
    const QString email = std::exchange(m_signingOut, QString());
    if (asked)
        emit signOutQuestionEnded();
    if (signOut)
        signOutUser(email);
}

void UserModel::signInDidFinish(bool success)
{
    QPointer<UserModel> self(this);
    platform::MainQueue::async(static_cast<QObject*>(nullptr), [self, success] {
        if (self && success)
            self->reloadUsers();
    });
}

void UserModel::databaseBackEndErrorRaised(const platform::Notification& notification)
{
    if (notification.object.metaType() != QMetaType::fromType<platform::Error>())
        return;
    const platform::Error error = notification.object.value<platform::Error>();
    if (error.code != -1)
        return;
    // The account whose access ended is the one the error names, whichever is selected.
    const QString key = QString::fromLatin1(platform::kErrorEmailKey);
    const QString email = error.userInfo.value(key, notification.userInfo.value(key)).toString();
    if (email.isEmpty())
        return;
    const bool known =
        std::any_of(users.begin(), users.end(), [&](const User& user) { return user.email == email; })
        || std::any_of(coordinators.begin(), coordinators.end(),
                       [&](const auto& coordinator) { return coordinator->user == email; });
    // Nothing more can reach Drive for this account: what it still held is named, not dropped
    // without a word. What a failed request names is told even when another request's end of
    // the same sign-in came first and the account has gone already.
    QStringList notSent = error.userInfo.value(QString(GDatabaseManager::unsentChangesKey)).toStringList();
    QStringList uploads = error.userInfo.value(QString(GDatabaseManager::unsentUploadsKey)).toStringList();
    if (known) {
        for (const auto& coordinator : std::as_const(coordinators)) {
            if (coordinator->user == email && coordinator->databaseManager)
                notSent += coordinator->databaseManager->pendingChangeNames();
        }
        uploads += signOut(email, false);
    }
    // A failed batch's items may still be pending too, and an upload whose own try met the end
    // may not have left the queue yet: each is named once.
    notSent.removeDuplicates();
    uploads.removeDuplicates();
    const QString lines = notSentLines(notSent, uploads);
    if (lines.isEmpty())
        return;
    // The same end of the sign-in, told with what it cost; the account is gone, so this one
    // signs no one out.
    platform::Error told = DatabaseErrors::noAccess();
    told.message += QLatin1Char('\n') + lines;
    tellNotSent(told, email);
}
