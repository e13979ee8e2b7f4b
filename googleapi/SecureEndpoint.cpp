/*
 * Decides whether a URL may carry credentials: HTTPS anywhere, plain HTTP only to localhost or a
 * loopback address.
 */
#include "googleapi/SecureEndpoint.h"

#include <QHostAddress>

namespace googleapi {

bool isSecureEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name other than localhost parses to a null address, so it is refused over HTTP.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

}  // namespace googleapi
