// Key grabs on a real X server (a private Xvfb), pressed with xdotool; a second program
// asks for the same keys.

#include "platform/X11GlobalHotKeys.h"

#include "HotKeyPeerProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::GlobalHotKeys;
using platform::HotKeyEvent;
using dt::test::pressKeys;

// X keycodes are evdev codes plus 8, so this is 37 + 8 = 45.
constexpr quint32 kKeyK = 37 + 8;  // evdev KEY_K as an X keycode
// Handed back unchanged in each event of the registration; checked against events[0].signature.
constexpr quint32 kSignature = 0x5345454E;
// X protocol error for a grab another client already holds.
constexpr int kBadAccess = 10;
// X protocol error for an argument outside its allowed range.
constexpr int kBadValue = 2;
const quint32 kControlShift = GlobalHotKeys::controlMask | GlobalHotKeys::shiftMask;

class X11GlobalHotKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test here needs a live display connection, so the test stops at once without one.
        ASSERT_TRUE(hotKeys.isConnected());
        hotKeys.setHandler([this](const HotKeyEvent& event) { events.push_back(event); });
    }

    // Waits for the presses announced by one more round of keys.
    size_t eventsAfter(const QStringList& keys, size_t expected)
    {
        pressKeys(keys);
        // The result of waitUntil is ignored; the caller compares the returned count instead. The
        // extra 150 ms lets any surplus event arrive, so a duplicate shows up as a count above
        // expected.
        dt::test::waitUntil([&] { return events.size() >= expected; }, 3000);
        dt::test::spinFor(150);  // nothing more arrives
        return events.size();
    }

    platform::X11GlobalHotKeys hotKeys;
    std::vector<HotKeyEvent> events;
};

TEST_F(X11GlobalHotKeysTest, GrabAnnouncesEachPressWhateverTheLocks)
{
    const GlobalHotKeys::Registration registration = hotKeys.registerHotKey(kKeyK, kControlShift, kSignature, 7);
    ASSERT_EQ(registration.status, 0);

    // One press and release gives exactly one event.
    ASSERT_EQ(eventsAfter({"key", "ctrl+shift+k"}, 1), 1u);
    EXPECT_EQ(events[0].eventClass, platform::kKeyboardEventClass);
    EXPECT_EQ(events[0].eventKind, platform::kHotKeyPressedKind) << "the release is not announced";
    EXPECT_EQ(events[0].signature, kSignature);
    EXPECT_EQ(events[0].id, 7u);

    // Five presses whose modifiers differ from Control+Shift; the count must stay at 1.
    EXPECT_EQ(eventsAfter({"key", "ctrl+k", "shift+k", "ctrl+alt+shift+k", "k"}, 1), 1u)
        << "other modifiers are other combinations";

    // Caps Lock adds its own modifier bit to the key event. The grab must still match, so the
    // count rises to 2.
    pressKeys({"key", "Caps_Lock"});
    EXPECT_EQ(eventsAfter({"key", "ctrl+shift+k"}, 2), 2u) << "with Caps Lock on";
    // Turns Caps Lock off and Num Lock on in one xdotool call.
    pressKeys({"key", "Caps_Lock", "Num_Lock"});
    EXPECT_EQ(eventsAfter({"key", "ctrl+shift+k"}, 3), 3u) << "with Num Lock on";
    // Num Lock off again, leaving both locks as they were at the start.
    pressKeys({"key", "Num_Lock"});

    // Held down for a while, the key still counts once.
    pressKeys({"keydown", "ctrl+shift+k"});
    // The key stays down for 1.2 s before its release; the count must rise only to 4.
    dt::test::spinFor(1200);
    EXPECT_EQ(eventsAfter({"keyup", "ctrl+shift+k"}, 4), 4u);

    // A status of 0 frees the grab, so the next press adds nothing. A second unregister of the
    // same reference must give a nonzero status.
    EXPECT_EQ(hotKeys.unregisterHotKey(registration.reference), 0);
    EXPECT_EQ(eventsAfter({"key", "ctrl+shift+k"}, 4), 4u) << "after unregistering";
    EXPECT_NE(hotKeys.unregisterHotKey(registration.reference), 0) << "a second time";
}

TEST_F(X11GlobalHotKeysTest, AKeyHeldByAnotherProgramIsRefused)
{
    dt::test::HotKeyPeerProcess first;
    // The peer holds the grab first, so this process is refused with BadAccess.
    ASSERT_EQ(first.start(kKeyK, kControlShift), "granted");
    EXPECT_EQ(hotKeys.registerHotKey(kKeyK, kControlShift, kSignature, 1).status, kBadAccess);
    // stop closes the peer's standard input, which ends it. The grab is then free again.
    first.stop();

    const GlobalHotKeys::Registration registration = hotKeys.registerHotKey(kKeyK, kControlShift, kSignature, 2);
    ASSERT_EQ(registration.status, 0) << "free again once the other program ended";

    dt::test::HotKeyPeerProcess second;
    // With this process holding the grab, the peer prints "refused 10".
    EXPECT_EQ(second.start(kKeyK, kControlShift), QString("refused %1").arg(kBadAccess));
    EXPECT_EQ(eventsAfter({"key", "ctrl+shift+k"}, 1), 1u) << "the holder still gets the key";
    // None of the presses delivered here reached the peer.
    EXPECT_EQ(second.takePresses(), 0);
    second.stop();

    // Another combination of the same key is another grab.
    dt::test::HotKeyPeerProcess third;
    // Control alone on the same key is a separate grab from Control+Shift, so the peer gets it
    // while this process keeps the other.
    ASSERT_EQ(third.start(kKeyK, GlobalHotKeys::controlMask), "granted");
    pressKeys({"key", "ctrl+k"});
    // takePresses drains the peer's lines on each poll, so the wait ends when one poll sees
    // exactly one press.
    EXPECT_TRUE(dt::test::waitUntil([&] { return third.takePresses() == 1; }, 15000));

    // Releasing this process's grab lets a fourth peer take Control+Shift+K.
    hotKeys.unregisterHotKey(registration.reference);
    dt::test::HotKeyPeerProcess fourth;
    EXPECT_EQ(fourth.start(kKeyK, kControlShift), "granted") << "after unregistering";
}

TEST_F(X11GlobalHotKeysTest, RegistrationsThatCannotBeGrabbedAreRefused)
{
    // Id 1; this grab must survive every refused row below.
    ASSERT_EQ(hotKeys.registerHotKey(kKeyK, kControlShift, kSignature, 1).status, 0);
    struct Row {
        const char* name;
        quint32 keycode;
        quint32 modifiers;
        int status;
    };
    // A duplicate in the same program gives kAlreadyRegistered rather than an X error. The other
    // rows give BadValue: 3 is below the X minimum keycode of 8, 45 + 256 = 301 does not fit, 2 is
    // the Lock mask, and 0x100 lies above the eight modifier bits.
    const std::vector<Row> rows = {
        {"the same key twice in one program", kKeyK, kControlShift, GlobalHotKeys::kAlreadyRegistered},
        {"keycode below the server's range", 3, 0, kBadValue},
        {"keycode above 255", kKeyK + 256, kControlShift, kBadValue},
        {"Caps Lock as a modifier", kKeyK, GlobalHotKeys::controlMask | 2, kBadValue},
        {"bits beyond the eight modifiers", kKeyK, GlobalHotKeys::controlMask | 0x100, kBadValue},
    };
    for (const Row& row : rows) {
        const GlobalHotKeys::Registration registration = hotKeys.registerHotKey(row.keycode, row.modifiers, kSignature, 2);
        EXPECT_EQ(registration.status, row.status) << row.name;
    }
    EXPECT_EQ(eventsAfter({"key", "ctrl+shift+k"}, 1), 1u) << "the first registration is untouched";
    // Id 1 shows the event came from the first registration, not a refused one.
    EXPECT_EQ(events[0].id, 1u);
}

TEST(GlobalHotKeysSessionTest, NoX11SessionRefusesEveryRegistration)
{
    // Saved so the fixture's display can be put back after the rows change the environment.
    const QByteArray display = qgetenv("DISPLAY");
    struct Row {
        const char* name;
        const char* waylandDisplay;
        const char* display;
        int status;
    };
    // makeForSession reads the environment when it is called. Only a DISPLAY a server answers,
    // with WAYLAND_DISPLAY unset, gives status 0. A set WAYLAND_DISPLAY gives kUnavailable even
    // with a working DISPLAY.
    const std::vector<Row> rows = {
        {"X11 session", nullptr, display.constData(), 0},
        {"Wayland session with an XWayland display", "wayland-0", display.constData(), GlobalHotKeys::kUnavailable},
        {"no display", nullptr, nullptr, GlobalHotKeys::kUnavailable},
        {"a display nobody serves", nullptr, ":4095", GlobalHotKeys::kUnavailable},
    };
    for (const Row& row : rows) {
        // Each row sets or clears both variables, so nothing carries over from the previous row.
        row.waylandDisplay ? qputenv("WAYLAND_DISPLAY", row.waylandDisplay) : qunsetenv("WAYLAND_DISPLAY");
        row.display ? qputenv("DISPLAY", row.display) : qunsetenv("DISPLAY");
        const auto hotKeys = GlobalHotKeys::makeForSession();
        EXPECT_EQ(hotKeys->registerHotKey(kKeyK, kControlShift, kSignature, 1).status, row.status) << row.name;
    }
    // Leaves the environment the other tests expect: no Wayland variable and the original display.
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("DISPLAY", display);
}

}  // namespace
