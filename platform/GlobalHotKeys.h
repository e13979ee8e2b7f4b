#pragma once
// System-wide hot keys: a key with a modifier mask registered with the window server, whose
// presses in any application are reported to this process. Keys and masks are the X
// server's (keycode = evdev code + 8; Shift 1, Control 4, Alt (Mod1) 8, Super (Mod4) 64);
// Caps Lock and Num Lock never matter. One backend per process, used on the main thread.

#include <QtGlobal>
#include <functional>
#include <memory>

namespace platform {

// A press as the hot-key handler receives it.
struct HotKeyEvent {
    quint32 eventClass = 0;  // kKeyboardEventClass for hot keys
    quint32 eventKind = 0;   // kHotKeyPressedKind for a press
    quint32 signature = 0;   // as given at registration
    quint32 id = 0;          // as given at registration
};

inline constexpr quint32 kKeyboardEventClass = 0x6B657962;  // 'keyb'
inline constexpr quint32 kHotKeyPressedKind = 5;
inline constexpr quint32 kHotKeyReleasedKind = 6;

class GlobalHotKeys {
public:
    enum Modifier : quint32 {
        shiftMask = 1u << 0,
        controlMask = 1u << 2,
        altMask = 1u << 3,
        superMask = 1u << 6,
    };

    // Status 0 is success; anything else is the window server's refusal (the X error
    // code, BadAccess when another program holds the key) or kUnavailable.
    struct Registration {
        int status = 0;
        quint64 reference = 0;  // names the registration for unregisterHotKey
    };
    static constexpr int kUnavailable = -1;
    // The key is already registered by this process: one registration per key and mask.
    static constexpr int kAlreadyRegistered = -2;

    virtual ~GlobalHotKeys() = default;

    // False for the backend that refuses everything (no X11 session, no display).
    virtual bool isAvailable() const { return true; }

    virtual Registration registerHotKey(quint32 keycode, quint32 modifiers, quint32 signature, quint32 id) = 0;
    // Answers 0, or a status when the reference names no registration.
    virtual int unregisterHotKey(quint64 reference) = 0;
    // Called on the main thread once per press of a registered key; releases are not reported.
    virtual void setHandler(std::function<void(const HotKeyEvent&)> handler) = 0;

    // The process's backend, made on first use on the main thread: X11 when the session is
    // an X11 one, otherwise one that refuses every registration. A Wayland session refuses
    // even with an XWayland display, whose grabs only see keys sent to X windows.
    static GlobalHotKeys& system();
    // Whether this session is one in which keys can be grabbed at all: X11, not Wayland. Asks
    // no server, so a program that only records shortcuts can tell the user.
    static bool sessionSupportsGrabs();
    static std::unique_ptr<GlobalHotKeys> makeForSession();
};

}  // namespace platform
