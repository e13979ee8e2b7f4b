/*
 * Parses and builds MIME multipart bodies and the HTTP messages carried inside batch parts.
 * parseMultipart walks the body from delimiter to delimiter, cutting each part at its first blank
 * line with splitHead and reading its headers with parseHeaderBlock. parseEmbeddedRequest reuses
 * both helpers to read a request line, headers and body from one part. buildMultipart and
 * serializeEmbeddedResponse go the other way and write CRLF line ends. Parsing accepts CRLF or
 * bare LF, and on any malformed structure it returns nullopt with a message in *error.
 */
#include "tools/fakedrive/Multipart.h"

namespace fakedrive {

namespace {

// Lines may end in CRLF or LF; blank lines are skipped. Names are trimmed and lower-cased, and
// values are trimmed. A line with no colon, or one starting with a colon, fails the whole block.
// An empty block yields no headers with ok true.
QList<QPair<QByteArray, QByteArray>> parseHeaderBlock(const QByteArray& block, bool* ok)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    *ok = true;
    for (QByteArray line : block.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            *ok = false;
            return {};
        }
        headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return headers;
}

// Splits a header block and body at the first blank line (CRLF or bare LF).
bool splitHead(const QByteArray& bytes, QByteArray* head, QByteArray* body)
{
    qsizetype end = bytes.indexOf("\r\n\r\n");
    qsizetype skip = 4;
    const qsizetype lf = bytes.indexOf("\n\n");
    // Whichever terminator comes first wins. For "A: b\n\nbody\r\n\r\n", the LF pair at index 4
    // beats the CRLF pair at 10, giving head "A: b" and body "body\r\n\r\n".
    if (lf >= 0 && (end < 0 || lf < end)) {
        end = lf;
        skip = 2;
    }
    // Only a leading CRLF is read as an empty header block, with everything after those two bytes
    // as body.
    if (bytes.startsWith("\r\n")) {
        *head = {};
        *body = bytes.mid(2);
        return true;
    }
    if (end < 0)
        return false;
    *head = bytes.left(end);
    *body = bytes.mid(end + skip);
    return true;
}

}  // namespace

QByteArray MimePart::header(const QByteArray& lowerName) const
{
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

// Piece 0 is the media type and is skipped. Parameter names are compared lower-cased, so name must
// be passed in lower case. Quotes are stripped only when they enclose the whole value:
// boundary="abc" gives abc. Backslash escapes inside quotes are left as they are.
QByteArray headerParameter(const QByteArray& headerValue, const QByteArray& name)
{
    const QList<QByteArray> pieces = headerValue.split(';');
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces[i].trimmed();
        const qsizetype eq = piece.indexOf('=');
        if (eq <= 0 || piece.left(eq).trimmed().toLower() != name)
            continue;
        QByteArray value = piece.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QByteArray mediaType(const QByteArray& contentType)
{
    const qsizetype semi = contentType.indexOf(';');
    return (semi < 0 ? contentType : contentType.left(semi)).trimmed().toLower();
}

std::optional<QList<MimePart>> parseMultipart(const QByteArray& contentType, const QByteArray& body,
                                              QString* error)
{
    const QByteArray boundary = headerParameter(contentType, "boundary");
    // A boundary must have 1 to 70 characters, the range MIME allows.
    if (boundary.isEmpty() || boundary.size() > 70) {
        *error = "missing or invalid multipart boundary";
        return std::nullopt;
    }
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    // The first delimiter must open the body or a line. Any preamble before it is ignored.
    if (pos < 0 || (pos > 0 && body.at(pos - 1) != '\n')) {
        *error = "multipart body without its first boundary";
        return std::nullopt;
    }
    QList<MimePart> parts;
    while (true) {
        pos += delimiter.size();
        // pos now sits just past the delimiter. A "--" there, as in "--abc--", marks the closing
        // delimiter.
        if (body.mid(pos, 2) == "--")
            return parts;  // closing delimiter; anything after it is epilogue
        // Transport padding, then the line end after the delimiter.
        while (pos < body.size() && (body.at(pos) == ' ' || body.at(pos) == '\t'))
            ++pos;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        else if (body.mid(pos, 1) == "\n")
            pos += 1;
        else {
            *error = "malformed multipart boundary line";
            return std::nullopt;
        }
        // A part ends only at a delimiter that starts a line, so the delimiter text inside a line
        // of content does not split it. A CR before that LF belongs to the line break, not to the
        // part.
        qsizetype next = body.indexOf("\n" + delimiter, pos);
        if (next < 0) {
            *error = "multipart body without its closing boundary";
            return std::nullopt;
        }
        qsizetype partEnd = next;
        if (partEnd > pos && body.at(partEnd - 1) == '\r')
            --partEnd;
        const QByteArray raw = body.mid(pos, partEnd - pos);
        QByteArray head, partBody;
        if (!splitHead(raw, &head, &partBody)) {
            *error = "multipart part without the blank line after its headers";
            return std::nullopt;
        }
        bool ok = false;
        MimePart part;
        part.headers = parseHeaderBlock(head, &ok);
        if (!ok) {
            *error = "malformed header in a multipart part";
            return std::nullopt;
        }
        part.body = partBody;
        parts.append(part);
        // Restarts at the '-' of the found delimiter, skipping only its LF, so the next turn adds
        // delimiter.size() from there.
        pos = next + 1;
    }
}

// Each part is written as its delimiter line, headers, a blank line, its body and a CRLF, followed
// by the closing delimiter. The caller must choose a boundary that occurs in no body.
QByteArray buildMultipart(const QByteArray& boundary, const QList<MimePart>& parts)
{
    QByteArray out;
    for (const MimePart& part : parts) {
        out += "--" + boundary + "\r\n";
        for (const auto& [name, value] : part.headers)
            out += name + ": " + value + "\r\n";
        out += "\r\n" + part.body + "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

std::optional<HttpRequest> parseEmbeddedRequest(const QByteArray& bytes, QString* error)
{
    QByteArray trimmed = bytes;
    // Leading blank lines are dropped one CRLF or LF at a time, so the request line is the first
    // non-empty line.
    while (trimmed.startsWith("\r\n") || trimmed.startsWith('\n'))
        trimmed.remove(0, trimmed.startsWith('\r') ? 2 : 1);
    const qsizetype eol = trimmed.indexOf('\n');
    QByteArray requestLine = (eol < 0 ? trimmed : trimmed.left(eol)).trimmed();
    const QByteArray rest = eol < 0 ? QByteArray() : trimmed.mid(eol + 1);
    const QList<QByteArray> words = requestLine.split(' ');
    HttpRequest request;
    // The request line needs a method and a target, with the version optional. A target that is
    // neither origin form nor an http(s) URL is refused.
    if (words.size() < 2 || words.size() > 3 || words[0].isEmpty() || !request.setTarget(words[1])) {
        *error = "malformed request line in a batch part";
        return std::nullopt;
    }
    request.method = words[0].toUpper();
    QByteArray head, body;
    // Four shapes follow the request line. Nothing or a lone line end means no headers and no
    // body. A leading line end means no headers, and the rest is body. Otherwise headers run up to
    // a blank line, or the rest is headers only when there is no blank line.
    if (rest.isEmpty() || rest == "\r\n" || rest == "\n") {
        head = {};
    } else if (rest.startsWith("\r\n") || rest.startsWith('\n')) {
        body = rest.mid(rest.startsWith('\r') ? 2 : 1);
    } else if (!splitHead(rest, &head, &body)) {
        head = rest;  // headers only, no body
    }
    bool ok = false;
    request.headers = parseHeaderBlock(head, &ok);
    if (!ok) {
        *error = "malformed header in a batch part";
        return std::nullopt;
    }
    request.body = body;
    return request;
}

// Unlike HttpResponse::serialize, this always writes Content-Length, whatever the status, and it
// never adds Connection: close.
QByteArray serializeEmbeddedResponse(const HttpResponse& response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
                     + "\r\n";
    for (const auto& [name, value] : response.headers)
        if (name.compare("content-length", Qt::CaseInsensitive) != 0)
            out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    out += response.body;
    return out;
}

}  // namespace fakedrive
