// The process's hot-key center over real key grabs on a private display: registrations and
// their ids, presses typed with xdotool, a second program asking for the same key, and the
// handler fed hand-made event records.

#include "settings/HotKeyCenter.h"
#include "settings/VirtualKeyCodes.h"

#include "platform/GlobalHotKeys.h"

#include "HotKeyPeerProcess.h"
#include "TestSupport.h"
#include "NextTurn.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using dt::test::pressKeys;
using dt::test::spinFor;
using dt::test::waitUntil;

constexpr qint64 kKeyK = 40, kKeyJ = 38, kKeyL = 37;
const KeyCombo kCommandShiftK{kKeyK, KeyCombo::commandFlag | KeyCombo::shiftFlag};

// What the X server sees of a combination, for the second program.
quint32 xKeycode(const KeyCombo& combo)
{
    return *VirtualKeyCodes::xKeycode(combo.keyCode);
}
quint32 xModifiers(const KeyCombo& combo)
{
    return VirtualKeyCodes::xModifiers(combo.carbonModifiers());
}

class HotKeyCenterTest : public ::testing::Test {
protected:
    HotKeyCenter& center = HotKeyCenter::shared();

    // An action that records each run.
    HotKey::Callback recorder()
    {
        return [this](const HotKey& hotKey) {
            runs.push_back(hotKey);
            onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        };
    }

    quint32 storedId(const QString& identifier) const { return *center.hotKey(identifier)->cardonID->hotKeyId; }

    qsizetype runsOf(const QString& identifier) const
    {
        return std::count_if(runs.begin(), runs.end(), [&](const HotKey& run) { return run.identifier == identifier; });
    }

    // Types the keys and then the marker's (ctrl+l, registered by the test): presses arrive in
    // the order typed, so once the marker's action has run every key before it was handled.
    bool typedAndHandled(const QStringList& keys)
    {
        const qsizetype before = runsOf("marker");
        pressKeys(QStringList{"key"} + keys + QStringList{"ctrl+l"});
        return waitUntil([&] { return runsOf("marker") > before; }, 15000);
    }

    std::vector<HotKey> runs;
    std::vector<bool> onMainThread;
};

TEST_F(HotKeyCenterTest, RegistrationsTakeTheNextIdOnlyOnSuccess)
{
    for (const auto& [identifier, key] : {std::pair{"a", kKeyK}, {"b", kKeyJ}, {"c", kKeyL}})
        ASSERT_TRUE(HotKey(identifier, KeyCombo{key, KeyCombo::commandFlag}, recorder()).registerHotKey());
    EXPECT_EQ(storedId("a"), 0u);
    EXPECT_EQ(storedId("b"), 1u);
    EXPECT_EQ(storedId("c"), 2u);
    EXPECT_EQ(center.hotKeyCount(), 3u);
    for (const auto& [id, stored] : center.hotKeyMap()) {
        EXPECT_EQ(stored.cardonID->hotKeyId, id);
        EXPECT_EQ(center.hotKey(stored.identifier), stored) << "both maps hold the same copy";
    }

    // Each refusal leaves the maps and the counter as they were.
    const HotKey storedA = *center.hotKey("a");
    HotKey secondA = storedA;  // a copy does not free the identifier
    secondA.keyCombo = KeyCombo{kKeyK, KeyCombo::optionFlag};
    secondA.cardonID.reset();
    struct Row {
        const char* name;
        HotKey hotKey;
    };
    std::vector<Row> rows = {
        {"an identifier already registered", secondA},
        {"no combination", HotKey("d", std::nullopt, recorder())},
        {"a key code above 16 bits", HotKey("d", KeyCombo{65536 + kKeyK, 0}, recorder())},
        {"negative modifiers", HotKey("d", KeyCombo{kKeyK, -1}, recorder())},
        {"no such key on this keyboard", HotKey("d", KeyCombo{52, KeyCombo::commandFlag}, recorder())},
        {"a combination another identifier holds", HotKey("d", KeyCombo{kKeyJ, KeyCombo::commandFlag}, recorder())},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(center.registerHotKey(row.hotKey)) << row.name;
        EXPECT_EQ(center.hotKeyCount(), 3u) << row.name;
        EXPECT_EQ(center.hotKeys().size(), 3u) << row.name;
        EXPECT_EQ(center.hotKeyMap().size(), 3u) << row.name;
    }
    EXPECT_EQ(center.hotKey("a"), storedA);

    // A new value frees its identifier; registering it takes the next id, not the old one.
    const HotKey newB("b", KeyCombo{kKeyJ, KeyCombo::commandFlag}, recorder());
    EXPECT_FALSE(center.hotKey("b"));
    EXPECT_EQ(center.hotKeyMap().count(1), 0u);
    ASSERT_TRUE(newB.registerHotKey());
    EXPECT_EQ(storedId("b"), 3u);

    // A plain value never equals a stored copy, so only the value's own unregister (by
    // identifier) ends the registration.
    center.unregisterHotKey(newB);
    EXPECT_TRUE(center.hotKey("b"));
    newB.unregisterHotKey();
    EXPECT_FALSE(center.hotKey("b"));
    EXPECT_EQ(center.hotKeyMap().count(3), 0u);
}

TEST_F(HotKeyCenterTest, PressRunsTheActionOnceOnTheMainThread)
{
    ASSERT_TRUE(HotKey("quicksearch", kCommandShiftK, recorder()).registerHotKey());
    ASSERT_TRUE(HotKey("marker", KeyCombo{kKeyL, KeyCombo::commandFlag}, recorder()).registerHotKey());
    const HotKey stored = *center.hotKey("quicksearch");

    ASSERT_TRUE(typedAndHandled({"ctrl+shift+k"}));
    ASSERT_EQ(runsOf("quicksearch"), 1);
    EXPECT_TRUE(onMainThread[0]);
    EXPECT_EQ(runs[0], stored) << "the action gets the stored copy";
    EXPECT_EQ(runs[0].cardonID->hotKeyId, 0u);

    ASSERT_TRUE(typedAndHandled({"ctrl+k", "ctrl+alt+k", "super+shift+k"}));
    EXPECT_EQ(runsOf("quicksearch"), 1) << "combinations not registered are not delivered";

    center.unregisterHotKey(stored);
    ASSERT_TRUE(typedAndHandled({"ctrl+shift+k"}));
    EXPECT_EQ(runsOf("quicksearch"), 1) << "after unregistering";
}

TEST_F(HotKeyCenterTest, HandlerRunsOnlyItsOwnPresses)
{
    ASSERT_TRUE(HotKey("quicksearch", kCommandShiftK, recorder()).registerHotKey());
    const quint32 id = storedId("quicksearch");
    const quint32 keyboard = platform::kKeyboardEventClass, pressed = platform::kHotKeyPressedKind;

    struct Row {
        const char* name;
        platform::HotKeyEvent event;
        int status;
    };
    const std::vector<Row> rows = {
        {"another event class", {0x6D6F7573 /* 'mous' */, pressed, HotKeyCenter::signature, id}, -1},
        {"another signature", {keyboard, pressed, 0x4F544852 /* 'OTHR' */, id}, -1},
        {"an id never registered", {keyboard, pressed, HotKeyCenter::signature, id + 1}, HotKeyCenter::noErr},
        {"a release", {keyboard, platform::kHotKeyReleasedKind, HotKeyCenter::signature, id}, HotKeyCenter::noErr},
    };
    for (const Row& row : rows) EXPECT_EQ(center.handleHotKeyEvent(row.event), row.status) << row.name;
    ASSERT_TRUE(dt::test::nextTurn());  // a run they started would have come by now
    EXPECT_TRUE(runs.empty());

    EXPECT_EQ(center.handleHotKeyEvent({keyboard, pressed, HotKeyCenter::signature, id}), HotKeyCenter::noErr);
    EXPECT_TRUE(runs.empty()) << "the action runs after the handler returned";
    EXPECT_TRUE(waitUntil([&] { return runs.size() == 1; }));
}

TEST_F(HotKeyCenterTest, AnotherProgramGetsTheKeyOnlyAfterQuit)
{
    ASSERT_TRUE(HotKey("quicksearch", kCommandShiftK, recorder()).registerHotKey());
    ASSERT_TRUE(HotKey("other", KeyCombo{kKeyJ, KeyCombo::optionFlag}, recorder()).registerHotKey());

    dt::test::HotKeyPeerProcess refused;
    EXPECT_TRUE(refused.start(xKeycode(kCommandShiftK), xModifiers(kCommandShiftK)).startsWith("refused"));
    pressKeys({"key", "ctrl+shift+k"});
    EXPECT_TRUE(waitUntil([&] { return runs.size() == 1; }, 15000)) << "the first program still gets it";
    spinFor(100);
    EXPECT_EQ(refused.takePresses(), 0);
    refused.stop();

    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_TRUE(center.hotKeys().empty());
    EXPECT_TRUE(center.hotKeyMap().empty());

    dt::test::HotKeyPeerProcess granted;
    EXPECT_EQ(granted.start(xKeycode(kCommandShiftK), xModifiers(kCommandShiftK)), "granted");
    pressKeys({"key", "ctrl+shift+k"});
    EXPECT_TRUE(waitUntil([&] { return granted.takePresses() == 1; }, 15000));
    EXPECT_EQ(runs.size(), 1u);
}

}  // namespace
