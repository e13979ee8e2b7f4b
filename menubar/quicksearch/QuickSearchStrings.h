#pragma once
// The panel's fixed texts: what the field shows when empty and what a screen reader hears.

#include <QString>

namespace QuickSearchStrings {

inline const QString fieldPlaceholder = QStringLiteral("Google Drive Search");
inline const QString searchContainer = QStringLiteral("Search Container");
inline const QString results = QStringLiteral("Results");

}  // namespace QuickSearchStrings
