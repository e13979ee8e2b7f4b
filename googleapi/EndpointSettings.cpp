#include "googleapi/EndpointSettings.h"

#include "googleapi/SecureEndpoint.h"
#include "platform/UserDefaults.h"


namespace googleapi {

bool isAcceptableEndpoint(const QUrl& url)
{
    return url.userInfo().isEmpty() && isSecureEndpoint(url);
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
