#pragma once
// One HTTP/1.1 request as the fake server received it, and the answer it sends back.
// Header names are kept lower-cased; values as they came.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <memory>

namespace fakedrive {

struct HttpRequest {
    QByteArray method;
    QByteArray target;    // as on the request line: path and raw query
    QString path;         // percent-decoded path
    QByteArray rawQuery;  // still percent-encoded
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // A body that went straight into a sink as it arrived (see HttpConnection::BodySink): the
    // sink's `sinkLength` bytes from `sinkOffset` on; `body` stays empty then.
    std::shared_ptr<QByteArray> sink;
    qint64 sinkOffset = 0;
    qint64 sinkLength = 0;

    qint64 bodySize() const { return sink ? sinkLength : body.size(); }
    QByteArray header(const QByteArray& lowerName) const;
    bool hasHeader(const QByteArray& lowerName) const;
    QUrlQuery query() const;
    QString queryValue(const QString& key) const;  // fully decoded; empty when absent
    bool hasQueryItem(const QString& key) const;
    // Splits "path?query" into path and raw query; false when the target is not an origin form
    // or absolute URL.
    bool setTarget(const QByteArray& target);
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool dropConnection = false;  // close without answering
    bool closeAfter = false;      // answer, then close

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
    QByteArray serialize() const;  // status line, headers (with Content-Length), body
};

QByteArray reasonPhrase(int status);

}  // namespace fakedrive
