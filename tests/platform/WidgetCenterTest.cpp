// Timeline reloads reach the widget host over the session bus, and only while one runs.

#include "platform/WidgetCenter.h"

#include "tests/platform/WidgetHost.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QObject>
#include <QUuid>
#include <gtest/gtest.h>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

TEST(WidgetCenterTest, ReloadReachesTheRunningHostOnly)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    const QString service = "com.quandelmorrix.test.w" + QUuid::createUuid().toString(QUuid::Id128);
    const QString kind = "com.quandelmorrix.drivetovra.Widget";

    // No host yet: the call is skipped and nothing fails.
    platform::WidgetCenter::reloadTimelines(kind, service);

    dt::test::WidgetHost host;
    ASSERT_TRUE(bus.registerObject(platform::WidgetCenter::kObjectPath, &host, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(service));
    platform::WidgetCenter::reloadTimelines(kind, service);
    ASSERT_TRUE(waitUntil([&] { return !host.reloads.isEmpty(); }));
    spinFor(100);
    EXPECT_EQ(host.reloads, QStringList{kind}) << "the call made before the host ran was not kept for it";

    bus.unregisterService(service);
    bus.unregisterObject(platform::WidgetCenter::kObjectPath);
}

}  // namespace

#include "tests/platform/moc_WidgetHost.cpp"
