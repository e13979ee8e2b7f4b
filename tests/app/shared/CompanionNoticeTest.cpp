// The notice to the companions after the account list changed, on a session bus of the
// test's own where the test plays the menu-bar program and the widget's host: the widget
// hears of the change whichever programs run, the menu-bar program only while it runs.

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

TEST(CompanionNoticeTest, TheWidgetHearsOfAccountChangesWhicheverProgramsRunTheMenuBarProgramWhileItRuns)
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

    // The menu-bar program is not running: the widget is told all the same.
    OpenURLModel::notifyCompanions();
    ASSERT_TRUE(waitUntil([&] { return !widget.reloads.isEmpty(); }));
    EXPECT_EQ(widget.reloads, QStringList{AppStrings::kWidgetKind});

    // Once it runs it is told too; the one address it got is this notice's, none came before.
    ASSERT_TRUE(bus.registerService(platform::programs::kMenuBarApplication));
    OpenURLModel::notifyCompanions();
    ASSERT_TRUE(waitUntil([&] { return !menuBar.opened.isEmpty() && widget.reloads.size() == 2; }));
    EXPECT_EQ(menuBar.opened, QStringList{AppStrings::kMenuBarReloadUserUrl});

    // Only the main application sends the notice.
    platform::BundleInfo::setMainIdentifier(platform::programs::kMenuBarApplication);
    OpenURLModel::notifyCompanions();
    spinFor(200);
    EXPECT_EQ(menuBar.opened.size(), 1);
    EXPECT_EQ(widget.reloads.size(), 2);

    bus.unregisterService(platform::programs::kMenuBarApplication);
    bus.unregisterService(platform::programs::kWidget);
}

}  // namespace

#include "CompanionNoticeTest.moc"
#include "tests/platform/moc_WidgetHost.cpp"
