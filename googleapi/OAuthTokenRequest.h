#pragma once
// A request to the token endpoint: the code exchange after the browser sign-in, or a refresh.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

namespace googleapi {

struct OAuthTokenRequest {
    QUrl tokenEndpoint;
    QString grantType;  // "authorization_code" or "refresh_token"
    QString code;
    QUrl redirectUrl;
    QString codeVerifier;
    QString refreshToken;
    QString clientId;
    std::optional<QString> clientSecret;
    QMap<QString, QString> additionalParameters;

    // The form body; only the fields of the grant type are sent.
    QByteArray formBody() const;
};

}  // namespace googleapi
