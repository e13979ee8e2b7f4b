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
inline constexpr const char* kStatusItemToolTip = "Drive Tovra";

// The query of this program's own scheme that re-reads the accounts.
inline constexpr const char* kReloadUserQuery = "reloaduser";
// The identifier of the recorded quick-search shortcut.
inline constexpr const char* kQuickSearchShortcut = "quicksearch";

// Queries of the main application's URL scheme the popover opens.
inline constexpr const char* kNewAccountUrl = "com.quandelmorrix.gtovra:action?newaccount";
inline constexpr const char* kOpenMainApplicationUrl = "com.quandelmorrix.gtovra:action?open";

// The popover's texts.
inline constexpr const char* kAddUserAccountToStart = "Add a New User Account to Start";
inline constexpr const char* kAddAccount = "Add account";
inline constexpr const char* kOpenDriveTovra = "Open Drive Tovra...";
inline constexpr const char* kReload = "Reload";
inline constexpr const char* kRecent = "Recent";
inline constexpr const char* kStarred = "Starred";
inline constexpr const char* kShared = "Shared";
inline constexpr const char* kSearch = "Search";
inline constexpr const char* kUpdating = "Updating";
inline constexpr const char* kNoItems = "No Items";
inline constexpr const char* kClose = "Close";
// A row's actions menu, and the prompt of its folder question.
inline constexpr const char* kPerformTasks = "Perform tasks with the selected item";
inline constexpr const char* kOpen = "Open";
inline constexpr const char* kDownload = "Download";
inline constexpr const char* kDownloadAsPdf = "Download as PDF";
inline constexpr const char* kExportDocument = "Export Document";
inline constexpr const char* kSelect = "Select";
inline constexpr const char* kNoNetworkConnection =
    "You are not Connected to the Internet\nAccess to your Google Drive is not possible.";

}  // namespace menubar::MenuBarStrings
