#include "googleapi/EndpointSettings.h"

#include "platform/UserDefaults.h"

#include <QHostAddress>

namespace googleapi {

bool isAcceptableEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

namespace {

void readInto(platform::UserDefaults& defaults, const char* key, QString& endpoint)
{
    const std::optional<QString> value = defaults.string(QString::fromLatin1(key));
    if (value && isAcceptableEndpoint(QUrl(*value, QUrl::StrictMode)))
        endpoint = *value;
}

}  // namespace

Endpoints endpointsFromSettings(platform::UserDefaults* defaults)
{
    platform::UserDefaults& suite = defaults ? *defaults : platform::UserDefaults::shared();
    Endpoints endpoints = Endpoints::google();
    readInto(suite, endpointkeys::kApiRoot, endpoints.apiRoot);
    readInto(suite, endpointkeys::kUploadRoot, endpoints.uploadRoot);
    readInto(suite, endpointkeys::kBatchPath, endpoints.batchPath);
    readInto(suite, endpointkeys::kIssuer, endpoints.issuer);
    return endpoints;
}

}  // namespace googleapi
