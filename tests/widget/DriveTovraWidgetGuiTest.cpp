// The DriveTovra widget in its host, on a session bus of the test's own: DriveTovra's notice
// after its accounts changed updates the widget (while the menu-bar program runs), and a
// network that comes back replaces an entry made offline.

#include "widget/DriveTovraWidget.h"
#include "widget/Provider.h"
#include "widget/SimpleEntry.h"

#include "app/shared/AppStrings.h"
#include "app/shared/OpenURLModel.h"
#include "platform/BundleInfo.h"
#include "platform/UrlSchemeHandoff.h"
#include "platform/widgetkit/WidgetHost.h"
#include "tests/app/PrivateKeyring.h"
#include "tests/widget/WidgetAccountsFixture.h"

#include <QDBusConnection>
#include <QDir>
#include <QObject>

using dt::test::spinFor;
using dt::test::waitUntil;
using platform::widgetkit::WidgetHost;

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

class DriveTovraWidgetTest : public ::testing::Test, public dt::test::widget::WidgetAccounts {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isValid());
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(home.filePath("run")));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(keyring.start(bus.address(), home.filePath("keyring"), home.filePath("run")));
        setUp();
        platform::BundleInfo::setMainIdentifier(platform::programs::kWidget);
    }
    void TearDown() override
    {
        host.reset();
        widget.reset();
        tearDown();
    }

    WidgetHost& startHost()
    {
        widget = std::make_unique<DriveTovraWidget>();
        host = std::make_unique<WidgetHost>(QList<platform::widgetkit::WidgetConfiguration>{widget->body()},
                                            platform::UserDefaults::standard());
        EXPECT_TRUE(host->exportOnBus());
        EXPECT_TRUE(QDBusConnection::sessionBus().registerService(platform::programs::kWidget));
        host->start();
        return *host;
    }

    QString id() const { return host->instanceIds().first(); }

    // The names the widget shows; absent while it shows "No user available".
    std::optional<QStringList> shownNames() const
    {
        auto entry = std::dynamic_pointer_cast<const SimpleEntry>(host->shownEntry(id()));
        if (!entry || !entry->data)
            return std::nullopt;
        QStringList names;
        for (const KQProviderItem& item : *entry->data)
            names << item.filenameNoExt;
        return names;
    }

    dt::test::PrivateSessionBus bus;
    QTemporaryDir home;
    dt::test::app::PrivateKeyring keyring;
    std::unique_ptr<DriveTovraWidget> widget;
    std::unique_ptr<WidgetHost> host;
};

TEST_F(DriveTovraWidgetTest, DriveTovrasNoticeOfNewAccountsUpdatesTheWidget)
{
    const QString bob = uniqueEmail("b-bob");
    seedAccount(bob);
    addOpened(bob, "bob's plan", 5);
    WidgetHost& widgets = startHost();
    ASSERT_TRUE(waitUntil([&] { return shownNames() == QStringList{"bob's plan"}; }));
    const int requests = widgets.timelineRequests(id());

    // An account whose e-mail sorts first is added in DriveTovra, which tells its companions.
    const QString ann = uniqueEmail("a-ann");
    seedAccount(ann);
    addOpened(ann, "ann's notes", 5);
    MenuBarProgram menuBar;
    QDBusConnection session = QDBusConnection::sessionBus();
    ASSERT_TRUE(session.registerObject(platform::UrlSchemeHandoff::kObjectPath, &menuBar,
                                       QDBusConnection::ExportScriptableSlots));
    platform::BundleInfo::setMainIdentifier(platform::programs::kMainApplication);
    // The widget hears it whether or not the menu-bar program runs; that program only when it does.
    OpenURLModel::notifyCompanions();
    EXPECT_TRUE(waitUntil([&] { return shownNames() == QStringList{"ann's notes"}; }));
    EXPECT_EQ(widgets.timelineRequests(id()), requests + 1);
    EXPECT_TRUE(menuBar.opened.isEmpty());

    ASSERT_TRUE(session.registerService(platform::programs::kMenuBarApplication));
    OpenURLModel::notifyCompanions();
    EXPECT_TRUE(waitUntil([&] { return widgets.timelineRequests(id()) == requests + 2; }));
    EXPECT_TRUE(waitUntil([&] { return !menuBar.opened.isEmpty(); }));
    EXPECT_EQ(menuBar.opened, QStringList{AppStrings::kMenuBarReloadUserUrl});
    session.unregisterService(platform::programs::kMenuBarApplication);
}

TEST_F(DriveTovraWidgetTest, TheNetworkComingBackReplacesAnEntryMadeOffline)
{
    const QString ann = uniqueEmail("a-ann");
    seedAccount(ann);
    addOpened(ann, "report", 5);
    setOnline(false);
    WidgetHost& widgets = startHost();
    ASSERT_TRUE(waitUntil([&] { return widgets.timelineRequests(id()) == 1 && shownNames() == QStringList(); }));
    spinFor(300);
    EXPECT_EQ(shownNames(), QStringList()) << "\"No files\" while offline";
    EXPECT_EQ(listRequests(ann), 0);

    setOnline(true);
    EXPECT_TRUE(waitUntil([&] { return shownNames() == QStringList{"report"}; }));
    EXPECT_EQ(widgets.timelineRequests(id()), 2);
    // Connectivity that stays up reloads nothing more.
    setOnline(true);
    spinFor(300);
    EXPECT_EQ(widgets.timelineRequests(id()), 2);
}

}  // namespace

#include "DriveTovraWidgetGuiTest.moc"
