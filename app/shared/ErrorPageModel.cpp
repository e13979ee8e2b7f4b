#include "app/shared/ErrorPageModel.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GDatabaseManager.h"
#include "datalayer/Notifications.h"
#include "platform/Error.h"
#include "platform/MainQueue.h"

#include <QTimer>

#include <cmath>

ErrorPageModel::ErrorPageModel(QObject* parent) : platform::ObservableModel(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ErrorPageModel::timeOnScreenEnded);

    // Both are posted from worker threads (the connectivity monitor, transfer and batch
    // completions); the fields are only ever written on the main thread.
    auto& center = platform::NotificationCenter::defaultCenter();
    m_networkObserver = center.addObserver(
        QString::fromLatin1(Notifications::KQNetworkConnectionDidChange), this,
        [this](const platform::Notification&) { networkConnectiondidChange(); },
        platform::NotificationCenter::Delivery::MainThread);
    m_errorObserver = center.addObserver(
        QString::fromLatin1(Notifications::KQDatabaseBackendErrorRaised), this,
        [this](const platform::Notification& notification) { databaseBackEndErrorRaised(notification); },
        platform::NotificationCenter::Delivery::MainThread);

    // The offline state is right before any notice arrives.
    networkConnectiondidChange();
}

ErrorPageModel::~ErrorPageModel()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(m_networkObserver);
    center.removeObserver(m_errorObserver);
}

void ErrorPageModel::networkConnectiondidChange()
{
    if (!platform::MainQueue::isMainThread()) {
        platform::MainQueue::async(this, [this] { networkConnectiondidChange(); });
        return;
    }
    const bool connected = GDatabaseManager::areWeConnected();
    // Equal means the banner disagrees: shown while connected, or hidden while offline.
    if (showingNoNetworkConnection != connected) return;
    showingNoNetworkConnection = !connected;
    notifyChangedLater();
}

void ErrorPageModel::databaseBackEndErrorRaised(const platform::Notification& notification)
{
    if (!platform::MainQueue::isMainThread()) {
        platform::MainQueue::async(this, [this, notification] { databaseBackEndErrorRaised(notification); });
        return;
    }
    if (notification.object.metaType() != QMetaType::fromType<platform::Error>()) return;
    auto error = notification.object.value<platform::Error>();
    const std::pair<qint64, QString> shown{error.code,
                                           error.userInfo.value(QString::fromLatin1(platform::kErrorEmailKey)).toString()};
    // With several accounts signed in, the one whose sign-in ended may not be the one on show.
    const QString& ended = DatabaseErrors::noAccess().message;
    if (error.code == DatabaseErrors::noAccess().code && !shown.second.isEmpty() && error.message.startsWith(ended))
        error.message = DatabaseErrors::noAccessMessage(shown.second) + error.message.mid(ended.size());
    // The same error of the same account again, while a fuller telling of it is on show or
    // kept (the end of a sign-in with the changes it cost, then a late request's own end of
    // it): the fuller one stays.
    const auto tellsLess = [&](const QString& fuller) {
        return fuller != error.message && fuller.startsWith(error.message);
    };
    if ((m_timer->isActive() || m_showPending || errorKeptUntilDismissed) && m_shownError == shown
        && tellsLess(errorMessage))
        return;
    if (m_keptError == shown && m_keptMessage.contains(error.message))
        return;
    m_shownError = shown;
    errorMessage = error.message;
    if (error.userInfo.value(QString(keptUntilDismissedKey)).toBool()) {
        // Two accounts' lost work, say: neither text is dropped for the other.
        if (!m_keptMessage.isEmpty())
            m_keptMessage += QLatin1Char('\n');
        m_keptMessage += error.message;
        m_keptError = shown;
        errorMessage = m_keptMessage;
    }
    m_showPending = true;
    platform::MainQueue::async(this, [this] { showErrorTemporarily(); });
}

void ErrorPageModel::showFolderError(const QString& message, bool willLoad)
{
    if (showingFolderError && folderErrorMessage == message && folderErrorWillLoad == willLoad)
        return;
    folderErrorMessage = message;
    folderErrorWillLoad = willLoad;
    showingFolderError = true;
    notifyChangedLater();
}

void ErrorPageModel::hideFolderError()
{
    if (!showingFolderError)
        return;
    showingFolderError = false;
    notifyChangedLater();
}

void ErrorPageModel::showErrorTemporarily()
{
    m_showPending = false;
    m_timer->stop();
    // Hide, then show: a second error while the first is up slides the banner in again.
    hideOtherError();
    errorKeptUntilDismissed = !m_keptMessage.isEmpty() && errorMessage == m_keptMessage;
    showOtherError();
    if (!errorKeptUntilDismissed)
        m_timer->start(int(std::lround(std::max(0.0, timerTimeOnScreen) * 1000)));
}

void ErrorPageModel::timeOnScreenEnded()
{
    if (m_keptMessage.isEmpty()) {
        hideOtherError();
        return;
    }
    m_shownError = m_keptError;
    errorMessage = m_keptMessage;
    errorKeptUntilDismissed = true;
    showOtherError();
}

void ErrorPageModel::dismissOtherError()
{
    m_timer->stop();
    m_keptMessage.clear();
    m_keptError.reset();
    errorKeptUntilDismissed = false;
    hideOtherError();
}

void ErrorPageModel::hideOtherError()
{
    showingOtherError = false;
    notifyChangedLater();
}

void ErrorPageModel::showOtherError()
{
    showingOtherError = true;
    notifyChangedLater();
}

bool ErrorPageModel::isTimerActive() const
{
    return m_timer->isActive();
}
