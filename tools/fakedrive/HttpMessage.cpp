/*
 * Implements the request and response helpers: header lookup, query decoding and target splitting
 * for requests, and header setting and wire serialization for responses. Request lookups compare
 * names exactly, so callers must pass lower-case names to match how request headers are stored.
 * Response lookups ignore case, because handlers set names in any spelling. serialize() writes
 * Content-Length itself from the body and drops any length a handler set.
 */
#include "tools/fakedrive/HttpMessage.h"

#include <QUrl>

namespace fakedrive {

// Returns the first match's value. An absent header and one with an empty value both give an empty
// array, and hasHeader tells them apart.
QByteArray HttpRequest::header(const QByteArray& lowerName) const
{
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& lowerName) const
{
    for (const auto& h : headers)
        if (h.first == lowerName)
            return true;
    return false;
}

QUrlQuery HttpRequest::query() const
{
    return QUrlQuery(QString::fromLatin1(rawQuery));
}

QString HttpRequest::queryValue(const QString& key) const
{
    // '+' is a space in form-encoded queries; QUrlQuery leaves it alone.
    const QByteArray spaced = QByteArray(rawQuery).replace('+', "%20");
    // For rawQuery "q=a+b%2B", spaced is "q=a%20b%2B" and the result is "a b+". A literal plus
    // must therefore arrive as %2B.
    return QUrlQuery(QString::fromLatin1(spaced)).queryItemValue(key, QUrl::FullyDecoded);
}

bool HttpRequest::hasQueryItem(const QString& key) const
{
    return query().hasQueryItem(key);
}

// target keeps the line as given even when false is returned. path and rawQuery change only on
// success.
bool HttpRequest::setTarget(const QByteArray& t)
{
    target = t;
    QByteArray rest = t;
    if (rest.startsWith("http://") || rest.startsWith("https://")) {
        const qsizetype schemeEnd = rest.indexOf("//") + 2;
        const qsizetype slash = rest.indexOf('/', schemeEnd);
        rest = slash < 0 ? QByteArray("/") : rest.mid(slash);
    }
    if (!rest.startsWith('/'))
        return false;
    const qsizetype q = rest.indexOf('?');
    const QByteArray rawPath = q < 0 ? rest : rest.left(q);
    rawQuery = q < 0 ? QByteArray() : rest.mid(q + 1);
    // Only the query is cut at '#', so a fragment after the query never reaches rawQuery.
    const qsizetype hash = rawQuery.indexOf('#');
    if (hash >= 0)
        rawQuery.truncate(hash);
    path = QUrl::fromPercentEncoding(rawPath);
    return true;
}

// Replaces the value of the first header whose name matches regardless of case, keeping its
// position and first spelling. Otherwise the header is appended.
void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QByteArray HttpResponse::serialize() const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) {
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            continue;
        out += name + ": " + value + "\r\n";
    }
    // 1xx, 204 and 304 carry no body and no length.
    if (status >= 200 && status != 204 && status != 304)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (closeAfter)
        out += "Connection: close\r\n";
    out += "\r\n";
    // The body is sent exactly where Content-Length was written, so these two conditions must stay
    // identical.
    if (status >= 200 && status != 204 && status != 304)
        out += body;
    return out;
}

// Unlisted codes get the generic phrase. The status number still goes out as given.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 308: return "Resume Incomplete";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Requested Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

}  // namespace fakedrive
