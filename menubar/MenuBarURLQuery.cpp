/*
 * Each check can end the lookup early, in this order: the running program, the scheme, validity,
 * then query presence; only a URL passing all four returns its fully decoded query.
 */
#include "menubar/MenuBarURLQuery.h"

#include "app/shared/OpenURLModel.h"
#include "platform/BundleInfo.h"

namespace menubar {

std::optional<QString> menuBarURLQuery(const QUrl& url)
{
    if (OpenURLModel::currentApp() != OpenURLModel::App::menubar)
        return std::nullopt;
    if (url.scheme() != QLatin1String(platform::urlschemes::kMenuBarApplication))
        return std::nullopt;
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    return url.query(QUrl::FullyDecoded);
}

}  // namespace menubar
