#pragma once
// MIME multipart bodies (multipart/related uploads, multipart/mixed batches) and the
// application/http messages a batch carries. Parsing never trusts the input: a missing
// boundary, a part without its header end or a body without its closing delimiter is an
// error, not a guess.

#include "tools/fakedrive/HttpMessage.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace fakedrive {

struct MimePart {
    QList<QPair<QByteArray, QByteArray>> headers;  // names lower-cased
    QByteArray body;

    QByteArray header(const QByteArray& lowerName) const;
};

// The value of a parameter of a header such as Content-Type ("boundary", "charset").
QByteArray headerParameter(const QByteArray& headerValue, const QByteArray& name);
// The media type of a Content-Type value, lower-cased, without parameters.
QByteArray mediaType(const QByteArray& contentType);

std::optional<QList<MimePart>> parseMultipart(const QByteArray& contentType, const QByteArray& body,
                                              QString* error);
QByteArray buildMultipart(const QByteArray& boundary, const QList<MimePart>& parts);

// An HTTP request as written inside a batch part: request line, headers, blank line, body.
std::optional<HttpRequest> parseEmbeddedRequest(const QByteArray& bytes, QString* error);
// An HTTP response as written inside a batch answer part.
QByteArray serializeEmbeddedResponse(const HttpResponse& response);

}  // namespace fakedrive
