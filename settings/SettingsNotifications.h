#pragma once
// Names of the notifications the settings pane and its shortcut recorders send.

namespace SettingsNotifications {

// Default notification center, no object: a recorder stored a new combination.
inline constexpr const char* kShortcutRecorderModelDidEndRecording = "KQShortcutRecorderModelDidEndRecording";
// Default notification center, no object: a recorder deleted its combination.
inline constexpr const char* kShortcutRecorderModelDidClear = "KQShortcutRecorderModelDidClear";
// Between programs, from the main application: the quick-search shortcut was recorded anew
// or deleted, so the menu-bar program registers it again from the shared suite.
inline constexpr const char* kShortcutDidChange = "com.quandelmorrix.menubar:action?shortcutdidchange";
// Between programs, from the main application: the menu-bar program says again how its
// quick-search grab stands, with one of the three answers below.
inline constexpr const char* kShortcutStatusRequest = "com.quandelmorrix.menubar:action?shortcutstatus";

// From the menu-bar program, after each registration of the quick-search shortcut and on
// request: the key is held, or none is stored;
inline constexpr const char* kShortcutRegistered = "com.quandelmorrix.drivetovra:action?shortcutregistered";
// another program holds the key;
inline constexpr const char* kShortcutTaken = "com.quandelmorrix.drivetovra:action?shortcuttaken";
// the session has no X11 display on which a key can be grabbed.
inline constexpr const char* kShortcutNeedsX11 = "com.quandelmorrix.drivetovra:action?shortcutneedsx11";

}  // namespace SettingsNotifications
