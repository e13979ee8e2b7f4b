#pragma once
// The texts the window's pages and sidebar show, each spelled once here.

namespace ChromeTexts {

inline constexpr const char* kLoading = "Loading...";
inline constexpr const char* kNoNetworkConnection =
    "You are not Connected to the Internet\nAccess to your Google Drive is not possible.";
inline constexpr const char* kAccountsSection = "Accounts";
inline constexpr const char* kAddAccount = "Add account";
inline constexpr const char* kSignOut = "Sign Out";
// Read aloud for the sign-in button, whose label is a picture.
inline constexpr const char* kSignInButton = "Sign in with Google";

}  // namespace ChromeTexts
