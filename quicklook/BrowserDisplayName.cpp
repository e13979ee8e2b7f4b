/*
 * Resolves the browser for the identifier and returns its name. An unresolved browser is passed on
 * as an empty identifier.
 */
#include "quicklook/BrowserDisplayName.h"

#include "platform/Workspace.h"

namespace quicklook {

QString browserDisplayName(const std::optional<QString>& browserIdentifier)
{
    return platform::Workspace::applicationName(platform::Workspace::webBrowser(browserIdentifier).value_or(QString()));
}

}  // namespace quicklook
