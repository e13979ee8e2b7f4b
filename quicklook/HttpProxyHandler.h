#pragma once
// The preview page's request interceptor: blocks what the rule blocks and adds
// "Authorization: Bearer <token>" where it allows the token, reading the token afresh for each
// request (a later selection may bring another account's). A header set here stays on the
// redirects of that request, and neither a block nor a header set here stops a redirect
// already followed: that is why the rule gives the token to frame loads only, whose redirects
// off the token origins the web view refuses before they are followed. Owned by the web view
// it serves; Qt calls it on the main thread.

#include "quicklook/PreviewWebContext.h"

#include <QWebEngineUrlRequestInterceptor>

class HttpProxyHandler : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    HttpProxyHandler(PreviewRequestRule rule, std::function<std::optional<QString>()> accessToken,
                     QObject* parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    PreviewRequestRule m_rule;
    std::function<std::optional<QString>()> m_accessToken;
};
