/*
 * Carries out the OAuth calls over one shared QNetworkAccessManager. Every HTTP exchange is built
 * by jsonRequest and finished by handleJsonReply, which turns the reply into a JSON object or an
 * error for the caller's handler. authorize starts a browser session whose redirect leads to
 * exchangeCode. exchangeCode posts the code through performTokenRequest and checks any ID token
 * before a new OAuthState is handed out. refresh reuses performTokenRequest to update the given
 * state, and each callback captures the shared manager rather than the client, so it still works
 * after the client is gone.
 */
#include "googleapi/OAuthClient.h"

#include "googleapi/Jwt.h"
#include "googleapi/NetworkEnd.h"
#include "googleapi/OAuthErrors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace googleapi {
namespace {

// setTransferTimeout aborts a transfer during which no data moves for 60 000 ms.
constexpr int kTransferTimeoutMs = 60000;
using JsonHandler = std::function<void(std::optional<QJsonObject> json, std::optional<platform::Error> error)>;

QNetworkRequest jsonRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    // A redirect could carry a code or a refresh token to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    return request;
}

// The handler holds the manager, so a reply ends and reports even when its client is gone.
// The reply then must not be the manager's child: the manager may die with the handler.
// A reply still open when the application ends is aborted and deleted then, so its manager
// goes with it and stops its network thread.
void handleJsonReply(QNetworkReply* reply, std::shared_ptr<QNetworkAccessManager> network, JsonHandler handler)
{
    reply->setParent(nullptr);
    endWithApplication(reply);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, network, handler = std::move(handler)] {
        // deleteLater only schedules the deletion, so the reply can still be read below; it is
        // freed once control returns to the event loop.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without an HTTP status no answer arrived (for example no connection, or an abort), so
        // the failure is taken from the reply's network error rather than a status.
        if (!status.isValid()) {
            handler(std::nullopt, oauth::networkError(*reply));
            return;
        }
        const QByteArray body = reply->readAll();
        // Any other status, 201 or a 302 redirect included, fails with that status and the body.
        if (status.toInt() != 200) {
            handler(std::nullopt, oauth::httpFailure(status.toInt(), body));
            return;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        // Valid JSON that is not an object, such as an array or a bare string, is rejected like
        // text that does not parse.
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            handler(std::nullopt, oauth::generalError(oauth::invalidJson,
                                                      QStringLiteral("The sign-in service gave an unreadable answer.")));
            return;
        }
        handler(document.object(), std::nullopt);
    });
}

// The code exchange and the ID-token check after an accepted redirect.
void exchangeCode(const OAuthClient& client, const OAuthAuthorizationRequest& request, const QUrl& redirect,
                  const OAuthClient::StateHandler& handler)
{
    const QUrlQuery query(redirect);
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    // An error in the redirect, such as error=access_denied, ends the sign-in before any token
    // request and carries its decoded description.
    if (!error.isEmpty()) {
        handler(nullptr, oauth::oauthError(error, query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded)));
        return;
    }
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // Without an error and without a code the redirect is unusable, and nothing is sent to the
    // token endpoint.
    if (code.isEmpty()) {
        handler(nullptr, oauth::generalError(oauth::invalidAuthorizationResponse,
                                             QStringLiteral("The browser came back without an authorization code.")));
        return;
    }
    OAuthTokenRequest tokenRequest;
    tokenRequest.tokenEndpoint = request.configuration.tokenEndpoint;
    tokenRequest.grantType = QStringLiteral("authorization_code");
    tokenRequest.code = code;
    // request here is the settled copy from authorize, so the redirect URI is the one the browser
    // address named, and the verifier is the one behind that address's challenge.
    tokenRequest.redirectUrl = request.redirectUrl;
    tokenRequest.codeVerifier = request.codeVerifier;
    tokenRequest.clientId = request.clientId;
    tokenRequest.clientSecret = request.clientSecret;
    client.performTokenRequest(tokenRequest, [request, handler](std::optional<OAuthTokenResponse> response,
                                                                std::optional<platform::Error> failure) {
        if (!response) {
            handler(nullptr, failure);
            return;
        }
        QString email;
        // An ID token is optional; without one the state gets an empty email. With one, a token
        // that fails its checks against the issuer, the client ID and the current time fails the
        // whole sign-in, even though access and refresh tokens arrived.
        if (!response->idToken.isEmpty()) {
            platform::Error claimError;
            const auto claims = validatedIdTokenClaims(response->idToken, request.configuration.issuer.toString(),
                                                       request.clientId, QDateTime::currentDateTimeUtc(), &claimError);
            if (!claims) {
                handler(nullptr, claimError);
                return;
            }
            email = claims->value(QLatin1String("email")).toString();
        }
        handler(std::make_shared<OAuthState>(request, *response, email), std::nullopt);
    });
}

}  // namespace

OAuthClient::OAuthClient(std::shared_ptr<QNetworkAccessManager> network)
    : network_(network ? std::move(network) : std::make_shared<QNetworkAccessManager>())
{
}

void OAuthClient::discover(const QUrl& issuer, ConfigurationHandler handler) const
{
    // The issuer is checked before any request, so an insecure one fails at once with no network
    // traffic, and the handler then runs inside discover itself.
    if (!isSecureEndpoint(issuer)) {
        handler(std::nullopt, oauth::generalError(oauth::insecureEndpoint, QStringLiteral("The sign-in service is not secure.")));
        return;
    }
    QNetworkReply* reply = network_->get(jsonRequest(discoveryUrl(issuer)));
    handleJsonReply(reply, network_, [issuer, handler = std::move(handler)](std::optional<QJsonObject> json,
                                                                                      std::optional<platform::Error> error) {
        if (!json) {
            handler(std::nullopt, error);
            return;
        }
        platform::Error documentError;
        auto configuration = OAuthServiceConfiguration::fromDiscoveryDocument(*json, issuer, &documentError);
        if (!configuration)
            handler(std::nullopt, documentError);
        else
            handler(configuration, std::nullopt);
    });
}

std::shared_ptr<platform::WebAuthenticationSession> OAuthClient::authorize(const OAuthAuthorizationRequest& request,
                                                                          StateHandler handler,
                                                                          platform::WebAuthenticationSession::Opener opener,
                                                                          std::chrono::milliseconds timeout) const
{
    // A copy sharing network_ goes into the completion, so the code exchange still works if this
    // client is destroyed while the browser is open.
    OAuthClient client(network_);
    // A loopback redirect gets its port when the session starts listening; the browser's
    // address and the code exchange must both name that one.
    auto settled = std::make_shared<OAuthAuthorizationRequest>(request);
    auto session = std::make_shared<platform::WebAuthenticationSession>(
        [settled](const QUrl& redirectUrl) {
            // The same settled object feeds the completion below, so the redirect written here is
            // the one exchangeCode sends.
            settled->redirectUrl = redirectUrl;
            return settled->authorizationUrl();
        },
        request.redirectUrl, request.state,
        [client, settled, handler = std::move(handler)](std::optional<QUrl> redirect, std::optional<platform::Error> error) {
            if (!redirect) {
                handler(nullptr, error);
                return;
            }
            exchangeCode(client, *settled, *redirect, handler);
        },
        std::move(opener));
    session->setTimeout(timeout);
    session->start();
    return session;
}

void OAuthClient::performTokenRequest(const OAuthTokenRequest& request, TokenHandler handler) const
{
    if (!isSecureEndpoint(request.tokenEndpoint)) {
        handler(std::nullopt, oauth::generalError(oauth::insecureEndpoint, QStringLiteral("The sign-in service is not secure.")));
        return;
    }
    QNetworkRequest httpRequest = jsonRequest(request.tokenEndpoint);
    httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = network_->post(httpRequest, request.formBody());
    handleJsonReply(reply, network_, [handler = std::move(handler)](std::optional<QJsonObject> json,
                                                                               std::optional<platform::Error> error) {
        if (!json) {
            handler(std::nullopt, error);
            return;
        }
        platform::Error responseError;
        // The current UTC time is passed along with the JSON, as the moment the response arrived.
        auto response = OAuthTokenResponse::fromEndpointJson(*json, QDateTime::currentDateTimeUtc(), &responseError);
        if (!response)
            handler(std::nullopt, responseError);
        else
            handler(response, std::nullopt);
    });
}

void OAuthClient::refresh(const std::shared_ptr<OAuthState>& state, StateHandler handler,
                          const QMap<QString, QString>& additionalParameters) const
{
    // A null state and a state whose tokenRefreshRequest gives nothing both end here with the
    // noRefreshToken error, reported before any request is sent.
    const std::optional<OAuthTokenRequest> request = state ? state->tokenRefreshRequest(additionalParameters) : std::nullopt;
    if (!request) {
        handler(nullptr, oauth::generalError(oauth::noRefreshToken,
                                             QStringLiteral("This account cannot renew its authorisation. Please sign in again.")));
        return;
    }
    performTokenRequest(*request, [state, handler = std::move(handler)](std::optional<OAuthTokenResponse> response,
                                                                         std::optional<platform::Error> error) {
        if (!response) {
            handler(nullptr, error);
            return;
        }
        // Only a successful response changes state; on failure the handler gets no state, and the
        // object is left as it was.
        state->update(*response);
        handler(state, std::nullopt);
    });
}

}  // namespace googleapi
