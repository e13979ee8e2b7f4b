#pragma once
// The values the configuration's parameters take, shared by the handler that offers them and
// the widget that reads them.

namespace ConfigurationValues {
// View types: identifier and display string alike.
inline constexpr const char* kRecent = "Recent";
inline constexpr const char* kStarred = "Starred";
inline constexpr const char* kShared = "Shared";
// Appearances by identifier, and what they are shown as.
inline constexpr const char* kAppearanceAuto = "0";
inline constexpr const char* kAppearanceLight = "1";
inline constexpr const char* kAppearanceDark = "2";
inline constexpr const char* kAppearanceAutoTitle = "Auto";
inline constexpr const char* kAppearanceLightTitle = "Light";
inline constexpr const char* kAppearanceDarkTitle = "Dark";
}  // namespace ConfigurationValues
