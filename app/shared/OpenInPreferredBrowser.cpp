#include "app/shared/OpenInPreferredBrowser.h"

#include "platform/MainQueue.h"
#include "platform/Workspace.h"
#include "settings/SettingsPanelWebBrowserModel.h"

void openInPreferredBrowser(const QUrl& url)
{
    // Only web addresses: anything else handed to a browser (a local file, another program's
    // scheme) would let whoever sent the address choose what runs.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return;
    platform::MainQueue::async(static_cast<QObject*>(nullptr), [url] {
        if (const std::optional<QString> browser = SettingsPanelWebBrowserModel::loadWebBrowser()) {
            // False when that browser is not installed (any more): the desktop's default then.
            if (platform::Workspace::openWithApplication(url, *browser))
                return;
        }
        platform::Workspace::open(url);
    });
}
