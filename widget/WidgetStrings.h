#pragma once
// The widget's fixed texts.

#include "widget/intent/ConfigurationValues.h"

namespace WidgetStrings {
inline constexpr const char* kKind = "com.quandelmorrix.drivetovra.Widget";
inline constexpr const char* kDisplayName = "Recent, Shared, Starred Open File";
inline constexpr const char* kDescription = "A look on your recent, shared, starred open file.";
inline constexpr const char* kRecent = ConfigurationValues::kRecent;
inline constexpr const char* kStarred = ConfigurationValues::kStarred;
inline constexpr const char* kShared = ConfigurationValues::kShared;
inline constexpr const char* kNoUser = "No user available";
inline constexpr const char* kNoFiles = "No files";
// Minutes from a timeline's making to its entry's date, when the next one is asked for.
inline constexpr int kReloadMinutes = 15;
}  // namespace WidgetStrings
