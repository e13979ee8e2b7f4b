#include "quicklook/BrowserDisplayName.h"

#include "platform/Workspace.h"

namespace quicklook {

QString browserDisplayName(const std::optional<QString>& browserIdentifier)
{
    if (!browserIdentifier || browserIdentifier->isEmpty())
        return QStringLiteral("Unknown");
    return platform::Workspace::applicationName(*browserIdentifier);
}

}  // namespace quicklook
