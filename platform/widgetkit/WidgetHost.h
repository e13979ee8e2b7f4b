#pragma once
// Stands in for the desktop's widget service: one frameless window per widget instance on
// every desktop, below other windows; the instances kept under "widgetInstances" in the
// given (the host program's standard) defaults; timelines asked of each kind's provider
// and shown entry by entry; ReloadTimelines(kind) on the session bus. Main thread only;
// providers may complete on any thread.

#include "platform/widgetkit/Timeline.h"
#include "platform/widgetkit/WidgetConfiguration.h"
#include "platform/widgetkit/WidgetInstance.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QDialog;
class QTimer;
class QWidget;

namespace platform {
class UserDefaults;
}

namespace platform::intents {
class INExtension;
}

namespace platform::widgetkit {

class WidgetHost : public QObject {
    Q_OBJECT
    // moc takes only a literal: platform::WidgetCenter::kInterface.
    Q_CLASSINFO("D-Bus Interface", "com.quandelmorrix.drivetovra.WidgetCenter")

public:
    static constexpr const char* kInstancesKey = "widgetInstances";
    // Timers never wait longer than this, so a wake-up after a suspend finds a due reload.
    static constexpr int kMaximumTimerMs = 60000;

    WidgetHost(QList<WidgetConfiguration> configurations, UserDefaults& defaults, QObject* parent = nullptr);
    ~WidgetHost() override;

    // The clock the entries' dates are read against, and how many times faster than real
    // time it runs (timers wait the real time that makes the clock's interval). Before start().
    void setClock(std::function<QDateTime()> now, double timeScale = 1.0);
    // The longest a timer waits before the clock is read again; kMaximumTimerMs by default.
    void setMaximumTimerInterval(int milliseconds) { m_maximumTimerMs = milliseconds; }

    // While the host holds a widget, the user's autostart entry `identifier` starts `program`
    // at login, so the widgets come back; the last widget removed takes the entry with it.
    void setLoginItem(const QString& identifier, const QString& name, const QString& program);

    // The intents handler program the configuration dialog asks for options; not owned.
    void setIntentsExtension(intents::INExtension* extension) { m_extension = extension; }

    // Restores the stored widgets (one medium widget of the first kind when none is readable),
    // shows their placeholders and asks for their timelines.
    void start();
    // Exports ReloadTimelines at platform::WidgetCenter::kObjectPath on the session bus.
    bool exportOnBus();

    void reloadTimelines(const QString& kind);
    void reloadAllTimelines();

    // A new widget of `kind` shows its snapshot, then its timeline. Answers its id, empty
    // when the kind or family is not offered.
    QString addWidget(const QString& kind, WidgetFamily family);
    // Removing the last widget leaves the host with none: it then asks to quit.
    bool removeWidget(const QString& id);
    // Opens the widget's configuration dialog (or raises the one already open); Done stores
    // the choices and asks for a new timeline of this widget only. Null for a kind that has
    // no parameters or an unknown id.
    QDialog* editWidget(const QString& id);

    // What the host holds, for its views and tests.
    QStringList instanceIds() const;
    std::optional<WidgetInstance> instance(const QString& id) const;
    QWidget* window(const QString& id) const;
    std::shared_ptr<const TimelineEntry> shownEntry(const QString& id) const;
    int timelineRequests(const QString& id) const;

signals:
    void entryShown(const QString& id);
    // Quit from a widget's menu, or the last widget removed.
    void quitRequested();

public slots:
    Q_SCRIPTABLE void ReloadTimelines(const QString& kind);

private:
    struct State;

    const WidgetConfiguration* configuration(const QString& kind) const;
    QDateTime now() const;
    State& makeState(WidgetInstance instance);
    void createWindow(State& state);
    void show(State& state, std::shared_ptr<const TimelineEntry> entry);
    void requestTimeline(const QString& id);
    void receiveTimeline(const QString& id, quint64 request, Timeline timeline);
    void receiveSnapshot(const QString& id, quint64 snapshot, std::shared_ptr<const TimelineEntry> entry);
    void wake(const QString& id);
    void arm(State& state);
    QPoint freePosition(WidgetFamily family) const;
    void positionChanged(const QString& id, const QPoint& position);
    void scheduleSave();
    void save();
    void showMenu(const QString& id, const QPoint& globalPosition);
    void storeConfiguration(const QString& id, const QJsonObject& configuration);
    void updateLoginItem();

    QList<WidgetConfiguration> m_configurations;
    UserDefaults& m_defaults;
    std::function<QDateTime()> m_now;
    double m_timeScale = 1.0;
    int m_maximumTimerMs = kMaximumTimerMs;
    QHash<QString, std::shared_ptr<State>> m_states;
    QStringList m_order;
    QTimer* m_saveTimer = nullptr;
    bool m_exported = false;
    intents::INExtension* m_extension = nullptr;
    QString m_loginIdentifier;
    QString m_loginName;
    QString m_loginProgram;
};

}  // namespace platform::widgetkit
