#pragma once
// Names of the notifications the data layer posts and observes, each spelled once here.

namespace Notifications {

// The mirror changed; posted 0.3 s after the last change of a burst, with no object.
inline constexpr auto KQSignalProviderDidChange = "KQSignalProviderDidChange";
// Placeholders were replaced by Drive identifiers; the object maps placeholder to Drive id.
inline constexpr auto KQSignalProviderDidChangeFolders = "KQSignalProviderDidChangeFolders";
// The account's storage figures may have changed; no object.
inline constexpr auto KQSignalProviderUserInfoNeedUpdate = "KQSignalProviderUserInfoNeedUpdate";
// A failure a user should see; the object is the error value.
inline constexpr auto KQDatabaseBackendErrorRaised = "KQDatabaseBackendErrorRaised";
// The device went online or offline; no object.
inline constexpr auto KQNetworkConnectionDidChange = "KQNetworkConnectionDidChange";
// Changes pushed to the back end from outside; observed by every manager.
inline constexpr auto KQBackEndDidChange = "KQBackEndDidChange";

}  // namespace Notifications
