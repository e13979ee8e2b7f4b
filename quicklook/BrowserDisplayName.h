#pragma once
// The name the "Open with" button shows for the browser it hands the page to. Any thread.

#include <QString>
#include <optional>

namespace quicklook {

// The installed desktop entry's name of the chosen browser, or without a choice of the
// desktop's default one, as the settings show it; "Unknown" when there is no such entry.
QString browserDisplayName(const std::optional<QString>& browserIdentifier);

}  // namespace quicklook
