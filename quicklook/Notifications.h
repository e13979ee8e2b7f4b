#pragma once
// The helper's in-process notification names, on platform::NotificationCenter's default center.

namespace quicklook::notifications {
// Posted with no object just before a preview page starts loading, and once when that load ends
// (finished, failed or timed out).
inline constexpr const char* kWebviewDidStartLoading = "WebviewDidStartLoading";
inline constexpr const char* kWebviewDidEndLoading = "WebviewDidEndLoading";
}  // namespace quicklook::notifications
