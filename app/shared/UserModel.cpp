#include "app/shared/UserModel.h"

#include "app/shared/AppStrings.h"
#include "app/shared/CachedActionsFlush.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/MainWindowSteps.h"
#include "app/shared/OpenURLModel.h"
#include "datalayer/GDatabaseManager.h"
#include "datalayer/Notifications.h"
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

void postTitle(const std::optional<QString>& title)
{
    const QString name = QString::fromLatin1(AppStrings::KQUpdateWindowTitle);
    if (title)
        platform::NotificationCenter::defaultCenter().post(name, *title);
    else
        platform::NotificationCenter::defaultCenter().post(name);
}

}  // namespace

UserModel::UserModel(QObject* parent) : platform::ObservableModel(parent)
{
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
    GDatabaseManager::signOutUser(email);
    QList<std::shared_ptr<GDatabaseManager>> released;
    coordinators.removeIf([&](const std::shared_ptr<CoordinatorModel>& coordinator) {
        if (coordinator->user != email)
            return false;
        released.append(coordinator->databaseManager);
        return true;
    });
    // Changes the user already sees in the window still reach Drive before the manager goes.
    if (!released.isEmpty())
        flushCachedActions(std::move(released), signOutFlushTimeoutMs, {});
    reloadUsers();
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
    if (!known)
        return;
    signOutUser(email);
}
