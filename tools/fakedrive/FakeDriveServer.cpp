/*
 * Serves a local HTTP imitation of the Drive v3, batch, upload and OAuth endpoints, backed by an
 * in-memory model and token tables held in Private. Each accepted socket becomes an HttpConnection
 * whose complete requests reach handle(). handle() answers trial-control paths directly; every
 * other request is logged, checked against the injected fault rules, routed to an endpoint handler
 * and answered, possibly after a delay. The public FakeDriveServer methods only adjust that shared
 * state: accounts, tokens, files, faults, the log and connection refusal. listen() must succeed
 * before baseUrl() and the endpoint URLs carry a real port.
 */
#include "tools/fakedrive/FakeDriveServer.h"

#include "tools/fakedrive/FakeDriveServerPrivate.h"
#include "tools/fakedrive/Multipart.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>

namespace fakedrive {

namespace {

// Gives the status word for an error body. 413 and 416 share OUT_OF_RANGE. Unlisted codes fall
// back by class, so 502 gives INTERNAL and 418 gives FAILED_PRECONDITION.
QString statusText(int status)
{
    switch (status) {
    case 400: return "INVALID_ARGUMENT";
    case 401: return "UNAUTHENTICATED";
    case 403: return "PERMISSION_DENIED";
    case 404: return "NOT_FOUND";
    case 409: return "ALREADY_EXISTS";
    case 412: return "FAILED_PRECONDITION";
    case 413: return "OUT_OF_RANGE";
    case 416: return "OUT_OF_RANGE";
    case 429: return "RESOURCE_EXHAUSTED";
    case 500: return "INTERNAL";
    case 501: return "UNIMPLEMENTED";
    case 503: return "UNAVAILABLE";
    default: return status >= 500 ? "INTERNAL" : "FAILED_PRECONDITION";
    }
}

// An unknown reason becomes its own message, so "quotaExceeded" yields "quotaExceeded".
QString defaultMessage(const QString& reason)
{
    static const QHash<QString, QString> messages = {
        {"backendError", "Internal Error"},
        {"internalError", "Internal Error"},
        {"userRateLimitExceeded", "User Rate Limit Exceeded"},
        {"rateLimitExceeded", "Rate Limit Exceeded"},
        {"sharingRateLimitExceeded", "Sharing Rate Limit Exceeded"},
        {"dailyLimitExceeded", "Daily Limit Exceeded"},
        {"notFound", "File not found."},
        {"badRequest", "Bad Request"},
        {"authError", "Invalid Credentials"},
        {"insufficientPermissions", "Insufficient Permission"},
    };
    return messages.value(reason, reason);
}

// Query parameters whose values are credentials; the log never holds them.
QByteArray redactQuery(const QByteArray& rawQuery)
{
    // Keys match the text before the first '=' exactly and case-sensitively. Only the value is
    // replaced, and the order of items is kept. Items without '=', or starting with it, pass
    // unchanged: "code=abc&state=x" becomes "code=REDACTED&state=x".
    static const QList<QByteArray> secret = {"access_token", "token", "code", "refresh_token",
                                             "client_secret", "code_verifier", "id_token"};
    if (rawQuery.isEmpty())
        return rawQuery;
    QList<QByteArray> items = rawQuery.split('&');
    for (QByteArray& item : items) {
        const qsizetype eq = item.indexOf('=');
        if (eq > 0 && secret.contains(item.left(eq)))
            item = item.left(eq) + "=REDACTED";
    }
    return items.join('&');
}

}  // namespace

// Only status, content type and a compact body are set; every other field keeps the HttpResponse
// default.
HttpResponse jsonResponse(int status, const QJsonObject& body)
{
    HttpResponse r;
    r.status = status;
    r.setHeader("Content-Type", "application/json; charset=UTF-8");
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

// Builds the nested error envelope with exactly one errors item. That item's domain is usageLimits
// for the quota reasons and global for all others. location and locationType appear only when a
// location is given, and locationType defaults to parameter.
HttpResponse googleError(int status, const QString& reason, const QString& message, const QString& location,
                         const QString& locationType)
{
    static const QStringList usageReasons = {"userRateLimitExceeded", "rateLimitExceeded", "dailyLimitExceeded",
                                             "sharingRateLimitExceeded", "quotaExceeded"};
    QJsonObject item{{"domain", usageReasons.contains(reason) ? "usageLimits" : "global"},
                     {"reason", reason},
                     {"message", message}};
    if (!location.isEmpty()) {
        item.insert("location", location);
        item.insert("locationType", locationType.isEmpty() ? QStringLiteral("parameter") : locationType);
    }
    HttpResponse r = jsonResponse(status, QJsonObject{{"error", QJsonObject{{"code", status},
                                                                            {"message", message},
                                                                            {"errors", QJsonArray{item}},
                                                                            {"status", statusText(status)}}}});
    // Only 401 responses get the bearer challenge header.
    if (status == 401)
        r.setHeader("WWW-Authenticate", "Bearer realm=\"https://accounts.google.com/\", error=\"invalid_token\"");
    return r;
}

// Flat error/error_description shape used for /token and /revoke, with caching forbidden.
HttpResponse oauthError(int status, const QString& error, const QString& description)
{
    HttpResponse r = jsonResponse(status, QJsonObject{{"error", error}, {"error_description", description}});
    r.setHeader("Cache-Control", "no-cache, no-store, max-age=0, must-revalidate");
    return r;
}

// ---- Private: plumbing

void FakeDriveServer::Private::accept()
{
    // Drains every pending socket, since one newConnection signal can stand for several. Complete
    // requests go to handle(). Requests refused part-way are logged from what was read, with no
    // batch id. The request head is offered to uploadSink().
    while (QTcpSocket* socket = tcp->nextPendingConnection()) {
        new HttpConnection(
            socket, maxBodySize,
            [this](HttpConnection* c, const HttpRequest& r) { handle(c, r); },
            [this](const HttpRequest& partial, int) {
                // Refused before it was whole: logged with what could be read of it.
                append(logEntry(partial, {}));
            },
            q, [this](const HttpRequest& head) { return uploadSink(head); });
    }
}

// Control paths bypass logging and faults, and their connection closes after the answer. Their
// follow-up action runs from the event loop, after respond() has been called.
void FakeDriveServer::Private::handle(HttpConnection* connection, const HttpRequest& request)
{
    // Trial control is no Drive traffic: never logged, never hit by a fault.
    if (isControlPath(request.path)) {
        std::function<void()> after;
        HttpResponse response = control(request, &after);
        response.closeAfter = true;
        connection->respond(response);
        if (after)
            QTimer::singleShot(0, q, std::move(after));
        return;
    }
    append(logEntry(request, {}));
    const QString method = QString::fromLatin1(request.method);
    const std::optional<Fault> fault = takeFault(method, request.path);
    // A fault carrying only latency does not count as failing: the request is served normally,
    // just late.
    const bool failing = fault
        && (fault->holdConnection || fault->dropConnection || fault->malformedBody || fault->body
            || fault->status >= 400);
    HttpResponse response;
    bool drop = false;
    // With applied, the real handler still changes the model while the client is shown the fault.
    // A create can then succeed on the server yet report 503.
    if (!failing || fault->applied) {
        response = route(request, &drop);
        response.dropConnection = response.dropConnection || drop;
    }
    // No response is ever sent; the request has already been logged and routed when applied was
    // set.
    if (failing && fault->holdConnection)
        return;  // the connection stays open until the client gives up
    if (failing)
        response = faultResponse(*fault, request.path);
    // Latency applies to fault and normal responses alike.
    const int latency = fault ? fault->latencyMs : 0;
    if (latency <= 0) {
        connection->respond(response);
        return;
    }
    // QPointer guards against the connection being destroyed during the delay; the response is
    // captured by value.
    QTimer::singleShot(latency, connection, [c = QPointer<HttpConnection>(connection), response] {
        if (c)
            c->respond(response);
    });
}

// Rules are tried in insertion order, and the first one that fires wins. An empty method matches
// any method. The path regex searches anywhere in the path unless it is anchored. matched counts
// every match, and the rule fires on every Nth: every=3 fires on matches 3, 6 and 9. Values of
// every at or below zero act as 1. remaining drops only when the rule fires. A rule that matches
// but is not due lets later rules be tried.
std::optional<Fault> FakeDriveServer::Private::takeFault(const QString& method, const QString& path)
{
    for (FaultRule& rule : faults) {
        if (rule.remaining <= 0)
            continue;
        if (!rule.method.isEmpty() && rule.method.compare(method, Qt::CaseInsensitive) != 0)
            continue;
        if (!rule.path.match(path).hasMatch())
            continue;
        if (++rule.matched % std::max(1, rule.fault.every) != 0)
            continue;
        --rule.remaining;
        return rule.fault;
    }
    return std::nullopt;
}

// Precedence runs: drop, then a custom body, then a malformed body, then a shaped error. A custom
// body uses fault.status unchanged. Other cases treat a status below 400 as 500, so status 0 with
// reason backendError gives 500 "Internal Error".
HttpResponse FakeDriveServer::Private::faultResponse(const Fault& fault, const QString& path) const
{
    HttpResponse r;
    if (fault.dropConnection) {
        r.dropConnection = true;
        return r;
    }
    if (fault.body) {
        r.status = fault.status;
        r.setHeader("Content-Type", "application/json; charset=UTF-8");
        r.body = *fault.body;
        return r;
    }
    const int status = fault.status >= 400 ? fault.status : 500;
    if (fault.malformedBody) {
        r.status = status;
        r.setHeader("Content-Type", "application/json; charset=UTF-8");
        // The body is cut off so a client's JSON parser fails on it.
        r.body = "{\"error\": {\"code\": " + QByteArray::number(status) + ", \"message\": <html>truncated";
        return r;
    }
    // OAuth endpoints get the flat OAuth error shape; every other path gets the Drive envelope.
    if (path == QLatin1String("/token") || path == QLatin1String("/revoke"))
        return oauthError(status, fault.reason, defaultMessage(fault.reason));
    return googleError(status, fault.reason, defaultMessage(fault.reason));
}

// Only the exact "Bearer " prefix, seven characters long, is recognised. Unknown tokens give the
// email of a default-constructed entry.
QString FakeDriveServer::Private::accountOf(const QByteArray& authorization) const
{
    if (!authorization.startsWith("Bearer "))
        return {};
    return accessTokens.value(QString::fromLatin1(authorization.mid(7).trimmed())).email;
}

// authorized records only that an Authorization header was present, even for unknown tokens.
// jsonBody is set only for an application/json body that parses as an object or array; otherwise
// it stays undefined.
RequestLogEntry FakeDriveServer::Private::logEntry(const HttpRequest& request, const QString& batchId) const
{
    RequestLogEntry e;
    e.method = QString::fromLatin1(request.method);
    e.path = request.path;
    e.rawQuery = QString::fromLatin1(redactQuery(request.rawQuery));
    e.contentType = QString::fromLatin1(request.header("content-type"));
    const QByteArray authorization = request.header("authorization");
    e.authorized = !authorization.isEmpty();
    e.account = accountOf(authorization);
    e.bodySize = request.bodySize();
    e.batchId = batchId;
    if (mediaType(request.header("content-type")) == "application/json" && !request.body.isEmpty()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error == QJsonParseError::NoError)
            e.jsonBody = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    return e;
}

// Every entry goes to the in-memory log. The file line is written only when a path was configured.
// Null and undefined bodies are omitted, as is an empty batch id.
void FakeDriveServer::Private::append(const RequestLogEntry& e)
{
    log.append(e);
    if (logFilePath.isEmpty())
        return;
    QJsonObject line{{"time", FakeDriveModel::rfc3339(QDateTime::currentDateTimeUtc())},
                     {"port", int(port)},
                     {"method", e.method},
                     {"path", e.path},
                     {"rawQuery", e.rawQuery},
                     {"contentType", e.contentType},
                     {"authorized", e.authorized},
                     {"account", e.account},
                     {"bodySize", e.bodySize}};
    if (!e.jsonBody.isUndefined() && !e.jsonBody.isNull())
        line.insert("jsonBody", e.jsonBody);
    if (!e.batchId.isEmpty())
        line.insert("batchId", e.batchId);
    // The file is reopened for each line, so no handle is held between requests.
    QFile file(logFilePath);
    // One write per line with O_APPEND, so servers in parallel test processes do not interleave.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

// Exact paths are checked first, then the upload, Drive and preview prefixes. Anything else gets a
// 404 naming the method and path. The certs endpoint always lists no keys.
HttpResponse FakeDriveServer::Private::route(const HttpRequest& request, bool* drop)
{
    const QString& path = request.path;
    const QByteArray& method = request.method;
    if (path == QLatin1String("/.well-known/openid-configuration"))
        return method == "GET" ? discovery() : googleError(405, "methodNotAllowed", "Method not allowed.");
    if (path == QLatin1String("/o/oauth2/v2/auth") || path == QLatin1String("/o/oauth2/auth"))
        return authorize(request);
    if (path == QLatin1String("/token"))
        return token(request);
    if (path == QLatin1String("/revoke"))
        return revoke(request);
    if (path == QLatin1String("/v1/userinfo"))
        return userInfo(request);
    if (path == QLatin1String("/oauth2/v3/certs"))
        return jsonResponse(200, QJsonObject{{"keys", QJsonArray{}}});
    if (path == QLatin1String("/batch/drive/v3") || path == QLatin1String("/batch"))
        return batch(request, drop);
    if (path.startsWith(QLatin1String("/upload/drive/v3/")))
        return upload(request);
    if (path.startsWith(QLatin1String("/drive/v3/")))
        return drive(request);
    if (isPreviewPath(path))
        return preview(request);
    return googleError(404, "notFound", QStringLiteral("No such endpoint: %1 %2").arg(QString::fromLatin1(method), path));
}

// Checks method, content type, parse result and a part count of one to 100 before anything runs.
// The batch id counter advances only after these checks pass.
HttpResponse FakeDriveServer::Private::batch(const HttpRequest& request, bool* drop)
{
    if (request.method != "POST")
        return googleError(405, "methodNotAllowed", "A batch request must be a POST.");
    const QByteArray contentType = request.header("content-type");
    if (mediaType(contentType) != "multipart/mixed")
        return googleError(400, "badContent", "A batch request must be multipart/mixed.");
    QString error;
    const auto parts = parseMultipart(contentType, request.body, &error);
    if (!parts)
        return googleError(400, "badContent", "Malformed batch body: " + error);
    if (parts->isEmpty())
        return googleError(400, "badRequest", "A batch request needs at least one part.");
    if (parts->size() > 100)
        return googleError(400, "batchSizeTooLarge", "A batch request may contain at most 100 calls.");

    const QString batchId = QStringLiteral("batch-%1").arg(++batchCounter);
    const QByteArray outerAuthorization = request.header("authorization");
    QList<MimePart> answers;
    for (qsizetype i = 0; i < parts->size(); ++i) {
        const MimePart& part = parts->at(i);
        // Angle brackets are stripped from Content-ID. A part without one is numbered from 1 by
        // position, so the third part answers as "<response-3>".
        QByteArray contentId = part.header("content-id").trimmed();
        if (contentId.startsWith('<') && contentId.endsWith('>'))
            contentId = contentId.mid(1, contentId.size() - 2);
        if (contentId.isEmpty())
            contentId = QByteArray::number(i + 1);
        HttpResponse inner;
        QString partError;
        std::optional<HttpRequest> embedded;
        if (mediaType(part.header("content-type")) != "application/http")
            partError = "A batch part must be application/http.";
        else
            embedded = parseEmbeddedRequest(part.body, &partError);
        if (embedded) {
            // A part without its own Authorization header inherits the outer one.
            if (!embedded->hasHeader("authorization") && !outerAuthorization.isEmpty())
                embedded->headers.append({"authorization", outerAuthorization});
            append(logEntry(*embedded, batchId));
            const std::optional<Fault> fault = takeFault(QString::fromLatin1(embedded->method), embedded->path);
            // holdConnection and latency are ignored inside a batch: a fault with only those flags
            // lets the part run normally.
            const bool failing =
                fault && (fault->dropConnection || fault->malformedBody || fault->body || fault->status >= 400);
            // Under applied, the real Drive handler runs only for its effect on the model; its
            // answer is discarded.
            if (failing && fault->applied && embedded->path.startsWith(QLatin1String("/drive/v3/")))
                drive(*embedded);
            // A dropped part abandons the whole batch response. Parts before it have already
            // changed the model and been logged.
            if (fault && fault->dropConnection) {
                *drop = true;
                return {};
            }
            if (failing)
                inner = faultResponse(*fault, embedded->path);
            else if (!embedded->path.startsWith(QLatin1String("/drive/v3/")))
                inner = googleError(400, "badRequest", "A batch may hold only Drive v3 calls, and no uploads.");
            else
                inner = drive(*embedded);
        } else {
            inner = googleError(400, "badContent", partError);
        }
        MimePart answer;
        answer.headers = {{"Content-Type", "application/http"}, {"Content-ID", "<response-" + contentId + ">"}};
        answer.body = serializeEmbeddedResponse(inner);
        answers.append(answer);
    }
    // Google answers parts in no fixed order; clients must match them by Content-ID.
    std::shuffle(answers.begin(), answers.end(), *QRandomGenerator::global());
    // The boundary is a random 64-bit number in base 36, so it differs on every response.
    const QByteArray boundary = "batch_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    HttpResponse r;
    r.setHeader("Content-Type", "multipart/mixed; boundary=" + boundary);
    r.body = buildMultipart(boundary, answers);
    return r;
}

// ---- FakeDriveServer

FakeDriveServer::FakeDriveServer(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this))
{
    // The request log file path comes from FAKEDRIVE_REQUEST_LOG; when it is unset, only the
    // in-memory log is kept.
    d->logFilePath = qEnvironmentVariable("FAKEDRIVE_REQUEST_LOG");
    // idTokenKey is 32 bytes drawn from the system random generator, so it differs for each server
    // instance.
    QByteArray key(32, Qt::Uninitialized);
    for (char& c : key)
        c = char(QRandomGenerator::system()->bounded(256));
    d->idTokenKey = key;
}

FakeDriveServer::~FakeDriveServer() = default;

// The QTcpServer is created once and reused on later calls. It binds to loopback only. Port 0
// picks a free port, and the real port is stored. On failure false is returned and the stored port
// is unchanged.
bool FakeDriveServer::listen(quint16 port)
{
    if (!d->tcp) {
        d->tcp = new QTcpServer(this);
        connect(d->tcp, &QTcpServer::newConnection, this, [this] { d->accept(); });
    }
    if (!d->tcp->listen(QHostAddress::LocalHost, port))
        return false;
    d->port = d->tcp->serverPort();
    return true;
}

QUrl FakeDriveServer::baseUrl() const
{
    // The port is 0 until listen() succeeds.
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(d->port));
}

// Does nothing before a successful listen(). The first call closes the listener and aborts the
// open connections that are direct children. A repeated call only sets a new end time. Negative ms
// act as 0.
void FakeDriveServer::refuseConnections(int ms)
{
    if (!d->tcp || d->port == 0)
        return;
    if (!d->refusing) {
        d->refusing = true;
        d->tcp->close();
        // Kept-alive connections would otherwise go on serving the client.
        for (HttpConnection* connection : findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly))
            connection->abort();
    }
    // A later call sets a new end: 0 ends the refusal now.
    const quint64 generation = ++d->refusalGeneration;
    // Only the latest call's timer reopens the port. After refuseConnections(1000) and then
    // refuseConnections(200) 100 ms later, the first timer sees a stale generation and does
    // nothing, and listening resumes at about 300 ms.
    QTimer::singleShot(std::max(0, ms), this, [this, generation] {
        if (generation == d->refusalGeneration)
            d->listenAgain();
    });
}

bool FakeDriveServer::isRefusingConnections() const { return d->refusing; }

void FakeDriveServer::setSearchLag(int ms)
{
    d->searchLagMs = std::max(0, ms);
}

// Reopens on the same port, retrying every 50 ms until the bind succeeds. Retrying stops once
// refusal has ended or the listener is up again.
void FakeDriveServer::Private::listenAgain()
{
    if (!refusing || tcp->isListening())
        return;
    if (tcp->listen(QHostAddress::LocalHost, port)) {
        refusing = false;
        return;
    }
    // The port may still be held for a moment by a socket being torn down.
    QTimer::singleShot(50, q, [this] { listenAgain(); });
}

// Only access tokens are removed; the account's refresh tokens still work, so a client can
// refresh.
void FakeDriveServer::dropAccessTokens(const QString& email)
{
    d->accessTokens.removeIf([&](const auto& entry) { return entry.value().email == email; });
}

// Removes both access and refresh tokens for the account and returns how many of both were removed
// together.
int FakeDriveServer::revokeAccount(const QString& email)
{
    int revoked = 0;
    for (auto it = d->accessTokens.begin(); it != d->accessTokens.end();) {
        if (it->email == email) {
            it = d->accessTokens.erase(it);
            ++revoked;
        } else {
            ++it;
        }
    }
    for (auto it = d->refreshTokens.begin(); it != d->refreshTokens.end();) {
        if (it->email == email) {
            it = d->refreshTokens.erase(it);
            ++revoked;
        } else {
            ++it;
        }
    }
    return revoked;
}

// The trailing slash lets relative paths resolve under /drive/v3/ instead of replacing its last
// segment.
QUrl FakeDriveServer::apiRoot() const { return QUrl(baseUrl().toString() + "/drive/v3/"); }
QUrl FakeDriveServer::uploadRoot() const { return QUrl(baseUrl().toString() + "/upload/drive/v3/"); }
QUrl FakeDriveServer::batchUrl() const { return QUrl(baseUrl().toString() + "/batch/drive/v3"); }
QUrl FakeDriveServer::issuer() const { return baseUrl(); }
QUrl FakeDriveServer::authorizationEndpoint() const { return QUrl(baseUrl().toString() + "/o/oauth2/v2/auth"); }
QUrl FakeDriveServer::tokenEndpoint() const { return QUrl(baseUrl().toString() + "/token"); }
QUrl FakeDriveServer::revocationEndpoint() const { return QUrl(baseUrl().toString() + "/revoke"); }
QUrl FakeDriveServer::userInfoEndpoint() const { return QUrl(baseUrl().toString() + "/v1/userinfo"); }
FakeDriveModel& FakeDriveServer::model() { return d->model; }
const FakeDriveModel& FakeDriveServer::model() const { return d->model; }
// Reads and sets the model's clock, not the wall clock.
QDateTime FakeDriveServer::now() const { return d->model.now(); }
void FakeDriveServer::setNow(const QDateTime& now) { d->model.setNow(now); }

void FakeDriveServer::addAccount(const QString& email)
{
    d->model.addAccount(email);
}

// Adds the account first if it is new, and records no refresh token for the access token.
QString FakeDriveServer::issueAccessToken(const QString& email, qint64 lifetimeSeconds, const QStringList& scopes)
{
    d->model.addAccount(email);
    return d->issueAccess(email, lifetimeSeconds, scopes, {});
}

QString FakeDriveServer::issueRefreshToken(const QString& email)
{
    d->model.addAccount(email);
    // The refresh token's scopes are fixed at the Drive scope, openid and userinfo.email.
    const QString token = d->newToken("1//");
    // No client recorded: it refreshes for whichever client the server accepts by then.
    d->refreshTokens.insert(token, {email, {kDriveScope, "openid", "https://www.googleapis.com/auth/userinfo.email"}, {}});
    return token;
}

// Also removes every access token minted from that refresh token.
void FakeDriveServer::revokeRefreshToken(const QString& refreshToken)
{
    d->refreshTokens.remove(refreshToken);
    for (auto it = d->accessTokens.begin(); it != d->accessTokens.end();) {
        if (it->refreshToken == refreshToken)
            it = d->accessTokens.erase(it);
        else
            ++it;
    }
}

void FakeDriveServer::setTokenLifetime(qint64 seconds) { d->tokenLifetime = seconds; }
QString FakeDriveServer::clientId() const { return d->clientId; }
void FakeDriveServer::setClientId(const QString& id) { d->clientId = id; }
QString FakeDriveServer::clientSecret() const { return d->clientSecret; }
void FakeDriveServer::setClientSecret(const QString& secret) { d->clientSecret = secret; }
void FakeDriveServer::setSignInAccount(const QString& email) { d->signInAccount = email; }
void FakeDriveServer::setSignInDenied(bool denied) { d->signInDenied = denied; }
void FakeDriveServer::setSignInAccounts(const QStringList& emails) { d->signInTurns = emails; }
void FakeDriveServer::setAccountChooser(bool shown) { d->accountChooser = shown; }
void FakeDriveServer::setGrantedScopes(const QStringList& scopes) { d->grantedScopes = scopes; }

// Returns an empty id and logs a warning when the model refuses the resource.
QString FakeDriveServer::addFile(const QString& email, const QJsonObject& fileResource)
{
    d->model.addAccount(email);
    QString error;
    const QString id = d->model.addFile(email, fileResource, &error);
    if (id.isEmpty())
        qWarning("fakedrive: addFile refused: %s", qPrintable(error));
    return id;
}

QJsonObject FakeDriveServer::file(const QString& email, const QString& id) const
{
    const FakeFile* f = d->model.findFile(email, id);
    return f ? d->model.resource(email, *f) : QJsonObject();
}

QStringList FakeDriveServer::childrenOf(const QString& email, const QString& folderId) const
{
    return d->model.childrenOf(email, folderId);
}

void FakeDriveServer::deleteFile(const QString& email, const QString& id)
{
    d->model.deleteFile(email, id);
}

QByteArray FakeDriveServer::content(const QString& email, const QString& id) const
{
    const FakeFile* f = d->model.findFile(email, id);
    return f ? d->model.bytesOf(*f) : QByteArray();
}

// Unknown ids are ignored. Size follows the bytes only for plain files, not folders or Google
// types. Every call bumps version, sets modifiedTime from the model clock and touches the account.
void FakeDriveServer::setContent(const QString& email, const QString& id, const QByteArray& bytes)
{
    FakeFile* f = d->model.findFile(email, id);
    if (!f)
        return;
    f->content = bytes;
    if (!f->isFolder() && !f->isGoogleType())
        f->size = bytes.size();
    ++f->version;
    f->modifiedTime = d->model.now();
    d->model.touch(email);
}

void FakeDriveServer::setExportSizeLimit(qint64 bytes) { d->exportSizeLimit = bytes; }
void FakeDriveServer::setMaxBodySize(qint64 bytes) { d->maxBodySize = bytes; }
// Granularity is clamped to at least 1 byte.
void FakeDriveServer::setResumableChunkGranularity(qint64 bytes) { d->chunkGranularity = std::max<qint64>(1, bytes); }

void FakeDriveServer::injectFault(const QString& method, const QString& pathPattern, const Fault& fault)
{
    // Rules keep insertion order, so earlier rules take priority. remaining starts at the count,
    // clamped at zero, so a count of 0 or less never fires.
    d->faults.append({method, QRegularExpression(pathPattern), fault, std::max(0, fault.count)});
}

void FakeDriveServer::clearFaults() { d->faults.clear(); }
// Returns a copy. Clearing it leaves the log file untouched.
QList<RequestLogEntry> FakeDriveServer::requestLog() const { return d->log; }
void FakeDriveServer::clearRequestLog() { d->log.clear(); }
QString FakeDriveServer::checkConsistency() const { return d->model.checkConsistency(); }

bool FakeDriveServer::loadSeed(const QJsonObject& seed, QString* error)
{
    // clientId is applied before the model loads, so it stays set even when loading fails.
    if (seed.contains("clientId"))
        d->clientId = seed.value("clientId").toString();
    if (!d->model.loadSeed(seed, error))
        return false;
    // Fixed tokens, so a manual run can be pointed at the server without a sign-in.
    for (const QJsonValue& av : seed.value("accounts").toArray()) {
        const QJsonObject a = av.toObject();
        const QString email = a.value("email").toString();
        if (a.contains("accessToken"))
            d->accessTokens.insert(a.value("accessToken").toString(),
                                   {email, QDateTime::currentDateTimeUtc().addYears(10), {kDriveScope}, {}});
        if (a.contains("refreshToken"))
            d->refreshTokens.insert(a.value("refreshToken").toString(),
                                    {email, {kDriveScope, "openid", "https://www.googleapis.com/auth/userinfo.email"}, {}});
    }
    return true;
}

}  // namespace fakedrive
