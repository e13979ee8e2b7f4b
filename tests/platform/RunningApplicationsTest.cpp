// A program counts as running while it owns its name on the session bus.

#include "platform/RunningApplications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Registers and releases a unique name on the session bus and checks that isRunning follows
// ownership of that name.
TEST(RunningApplicationsTest, RunningWhileTheNameIsOwned)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    // A UUID makes the name unique per run. The "p" keeps the element from starting with a digit,
    // which bus names forbid.
    const QString name = "com.quandelmorrix.test.p" + QUuid::createUuid().toString(QUuid::Id128);

    EXPECT_FALSE(platform::RunningApplications::isRunning(name)) << "before the program starts";
    ASSERT_TRUE(bus.registerService(name));
    EXPECT_TRUE(platform::RunningApplications::isRunning(name));
    ASSERT_TRUE(bus.unregisterService(name));
    EXPECT_FALSE(platform::RunningApplications::isRunning(name)) << "after the program ended";

    // Malformed names read as not running rather than failing.
    for (const char* malformed : {"", "not a bus name", "..", "/path"})
        EXPECT_FALSE(platform::RunningApplications::isRunning(QString::fromLatin1(malformed))) << malformed;
}

}  // namespace
