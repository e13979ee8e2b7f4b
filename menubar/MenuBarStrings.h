#pragma once
// The menu-bar program's own fixed strings, each spelled once here.

namespace menubar::MenuBarStrings {

// Key of the program's standard defaults: the e-mail whose files the popover shows. The main
// application keeps its own selection under the same name in its own defaults.
inline constexpr const char* kSelectedUserKey = "selectedUser";

// Pictures of the status item.
inline constexpr const char* kMenuBarIcon = "menubaricon";
inline constexpr const char* kNoNetworkSymbol = "exclamationmark.triangle.fill";
inline constexpr const char* kOtherErrorSymbol = "triangle.inset.filled";

}  // namespace menubar::MenuBarStrings
