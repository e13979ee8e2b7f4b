// The trial control endpoint of FakeDriveServer: what tests do in-process (faults, token
// revocation, refused connections, a lagging search), over HTTP for a fake run as its own
// program. Its paths lie outside every Drive and sign-in path, and a batch never reaches them.

#include "tools/fakedrive/FakeDriveServerPrivate.h"

#include <QCryptographicHash>
#include <QJsonObject>

namespace fakedrive {

namespace {

// Every control sits under this prefix; control() answers 404 for anything under /fakedrive/
// outside it.
constexpr QLatin1StringView kControlPrefix{"/fakedrive/control/"};
// Upper bound, in seconds, for both refuse and searchLag.
constexpr int kMaxRefusalSeconds = 3600;  // and of a search lag

// Compares the whole of both keys whatever their contents, so the time taken tells nothing.
bool sameKey(const QByteArray& given, const QString& expected)
{
    // Hashing both sides first gives two 32-byte digests, so the loop covers the same length
    // whatever the keys' lengths and never stops early.
    const QByteArray a = QCryptographicHash::hash(given, QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Sha256);
    // OR of the byte-wise XORs: stays zero only when every digest byte matches.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Control errors are a flat object with one error member, unlike googleError's Drive-shaped
// answers.
HttpResponse controlError(int status, const QString& message)
{
    return jsonResponse(status, QJsonObject{{"error", message}});
}

// A blank or whitespace-only body counts as an empty object, so body-less POSTs and DELETEs pass;
// JSON that is not an object, such as an array, gives nullopt.
std::optional<QJsonObject> jsonBody(const HttpRequest& request)
{
    if (request.body.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// The fields of FakeDriveServer::injectFault; what is missing keeps Fault's default.
std::optional<Fault> faultOf(const QJsonObject& o, QString* problem)
{
    // Starts from Fault's defaults; each present key overwrites one field.
    Fault fault;
    // Absent keys succeed untouched. A present key must be a JSON number equal to its own toInt,
    // which refuses fractions such as 2.5, and must lie within low..high inclusive.
    const auto integer = [&](const char* key, int* into, int low, int high) {
        if (!o.contains(QLatin1String(key)))
            return true;
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isDouble() || v.toDouble() != double(v.toInt()) || v.toInt() < low || v.toInt() > high) {
            *problem = QStringLiteral("%1 must be a whole number from %2 to %3").arg(QLatin1String(key)).arg(low).arg(high);
            return false;
        }
        *into = v.toInt();
        return true;
    };
    // Absent keys succeed untouched; a present key must be a JSON boolean, not a string or a
    // number.
    const auto flag = [&](const char* key, bool* into) {
        if (!o.contains(QLatin1String(key)))
            return true;
        if (!o.value(QLatin1String(key)).isBool()) {
            *problem = QStringLiteral("%1 must be true or false").arg(QLatin1String(key));
            return false;
        }
        *into = o.value(QLatin1String(key)).toBool();
        return true;
    };
    // The checks run in this order and stop at the first failure, so problem names only that key;
    // a status of 700 is reported even when count is bad too.
    if (!integer("status", &fault.status, 100, 599) || !integer("count", &fault.count, 0, 1000000)
        || !integer("latencyMs", &fault.latencyMs, 0, 600000) || !flag("drop", &fault.dropConnection)
        || !flag("hold", &fault.holdConnection) || !flag("malformed", &fault.malformedBody)
        || !flag("applied", &fault.applied) || !integer("every", &fault.every, 1, 1000000))
        return std::nullopt;
    // reason is optional; when present it must be a string.
    if (o.contains("reason")) {
        if (!o.value("reason").isString()) {
            *problem = QStringLiteral("reason must be a string");
            return std::nullopt;
        }
        fault.reason = o.value("reason").toString();
    }
    return fault;
}

}  // namespace

// Matches "/fakedrive" itself and everything below "/fakedrive/", but not a path such as
// "/fakedrivex", which lacks the slash.
bool FakeDriveServer::Private::isControlPath(const QString& path)
{
    return path.startsWith(QLatin1String("/fakedrive/")) || path == QLatin1String("/fakedrive");
}

// Checks run in order: control off, then key and Authorization, then path, then body, then the
// named control. Because the key is checked before the path, without it every path answers the
// same 403.
HttpResponse FakeDriveServer::Private::control(const HttpRequest& request, std::function<void()>* after)
{
    // Off, the endpoint does not exist.
    if (controlKey.isEmpty())
        return googleError(404, "notFound", QStringLiteral("No such endpoint: %1 %2")
                                                .arg(QString::fromLatin1(request.method), request.path));
    // A request carrying Authorization is refused even with the right key, so Drive credentials
    // and the control key are never accepted together.
    if (request.hasHeader("authorization") || !sameKey(request.header("x-fakedrive-control"), controlKey))
        return controlError(403, "the control endpoint needs its key in X-Fakedrive-Control, and no Authorization");
    if (!request.path.startsWith(kControlPrefix))
        return controlError(404, "no such control");
    // The control name is the rest of the path, e.g. "faults" for /fakedrive/control/faults.
    const QString what = request.path.mid(kControlPrefix.size());
    // The body is parsed before any control is picked, so a malformed body gets 400 even on a
    // DELETE of the faults.
    const std::optional<QJsonObject> body = jsonBody(request);
    if (!body)
        return controlError(400, "the body must be a JSON object");

    if (what == QLatin1String("faults")) {
        // DELETE clears the injected faults; the body's contents are ignored.
        if (request.method == "DELETE") {
            q->clearFaults();
            return jsonResponse(200, {});
        }
        if (request.method != "POST")
            return controlError(405, "faults takes POST (inject) or DELETE (clear)");
        QString problem;
        const std::optional<Fault> fault = faultOf(*body, &problem);
        if (!fault)
            return controlError(400, problem);
        // path is required: a non-empty string that compiles as a regular expression.
        const QString pattern = body->value("path").toString();
        if (!body->value("path").isString() || pattern.isEmpty() || !QRegularExpression(pattern).isValid())
            return controlError(400, "path must be a regular expression");
        // method is optional; when absent, an empty string is passed to injectFault.
        if (body->contains("method") && !body->value("method").isString())
            return controlError(400, "method must be a string");
        q->injectFault(body->value("method").toString(), pattern, *fault);
        return jsonResponse(200, {});
    }
    if (what == QLatin1String("revoke")) {
        if (request.method != "POST")
            return controlError(405, "revoke takes POST");
        // A missing email reads as an empty string and meets the same 404 as an unknown account.
        const QString email = body->value("email").toString();
        if (!model.hasAccount(email))
            return controlError(404, "no account " + email);
        // The answer reports whatever revokeAccount returns under "revoked".
        return jsonResponse(200, QJsonObject{{"revoked", q->revokeAccount(email)}});
    }
    if (what == QLatin1String("refuse")) {
        if (request.method != "POST")
            return controlError(405, "refuse takes POST");
        const QJsonValue seconds = body->value("seconds");
        // seconds may be fractional but must be above zero and at most kMaxRefusalSeconds.
        if (!seconds.isDouble() || seconds.toDouble() <= 0 || seconds.toDouble() > kMaxRefusalSeconds)
            return controlError(400, QStringLiteral("seconds must be above 0 and at most %1").arg(kMaxRefusalSeconds));
        // Milliseconds truncated toward zero: 1.5 seconds gives 1500.
        const int ms = int(seconds.toDouble() * 1000);
        // After this answer has left: the refusal closes every connection, this one too.
        *after = [this, ms] { q->refuseConnections(ms); };
        return jsonResponse(200, {});
    }
    if (what == QLatin1String("searchLag")) {
        if (request.method != "POST")
            return controlError(405, "searchLag takes POST");
        const QJsonValue seconds = body->value("seconds");
        // Unlike refuse, a lag of zero is accepted.
        if (!seconds.isDouble() || seconds.toDouble() < 0 || seconds.toDouble() > kMaxRefusalSeconds)
            return controlError(400, QStringLiteral("seconds must be from 0 to %1").arg(kMaxRefusalSeconds));
        // Same conversion as for refuse: 2.25 seconds gives 2250 ms.
        q->setSearchLag(int(seconds.toDouble() * 1000));
        return jsonResponse(200, {});
    }
    return controlError(404, "no such control");
}

// An empty key turns the endpoint off again, since control() then answers 404.
void FakeDriveServer::enableControl(const QString& key)
{
    d->controlKey = key;
}

// The base URL's text followed by the control prefix.
QUrl FakeDriveServer::controlUrl() const
{
    return QUrl(baseUrl().toString() + kControlPrefix);
}

}  // namespace fakedrive
