#pragma once
// What a preview web view needs from its panel: the request rule, the access token of the
// moment, and where a link to elsewhere goes. Copied into each web view. Main thread only.

#include "quicklook/PreviewRequestRule.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

struct PreviewWebContext {
    PreviewRequestRule rule = PreviewRequestRule::google();
    // The token requests carry now; absent (after a cleared selection) they go without one.
    std::function<std::optional<QString>()> accessToken;
    // A link the user followed to a host the preview does not show: the user's browser.
    std::function<void(const QUrl&)> openElsewhere;
    // How long a page may take before its load is stopped.
    int loadTimeoutMs = 60 * 1000;
    // The web engine's process could not start or ended abnormally: the cause, for the user.
    std::function<void(const QString&)> webEngineFailed;
};
