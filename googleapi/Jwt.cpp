/*
 * Reads the claims of an ID token and checks them. jwtPayload splits the token on dots,
 * base64url-decodes the middle part strictly and parses it as a JSON object.
 * validatedIdTokenClaims builds on it and checks the issuer, then the audience and azp, then exp
 * against `now`. The first failed check writes an invalidIdToken error through `error` when it is
 * non-null, and returns nullopt.
 */
#include "googleapi/Jwt.h"

#include "googleapi/OAuthErrors.h"
#include "platform/Numbers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace googleapi {
namespace {

// Leeway for clock skew: a token still counts as valid until 60 seconds past its exp.
constexpr qint64 kClockSkewSeconds = 60;
// The end of year 9999 UTC: a later exp is no time a server means.
constexpr qint64 kLatestExpirySeconds = 253'402'300'799;

QString withoutTrailingSlash(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

// Google's ID tokens name their issuer with or without "https://".
bool sameIssuer(const QString& claimed, const QString& expected)
{
    const QString a = withoutTrailingSlash(claimed);
    const QString b = withoutTrailingSlash(expected);
    return a == b || QStringLiteral("https://") + a == b;
}

}  // namespace

std::optional<QJsonObject> jwtPayload(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    // With the abort flag, any character outside the base64url alphabet makes the result false, so
    // no partly decoded payload gets parsed.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QJsonObject> validatedIdTokenClaims(const QString& idToken, const QString& issuer,
                                                  const QString& clientId, const QDateTime& now,
                                                  platform::Error* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = oauth::generalError(oauth::invalidIdToken, QStringLiteral("The sign-in answer was not valid: %1.").arg(why));
        return std::nullopt;
    };
    const std::optional<QJsonObject> claims = jwtPayload(idToken);
    if (!claims)
        return fail(QStringLiteral("the ID token cannot be read"));
    if (!sameIssuer(claims->value(QLatin1String("iss")).toString(), issuer))
        return fail(QStringLiteral("the ID token comes from another issuer"));

    const QJsonValue aud = claims->value(QLatin1String("aud"));
    QStringList audiences;
    if (aud.isString())
        audiences << aud.toString();
    // For a string aud, toArray gives an empty array, so only one of these two steps adds names.
    for (const QJsonValue& value : aud.toArray())
        audiences << value.toString();
    if (clientId.isEmpty() || !audiences.contains(clientId))
        return fail(QStringLiteral("the ID token is meant for another application"));
    // When there are several audiences, the token must also name this client as its authorized
    // party (azp).
    if (audiences.size() > 1 && claims->value(QLatin1String("azp")).toString() != clientId)
        return fail(QStringLiteral("the ID token is meant for another application"));

    const QJsonValue exp = claims->value(QLatin1String("exp"));
    if (!exp.isDouble())
        return fail(QStringLiteral("the ID token has no expiry"));
    const std::optional<qint64> expiry = platform::Numbers::integerWithin(exp.toDouble(), 0, kLatestExpirySeconds);
    if (!expiry)
        return fail(QStringLiteral("the ID token's expiry cannot be read"));
    // Example: with exp 1000, now 1060 fails (1060 <= 1060), while now 1059 passes.
    if (*expiry + kClockSkewSeconds <= now.toSecsSinceEpoch())
        return fail(QStringLiteral("the ID token has expired"));
    return claims;
}

}  // namespace googleapi
