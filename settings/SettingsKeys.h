#pragma once
// Keys of the preferences the settings pane stores in the application group's shared suite,
// read by every program of the suite.

namespace SettingsKeys {

// Stored inverted: absent or false means the user is asked before the Trash is emptied.
inline constexpr const char* kWarnBeforeTrash = "warnbeforetrash_enabled";
// The preferred browser's application identifier; absent means the desktop's default.
inline constexpr const char* kWebBrowser = "webbrowser";
// The quick-search hot key as JSON; absent means no shortcut.
inline constexpr const char* kQuickSearch = "quicksearch";

}  // namespace SettingsKeys
