#pragma once
// The main application's own fixed strings: notification names, standard-defaults keys,
// pseudo-folder identifiers, URL actions and texts, each spelled once here. The data
// layer's notification names live in datalayer/Notifications.h.

namespace AppStrings {

// Notifications on the default center.
inline constexpr const char* KQUpdateWindowTitle = "KQUpdateWindowTitle";
inline constexpr const char* KQNotificationForceReloadTrashItem = "KQNotificationForceReloadTrashItem";
inline constexpr const char* KQNotificationNewFolderCreated = "KQNotificationNewFolderCreated";
inline constexpr const char* KQNotificationViewTypeChanging = "KQNotificationViewTypeChanging";
inline constexpr const char* KQTableRowChangeHighlight = "KQTableRowChangeHighlight";
inline constexpr const char* DestinationFeedbackStyleDidChange = "DestinationFeedbackStyleDidChange";
inline constexpr const char* DTRequestSimulateReturnKeyPress = "DTRequestSimulateReturnKeyPress";
inline constexpr const char* KQFocusSearchTextField = "KQFocusSearchTextField";

// Keys of the main application's standard defaults.
inline constexpr const char* kSelectedUserKey = "selectedUser";
inline constexpr const char* kViewTypeKey = "viewtype";
inline constexpr const char* kSortingTypeKey = "sortingType";
inline constexpr const char* kDetailPanelVisibleStateKey = "detailPanelVisibleState";
inline constexpr const char* kLastSavedVersionKey = "lastsavedversion";
inline constexpr const char* kWelcomeWhatsNewPresentationStyleKey = "welcomeWhatsNewPresentationStyle";

// The pseudo folder of search results, the current history entry while a search runs.
inline constexpr const char* kSearchingItemsIdentifier = "searching-items";

// The window's title when no folder names it.
inline constexpr const char* kDefaultTitle = "Drive Tovra";
// The product's help and contact page, opened by the Help menu in the desktop's browser.
inline constexpr const char* kHelpPageUrl = "https://www.quandelmorrix.com/drivetovra/help";

// A new name refused for a control character: the user is told, the old name stays.
inline constexpr const char* kRenameErrorDomain = "Rename";
inline constexpr const char* kNameWithControlCharacters =
    "The name was not changed: a name cannot contain a line break, a tab or another control character.";

// Queries of the main application's URL scheme ("com.quandelmorrix.gtovra:action?<query>").
inline constexpr const char* kNewAccountQuery = "newaccount";
inline constexpr const char* kOpenQuery = "open";

// The banner when an account went (its sign-in ended, or the user signed out anyway) before
// its changes and uploads reached Drive.
inline constexpr const char* kOneChangeNotSent = "1 change could not reach Google Drive: %1";
inline constexpr const char* kChangesNotSent = "%1 changes could not reach Google Drive: %2";
inline constexpr const char* kOneUploadNotSent = "1 upload could not reach Google Drive: %1";
inline constexpr const char* kUploadsNotSent = "%1 uploads could not reach Google Drive: %2";
// The button that puts away a banner that stays until the user has seen it.
inline constexpr const char* kDismissBanner = "Dismiss";

// What the companions hear after the account list changed.
inline constexpr const char* kMenuBarReloadUserUrl = "com.quandelmorrix.menubargtovra:action?reloaduser";
inline constexpr const char* kWidgetKind = "com.quandelmorrix.drivetovra.Widget";

// Pasteboard types: drags inside the window, and the marker of a copy.
inline constexpr const char* kDragDropPasteboardType = "com.quandelmorrix.vantreldragdrop";
inline constexpr const char* kCopyMarkerPasteboardType = "com.quandelmorrix.copypaste.dummymodel";

}  // namespace AppStrings
