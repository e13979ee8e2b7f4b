#pragma once
// The error state of a page area: the offline banner follows connectivity, the error banner
// shows the last Drive error for timerTimeOnScreen seconds after the last report, and the
// folder error stands in place of a folder that could not be listed. An error that names work
// lost (keptUntilDismissedKey) stays until the user dismisses it; another error shows over it
// for its time, then it comes back. Fed by
// "KQNetworkConnectionDidChange" and "KQDatabaseBackendErrorRaised", which may be posted on
// any thread; the fields are written on the main thread only. Owned by PageContainerModel.

#include "platform/NotificationCenter.h"
#include "platform/ObservableModel.h"

#include <QString>

#include <optional>
#include <utility>

class QTimer;

class ErrorPageModel : public platform::ObservableModel {
    Q_OBJECT

public:
    // Registers its observers and takes the current connectivity at once.
    explicit ErrorPageModel(QObject* parent = nullptr);
    ~ErrorPageModel() override;

    // The key of an error's userInfo that, set true, keeps it on the banner until dismissed.
    static constexpr QLatin1StringView keptUntilDismissedKey{"keptUntilDismissed"};

    // How long an error message stays shown, in seconds.
    double timerTimeOnScreen = 5.0;
    bool showingNoNetworkConnection = false;
    QString errorMessage;
    bool showingOtherError = false;
    // The banner on show stays until dismissOtherError(); the view offers to dismiss it.
    bool errorKeptUntilDismissed = false;

    // Sets the offline banner when it disagrees with the connectivity.
    void networkConnectiondidChange();
    // The notification's object must be a platform::Error; anything else is ignored.
    void databaseBackEndErrorRaised(const platform::Notification& notification);
    // Restarts the banner (hide, show) and its hide timer.
    void showErrorTemporarily();
    void hideOtherError();
    void showOtherError();
    // The user puts the banner away, a kept one too.
    void dismissOtherError();
    // A folder whose listing failed and of which nothing is known: the page says why in its
    // place, and, when `willLoad`, that it lists by itself once Drive answers. Stays until
    // hideFolderError(); the banners come and go over it.
    QString folderErrorMessage;
    bool showingFolderError = false;
    bool folderErrorWillLoad = false;
    void showFolderError(const QString& message, bool willLoad);
    void hideFolderError();

    // Whether a hide of the error banner is pending.
    bool isTimerActive() const;

private:
    // The time on screen of an error is over: a kept one comes back, else the banner goes.
    void timeOnScreenEnded();

    QTimer* m_timer = nullptr;
    // The error on the banner, by code and account, while it is on show.
    std::optional<std::pair<qint64, QString>> m_shownError;
    // The errors kept until dismissed, their texts one after the other, and the last one's key.
    QString m_keptMessage;
    std::optional<std::pair<qint64, QString>> m_keptError;
    bool m_showPending = false;
    platform::NotificationCenter::Token m_networkObserver = 0;
    platform::NotificationCenter::Token m_errorObserver = 0;
};
