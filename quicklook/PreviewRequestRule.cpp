/*
 * decide classifies each request. Data and blob URLs always load. A token-origin URL gets the
 * token only when it is a frame load from a token-origin page, and any other URL loads only if
 * some origin matches it. An origin matches on scheme, effective port, empty user info, and an
 * exact host or one of its dot-separated subdomains. fromSettings adds at most one loopback origin
 * from the shared settings to the Drive token origins.
 */
#include "quicklook/PreviewRequestRule.h"

#include "googleapi/EndpointSettings.h"
#include "platform/UserDefaults.h"

#include <QHostAddress>
#include <utility>

namespace {

bool isLoopback(const QString& host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Schemes that never reach the network.
bool isLocalData(const QString& scheme)
{
    return scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

}  // namespace

bool PreviewRequestRule::Origin::matches(const QUrl& url) const
{
    if (!url.isValid() || url.scheme() != scheme || !url.userInfo().isEmpty())
        return false;
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != (port < 0 ? defaultPort : port))
        return false;
    // Exact text: a trailing dot or a suffix such as "drive.google.com.evil.test" is another host.
    const QString urlHost = url.host();
    if (urlHost == host)
        return true;
    // With subdomains, "google.com" matches "docs.google.com" but not "notgoogle.com", because the
    // match must start after a dot.
    return subdomains && urlHost.endsWith(QLatin1Char('.') + host);
}

PreviewRequestRule::PreviewRequestRule(QList<Origin> tokenOrigins, QList<Origin> loadOrigins)
    : m_tokenOrigins(std::move(tokenOrigins)), m_loadOrigins(std::move(loadOrigins))
{
}

PreviewRequestRule PreviewRequestRule::google()
{
    const QString https = QStringLiteral("https");
    return PreviewRequestRule({{https, QStringLiteral("drive.google.com")}, {https, QStringLiteral("docs.google.com")}},
                              {{https, QStringLiteral("google.com"), -1, true},
                               {https, QStringLiteral("gstatic.com"), -1, true},
                               {https, QStringLiteral("googleusercontent.com"), -1, true},
                               {https, QStringLiteral("googleapis.com"), -1, true}});
}

PreviewRequestRule PreviewRequestRule::fromSettings(platform::UserDefaults* defaults)
{
    PreviewRequestRule rule = google();
    // A null argument reads the shared settings.
    platform::UserDefaults& suite = defaults ? *defaults : platform::UserDefaults::shared();
    const std::optional<QString> value = suite.string(QString::fromLatin1(googleapi::endpointkeys::kDriveWebRoot));
    if (!value)
        return rule;
    // Strict parsing turns a malformed value into an invalid URL, which adds nothing. A root
    // without a port gives -1, which Origin reads as the scheme's default.
    const QUrl root(*value, QUrl::StrictMode);
    const QString scheme = root.scheme();
    // Anything but a loopback server keeps Google's hosts alone: the origin receives tokens.
    if (root.isValid() && root.userInfo().isEmpty() && isLoopback(root.host()) &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        rule.m_tokenOrigins.append({scheme, root.host(), root.port()});
    return rule;
}

bool PreviewRequestRule::isTokenOrigin(const QUrl& url) const
{
    for (const Origin& origin : m_tokenOrigins) {
        if (origin.matches(url))
            return true;
    }
    return false;
}

bool PreviewRequestRule::mayShow(const QUrl& url) const
{
    if (isTokenOrigin(url))
        return true;
    for (const Origin& origin : m_loadOrigins) {
        if (origin.matches(url))
            return true;
    }
    return false;
}

PreviewRequestRule::Decision PreviewRequestRule::decide(const QUrl& url, const QUrl& firstParty, bool frameLoad) const
{
    if (isLocalData(url.scheme()))
        return Decision::load;
    if (isTokenOrigin(url))
        return frameLoad && isTokenOrigin(firstParty) ? Decision::loadWithToken : Decision::load;
    // mayShow checks the token origins again, which have already failed here, so only the Google
    // load origins decide between loading and blocking.
    return mayShow(url) ? Decision::load : Decision::block;
}
