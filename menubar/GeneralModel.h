#pragma once
// The menu-bar program's application model: the account model and the transfer progress
// models. One per process, made on first use by the popover model and kept until the process
// ends. Unlike the main window's model it installs no window steps and leaves the account
// reloads to the popover model. Main thread; its observers are delivered there.

#include "platform/NotificationCenter.h"

#include <QObject>

class UserModel;

namespace menubar {

class DownloadProgessViewModel;
class ProgressViewModel;

class GeneralModel : public QObject {
    Q_OBJECT

public:
    static GeneralModel& shared();

    explicit GeneralModel(QObject* parent = nullptr);
    ~GeneralModel() override;

    UserModel* userModel() const { return m_userModel; }
    DownloadProgessViewModel* downloadProgressModel() const { return m_downloadProgressModel; }
    ProgressViewModel* progressViewModel() const { return m_progressViewModel; }

    // A cancelled upload or download (codes 10, 20) makes the progress look at its
    // transfers again; other errors are the error page's.
    void databaseBackEndErrorRaised(const platform::Notification& notification);
    // Connectivity reloads nothing here: the error page model shows it.
    void networkConnectiondidChange();

private:
    UserModel* m_userModel = nullptr;
    DownloadProgessViewModel* m_downloadProgressModel = nullptr;
    ProgressViewModel* m_progressViewModel = nullptr;
    platform::NotificationCenter::Token m_networkObserver = 0;
    platform::NotificationCenter::Token m_errorObserver = 0;
};

}  // namespace menubar
