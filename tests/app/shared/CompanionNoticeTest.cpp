// The notice to the companions after the account list changed, on a session bus of the
// test's own where the test plays the menu-bar program and the widget's host: both hear of
// the change only while the menu-bar program runs.

#include "app/shared/AppStrings.h"
#include "app/shared/OpenURLModel.h"
#include "platform/BundleInfo.h"
#include "platform/UrlSchemeHandoff.h"
#include "platform/WidgetCenter.h"
#include "tests/platform/WidgetHost.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QObject>
#include <gtest/gtest.h>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

class MenuBarProgram : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quandelmorrix.drivetovra.UrlHandoff")

public:
    QStringList opened;

public slots:
    Q_SCRIPTABLE bool OpenURL(const QString& url)
    {
        opened << url;
        return true;
    }
};

}  // namespace

// After the class above: moc reads this header's nested namespace as still open.
#include "tests/platform/PrivateSessionBus.h"

namespace {

TEST(CompanionNoticeTest, CompanionsHearOfAccountChangesOnlyWhileTheMenuBarProgramRuns)
{
    dt::test::PrivateSessionBus privateBus;
    ASSERT_TRUE(privateBus.isValid());
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());

    dt::test::WidgetHost widget;
    ASSERT_TRUE(bus.registerObject(platform::WidgetCenter::kObjectPath, &widget, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(platform::programs::kWidget));
    MenuBarProgram menuBar;
    ASSERT_TRUE(bus.registerObject(platform::UrlSchemeHandoff::kObjectPath, &menuBar,
                                   QDBusConnection::ExportScriptableSlots));

    // The menu-bar program is not running: the widget is not told either.
    OpenURLModel::notifyCompanions();
    spinFor(200);
    EXPECT_TRUE(widget.reloads.isEmpty());
    EXPECT_TRUE(menuBar.opened.isEmpty());

    ASSERT_TRUE(bus.registerService(platform::programs::kMenuBarApplication));
    OpenURLModel::notifyCompanions();
    ASSERT_TRUE(waitUntil([&] { return !menuBar.opened.isEmpty() && !widget.reloads.isEmpty(); }));
    EXPECT_EQ(menuBar.opened, QStringList{AppStrings::kMenuBarReloadUserUrl});
    EXPECT_EQ(widget.reloads, QStringList{AppStrings::kWidgetKind});

    // Only the main application sends the notice.
    platform::BundleInfo::setMainIdentifier(platform::programs::kMenuBarApplication);
    OpenURLModel::notifyCompanions();
    spinFor(200);
    EXPECT_EQ(menuBar.opened.size(), 1);
    EXPECT_EQ(widget.reloads.size(), 1);

    bus.unregisterService(platform::programs::kMenuBarApplication);
    bus.unregisterService(platform::programs::kWidget);
}

}  // namespace

#include "CompanionNoticeTest.moc"
#include "tests/platform/moc_WidgetHost.cpp"
