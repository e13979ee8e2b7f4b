/*
 * Turns each request's resource type into the rule's frameLoad flag, then blocks the request, lets
 * it pass, or lets it pass with a bearer token, as the rule decides.
 */
#include "quicklook/HttpProxyHandler.h"

#include <utility>

HttpProxyHandler::HttpProxyHandler(PreviewRequestRule rule, std::function<std::optional<QString>()> accessToken,
                                   QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), m_rule(std::move(rule)), m_accessToken(std::move(accessToken))
{
}

void HttpProxyHandler::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QWebEngineUrlRequestInfo::ResourceType type = info.resourceType();
    // Only main-frame and sub-frame documents count as frame loads. Scripts, images, XHR and other
    // resources never receive the token.
    const bool frameLoad = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
                           type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
    switch (m_rule.decide(info.requestUrl(), info.firstPartyUrl(), frameLoad)) {
    case PreviewRequestRule::Decision::block:
        info.block(true);
        return;
    case PreviewRequestRule::Decision::load:
        return;
    case PreviewRequestRule::Decision::loadWithToken:
        break;
    }
    // The token is fetched again for each request. A missing callback, an absent token or an empty
    // string leaves the request without the header.
    const std::optional<QString> token = m_accessToken ? m_accessToken() : std::nullopt;
    if (token && !token->isEmpty())
        info.setHttpHeader("Authorization", "Bearer " + token->toUtf8());
}
