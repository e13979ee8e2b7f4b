#pragma once
// Names of the notifications the settings pane and its shortcut recorders send.

namespace SettingsNotifications {

// Default notification center, no object: a recorder stored a new combination.
inline constexpr const char* kShortcutRecorderModelDidEndRecording = "KQShortcutRecorderModelDidEndRecording";
// Between programs, from the main application: the quick-search shortcut was recorded anew,
// so the menu-bar program registers it again from the shared suite.
inline constexpr const char* kShortcutDidChange = "com.quandelmorrix.menubar:action?shortcutdidchange";

}  // namespace SettingsNotifications
