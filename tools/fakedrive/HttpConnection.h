#pragma once
// One client connection of the fake server: reads HTTP/1.1 requests (Content-Length or
// chunked bodies, keep-alive, pipelined requests one at a time), hands each complete one
// to the server and writes its answer. Malformed or oversized input is answered with a
// 4xx and the connection is closed; it never waits for a body it refused.

#include "tools/fakedrive/HttpMessage.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <functional>
#include <memory>

namespace fakedrive {

class HttpConnection : public QObject {
    Q_OBJECT
public:
    using RequestHandler = std::function<void(HttpConnection*, const HttpRequest&)>;
    // Called for input refused before it became a request (for the request log).
    using RejectHandler = std::function<void(const HttpRequest& partial, int status)>;
    // Given a request's head, where its body goes as it arrives (appended), or null to hold it
    // in the request. The handler finds it through HttpRequest::sink.
    using BodySink = std::function<std::shared_ptr<QByteArray>(const HttpRequest& head)>;

    HttpConnection(QTcpSocket* socket, qint64 maxBodySize, RequestHandler onRequest,
                   RejectHandler onReject, QObject* parent, BodySink bodySink = {});

    // Answers the request being handled; later pipelined requests follow.
    void respond(const HttpResponse& response);
    bool isOpen() const;
    // Drops the connection at once, unless it is already closing after its last answer.
    void abort();

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkTrailer, Handling, Closed };

    void readAvailable();
    void process();
    bool parseHead(const QByteArray& head);
    void reject(int status, const QByteArray& message);
    void dispatch();

    QTcpSocket* m_socket;
    qint64 m_maxBodySize;
    RequestHandler m_onRequest;
    RejectHandler m_onReject;
    BodySink m_bodySink;
    std::shared_ptr<QByteArray> m_sink;  // of the body being read, if it has one
    QByteArray m_buffer;
    State m_state = State::Head;
    HttpRequest m_request;
    qint64 m_remaining = 0;
    bool m_keepAlive = true;
};

}  // namespace fakedrive
