/*
 * Reads HTTP/1.1 requests from one socket it owns, using a state machine: Head, then Body or
 * ChunkSize, ChunkData and ChunkTrailer, then Handling. dispatch() hands each request to the
 * request handler and parses nothing more until respond() is called. For a keep-alive connection,
 * respond() goes back to Head and picks up any pipelined bytes. Malformed or oversized input goes
 * through reject(), which writes a plain-text error and closes the connection. A body sink, when
 * given, lets a request's body stream into a caller's buffer as it arrives instead of being held
 * whole.
 */
#include "tools/fakedrive/HttpConnection.h"

#include <algorithm>
#include <utility>

namespace fakedrive {

namespace {

// Upper limit on the request head and on trailers; more than this without the closing blank line
// gets 431.
constexpr qsizetype kMaxHeadSize = 64 * 1024;

// Checks the characters HTTP allows in a method or header name; an empty string is not a token.
bool isToken(const QByteArray& s)
{
    if (s.isEmpty())
        return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || QByteArray("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, qint64 maxBodySize, RequestHandler onRequest,
                               RejectHandler onReject, QObject* parent, BodySink bodySink)
    : QObject(parent),
      m_socket(socket),
      m_maxBodySize(maxBodySize),
      m_onRequest(std::move(onRequest)),
      m_onReject(std::move(onReject)),
      m_bodySink(std::move(bodySink))
{
    // The connection takes ownership of the socket, so deleting the connection also deletes the
    // socket.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    // A peer disconnect deletes the connection from the event loop, not at once, so a handler
    // running at that point still has a valid object.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_state = State::Closed;
        deleteLater();
    });
}

bool HttpConnection::isOpen() const
{
    return m_state != State::Closed && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpConnection::abort()
{
    if (m_state == State::Closed)
        return;
    // Marked closed before the abort, so that process() and respond() do nothing afterwards.
    m_state = State::Closed;
    m_socket->abort();
}

void HttpConnection::readAvailable()
{
    if (m_state == State::Closed)
        return;
    m_buffer += m_socket->readAll();
    process();
}

void HttpConnection::process()
{
    // Each pass either returns to wait for more bytes or moves to another state. The loop also
    // stops while a handler holds a request and after the connection closes.
    while (m_state != State::Closed && m_state != State::Handling) {
        switch (m_state) {
        case State::Head: {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_buffer.size() > kMaxHeadSize)
                    reject(431, "request head too large");
                return;
            }
            // Catches a blank line that did arrive but only past the size limit, within one large
            // read.
            if (end > kMaxHeadSize) {
                reject(431, "request head too large");
                return;
            }
            const QByteArray head = m_buffer.left(end);
            // The 4 bytes dropped are the blank line; whatever follows is body or the next
            // request.
            m_buffer.remove(0, end + 4);
            if (!parseHead(head))
                return;
            break;
        }
        case State::Body:
            if (m_sink) {
                // Moves to the sink only what is still missing from this body. For example, with a
                // 1000-byte body, 600 already sunk and 700 buffered, 400 are taken and 300 stay
                // buffered for the next request.
                const qint64 take = std::min<qint64>(m_remaining - m_request.sinkLength, m_buffer.size());
                m_sink->append(m_buffer.constData(), take);
                m_buffer.remove(0, take);
                m_request.sinkLength += take;
                if (m_request.sinkLength < m_remaining)
                    return;
                // The sink is handed to the request and cleared, so the next request asks for its
                // own.
                m_request.sink = std::exchange(m_sink, nullptr);
                dispatch();
                break;
            }
            if (m_buffer.size() < m_remaining)
                return;
            if (m_buffer.size() == m_remaining) {
                // The usual case: the buffer holds the body alone, which is handed over as it is.
                m_request.body = std::exchange(m_buffer, QByteArray());
            } else {
                // Bytes past the body belong to a pipelined request and stay in the buffer.
                m_request.body = m_buffer.left(m_remaining);
                m_buffer.remove(0, m_remaining);
            }
            dispatch();
            break;
        case State::ChunkSize: {
            const qsizetype eol = m_buffer.indexOf("\r\n");
            if (eol < 0) {
                if (m_buffer.size() > 1024)
                    reject(400, "bad chunk size line");
                return;
            }
            QByteArray line = m_buffer.left(eol);
            m_buffer.remove(0, eol + 2);
            // Chunk extensions after ';' are ignored.
            const qsizetype semi = line.indexOf(';');
            if (semi >= 0)
                line.truncate(semi);
            line = line.trimmed();
            bool ok = false;
            // Allows at most 15 hex digits, so the value stays below 2^60 and cannot overflow
            // qint64.
            const qint64 size = line.size() <= 15 ? line.toLongLong(&ok, 16) : -1;
            if (!ok || size < 0) {
                reject(400, "bad chunk size");
                return;
            }
            // The limit applies to the total of all chunks, checked before each chunk's data is
            // read.
            if (m_request.body.size() + size > m_maxBodySize) {
                reject(413, "request body too large");
                return;
            }
            // A zero-size chunk ends the body; trailer lines follow.
            if (size == 0) {
                m_state = State::ChunkTrailer;
            } else {
                m_remaining = size;
                m_state = State::ChunkData;
            }
            break;
        }
        case State::ChunkData:
            // Waits for the chunk data plus the CRLF that must end it.
            if (m_buffer.size() < m_remaining + 2)
                return;
            if (m_buffer.mid(m_remaining, 2) != "\r\n") {
                reject(400, "bad chunk");
                return;
            }
            m_request.body += m_buffer.left(m_remaining);
            m_buffer.remove(0, m_remaining + 2);
            m_state = State::ChunkSize;
            break;
        case State::ChunkTrailer: {
            // Trailer fields are read and dropped, up to the empty line.
            const qsizetype eol = m_buffer.indexOf("\r\n");
            if (eol < 0) {
                if (m_buffer.size() > kMaxHeadSize)
                    reject(431, "trailer too large");
                return;
            }
            m_buffer.remove(0, eol + 2);
            // An empty line ends the trailer; other trailer lines are discarded.
            if (eol == 0)
                dispatch();
            break;
        }
        case State::Handling:
        case State::Closed:
            return;
        }
    }
}

bool HttpConnection::parseHead(const QByteArray& head)
{
    m_request = HttpRequest();
    const QList<QByteArray> lines = head.split('\n');
    // The request line must split into exactly three parts on single spaces, so extra spaces make
    // it malformed.
    QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[2].startsWith("HTTP/1.")
        || !m_request.setTarget(requestLine[1])) {
        reject(400, "malformed request line");
        return false;
    }
    m_request.method = requestLine[0];
    // HTTP/1.0 keeps the connection open only when asked to; 1.1 keeps it open unless the request
    // says close.
    const bool http10 = requestLine[2] == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Rejects empty names and lines starting with a space or tab (folded headers). Names are
        // stored in lowercase and values trimmed, which header() lookups rely on.
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t') || !isToken(line.left(colon))) {
            reject(400, "malformed header line");
            return false;
        }
        m_request.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    const QByteArray connection = m_request.header("connection").toLower();
    m_keepAlive = http10 ? connection.contains("keep-alive") : !connection.contains("close");

    const QByteArray te = m_request.header("transfer-encoding").toLower();
    QList<QByteArray> lengths;
    for (const auto& [name, value] : m_request.headers)
        if (name == "content-length")
            lengths.append(value);
    if (!te.isEmpty()) {
        // Only "chunked" is supported; a request carrying both framings is refused as ambiguous.
        if (te != "chunked") {
            reject(501, "unsupported transfer coding");
            return false;
        }
        if (!lengths.isEmpty()) {
            reject(400, "both Content-Length and Transfer-Encoding");
            return false;
        }
        m_state = State::ChunkSize;
    } else if (!lengths.isEmpty()) {
        bool ok = true;
        // Every Content-Length header must be the same string of 1 to 18 digits, which always fits
        // in qint64.
        for (const QByteArray& l : lengths) {
            if (l != lengths.first() || l.isEmpty() || l.size() > 18)
                ok = false;
            for (char c : l)
                ok = ok && c >= '0' && c <= '9';
        }
        if (!ok) {
            reject(400, "bad Content-Length");
            return false;
        }
        m_remaining = lengths.first().toLongLong();
        // The 413 is sent before any body byte is read.
        if (m_remaining > m_maxBodySize) {
            reject(413, "request body too large");
            return false;
        }
        m_state = State::Body;
        // A sink is requested only for non-empty bodies. sinkOffset records where this body starts
        // within the sink's existing bytes.
        m_sink = m_bodySink && m_remaining > 0 ? m_bodySink(m_request) : nullptr;
        if (m_sink) {
            m_request.sinkOffset = m_sink->size();
        } else {
            // Room for the whole body at once: growing the buffer as a large body comes in
            // would copy it over and over.
            m_buffer.reserve(std::max<qsizetype>(m_buffer.size(), m_remaining));
        }
    } else {
        // With neither Content-Length nor Transfer-Encoding, the request has no body.
        m_remaining = 0;
        m_state = State::Body;
    }
    // 100 Continue is sent only when a body is expected, and before any body byte is read.
    if (m_request.header("expect").toLower() == "100-continue" && m_remaining > 0)
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    return true;
}

void HttpConnection::reject(int status, const QByteArray& message)
{
    // The reject handler gets the request as parsed so far, which may be empty if the request line
    // itself failed.
    if (m_onReject)
        m_onReject(m_request, status);
    HttpResponse r;
    r.status = status;
    r.setHeader("Content-Type", "text/plain; charset=UTF-8");
    r.body = message + "\n";
    r.closeAfter = true;
    m_socket->write(r.serialize());
    m_socket->disconnectFromHost();
    m_state = State::Closed;
}

void HttpConnection::dispatch()
{
    // Parsing stops until respond(). The handler gets a copy of the request, so resetting
    // m_request later does not affect it.
    m_state = State::Handling;
    const HttpRequest request = m_request;
    m_onRequest(this, request);
}

void HttpConnection::respond(const HttpResponse& response)
{
    if (m_state == State::Closed)
        return;
    // Dropping the connection aborts the socket without writing anything, so the client sees the
    // connection reset.
    if (response.dropConnection) {
        m_state = State::Closed;
        m_socket->abort();
        return;
    }
    HttpResponse r = response;
    // Without keep-alive, every answer closes the connection.
    if (!m_keepAlive)
        r.closeAfter = true;
    m_socket->write(r.serialize());
    if (r.closeAfter) {
        m_state = State::Closed;
        m_socket->disconnectFromHost();
        return;
    }
    m_request = HttpRequest();
    m_state = State::Head;
    // A pipelined request may already wait in the buffer; answer it from the event loop so a
    // handler that responds inside dispatch() never recurses without bound.
    if (!m_buffer.isEmpty())
        QMetaObject::invokeMethod(this, [self = QPointer<HttpConnection>(this)] {
            // The QPointer skips the call if the connection was deleted before the queued call
            // runs.
            if (self)
                self->process();
        }, Qt::QueuedConnection);
}

}  // namespace fakedrive
