#include "app/core/KQQuickLookServiceHelperMonitoring.h"

#include "app/core/KQQuickLookService.h"
#include "app/core/handover/QuickLookMessages.h"
#include "platform/DistributedNotificationCenter.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace {
KQQuickLookServiceHelperMonitoring* instance = nullptr;
}

KQQuickLookServiceHelperMonitoring& KQQuickLookServiceHelperMonitoring::shared()
{
    if (!instance)
        instance = new KQQuickLookServiceHelperMonitoring();
    return *instance;
}

bool KQQuickLookServiceHelperMonitoring::exists()
{
    return instance != nullptr;
}

void KQQuickLookServiceHelperMonitoring::postIfQuickLookRunning(const QString& name)
{
    if (KQQuickLookService::isHelperRunning())
        platform::DistributedNotificationCenter::post(name);
}

KQQuickLookServiceHelperMonitoring::KQQuickLookServiceHelperMonitoring() : QObject(qApp)
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    m_focus = application->focusWindow();
    connect(application, &QGuiApplication::focusWindowChanged, this,
            &KQQuickLookServiceHelperMonitoring::focusWindowChanged);
    application->installEventFilter(this);
}

void KQQuickLookServiceHelperMonitoring::focusWindowChanged(QWindow* focus)
{
    // Moving between two of our windows resigns one and makes the other key.
    if (m_focus)
        postIfQuickLookRunning(QString::fromLatin1(quicklookmessages::kMainLostFocus));
    m_focus = focus;
    if (focus)
        postIfQuickLookRunning(QString::fromLatin1(quicklookmessages::kMainDidFocus));
}

bool KQQuickLookServiceHelperMonitoring::eventFilter(QObject* watched, QEvent* event)
{
    // A widget window sees its close on the native window and on the widget; the first is
    // enough. Through the hand-over queue: it also drops a preview still waiting for its token
    // and ends a helper too young to hear the notification.
    // Tool tips and pop-up menus close as well: they are no windows of the user's.
    if (event->type() != QEvent::Close || !watched->isWindowType())
        return QObject::eventFilter(watched, event);
    const Qt::WindowType type = static_cast<QWindow*>(watched)->type();
    if (type == Qt::Window || type == Qt::Dialog)
        KQQuickLookService::close();
    return QObject::eventFilter(watched, event);
}
