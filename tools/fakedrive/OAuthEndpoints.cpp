// The sign-in side of the fake server: OpenID discovery, the authorization endpoint
// (which "signs in" at once and redirects), the token endpoint, revocation and userinfo.
// The client is an iOS one without a secret, or a desktop one once it has a secret.

#include "tools/fakedrive/FakeDriveServerPrivate.h"
#include "tools/fakedrive/Multipart.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

namespace fakedrive {

namespace {

// Unpadded base64url, the encoding used for JWT segments and PKCE challenges.
QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An ID token is added to a token answer only when some granted scope passes this test.
bool isIdentityScope(const QString& scope)
{
    return scope == QLatin1String("openid") || scope == QLatin1String("email") || scope == QLatin1String("profile")
           || scope == QLatin1String("https://www.googleapis.com/auth/userinfo.email")
           || scope == QLatin1String("https://www.googleapis.com/auth/userinfo.profile");
}

// Beyond the identity scopes, every scope under the API auth prefix counts as known, so
// authorize() refuses only scopes outside it.
bool isKnownScope(const QString& scope)
{
    return isIdentityScope(scope) || scope.startsWith(QLatin1String("https://www.googleapis.com/auth/"));
}

// Text for a PKCE verifier or challenge must be 43 to 128 characters from the unreserved set. A
// SHA-256 digest in unpadded base64url is exactly 43 characters, so an S256 challenge always meets
// the length rule.
bool isPkceText(const QString& s)
{
    if (s.size() < 43 || s.size() > 128)
        return false;
    for (const QChar c : s) {
        const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
                        || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('~');
        if (!ok)
            return false;
    }
    return true;
}

// The custom scheme Google accepts for an installed application: its client id's labels reversed.
QString reversedClientId(const QString& clientId)
{
    // For "123-abc.apps.example.com" this yields "com.example.apps.123-abc".
    QStringList labels = clientId.split(QLatin1Char('.'));
    std::reverse(labels.begin(), labels.end());
    return labels.join(QLatin1Char('.'));
}

bool isLoopbackRedirect(const QUrl& uri)
{
    const QString host = uri.host();
    // Only the http scheme and a loopback host are checked, so any port and path are accepted.
    return uri.scheme() == QLatin1String("http")
           && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1"));
}

// As Google has it: a desktop client (the kind with a secret) comes back over a loopback
// address on any port, an iOS client over its reversed client id's scheme only.
bool isAllowedRedirect(const QUrl& uri, const QString& clientId, bool desktopClient)
{
    // A relative or scheme-less URI is refused for both kinds of client.
    if (!uri.isValid() || uri.scheme().isEmpty())
        return false;
    if (desktopClient)
        return isLoopbackRedirect(uri);
    // Only the scheme is compared, ignoring case. The host and path of a custom-scheme URI are not
    // looked at.
    return uri.scheme().compare(reversedClientId(clientId), Qt::CaseInsensitive) == 0;
}

// Values are percent-encoded before addQueryItem, and the query is set in StrictMode. Characters
// such as '&' or '+' in a state value therefore reach the client encoded and decode back intact.
// Parameters already on the target URL are kept.
HttpResponse redirect(const QUrl& target, const QList<QPair<QString, QString>>& items)
{
    QUrl url = target;
    QUrlQuery query(url);
    for (const auto& [key, value] : items)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    HttpResponse r;
    r.status = 302;
    r.setHeader("Location", url.toEncoded());
    r.setHeader("Content-Type", "text/html; charset=UTF-8");
    r.body = "<html><body>Moved</body></html>";
    return r;
}

// Used for errors that cannot go back through a redirect. The text is HTML-escaped.
HttpResponse page(int status, const QString& text)
{
    HttpResponse r;
    r.status = status;
    r.setHeader("Content-Type", "text/html; charset=UTF-8");
    r.body = "<html><body><h1>" + text.toHtmlEscaped().toUtf8() + "</h1></body></html>";
    return r;
}

// The same authorization request with one parameter set, as a link of the page below.
QString withParameter(const HttpRequest& request, const QString& key, const QString& value)
{
    // Any earlier value of key is removed first, so a link never carries two login_hint
    // parameters.
    QUrlQuery query(QString::fromLatin1(request.rawQuery));
    query.removeAllQueryItems(key);
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    QUrl url;
    url.setPath(request.path);
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

QString subjectOf(const QString& email)
{
    // Gives a stable numeric subject per email. The first 8 bytes of the SHA-1 are read
    // big-endian, reduced modulo 10^17 and offset by 10^17. Every subject therefore has 18 digits
    // and starts with 1.
    const QByteArray hash = QCryptographicHash::hash(email.toUtf8(), QCryptographicHash::Sha1);
    quint64 n = 0;
    for (int i = 0; i < 8; ++i)
        n = (n << 8) | quint8(hash.at(i));
    return QString::number(100000000000000000ULL + n % 100000000000000000ULL);
}

}  // namespace

QString FakeDriveServer::Private::newToken(const QString& prefix) const
{
    // 32 random bytes from the system generator give a 43-character base64url suffix after the
    // prefix.
    QByteArray random(32, Qt::Uninitialized);
    for (char& c : random)
        c = char(QRandomGenerator::system()->bounded(256));
    return prefix + QString::fromLatin1(base64Url(random));
}

// Each access token records its email, an expiry on the model clock, its scopes and its refresh
// token. revoke() relies on the refresh token to end the grant, and userInfo() checks the expiry.
QString FakeDriveServer::Private::issueAccess(const QString& email, qint64 lifetime, const QStringList& scopes,
                                              const QString& refresh)
{
    const QString token = newToken("ya29.");
    accessTokens.insert(token, {email, model.now().addSecs(lifetime), scopes, refresh});
    return token;
}

QByteArray FakeDriveServer::Private::idToken(const QString& email, const QString& audience, const QString& nonce) const
{
    // Times come from the model clock, the same one the expiry checks use.
    const qint64 now = model.now().toSecsSinceEpoch();
    const QJsonObject header{{"alg", "HS256"}, {"kid", "fakedrive"}, {"typ", "JWT"}};
    QJsonObject claims{{"iss", q->issuer().toString()},
                       {"azp", audience},
                       {"aud", audience},
                       {"sub", subjectOf(email)},
                       {"email", email},
                       {"email_verified", true},
                       {"iat", now},
                       {"exp", now + tokenLifetime}};
    // nonce is echoed only when the authorization request gave one.
    if (!nonce.isEmpty())
        claims.insert("nonce", nonce);
    // The result is an HS256 JWT. The compact JSON header and claims are each base64url-encoded
    // and joined by '.', then the HMAC-SHA256 of that text under idTokenKey is appended as the
    // third segment.
    const QByteArray signingInput = base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
                                    + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return signingInput + '.'
           + base64Url(QMessageAuthenticationCode::hash(signingInput, idTokenKey, QCryptographicHash::Sha256));
}

HttpResponse FakeDriveServer::Private::discovery() const
{
    // The device code and key-set URLs are built from the base URL. The other endpoints come from
    // the server object's own accessors.
    const QString base = q->baseUrl().toString();
    return jsonResponse(200, QJsonObject{
        {"issuer", q->issuer().toString()},
        {"authorization_endpoint", q->authorizationEndpoint().toString()},
        {"device_authorization_endpoint", base + "/device/code"},
        {"token_endpoint", q->tokenEndpoint().toString()},
        {"userinfo_endpoint", q->userInfoEndpoint().toString()},
        {"revocation_endpoint", q->revocationEndpoint().toString()},
        {"jwks_uri", base + "/oauth2/v3/certs"},
        {"response_types_supported", QJsonArray{"code"}},
        {"subject_types_supported", QJsonArray{"public"}},
        {"id_token_signing_alg_values_supported", QJsonArray{"HS256"}},
        {"scopes_supported", QJsonArray{"openid", "email", "profile"}},
        {"token_endpoint_auth_methods_supported", QJsonArray{"client_secret_post", "client_secret_basic"}},
        {"claims_supported", QJsonArray{"aud", "email", "email_verified", "exp", "iat", "iss", "sub"}},
        {"code_challenge_methods_supported", QJsonArray{"S256"}},
        {"grant_types_supported", QJsonArray{"authorization_code", "refresh_token"}},
    });
}

HttpResponse FakeDriveServer::Private::authorize(const HttpRequest& request)
{
    // Method, client and redirect URI are checked first and answered with a page, because until
    // the redirect URI passes there is nowhere to send an error.
    if (request.method != "GET")
        return page(405, "Error 405: method not allowed");
    const QString client = request.queryValue("client_id");
    // An empty client_id is refused outright.
    if (client.isEmpty() || client != clientId)
        return page(401, "Error 401: invalid_client. The OAuth client was not found.");
    const QUrl redirectUri(request.queryValue("redirect_uri"), QUrl::StrictMode);
    // The client counts as a desktop one exactly when the server has a secret configured.
    if (!isAllowedRedirect(redirectUri, clientId, !clientSecret.isEmpty()))
        return page(400, "Error 400: redirect_uri_mismatch");
    // From here on errors go back to the client through the redirect, as Google does.
    const QString state = request.queryValue("state");
    auto fail = [&](const QString& error, const QString& description) {
        QList<QPair<QString, QString>> items;
        // state is echoed whenever the parameter was present, even with an empty value.
        if (request.hasQueryItem("state"))
            items.append({QStringLiteral("state"), state});
        items.append({QStringLiteral("error"), error});
        if (!description.isEmpty())
            items.append({QStringLiteral("error_description"), description});
        return redirect(redirectUri, items);
    };
    if (request.queryValue("response_type") != QLatin1String("code"))
        return fail("unsupported_response_type", "Only the code flow is supported.");
    // Scopes are space-separated, and repeated spaces yield no empty entries. One unknown scope
    // fails the whole request, and the error names that scope.
    const QStringList scopes = request.queryValue("scope").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (scopes.isEmpty())
        return fail("invalid_request", "Missing required parameter: scope");
    for (const QString& scope : scopes)
        if (!isKnownScope(scope))
            return fail("invalid_scope", "Some requested scopes were invalid: " + scope);
    const QString challenge = request.queryValue("code_challenge");
    // Only S256 is accepted. A missing method, another method, or a challenge of the wrong length
    // or alphabet is refused.
    if (request.queryValue("code_challenge_method") != QLatin1String("S256") || !isPkceText(challenge))
        return fail("invalid_request", "A PKCE code_challenge with method S256 is required.");
    // signInDenied forces a denial. The cancel parameter comes from the Cancel link on the account
    // chooser page.
    if (signInDenied || request.hasQueryItem("cancel"))
        return fail("access_denied", {});
    QString email = request.queryValue("login_hint");
    // When login_hint names no known account, the queued signInTurns are used first, one per
    // sign-in while more than one remains, so the last one repeats. Next comes the chooser page if
    // enabled, then signInAccount if known, then the first account. With turns [a, b], successive
    // sign-ins get a, b, b.
    if (!model.hasAccount(email)) {
        if (!signInTurns.isEmpty())
            email = signInTurns.size() > 1 ? signInTurns.takeFirst() : signInTurns.first();
        else if (accountChooser)
            return accountChoice(request);
        else
            email = model.hasAccount(signInAccount) ? signInAccount : model.accountEmails().value(0);
    }
    // The chosen email may still name no account, for example when the model has none, and that
    // ends as access_denied.
    if (!model.hasAccount(email))
        return fail("access_denied", {});

    AuthorizationCode code;
    code.email = email;
    code.clientId = client;
    code.redirectUri = request.queryValue("redirect_uri");
    code.challenge = challenge;
    // grantedScopes, when set, replaces what was asked for. The redirect's scope item and the
    // later token answer both report the replacement.
    code.scopes = grantedScopes.isEmpty() ? scopes : grantedScopes;
    code.nonce = request.queryValue("nonce");
    // A code lives ten minutes on the model clock.
    code.expiry = model.now().addSecs(600);
    const QString value = newToken("4/0A");
    codes.insert(value, code);
    // The redirect carries state first when present, then the code, the granted scopes and two
    // fixed items.
    QList<QPair<QString, QString>> items;
    if (request.hasQueryItem("state"))
        items.append({QStringLiteral("state"), state});
    items.append({QStringLiteral("code"), value});
    items.append({QStringLiteral("scope"), code.scopes.join(QLatin1Char(' '))});
    items.append({QStringLiteral("authuser"), QStringLiteral("0")});
    items.append({QStringLiteral("prompt"), QStringLiteral("consent")});
    return redirect(redirectUri, items);
}

HttpResponse FakeDriveServer::Private::accountChoice(const HttpRequest& request) const
{
    // Each account links back to this same authorization request with login_hint set to it, so
    // following the link passes the hint check in authorize().
    QByteArray body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>fakedrive: choose an account</title>"
                      "</head><body><h1>Choose an account</h1><ul>";
    for (const QString& email : model.accountEmails()) {
        body += "<li><a href=\"" + withParameter(request, "login_hint", email).toHtmlEscaped().toUtf8() + "\">" +
                email.toHtmlEscaped().toUtf8() + "</a></li>";
    }
    body += "</ul><p><a href=\"" + withParameter(request, "cancel", "1").toHtmlEscaped().toUtf8() +
            "\">Cancel</a></p></body></html>";
    HttpResponse r;
    r.setHeader("Content-Type", "text/html; charset=UTF-8");
    r.setHeader("Cache-Control", "no-store");
    r.body = body;
    return r;
}

HttpResponse FakeDriveServer::Private::token(const HttpRequest& request)
{
    if (request.method != "POST")
        return oauthError(405, "invalid_request", "The token endpoint takes POST.");
    if (mediaType(request.header("content-type")) != "application/x-www-form-urlencoded")
        return oauthError(400, "invalid_request", "Content-Type must be application/x-www-form-urlencoded.");
    // '+' in form data means a space. It is turned into %20 before QUrlQuery decodes, so "a+b"
    // reads as "a b".
    const QUrlQuery form(QString::fromUtf8(QByteArray(request.body).replace('+', "%20")));
    auto field = [&](const QString& key) { return form.queryItemValue(key, QUrl::FullyDecoded); };

    QString client = field("client_id");
    QString secret = field("client_secret");
    const QByteArray authorization = request.header("authorization");
    // Well-formed Basic credentials override client_id and client_secret from the form, with each
    // half percent-decoded. A decoded pair with no colon, or with an empty id, leaves the form
    // values in force.
    if (authorization.startsWith("Basic ")) {
        const QByteArray pair = QByteArray::fromBase64(authorization.mid(6).trimmed());
        const qsizetype colon = pair.indexOf(':');
        if (colon > 0) {
            client = QUrl::fromPercentEncoding(pair.left(colon));
            secret = QUrl::fromPercentEncoding(pair.mid(colon + 1));
        }
    }
    if (client.isEmpty() || client != clientId)
        return oauthError(401, "invalid_client", "The OAuth client was not found.");
    // A desktop client must prove itself with its secret; an iOS client has none to send.
    if (!clientSecret.isEmpty() && secret != clientSecret)
        return oauthError(401, "invalid_client", "Unauthorized");
    // A secret sent to a server that has none configured is refused as well.
    if (clientSecret.isEmpty() && !secret.isEmpty())
        return oauthError(401, "invalid_client", "The OAuth client has no secret.");

    const QString grant = field("grant_type");
    QString email;
    QStringList scopes;
    QString refresh;
    QString nonce;
    bool newRefresh = false;
    if (grant == QLatin1String("authorization_code")) {
        const QString value = field("code");
        if (value.isEmpty())
            return oauthError(400, "invalid_request", "Missing required parameter: code");
        // A code is spent by its first use, whatever the outcome.
        const auto it = codes.find(value);
        if (it == codes.end())
            return oauthError(400, "invalid_grant", "Malformed auth code.");
        const AuthorizationCode code = *it;
        codes.erase(it);
        // An expired code and a client mismatch both answer invalid_grant. The redirect_uri must
        // equal the authorization request's decoded value exactly.
        if (code.expiry < model.now() || code.clientId != client)
            return oauthError(400, "invalid_grant", "Bad Request");
        if (field("redirect_uri") != code.redirectUri)
            return oauthError(400, "redirect_uri_mismatch", "Bad Request");
        const QString verifier = field("code_verifier");
        if (verifier.isEmpty())
            return oauthError(400, "invalid_grant", "Missing code verifier.");
        // The verifier is hashed with SHA-256, base64url-encoded without padding and compared with
        // the stored challenge. The verifier must also meet the PKCE text rules itself.
        const QString computed = QString::fromLatin1(
            base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
        if (!isPkceText(verifier) || computed != code.challenge)
            return oauthError(400, "invalid_grant", "Invalid code verifier.");
        email = code.email;
        scopes = code.scopes;
        nonce = code.nonce;
        // Each code exchange issues a new refresh token bound to the email, the scopes and the
        // client.
        refresh = newToken("1//");
        refreshTokens.insert(refresh, {email, scopes, client});
        newRefresh = true;
    } else if (grant == QLatin1String("refresh_token")) {
        refresh = field("refresh_token");
        if (refresh.isEmpty())
            return oauthError(400, "invalid_request", "Missing required parameter: refresh_token");
        const auto it = refreshTokens.constFind(refresh);
        // A refresh token whose account is no longer in the model counts as revoked.
        if (it == refreshTokens.constEnd() || !model.hasAccount(it->email))
            return oauthError(400, "invalid_grant", "Token has been expired or revoked.");
        // A refresh token with no recorded client works for any client. One with a recorded client
        // works only for that client.
        if (!it->clientId.isEmpty() && it->clientId != client)
            return oauthError(401, "unauthorized_client", "Unauthorized");
        email = it->email;
        scopes = it->scopes;
    } else {
        return oauthError(400, "unsupported_grant_type", "Invalid grant_type: " + grant);
    }

    // For both grants the access token records the refresh token, so revoking that access token
    // later also revokes the refresh grant.
    QJsonObject answer{{"access_token", issueAccess(email, tokenLifetime, scopes, refresh)},
                       {"expires_in", tokenLifetime},
                       {"scope", scopes.join(QLatin1Char(' '))},
                       {"token_type", "Bearer"}};
    // Only a code exchange returns refresh_token. A refresh grant leaves the client with the token
    // it already holds.
    if (newRefresh)
        answer.insert("refresh_token", refresh);
    // On a refresh grant nonce stays empty, so that ID token carries no nonce claim. The audience
    // is the client id.
    if (std::any_of(scopes.begin(), scopes.end(), isIdentityScope))
        answer.insert("id_token", QString::fromLatin1(idToken(email, client, nonce)));
    HttpResponse r = jsonResponse(200, answer);
    r.setHeader("Cache-Control", "no-cache, no-store, max-age=0, must-revalidate");
    r.setHeader("Pragma", "no-cache");
    return r;
}

HttpResponse FakeDriveServer::Private::revoke(const HttpRequest& request)
{
    if (request.method != "POST")
        return oauthError(405, "invalid_request", "The revocation endpoint takes POST.");
    // The token is taken from the query string or, failing that, from a form-encoded body.
    QString value = request.queryValue("token");
    if (value.isEmpty())
        value = QUrlQuery(QString::fromUtf8(request.body)).queryItemValue("token", QUrl::FullyDecoded);
    // Refresh tokens are looked up first. A value found in neither table gets invalid_token.
    if (refreshTokens.contains(value)) {
        q->revokeRefreshToken(value);
    } else if (accessTokens.contains(value)) {
        // Revoking an access token ends the grant behind it too.
        const QString refresh = accessTokens.value(value).refreshToken;
        accessTokens.remove(value);
        if (!refresh.isEmpty())
            q->revokeRefreshToken(refresh);
    } else {
        return oauthError(400, "invalid_token", "Token expired or revoked");
    }
    HttpResponse r;
    r.setHeader("Content-Type", "application/json; charset=UTF-8");
    r.body = "{}";
    return r;
}

HttpResponse FakeDriveServer::Private::userInfo(const HttpRequest& request) const
{
    const QByteArray authorization = request.header("authorization");
    const auto it = accessTokens.constFind(QString::fromLatin1(authorization.mid(7).trimmed()));
    // The lookup uses the text after the 7-character "Bearer " prefix. A missing prefix, an
    // unknown token and an expired one all answer 401. A token whose expiry equals the current
    // model time counts as expired.
    if (!authorization.startsWith("Bearer ") || it == accessTokens.constEnd() || it->expiry <= model.now())
        return oauthError(401, "invalid_request", "Invalid Credentials");
    // An account no longer in the model still gets an answer, with its email standing in for the
    // name.
    const FakeAccount* a = model.account(it->email);
    return jsonResponse(200, QJsonObject{{"sub", subjectOf(it->email)},
                                         {"email", it->email},
                                         {"email_verified", true},
                                         {"name", a ? a->displayName : it->email}});
}

}  // namespace fakedrive
