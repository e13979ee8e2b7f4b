#pragma once
// An authorization-code request of a native application (RFC 8252) with PKCE (RFC 7636):
// the address the browser opens, and what the code exchange needs afterwards.

#include "googleapi/OAuthServiceConfiguration.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace googleapi {

struct OAuthAuthorizationRequest {
    OAuthServiceConfiguration configuration;
    QString clientId;
    std::optional<QString> clientSecret;
    QStringList scopes;
    QUrl redirectUrl;
    QString responseType = QStringLiteral("code");
    QString state;         // random, checked on the redirect
    QString codeVerifier;  // random, sent only to the token endpoint
    QString codeChallenge;
    QString codeChallengeMethod = QStringLiteral("S256");
    QMap<QString, QString> additionalParameters;

    // A request with a fresh state and PKCE verifier.
    static OAuthAuthorizationRequest make(OAuthServiceConfiguration configuration, QString clientId,
                                          std::optional<QString> clientSecret, QStringList scopes, QUrl redirectUrl,
                                          QString responseType = QStringLiteral("code"),
                                          QMap<QString, QString> additionalParameters = {});

    QUrl authorizationUrl() const;

    // 32 bytes of the system's random source, base64url without padding (43 characters).
    static QString randomToken();
    // BASE64URL(SHA-256(ASCII(verifier))), without padding.
    static QString codeChallengeS256(const QString& codeVerifier);

    // The parameters a stored state keeps (no state, no verifier: they are spent).
    QJsonObject toJson() const;
    static OAuthAuthorizationRequest fromJson(const QJsonObject& json, const OAuthServiceConfiguration& configuration);
};

// application/x-www-form-urlencoded, every reserved character escaped.
QByteArray formEncode(const QList<std::pair<QString, QString>>& parameters);

}  // namespace googleapi
