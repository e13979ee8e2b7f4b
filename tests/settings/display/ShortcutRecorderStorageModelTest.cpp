// Shortcut storage in the shared suite of a private config folder, with the hot keys it
// registers grabbed on a private display and pressed with xdotool.

#include "settings/HotKeyCenter.h"
#include "settings/SettingsKeys.h"
#include "settings/ShortcutRecorderModelNotifier.h"
#include "settings/ShortcutRecorderStorageModel.h"
#include "settings/VirtualKeyCodes.h"

#include "platform/UserDefaults.h"

#include "HotKeyPeerProcess.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <vector>

namespace {

using dt::test::pressKeys;
using dt::test::spinFor;
using dt::test::waitUntil;
using platform::UserDefaults;
using Storage = ShortcutRecorderStorageModel;
using Notifier = ShortcutRecorderModelNotifier;

// Every test here stores and registers under the quick search key.
const QString kKey = SettingsKeys::kQuickSearch;
const KeyCombo kCommandShiftK{40, KeyCombo::commandFlag | KeyCombo::shiftFlag};

// Each test gets a private config folder, a notifier pointed at the shared suite, and a record of
// every identifier the notifier announces.
class ShortcutRecorderStorageModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // The last row of the first test sets the suite to nullptr, so each test points it back
        // first.
        Notifier::shared().setUserDefaults(&UserDefaults::shared());
        // Using context as receiver ends the connection when this fixture is destroyed, so a later
        // test's announcements never reach a dead this.
        QObject::connect(&Notifier::shared(), &Notifier::shortcutRecorderDidNotify, &context,
                         [this](const QString& identifier) {
                             announced.push_back(identifier);
                             // One announcement off the main thread clears the flag for the rest
                             // of the test.
                             announcedOnMainThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
                         });
    }

    // The registration switch is set through a static call and outlasts the fixture, so it is
    // turned back on after every test.
    void TearDown() override { Storage::setRegistersHotKeys(true); }

    // One press of ⇧⌘K announces the shortcut once, or not at all.
    void expectPressAnnounces(bool announces)
    {
        const size_t before = announced.size();
        pressKeys({"key", "ctrl+shift+k"});
        // Waits up to 3 seconds for the announcement, then spins 200 ms more so a second
        // announcement, or a late one when none is expected, is still counted.
        if (announces) waitUntil([&] { return announced.size() > before; }, 3000);
        spinFor(200);
        ASSERT_EQ(announced.size(), before + (announces ? 1 : 0));
        if (announces) {
            EXPECT_EQ(announced.back(), kKey);
        }
    }

    HotKeyCenter& center = HotKeyCenter::shared();
    QTemporaryDir config;
    QObject context;
    std::vector<QString> announced;
    bool announcedOnMainThread = true;
};

// Each row starts with the key absent from both suites and unregistered, runs act, then checks the
// registration, the ids it used, the stored value and whether ⇧⌘K is announced.
TEST_F(ShortcutRecorderStorageModelTest, StorageKeepsTheHotKeyInStep)
{
    UserDefaults& shared = UserDefaults::shared();
    struct Row {
        const char* name;
        std::function<void()> act;
        bool registered;  // the identifier ends with a registration
        // How far hotKeyCount moved during act; the counter only grows, so ids used counts
        // registrations made, not those left.
        quint32 idsUsed;
        bool stored;      // a value is kept under the identifier in the suite in use
    };
    const std::vector<Row> rows = {
        {"a text stored reads as nothing",
         [&] {
             // The right JSON stored as a text still reads as nothing, yet a value stays under the
             // key.
             shared.setString(kKey, QString::fromUtf8(kCommandShiftK.toJson()));
             EXPECT_EQ(Storage::load(kKey), std::nullopt);
         },
         false, 0, true},
        {"a number stored reads as nothing",
         [&] {
             shared.setInteger(kKey, 40);
             EXPECT_EQ(Storage::load(kKey), std::nullopt);
         },
         false, 0, true},
        {"keyCode without modifiers reads as nothing",
         [&] {
             shared.setData(kKey, R"({"keyCode":40})");
             EXPECT_EQ(Storage::load(kKey), std::nullopt);
         },
         false, 0, true},
        {"a megabyte of garbage reads as nothing",
         [&] {
             shared.setData(kKey, QByteArray(1 << 20, '{'));
             EXPECT_EQ(Storage::load(kKey), std::nullopt);
         },
         false, 0, true},
        {"a value another program stored is registered on load",
         [&] {
             // Data written straight into the suite: load parses it and registers it, using one
             // id.
             shared.setData(kKey, kCommandShiftK.toJson());
             EXPECT_EQ(Storage::load(kKey), kCommandShiftK);
         },
         true, 1, true},
        {"save then load: one registration, two ids",
         [&] {
             // save stores the JSON and registers; load registers again under the next id, leaving
             // one registration.
             Storage::save(kKey, kCommandShiftK);
             EXPECT_EQ(shared.data(kKey), kCommandShiftK.toJson());
             EXPECT_EQ(Storage::load(kKey), kCommandShiftK);
         },
         true, 2, true},
        {"saving no combination does nothing", [&] { Storage::save(kKey, std::nullopt); }, false, 0, false},
        {"remove without a registration deletes the value",
         [&] {
             shared.setData(kKey, kCommandShiftK.toJson());
             // remove deletes the value even when no hot key was registered.
             Storage::remove(kKey);
         },
         false, 0, false},
        {"remove ends the registration",
         [&] {
             Storage::save(kKey, kCommandShiftK);
             Storage::remove(kKey);
         },
         false, 1, false},
        {"unregister then register with a value stored",
         [&] {
             Storage::save(kKey, kCommandShiftK);
             // After unregistering, registerHotKey reads the stored value back and registers it
             // again.
             Notifier::unregisterHotKey(kKey);
             EXPECT_FALSE(center.hotKey(kKey));
             Notifier::registerHotKey(kKey);
         },
         true, 3, true},
        {"unregister then register with nothing stored",
         [&] {
             Notifier::unregisterHotKey(kKey);
             Notifier::registerHotKey(kKey);
         },
         false, 0, false},
        {"the standard suite while none is set",
         [&] {
             // With no suite set, storage falls back to the standard suite and leaves the shared
             // one untouched.
             Notifier::shared().setUserDefaults(nullptr);
             Storage::save(kKey, kCommandShiftK);
             EXPECT_EQ(UserDefaults::standard().data(kKey), kCommandShiftK.toJson());
             EXPECT_FALSE(shared.contains(kKey));
             EXPECT_EQ(Storage::load(kKey), kCommandShiftK);
         },
         true, 2, true},
    };
    // Clearing both suites and the registration first keeps rows independent, and ids are counted
    // from idsBefore because the counter never resets.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Notifier::shared().setUserDefaults(&shared);
        shared.removeObject(kKey);
        UserDefaults::standard().removeObject(kKey);
        Notifier::unregisterHotKey(kKey);
        const quint32 idsBefore = center.hotKeyCount();

        row.act();
        EXPECT_EQ(center.hotKey(kKey).has_value(), row.registered);
        EXPECT_EQ(center.hotKeys().size(), row.registered ? 1u : 0u);
        EXPECT_EQ(center.hotKeyMap().size(), row.registered ? 1u : 0u);
        EXPECT_EQ(center.hotKeyCount() - idsBefore, row.idsUsed);
        UserDefaults* inUse = Notifier::shared().userDefaults();
        // The suite in use is the shared one unless the row cleared it, then the standard one.
        EXPECT_EQ((inUse ? *inUse : UserDefaults::standard()).contains(kKey), row.stored);
        // A press is announced exactly when a registration remains, so each registration is also a
        // live grab.
        expectPressAnnounces(row.registered);
    }
    EXPECT_TRUE(announcedOnMainThread);
}

// With registration off, save and load touch storage only: no hot key and no id.
TEST_F(ShortcutRecorderStorageModelTest, WithRegistrationOffOnlyStorageChanges)
{
    Storage::setRegistersHotKeys(false);
    Storage::save(kKey, kCommandShiftK);
    EXPECT_EQ(UserDefaults::shared().data(kKey), kCommandShiftK.toJson());
    EXPECT_EQ(Storage::load(kKey), kCommandShiftK);
    EXPECT_TRUE(center.hotKeys().empty());
    EXPECT_EQ(center.hotKeyCount(), 0u);

    // The program that listens for the key can hold it.
    dt::test::HotKeyPeerProcess listener;
    // Nothing in this process grabbed ⇧⌘K, so the other program's grab succeeds.
    ASSERT_EQ(listener.start(*VirtualKeyCodes::xKeycode(kCommandShiftK.keyCode),
                             VirtualKeyCodes::xModifiers(kCommandShiftK.carbonModifiers())),
              "granted");
    // The press goes to the listener, and this process announces nothing.
    expectPressAnnounces(false);
    EXPECT_TRUE(waitUntil([&] { return listener.takePresses() == 1; }, 15000));

    Storage::remove(kKey);
    EXPECT_FALSE(UserDefaults::shared().contains(kKey));
}

TEST_F(ShortcutRecorderStorageModelTest, RegisteringSaysHowTheGrabWent)
{
    using Registration = Notifier::Registration;
    const KeyCombo commandShiftJ{38, KeyCombo::commandFlag | KeyCombo::shiftFlag};
    // Another program holds ⇧⌘J first, so registering that combination here comes back as taken.
    dt::test::HotKeyPeerProcess holder;
    ASSERT_EQ(holder.start(*VirtualKeyCodes::xKeycode(commandShiftJ.keyCode),
                           VirtualKeyCodes::xModifiers(commandShiftJ.carbonModifiers())),
              "granted");
    struct Row {
        const char* name;
        std::optional<KeyCombo> stored;
        Registration result;
    };
    const std::vector<Row> rows = {
        {"nothing stored", std::nullopt, Registration::nothingStored},
        {"a free key", kCommandShiftK, Registration::registered},
        {"a key another program holds", commandShiftJ, Registration::taken},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts unregistered, with the stored value set or removed as the row says.
        Notifier::unregisterHotKey(kKey);
        if (row.stored)
            UserDefaults::shared().setData(kKey, row.stored->toJson());
        else
            UserDefaults::shared().removeObject(kKey);
        EXPECT_EQ(Notifier::registerHotKey(kKey), row.result);
        EXPECT_EQ(center.hotKey(kKey).has_value(), row.result == Registration::registered);
        // A refused grab does not make the center unavailable.
        EXPECT_TRUE(center.isAvailable());
    }
}

TEST_F(ShortcutRecorderStorageModelTest, UnderWaylandNoKeyCanBeGrabbed)
{
    // Outside Wayland the check runs in a child of this binary with WAYLAND_DISPLAY set, where
    // this branch is skipped.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // The backend is chosen once per process: the check runs again in a child.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WAYLAND_DISPLAY", "wayland-test");
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ShortcutRecorderStorageModelTest.UnderWaylandNoKeyCanBeGrabbed"});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        return;
    }
    // Under Wayland the center reports unavailable, and registering a stored value answers
    // unavailable without a registration.
    EXPECT_FALSE(center.isAvailable());
    UserDefaults::shared().setData(kKey, kCommandShiftK.toJson());
    EXPECT_EQ(Notifier::registerHotKey(kKey), Notifier::Registration::unavailable);
    EXPECT_FALSE(center.hotKey(kKey));
}

}  // namespace
