#pragma once
// The name the "Open with" button shows for the user's chosen browser. Any thread.

#include <QString>
#include <optional>

namespace quicklook {

// The installed desktop entry's name for the id; "Unknown" without an id or an entry.
QString browserDisplayName(const std::optional<QString>& browserIdentifier);

}  // namespace quicklook
