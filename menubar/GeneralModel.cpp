/*
 * Builds the menu-bar process's one application model, which owns the account model and two
 * progress models as its Qt children. The download model's transferring signal feeds the progress
 * view model, which drives the status item's bar. Two notifications from the default center reach
 * it on the main thread, and the destructor removes both. Only backend errors with a cancel code
 * change any state.
 */
#include "menubar/GeneralModel.h"

#include "app/shared/UserModel.h"
#include "datalayer/Notifications.h"
#include "menubar/DownloadProgessViewModel.h"
#include "menubar/ProgressViewModel.h"
#include "platform/Error.h"

namespace menubar {

GeneralModel& GeneralModel::shared()
{
    // Never destroyed: completions and views may still reach it while the process ends.
    static GeneralModel* const instance = new GeneralModel();
    return *instance;
}

GeneralModel::GeneralModel(QObject* parent)
    : QObject(parent),
      m_userModel(new UserModel(this)),
      m_downloadProgressModel(new DownloadProgessViewModel(this)),
      m_progressViewModel(new ProgressViewModel(this))
{
    // Each change in whether a transfer is running goes to the progress view model, which applies
    // it one main-thread turn later; without this connection the status item's bar would never
    // appear.
    connect(m_downloadProgressModel, &DownloadProgessViewModel::transferringChanged, m_progressViewModel,
            &ProgressViewModel::setDownloadProgressVisible);
    auto& center = platform::NotificationCenter::defaultCenter();
    m_networkObserver = center.addObserver(
        QString::fromLatin1(Notifications::KQNetworkConnectionDidChange), this,
        [this](const platform::Notification&) { networkConnectiondidChange(); },
        platform::NotificationCenter::Delivery::MainThread);
    m_errorObserver = center.addObserver(
        QString::fromLatin1(Notifications::KQDatabaseBackendErrorRaised), this,
        [this](const platform::Notification& n) { databaseBackEndErrorRaised(n); },
        platform::NotificationCenter::Delivery::MainThread);
}

GeneralModel::~GeneralModel()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(m_networkObserver);
    center.removeObserver(m_errorObserver);
}

void GeneralModel::databaseBackEndErrorRaised(const platform::Notification& notification)
{
    // Only a payload holding a platform::Error is read. Any other payload, empty ones included, is
    // dropped here instead of being read as a default-constructed error.
    if (notification.object.metaType() != QMetaType::fromType<platform::Error>())
        return;
    const int code = notification.object.value<platform::Error>().code;
    // The transfer that was cancelled is no longer running; the others still are and keep
    // the bar.
    if (code == 10 || code == 20)
        m_downloadProgressModel->transferWasCancelled();
}

void GeneralModel::networkConnectiondidChange() {}

}  // namespace menubar
