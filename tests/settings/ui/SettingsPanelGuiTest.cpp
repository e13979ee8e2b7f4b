// The settings pane in a real window against private XDG folders with hand-made desktop and
// autostart entries, a private session bus and the shared suite of a private config folder:
// the Trash warning, the login switch with a stand-in menu-bar program, the quick-search row,
// and the browser picker down to the browser that opens the next address.

#include "app/shared/OpenInPreferredBrowser.h"
#include "platform/BundleInfo.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/LoginItems.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "settings/KeyCombo.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifications.h"
#include "settings/SettingsPanelModel.h"
#include "settings/SettingsPanelOpenAtLogin.h"
#include "settings/ShortcutRecorderStorageModel.h"
#include "settings/ShortcutRecorderViewModel.h"
#include "settings/ui/ClearButton.h"
#include "settings/ui/KQShortcutRecorder.h"
#include "settings/ui/KeyView.h"
#include "settings/ui/SettingsPanel.h"
#include "settings/ui/SettingsPanelShortcutRecorderView.h"
#include "settings/ui/SettingsPanelWarnBeforeTrash.h"
#include "settings/ui/SettingsPanelWebBrowserView.h"
#include "settings/ui/SettingsSwitch.h"
#include "tests/platform/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using dt::test::spinFor;
using dt::test::waitUntil;
using platform::UserDefaults;

namespace {

// Drives a shown SettingsPanel through its trash warning, login switch, shortcut row and browser
// picker, and after each click checks the widgets, the shared UserDefaults suite, the autostart
// entry and the bus. SetUp points all four XDG variables at folders in a fresh temporary
// directory, so desktop entries, mimeapps.list, the mime cache and the autostart folder resolve
// there, and writes two shell scripts into its bin folder. Each test builds its pane with
// showPanel, which replaces any earlier pane, so calling it again gives a pane that reads the
// stored state afresh. Tests claim program names on the session bus to make the pane see those
// programs as running.
const QString kMainApplication = platform::programs::kMainApplication;

// One bus for the whole process: the session connection is made once.
dt::test::PrivateSessionBus& bus()
{
    // A function-local static is built on the first call, from the first SetUp, and lives until
    // exit, so later fixtures reuse the same bus instead of starting another.
    static dt::test::PrivateSessionBus privateBus;
    return privateBus;
}

// Each test gets its own root directory, removed with the fixture. The environment variables and
// the three settings keys are reset in SetUp rather than restored afterwards.
class SettingsPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a bus
        // and a writable root.
        ASSERT_TRUE(bus().isValid());
        ASSERT_TRUE(root.isValid());
        // data/applications is the user's application folder under XDG_DATA_HOME,
        // system/applications the one under XDG_DATA_DIRS, and bin holds the two scripts.
        for (const char* folder : {"config", "sysconfig", "data/applications", "system/applications", "bin"})
            ASSERT_TRUE(QDir().mkpath(path(folder)));
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", path("sysconfig").toUtf8());
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        qputenv("XDG_DATA_DIRS", path("system").toUtf8());
        // The XDG mime-apps rules also read desktop-specific lists named after
        // XDG_CURRENT_DESKTOP; clearing it keeps the host desktop's choices out of the lookups.
        qunsetenv("XDG_CURRENT_DESKTOP");
        // With hot-key registration off, a recorded combination is only stored; this process grabs
        // no global key.
        ShortcutRecorderStorageModel::setRegistersHotKeys(false);
        // Removed so a value written by an earlier test in the same process is not what the pane
        // reads first.
        for (const char* key : {SettingsKeys::kWarnBeforeTrash, SettingsKeys::kWebBrowser, SettingsKeys::kQuickSearch})
            UserDefaults::shared().removeObject(key);

        // Records its last argument into the file named by its first.
        recorder = path("bin/record");
        // The script writes to a .tmp file and renames it, so a test polling with QFile::exists
        // never reads a half-written file. It records $2 because installBrowser's Exec line passes
        // the record path first and the address second.
        write(recorder, "#!/bin/sh\nprintf '%s' \"$2\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n");
        // The launcher runs the scripts as this user, so owner read, write and execute are enough.
        QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        menuBarProgram = path("bin/menubar");
        // A program that exits at once. The pane is given its path to register as the login item;
        // the missing-program test shows what happens when the path does not exist.
        write(menuBarProgram, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(menuBarProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path(const QString& relative) const { return root.filePath(relative); }

    // Truncate makes a rewrite replace the whole entry, which the handler test relies on.
    // ASSERT_TRUE here returns only from this helper, not from the calling test.
    static void write(const QString& file, const QByteArray& text)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
    }

    static QString read(const QString& file)
    {
        QFile in(file);
        // A missing or unreadable file gives an empty string, so a contains() check on it fails
        // instead of erroring.
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    }

    // A browser entry whose program records the address it is given into `record`.
    void installBrowser(const QString& id, const QString& nameLine)
    {
        // For example, id "another" yields an entry whose launch runs the recorder with
        // root/another.opened and the address. nameLine is inserted raw, so a test can omit Name
        // or put markup in it.
        write(path("data/applications/" + id + ".desktop"),
              ("[Desktop Entry]\nType=Application\n" + nameLine + "\nExec=\"" + recorder + "\" \"" +
               path(id + ".opened") + "\" %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
                  .toUtf8());
    }

    void setDefaultBrowser(const QString& id)
    {
        // Only the http scheme gets a default, in the user's mimeapps.list. Overwriting the file
        // changes the default.
        write(path("config/mimeapps.list"), ("[Default Applications]\nx-scheme-handler/http=" + id + "\n").toUtf8());
    }

    SettingsPanel* showPanel(const QString& program)
    {
        // make_unique builds the new pane before the assignment deletes the old one, so the two
        // briefly coexist.
        panel = std::make_unique<SettingsPanel>(program);
        panel->show();
        panel->activateWindow();
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function and
        // this one returns the pane.
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        // Gives events queued by show and activation 50 ms to run before the test reads any
        // widget.
        spinFor(50);
        return panel.get();
    }

    static bool isDimmed(QWidget* row)
    {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
        // A dimmed row must be disabled and painted through an opacity effect of exactly 0.5. A
        // row missing either counts as undimmed, which is how the enabled row, whose effect is
        // removed, is told apart.
        return !row->isEnabled() && effect && qFuzzyCompare(effect->opacity(), 0.5);
    }

    QTemporaryDir root;
    QString recorder;
    QString menuBarProgram;
    // Declared last, so it is destroyed before root and the pane never outlives the folders it
    // reads.
    std::unique_ptr<SettingsPanel> panel;
};

TEST_F(SettingsPanelTest, TrashWarningIsOnForAFreshInstallationAndStoredInverted)
{
    SettingsPanel* pane = showPanel(menuBarProgram);
    // The other tests check that their bottom lines fit inside this fixed pane height.
    EXPECT_EQ(pane->size(), QSize(450, 240));
    SettingsSwitch* toggle = pane->trashRow()->toggle();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_FALSE(UserDefaults::shared().contains(SettingsKeys::kWarnBeforeTrash));

    QTest::mouseClick(toggle, Qt::LeftButton);
    // The click turned the switch off and the suite now holds true, so the stored key is the
    // inverse of what the switch shows.
    EXPECT_EQ(UserDefaults::shared().object(SettingsKeys::kWarnBeforeTrash), QVariant(true));
    EXPECT_FALSE(SettingsPanelModel::loadWarnBeforeTrash());

    // Any program can write the suite: a text is no answer, so the user is asked.
    UserDefaults::shared().setString(SettingsKeys::kWarnBeforeTrash, "true");
    // A fresh pane reads the suite again. If the string counted as the boolean true, the inverted
    // switch would show off; it shows on, the fresh-install default.
    EXPECT_TRUE(showPanel(menuBarProgram)->trashRow()->toggle()->isChecked());
}

TEST_F(SettingsPanelTest, LoginSwitchRegistersTheMenuBarProgramAndEnablesTheShortcutRow)
{
    // The entry the switch writes is the login-items user folder, plus the identifier, plus
    // .desktop.
    const QString entry = platform::LoginItems::userFolder() + "/" + SettingsPanelOpenAtLogin::identifier() + ".desktop";
    SettingsPanel* pane = showPanel(menuBarProgram);
    KQShortcutRecorder* shortcut = pane->shortcutRow()->recorder();
    EXPECT_FALSE(pane->loginSwitch()->isChecked());
    EXPECT_TRUE(isDimmed(pane->shortcutRow()));
    EXPECT_FALSE(pane->nextLoginLabel()->isVisible());
    QTest::mouseClick(shortcut->keyView(), Qt::LeftButton);
    EXPECT_FALSE(shortcut->model()->isRecording()) << "the dimmed row is inert";

    // On, while the menu-bar program is not running: the pane says when it starts.
    QTest::mouseClick(pane->loginSwitch(), Qt::LeftButton);
    EXPECT_TRUE(pane->loginSwitch()->isChecked());
    EXPECT_TRUE(platform::LoginItems::isEnabled(SettingsPanelOpenAtLogin::identifier()));
    // entryProgram reads back the program the entry launches, which must be the exact path handed
    // to the pane.
    EXPECT_EQ(platform::Workspace::entryProgram(entry), menuBarProgram);
    EXPECT_TRUE(pane->shortcutRow()->isEnabled());
    EXPECT_EQ(pane->shortcutRow()->graphicsEffect(), nullptr);
    // No alert appears, because registering an existing, executable program succeeds.
    EXPECT_EQ(pane->alert(), nullptr);
    EXPECT_TRUE(pane->nextLoginLabel()->isVisible());
    EXPECT_EQ(pane->nextLoginLabel()->text(), "Menubar Tovra and its shortcut start at your next log-in.");
    const QLabel* note = pane->nextLoginLabel();
    // mapTo gives the label's bottom edge in pane coordinates, which must not pass the pane's
    // height.
    EXPECT_LE(note->mapTo(pane, QPoint(0, note->height())).y(), pane->height()) << "the line fits the pane";

    // While it runs there is nothing to wait for.
    ASSERT_TRUE(QDBusConnection::sessionBus().registerService(platform::programs::kMenuBarApplication));
    // Owning the menu-bar program's bus name makes it count as running. A new pane is built so
    // that both the login item and the bus name are read afresh.
    pane = showPanel(menuBarProgram);
    EXPECT_TRUE(pane->loginSwitch()->isChecked()) << "a new pane reads the login item";
    EXPECT_FALSE(pane->nextLoginLabel()->isVisible());
    // Released before the next click, because the name belongs to the whole process on the shared
    // bus and would otherwise leak into later tests.
    QDBusConnection::sessionBus().unregisterService(platform::programs::kMenuBarApplication);

    QTest::mouseClick(pane->loginSwitch(), Qt::LeftButton);
    EXPECT_FALSE(pane->loginSwitch()->isChecked());
    // Turning the switch off keeps the file but marks it Hidden=true, which the XDG autostart
    // rules treat as disabled.
    EXPECT_TRUE(read(entry).contains("\nHidden=true\n"));
    EXPECT_TRUE(isDimmed(pane->shortcutRow()));
    EXPECT_FALSE(pane->nextLoginLabel()->isVisible());
}

TEST_F(SettingsPanelTest, WithoutTheMenuBarProgramTheAlertShowsAndTheSwitchGoesBackOff)
{
    // A path under bin that was never written, so registration has no program to point at.
    SettingsPanel* pane = showPanel(path("bin/not-built-yet"));
    QTest::mouseClick(pane->loginSwitch(), Qt::LeftButton);
    // The alert can appear after the click has returned, so the test polls for up to 15 s.
    ASSERT_TRUE(waitUntil([&] { return pane->alert() && pane->alert()->isVisible(); }, 15000));
    QMessageBox* alert = pane->alert();
    EXPECT_EQ(alert->text(), "An error occurred");
    EXPECT_EQ(alert->informativeText(), "Couldn't add Menubar Tovra Helper to launch at login.");
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), "Open Autostart Folder");

    EXPECT_FALSE(pane->loginSwitch()->isChecked()) << "the switch shows what is in effect";
    EXPECT_TRUE(isDimmed(pane->shortcutRow()));
    EXPECT_FALSE(platform::LoginItems::isEnabled(SettingsPanelOpenAtLogin::identifier()));
    // Closed here, since the pane itself is only deleted with the fixture.
    alert->close();
}

TEST_F(SettingsPanelTest, ARecordingAndAClearingEachTellTheMenuBarProgramOnce)
{
    // The observer below listens under kMainApplication, so that name is claimed on the bus first.
    ASSERT_TRUE(QDBusConnection::sessionBus().registerService(kMainApplication));
    QObject context;
    int told = 0;
    // context is the observer's owner and a local of this test. The lambda counts deliveries into
    // told by reference.
    ASSERT_TRUE(platform::DistributedNotificationCenter::addObserver(SettingsNotifications::kShortcutDidChange,
                                                                      kMainApplication, &context, [&] { ++told; }));
    // Registering the login item up front makes the shortcut row enabled from the start, without
    // clicking the switch.
    ASSERT_TRUE(platform::LoginItems::registerItem(SettingsPanelOpenAtLogin::identifier(), "Menubar", menuBarProgram));
    SettingsPanel* pane = showPanel(menuBarProgram);
    KQShortcutRecorder* shortcut = pane->shortcutRow()->recorder();
    ASSERT_TRUE(pane->shortcutRow()->isEnabled());
    EXPECT_FALSE(pane->shortcutRow()->statusLabel()->isVisible()) << "nothing to say in an X11 session";

    QTest::mouseClick(shortcut->keyView(), Qt::LeftButton, {}, QPoint(20, 12));
    // Recording can start after the click returns, so the model is polled.
    ASSERT_TRUE(waitUntil([&] { return shortcut->model()->isRecording(); }, 15000));
    // Modifiers go down one at a time, each press carrying the modifiers already held, as a
    // person's keyboard would send them.
    QTest::keyPress(shortcut->keyView(), Qt::Key_Control);
    QTest::keyPress(shortcut->keyView(), Qt::Key_Shift, Qt::ControlModifier);
    QTest::keyClick(shortcut->keyView(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);

    const KeyCombo commandShiftK{40, KeyCombo::commandFlag | KeyCombo::shiftFlag};
    const std::optional<QByteArray> stored = UserDefaults::shared().data(SettingsKeys::kQuickSearch);
    ASSERT_TRUE(stored);
    // The suite holds the combination as JSON bytes, and fromJson turns them back for comparison.
    EXPECT_EQ(KeyCombo::fromJson(*stored), commandShiftK) << "in the shared suite";
    EXPECT_EQ(shortcut->model()->displayedText(), "Shift+Ctrl+K");
    // Delivery crosses the bus, so the count is polled. A further 200 ms then lets a duplicate
    // delivery arrive before the exact count is checked.
    ASSERT_TRUE(waitUntil([&] { return told > 0; }, 15000));
    spinFor(200);
    EXPECT_EQ(told, 1);

    // Clearing is a change too: the menu-bar program lets the key go.
    QTest::mouseClick(shortcut->clearButton(), Qt::LeftButton);
    // Clearing removes the key entirely instead of storing an empty combination.
    EXPECT_FALSE(UserDefaults::shared().contains(SettingsKeys::kQuickSearch));
    ASSERT_TRUE(waitUntil([&] { return told > 1; }, 15000));
    spinFor(200);
    EXPECT_EQ(told, 2);
    // Released so that later tests do not find the main program's name claimed.
    QDBusConnection::sessionBus().unregisterService(kMainApplication);
}

TEST_F(SettingsPanelTest, WithoutAnX11SessionTheRowSaysGlobalShortcutsNeedOne)
{
    // WAYLAND_DISPLAY is set only while the pane is built, so the row decides its message then. It
    // is removed again at once so that later tests see an X11 session.
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    ASSERT_TRUE(platform::LoginItems::registerItem(SettingsPanelOpenAtLogin::identifier(), "Menubar", menuBarProgram));
    SettingsPanel* pane = showPanel(menuBarProgram);
    qunsetenv("WAYLAND_DISPLAY");
    QLabel* status = pane->shortcutRow()->statusLabel();
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), "Global shortcuts need an X11 session.");
    EXPECT_TRUE(pane->shortcutRow()->isEnabled()) << "a shortcut can still be recorded for an X11 session";
    EXPECT_LE(status->mapTo(pane, QPoint(0, status->height())).y(), pane->height()) << "the line fits the pane";
}

TEST_F(SettingsPanelTest, BrowserPickerListsChoosesAndStores)
{
    installBrowser("test-browser", "Name=Test Browser");
    installBrowser("another", "Name=Another Browser");
    // An ampersand and markup in Name check that menu entries show names as plain text.
    installBrowser("fish", "Name=Fish & Chips <b>Browser</b>");
    installBrowser("nameless", "Comment=no name");
    // Bytes no desktop-entry parser accepts. The picker leaves this file out of the menu entirely.
    write(path("data/applications/garbled.desktop"), "\xff\xfe not an entry");
    setDefaultBrowser("test-browser.desktop");

    SettingsPanelWebBrowserView* picker = showPanel(menuBarProgram)->browserPicker();
    // The default test-browser comes first, then Another, Fish and nameless, which sorts by its
    // shown name "Unknown". garbled is absent.
    EXPECT_EQ(picker->identifiers(), (QStringList{"test-browser.desktop", "another.desktop", "fish.desktop",
                                                  "nameless.desktop"}))
        << "the default first, then by name";
    QStringList entries;
    for (const QAction* entry : picker->menu()->actions())
        entries << entry->text();
    EXPECT_EQ(entries, (QStringList{"Test Browser", "Another Browser", "Fish && Chips <b>Browser</b>", "Unknown"}))
        << "names are plain text; '&' is no mnemonic";

    EXPECT_EQ(picker->accessibleName(), "Test Browser") << "nothing stored shows the default";

    // Index 1 is Another Browser in the order above. Triggering it stores its id and renames the
    // picker.
    picker->menu()->actions().at(1)->trigger();
    EXPECT_EQ(UserDefaults::shared().string(SettingsKeys::kWebBrowser), "another.desktop");
    EXPECT_EQ(picker->accessibleName(), "Another Browser");

    const QUrl document("https://docs.google.com/document/d/abc/edit?usp=drivesdk");
    // With a pick stored, the address goes to that entry, whose script writes another.opened in
    // root.
    openInPreferredBrowser(document);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(path("another.opened")); }, 15000));
    // The script receives the address fully encoded, so the file must equal that form byte for
    // byte.
    EXPECT_EQ(read(path("another.opened")), document.toString(QUrl::FullyEncoded));
    // The desktop default must not be launched as well.
    EXPECT_FALSE(QFile::exists(path("test-browser.opened")));
}

TEST_F(SettingsPanelTest, BrowserPickerNamesWhatIsStored)
{
    installBrowser("test-browser", "Name=Test Browser");
    installBrowser("nameless", "Comment=no name");
    write(path("data/applications/garbled.desktop"), "\xff\xfe not an entry");
    struct Row {
        const char* name;
        std::optional<QString> stored;
        QString shown;
    };
    // No default browser is written in this test, so only the stored value can give a name. Only
    // the garbled row shows its id without .desktop; every other row shows Unknown.
    const std::vector<Row> rows = {
        {"an entry without Name", "nameless.desktop", "Unknown"},
        {"an unparsable entry", "garbled.desktop", "garbled"},
        {"an uninstalled id", "gone.desktop", "Unknown"},
        {"a command is no id", "sh -c 'touch /tmp/x'", "Unknown"},
        {"no default and nothing stored", std::nullopt, "Unknown"},
    };
    // Each pass builds a new pane, so the picker reads whatever this row stored.
    for (const Row& row : rows) {
        if (row.stored)
            UserDefaults::shared().setString(SettingsKeys::kWebBrowser, *row.stored);
        else
            UserDefaults::shared().removeObject(SettingsKeys::kWebBrowser);
        SettingsPanelWebBrowserView* picker = showPanel(menuBarProgram)->browserPicker();
        EXPECT_EQ(picker->accessibleName(), row.shown) << row.name;
        // Showing never rewrites the stored value, whether it is unparsable, uninstalled or not an
        // id at all.
        EXPECT_EQ(UserDefaults::shared().string(SettingsKeys::kWebBrowser), row.stored) << row.name;
        // A fully transparent pixel at the icon's centre is the test for an empty icon.
        EXPECT_EQ(picker->icon().pixmap(16, 16).toImage().pixelColor(8, 8).alpha(), 0) << row.name << ": an empty icon";
    }
}

TEST_F(SettingsPanelTest, BrowserPickerNamesTheHandlerAsItIsWhenShown)
{
    // No default chosen: the desktop's opener takes what the installed applications' cache
    // names, and so does the picker.
    installBrowser("handler", "Name=Sign-in Helper");
    // No mimeapps.list exists in this test, so the http handler comes only from this cache under
    // XDG_DATA_DIRS.
    write(path("system/applications/mimeinfo.cache"), "[MIME Cache]\nx-scheme-handler/http=handler.desktop;\n");
    SettingsPanelWebBrowserView* picker = showPanel(menuBarProgram)->browserPicker();
    EXPECT_EQ(picker->accessibleName(), "Sign-in Helper");

    // The chosen entry changes while the pane is away: shown again, the picker says so.
    panel->hide();
    // write truncates, so the entry now carries only the new Name.
    installBrowser("handler", "Name=Sign-in Helper 2");
    panel->show();
    EXPECT_TRUE(waitUntil([&] { return picker->accessibleName() == "Sign-in Helper 2"; }));
    EXPECT_EQ(picker->text(), "Sign-in Helper 2");
}

TEST_F(SettingsPanelTest, BrowserPickerStoresOnlyTheUsersPick)
{
    installBrowser("test-browser", "Name=Test Browser");
    installBrowser("another", "Name=Another Browser");
    setDefaultBrowser("test-browser.desktop");
    const auto stored = [] { return UserDefaults::shared().string(SettingsKeys::kWebBrowser); };
    // The desktop default changes only while the pane is hidden, so the next show must pick it up.
    const auto showAgainWithDefault = [&](const QString& id) {
        panel->hide();
        setDefaultBrowser(id);
        panel->show();
    };
    SettingsPanelWebBrowserView* picker = showPanel(menuBarProgram)->browserPicker();
    EXPECT_EQ(picker->accessibleName(), "Test Browser") << "nothing stored shows the desktop's default";
    EXPECT_EQ(stored(), std::nullopt) << "showing it is no choice";

    // Nothing chosen: a new desktop default is what the picker shows and what opens addresses.
    showAgainWithDefault("another.desktop");
    EXPECT_TRUE(waitUntil([&] { return picker->accessibleName() == "Another Browser"; }));
    EXPECT_EQ(stored(), std::nullopt);
    const QUrl page("http://127.0.0.1:9/open?id=1");
    // With nothing stored, the address follows the current desktop default, which is now another.
    openInPreferredBrowser(page);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(path("another.opened")); }, 15000));
    EXPECT_FALSE(QFile::exists(path("test-browser.opened")));

    // Picking the browser on show stores it, and from then on the desktop's default counts no more.
    for (QAction* entry : picker->menu()->actions()) {
        if (entry->text() == "Another Browser")
            entry->trigger();
    }
    EXPECT_EQ(stored(), "another.desktop");
    showAgainWithDefault("test-browser.desktop");
    // Waits for the show to finish before the stored pick is checked against the new default.
    EXPECT_TRUE(waitUntil([&] { return picker->isVisible(); }));
    // The stored pick wins over the desktop default that was just switched back to test-browser.
    EXPECT_EQ(picker->accessibleName(), "Another Browser");
    EXPECT_EQ(stored(), "another.desktop");
}

}  // namespace
