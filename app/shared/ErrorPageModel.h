#pragma once
// The error state of a page area: the offline banner follows connectivity, the error banner
// shows the last Drive error for timerTimeOnScreen seconds after the last report. Fed by
// "KQNetworkConnectionDidChange" and "KQDatabaseBackendErrorRaised", which may be posted on
// any thread; the fields are written on the main thread only. Owned by PageContainerModel.

#include "platform/NotificationCenter.h"
#include "platform/ObservableModel.h"

#include <QString>

class QTimer;

class ErrorPageModel : public platform::ObservableModel {
    Q_OBJECT

public:
    // Registers its observers and takes the current connectivity at once.
    explicit ErrorPageModel(QObject* parent = nullptr);
    ~ErrorPageModel() override;

    // How long an error message stays shown, in seconds.
    double timerTimeOnScreen = 5.0;
    bool showingNoNetworkConnection = false;
    QString errorMessage;
    bool showingOtherError = false;

    // Sets the offline banner when it disagrees with the connectivity.
    void networkConnectiondidChange();
    // The notification's object must be a platform::Error; anything else is ignored.
    void databaseBackEndErrorRaised(const platform::Notification& notification);
    // Restarts the banner (hide, show) and its hide timer.
    void showErrorTemporarily();
    void hideOtherError();
    void showOtherError();
    // The error banner with `message` stays until clearLastingError(), or a later error.
    void showErrorUntilCleared(const QString& message);
    void clearLastingError();

    // Whether a hide of the error banner is pending.
    bool isTimerActive() const;

private:
    QTimer* m_timer = nullptr;
    bool m_lasting = false;
    platform::NotificationCenter::Token m_networkObserver = 0;
    platform::NotificationCenter::Token m_errorObserver = 0;
};
