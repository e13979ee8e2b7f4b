#pragma once
// Reads the Google endpoints from the shared settings, so a packager or a local run can point
// every program of the suite at another server (the loopback fake Drive). A missing or unsafe
// value keeps Google's: an endpoint receives bearer tokens, so only https, or plain http on a
// loopback address, is accepted.

#include "googleapi/Endpoints.h"
#include "platform/Error.h"

#include <optional>

namespace platform {
class UserDefaults;
}

namespace googleapi {

namespace endpointkeys {
inline constexpr const char* kApiRoot = "googleAPIRoot";
inline constexpr const char* kUploadRoot = "googleUploadRoot";
inline constexpr const char* kBatchPath = "googleBatchURL";
inline constexpr const char* kIssuer = "googleIssuer";
// The Drive web origin: where a click on a file leads, and whose preview pages get the token
// besides Google's own (loopback only).
inline constexpr const char* kDriveWebRoot = "googleDriveWebRoot";
}  // namespace endpointkeys

// Google's web host of documents, the web root when the settings name none.
inline constexpr const char* kGoogleDriveWebRoot = "https://docs.google.com";

// The endpoints the settings name, Google's where they name none. Without a suite, the
// shared suite of the application group.
Endpoints endpointsFromSettings(platform::UserDefaults* defaults = nullptr);

// The web root the settings name, Google's when they name none or an unsafe one.
QUrl driveWebRootFromSettings(platform::UserDefaults* defaults = nullptr);

// Why an endpoint the settings name is refused (the first such key, with its value), so a
// sign-in can say so instead of quietly using Google's; absent when every named one is usable.
std::optional<platform::Error> refusedEndpointSetting(platform::UserDefaults* defaults = nullptr);

// Whether a bearer token may be sent to this address at all: https, or http to loopback.
bool isAcceptableEndpoint(const QUrl& url);

}  // namespace googleapi
