#pragma once
// The texts the window's pages and sidebar show, each spelled once here.

namespace ChromeTexts {

inline constexpr const char* kLoading = "Loading...";
inline constexpr const char* kNoNetworkConnection =
    "You are not Connected to the Internet\nAccess to your Google Drive is not possible.";
// Under the reason a folder could not be listed, while it is asked for again.
inline constexpr const char* kFolderWillLoad = "This folder will be shown as soon as Google Drive answers.";
inline constexpr const char* kAccountsSection = "Accounts";
inline constexpr const char* kAddAccount = "Add account";
inline constexpr const char* kSignOut = "Sign Out";
// Read aloud for the sign-in button, whose label is a picture.
inline constexpr const char* kSignInButton = "Sign in with Google";

}  // namespace ChromeTexts
