/*
 * Keeps the window title in step with the update-title notice. The constructor starts at the
 * default title and registers a main-thread observer, saving its token. Each notice rewrites
 * windowTitle and schedules a change announcement. The destructor unregisters the observer with
 * the saved token.
 */
#include "app/chrome/WindowTitleModel.h"

#include "app/shared/AppStrings.h"

WindowTitleModel::WindowTitleModel(QObject* parent) : platform::ObservableModel(parent), windowTitle(defaultTitle())
{
    m_observer = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(AppStrings::KQUpdateWindowTitle), this,
        [this](const platform::Notification& notification) {
            // Only a text names the window; anything else brings the default back.
            windowTitle = notification.object.typeId() == QMetaType::QString ? notification.object.toString()
                                                                             : defaultTitle();
            notifyChangedLater();
        },
        platform::NotificationCenter::Delivery::MainThread);
}

WindowTitleModel::~WindowTitleModel()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

QString WindowTitleModel::defaultTitle()
{
    // Built once on the first call and returned by every later call.
    static const QString title = QString::fromLatin1(AppStrings::kDefaultTitle);
    return title;
}
