/*
 * Builds and reads Drive batch requests. body() writes each queued call as an application/http
 * part under a fresh random boundary, and execute() posts that body through the service's fetcher.
 * When the answer arrives, parseResponse() cuts the multipart reply at its delimiters and reads
 * each part's Content-ID and embedded HTTP status with the helpers above it. It then keys the
 * parts by that ID. execute() finally adds a bad-response part for every queued ID the reply left
 * out, so the completion sees an entry for each call it sent.
 */
#include "googleapi/BatchRequest.h"

#include "googleapi/DriveError.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>

namespace googleapi {

namespace {

// Google prefixes each answer part's Content-ID with this, so "<response-item1>" is matched back
// to the call added as "item1".
constexpr QByteArrayView kResponsePrefix{"response-"};

// The boundary is "batch_" followed by two random 64-bit numbers written in base 36, up to 13
// characters each, and a new one is drawn for every execute().
QByteArray newBoundary()
{
    QByteArray boundary = "batch_";
    for (int i = 0; i < 2; ++i)
        boundary += QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    return boundary;
}

// Splits "head\r\n\r\nbody" (or with bare LFs); false when there is no blank line.
bool splitHead(QByteArrayView bytes, QByteArrayView* head, QByteArrayView* rest)
{
    qsizetype crlf = bytes.indexOf("\r\n\r\n");
    qsizetype lf = bytes.indexOf("\n\n");
    if (crlf < 0 && lf < 0)
        return false;
    // Whichever blank line comes first ends the head: a CRLF pair skips 4 bytes, a bare LF pair 2.
    if (crlf >= 0 && (lf < 0 || crlf < lf)) {
        *head = bytes.first(crlf);
        *rest = bytes.sliced(crlf + 4);
    } else {
        *head = bytes.first(lf);
        *rest = bytes.sliced(lf + 2);
    }
    return true;
}

// The value of a header in a block of "Name: value" lines, case-insensitively.
QByteArray headerValue(QByteArrayView head, QByteArrayView name)
{
    // Lines are split on LF and trimmed, which also drops a trailing CR. The first matching header
    // wins, and a missing header gives an empty array.
    for (QByteArrayView line : QByteArray(head.toByteArray()).split('\n')) {
        line = line.trimmed();
        const qsizetype colon = line.indexOf(':');
        // colon > 0 skips a line that starts with a colon, so an empty header name never matches.
        if (colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.sliced(colon + 1).trimmed().toByteArray();
    }
    return {};
}

QByteArray boundaryOf(const QByteArray& contentType)
{
    for (QByteArray parameter : contentType.split(';')) {
        parameter = parameter.trimmed();
        // Only the test lowers the case. mid(9) cuts "boundary=" from the untouched parameter, so
        // boundary="b_X" yields b_X with its case kept.
        if (parameter.toLower().startsWith("boundary=")) {
            QByteArray value = parameter.mid(9).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

// One answer part: "HTTP/1.1 200 OK", headers, blank line, body.
std::optional<BatchPartResponse> parseEmbeddedResponse(QByteArrayView bytes)
{
    // Line ends left from the part's framing are skipped so the status line is the first thing
    // read.
    while (bytes.startsWith("\r\n") || bytes.startsWith("\n"))
        bytes = bytes.sliced(bytes.startsWith("\r") ? 2 : 1);
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QByteArrayView statusLine = (lineEnd < 0 ? bytes : bytes.first(lineEnd)).trimmed();
    // From "HTTP/1.1 404 Not Found" the second word gives status 404. A line with fewer than two
    // words, or one not starting with HTTP/, is not a response.
    const QList<QByteArray> words = statusLine.toByteArray().split(' ');
    if (words.size() < 2 || !words[0].startsWith("HTTP/"))
        return std::nullopt;
    bool ok = false;
    BatchPartResponse part;
    part.status = words[1].toInt(&ok);
    if (!ok)
        return std::nullopt;
    // A status line with no newline after it leaves the body empty. A blank line right after it
    // means no headers, and everything after that blank line is the body.
    if (lineEnd >= 0) {
        QByteArrayView rest = bytes.sliced(lineEnd + 1);
        QByteArrayView head, body;
        if (rest.startsWith("\r\n") || rest.startsWith("\n"))
            body = rest.sliced(rest.startsWith("\r") ? 2 : 1);
        else
            splitHead(rest, &head, &body);  // headers without a body leave it empty
        part.body = body.toByteArray();
    }
    // Any status outside 200–299, such as 404 or 304, gets the error built from its own body.
    if (part.status < 200 || part.status >= 300)
        part.error = httpError(part.status, part.body);
    return part;
}

}  // namespace

void BatchRequest::add(const QString& contentId, const DriveQuery& query)
{
    calls_.append({contentId, query});
}

// Each call becomes a part: its headers, a blank line, then a request line with the path and query
// as the service's URL encodes them. An optional compact JSON body follows, sized by
// Content-Length. The last line closes the multipart with "--boundary--".
QByteArray BatchRequest::body(const DriveService& service, const QByteArray& boundary) const
{
    QByteArray out;
    for (const auto& [contentId, query] : calls_) {
        const QUrl url = service.urlFor(query);
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        out += "--" + boundary + "\r\n";
        out += "Content-Type: application/http\r\n";
        out += "Content-ID: <" + contentId.toUtf8() + ">\r\n\r\n";
        out += query.method + ' ' + target + " HTTP/1.1\r\n";
        if (query.jsonBody) {
            const QByteArray json = QJsonDocument(*query.jsonBody).toJson(QJsonDocument::Compact);
            out += "Content-Type: application/json; charset=UTF-8\r\n";
            out += "Content-Length: " + QByteArray::number(json.size()) + "\r\n\r\n";
            out += json + "\r\n";
        } else {
            out += "\r\n";
        }
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

std::optional<QHash<QString, BatchPartResponse>> BatchRequest::parseResponse(const QByteArray& contentType,
                                                                              const QByteArray& body,
                                                                              platform::Error* error)
{
    const QByteArray boundary = boundaryOf(contentType);
    // Without a boundary the body cannot be cut into parts at all.
    if (boundary.isEmpty()) {
        *error = badResponseError(QStringLiteral("batch answer without a multipart boundary"));
        return std::nullopt;
    }
    const QByteArray delimiter = "--" + boundary;
    QHash<QString, BatchPartResponse> parts;
    qsizetype pos = body.indexOf(delimiter);
    // Each pass starts just past a delimiter. "--" right after it marks the closing delimiter and
    // answers the parts gathered so far. Otherwise the part runs to the next delimiter, which may
    // itself be the closing one, recognised on the following pass.
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return parts;
        const qsizetype next = body.indexOf(delimiter, pos);
        // A delimiter with nothing after it ends the walk as a missing closing boundary. So does a
        // body that holds no delimiter at all, since the loop never starts.
        if (next < 0)
            break;
        const QByteArrayView raw = QByteArrayView(body).sliced(pos, next - pos);
        QByteArrayView head, content;
        // raw still begins with the line end of the delimiter line. headerValue trims each line,
        // so that empty first line simply matches no header.
        if (!splitHead(raw, &head, &content)) {
            *error = badResponseError(QStringLiteral("batch answer part without headers"));
            return std::nullopt;
        }
        QByteArray contentId = headerValue(head, "Content-ID");
        // "<response-abc>" becomes "abc". An ID without brackets or without the prefix is kept as
        // it came.
        if (contentId.startsWith('<') && contentId.endsWith('>'))
            contentId = contentId.mid(1, contentId.size() - 2);
        if (contentId.startsWith(kResponsePrefix))
            contentId = contentId.mid(kResponsePrefix.size());
        std::optional<BatchPartResponse> part = parseEmbeddedResponse(content);
        if (!part) {
            *error = badResponseError(QStringLiteral("batch answer part without an HTTP status"));
            return std::nullopt;
        }
        // The part's own trailing line end belongs to the multipart framing.
        if (part->body.endsWith("\r\n"))
            part->body.chop(2);
        else if (part->body.endsWith('\n'))
            part->body.chop(1);
        // A Content-ID met twice keeps the later part, since insert replaces the earlier one.
        parts.insert(QString::fromUtf8(contentId), std::move(*part));
        pos = next;
    }
    *error = badResponseError(QStringLiteral("batch answer without its closing boundary"));
    return std::nullopt;
}

std::shared_ptr<ServiceTicket> BatchRequest::execute(DriveService& service, Completion done) const
{
    // A failure found before sending is still answered from the event loop. The completion is
    // queued on the service and runs only if the ticket's claimCompletion() answers true, so
    // execute() itself never calls done.
    auto fail = [&service, done](platform::Error error) {
        auto ticket = std::make_shared<ServiceTicket>(&service);
        QMetaObject::invokeMethod(&service, [ticket, done, error] {
            if (ticket->claimCompletion())
                done({}, error);
        }, Qt::QueuedConnection);
        return ticket;
    };
    // Checked before any fetcher is made, so an oversize batch never goes out.
    if (calls_.size() > maxCalls)
        return fail(badResponseError(QStringLiteral("a batch holds at most %1 calls").arg(maxCalls)));
    auto fetcher = service.fetcher(QUrl(service.endpoints().batchPath));
    if (!fetcher)
        return fail(badResponseError(QStringLiteral("invalid batch address")));
    const QByteArray boundary = newBoundary();
    fetcher->setMethod("POST");
    fetcher->setBody(body(service, boundary), "multipart/mixed; boundary=" + boundary);
    // The IDs are copied into the handler, which keeps no reference to this BatchRequest.
    QStringList expected;
    for (const auto& call : calls_)
        expected.append(call.first);
    return fetcher->begin([done, expected](HttpResponse response, std::optional<platform::Error> error) {
        if (error) {
            done({}, std::move(error));
            return;
        }
        platform::Error parseError;
        std::optional<QHash<QString, BatchPartResponse>> parts =
            parseResponse(response.contentType, response.body, &parseError);
        if (!parts) {
            done({}, parseError);
            return;
        }
        // Every queued ID ends with an entry: a missing one gets status 0 and a bad-response
        // error. Parts the answer carries under IDs that were never queued are passed on too.
        for (const QString& contentId : expected) {
            if (!parts->contains(contentId)) {
                BatchPartResponse missing;
                missing.error = badResponseError(QStringLiteral("the batch answer has no part for this call"));
                parts->insert(contentId, missing);
            }
        }
        done(std::move(*parts), std::nullopt);
    });
}

}  // namespace googleapi
