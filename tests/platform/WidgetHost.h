#pragma once
// The widget's host as the session bus sees it: it keeps the kinds it was asked to reload.
// Register it at platform::WidgetCenter::kObjectPath with ExportScriptableSlots. A test
// binary is built from its one source, so moc sees this header only through that source:
// a test that uses it includes "tests/platform/moc_WidgetHost.cpp" once, at its end.

#include <QObject>
#include <QString>
#include <QStringList>

namespace dt::test {

class WidgetHost : public QObject {
    Q_OBJECT
    // moc takes only a literal: platform::WidgetCenter::kInterface.
    Q_CLASSINFO("D-Bus Interface", "com.quandelmorrix.drivetovra.WidgetCenter")

public:
    QStringList reloads;

public slots:
    Q_SCRIPTABLE void ReloadTimelines(const QString& kind) { reloads << kind; }
};

}  // namespace dt::test
