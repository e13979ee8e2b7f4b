/*
 * Tests that DistributedNotificationCenter observers filter by notification name and by sender, on
 * a private session bus. A second named connection acts as another process: it owns a well-known
 * name and posts through postFrom, while the test's own connection posts two names through post.
 * Four observers of one name count what reaches them: one each for this connection's unique name,
 * the other connection's unique name and the well-known name, and one with a null sender, which
 * takes posts from anyone.
 */
#include "platform/DistributedNotificationCenter.h"
#include "tests/platform/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <gtest/gtest.h>

using platform::DistributedNotificationCenter;

namespace {

// Sends the notification from a connection of its own, as another process would.
void postFrom(QDBusConnection& connection, const QString& name)
{
    // The signal uses the center's own path, interface and member, so observers cannot tell it
    // apart from one sent through post.
    QDBusMessage signal = QDBusMessage::createSignal(DistributedNotificationCenter::kObjectPath,
                                                     DistributedNotificationCenter::kInterface,
                                                     DistributedNotificationCenter::kSignal);
    signal << name;
    connection.send(signal);
}

}  // namespace

TEST(DistributedNotificationCenterTest, ObserversHearOnlyTheirNameFromTheSenderTheyName)
{
    dt::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isValid());
    // Opening a connection under a new name gives it a unique bus name distinct from sessionBus(),
    // which lets sender filtering be told apart.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other");
    ASSERT_TRUE(other.isConnected());
    const QString self = QDBusConnection::sessionBus().baseService();
    ASSERT_TRUE(other.registerService("com.quandelmorrix.test.poster"));

    QObject context;
    int fromSelf = 0, fromOther = 0, fromWellKnown = 0, fromAnyone = 0;
    ASSERT_TRUE(DistributedNotificationCenter::addObserver("a:action?one", self, &context, [&] { ++fromSelf; }));
    ASSERT_TRUE(DistributedNotificationCenter::addObserver("a:action?one", other.baseService(), &context, [&] { ++fromOther; }));
    ASSERT_TRUE(DistributedNotificationCenter::addObserver("a:action?one", "com.quandelmorrix.test.poster", &context,
                                                           [&] { ++fromWellKnown; }));
    // A null sender accepts posts of this name from every connection.
    ASSERT_TRUE(DistributedNotificationCenter::addObserver("a:action?one", QString(), &context, [&] { ++fromAnyone; }));

    EXPECT_TRUE(DistributedNotificationCenter::post("a:action?one"));
    EXPECT_TRUE(DistributedNotificationCenter::post("a:action?two"));
    postFrom(other, "a:action?one");
    // Waits until the catch-all observer has seen both posts, one from each connection, and each
    // sender-specific observer has seen at least one.
    ASSERT_TRUE(dt::test::waitUntil([&] { return fromAnyone == 2 && fromSelf > 0 && fromOther > 0 && fromWellKnown > 0; }))
        << "the two posts of \"a:action?one\" did not reach their observers";
    // Extra time lets any stray delivery arrive before the exact counts are checked, including a
    // wrong delivery of "a:action?two".
    dt::test::spinFor(100);  // the bus may pass on the other connection's post before "a:action?two"
    EXPECT_EQ(fromSelf, 1);
    EXPECT_EQ(fromOther, 1);
    EXPECT_EQ(fromWellKnown, 1) << "a well-known name means its owner";
    EXPECT_EQ(fromAnyone, 2);
    QDBusConnection::disconnectFromBus("other");
}
