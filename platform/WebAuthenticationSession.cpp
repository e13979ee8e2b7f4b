#include "platform/WebAuthenticationSession.h"

#include "platform/BundleInfo.h"
#include "platform/Workspace.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace platform {
namespace {

// A browser's request line and headers fit in far less; anything larger is not the redirect.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;
// A browser may open spare connections it never uses; none may hold the listener's sockets for long.
constexpr int kConnectionTimeoutMs = 30000;

Error sessionError(qint64 code, const QString& message)
{
    return Error{QString::fromLatin1(WebAuthenticationSession::kErrorDomain), code, message, {}};
}

QString timeoutMessage(std::chrono::milliseconds limit)
{
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(limit).count();
    const QString span = minutes >= 1 ? QStringLiteral("%1 minutes").arg(minutes)
                                      : QStringLiteral("%1 seconds").arg(std::max<qint64>(1, limit.count() / 1000));
    return QStringLiteral("No answer came back from the browser within %1, so the sign-in was stopped. Please sign in "
                          "again.")
        .arg(span);
}

QByteArray httpAnswer(int status, const QString& text)
{
    const QByteArray title = QByteArray(kMainApplicationName);
    const QByteArray body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                            "</title></head><body><p>" + text.toHtmlEscaped().toUtf8() + "</p></body></html>";
    return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Bad Request") +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

// Sends the answer and lets the connection end on its own: it no longer belongs to the listener.
void answerAndClose(QTcpSocket* socket, int status, const QString& text)
{
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    socket->write(httpAnswer(status, text));
    socket->disconnectFromHost();
}

QString refusal()
{
    return QStringLiteral("This is not the sign-in %1 is waiting for.").arg(QString::fromLatin1(kMainApplicationName));
}

}  // namespace

WebAuthenticationSession::WebAuthenticationSession(QUrl authorizationUrl, QUrl redirectUrl, QString state,
                                                   Completion completion, Opener opener)
    : WebAuthenticationSession([url = std::move(authorizationUrl)](const QUrl&) { return url; }, std::move(redirectUrl),
                               std::move(state), std::move(completion), std::move(opener))
{
}

WebAuthenticationSession::WebAuthenticationSession(AuthorizationUrl authorizationUrl, QUrl redirectUrl, QString state,
                                                   Completion completion, Opener opener)
    : authorizationUrl_(std::move(authorizationUrl)),
      redirectUrl_(std::move(redirectUrl)),
      state_(std::move(state)),
      completion_(std::move(completion)),
      opener_(std::move(opener))
{
}

WebAuthenticationSession::~WebAuthenticationSession() = default;

WebAuthenticationSession::Opener WebAuthenticationSession::systemBrowserOpener()
{
    // The user's browser, started without a shell; only web addresses are opened.
    return [](const QUrl& url) { return Workspace::openInBrowser(url); };
}

QUrl WebAuthenticationSession::loopbackRedirectUrl()
{
    return QUrl(QStringLiteral("http://127.0.0.1/"));
}

bool WebAuthenticationSession::isLoopbackRedirect(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

bool WebAuthenticationSession::isLoopbackPeer(const QHostAddress& address)
{
    // An IPv4 peer may show as an IPv4-mapped IPv6 address.
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).isLoopback();
    return address.isLoopback();
}

void WebAuthenticationSession::start()
{
    if (!isPending() || timer_ || listener_)
        return;
    if (isLoopbackRedirect(redirectUrl_)) {
        if (std::optional<Error> error = listen()) {
            finish(std::nullopt, std::move(error));
            return;
        }
    }
    const QUrl authorizationUrl = authorizationUrl_(redirectUrl_);
    if (!opener_ || !opener_(authorizationUrl)) {
        finish(std::nullopt, sessionError(kNoBrowserCode, QStringLiteral("No web browser could be opened for signing in.")));
        return;
    }
    // The opener may have ended the session already (a browser that failed at once).
    if (!isPending())
        return;
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
        // The timer must outlive its own signal: it goes with the event loop, not with the session.
        timer_.release()->deleteLater();
        finish(std::nullopt, sessionError(kTimedOutCode, timeoutMessage(timeout_)));
    });
    timer_->start(timeout_);
}

std::optional<Error> WebAuthenticationSession::listen()
{
    listener_ = std::make_unique<QTcpServer>();
    QString host = QStringLiteral("127.0.0.1");
    // Port 0: the system picks a free one. Without IPv4 on the loopback interface, IPv6's.
    bool listening = listener_->listen(QHostAddress::LocalHost, 0);
    if (!listening) {
        host = QStringLiteral("::1");
        listening = listener_->listen(QHostAddress::LocalHostIPv6, 0);
    }
    if (!listening) {
        const QString reason = listener_->errorString();
        listener_.reset();
        return sessionError(kCannotListenCode,
                            QStringLiteral("The sign-in cannot wait for the browser on this computer: %1").arg(reason));
    }
    redirectUrl_.setHost(host);
    redirectUrl_.setPort(listener_->serverPort());
    if (redirectUrl_.path().isEmpty())
        redirectUrl_.setPath(QStringLiteral("/"));
    QObject::connect(listener_.get(), &QTcpServer::newConnection, listener_.get(), [this] { acceptConnections(); });
    return std::nullopt;
}

void WebAuthenticationSession::acceptConnections()
{
    while (QTcpSocket* socket = listener_ ? listener_->nextPendingConnection() : nullptr) {
        // Children of the listener while they may still deliver; gone with it.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] { socket->abort(); });
        if (!isLoopbackPeer(socket->peerAddress())) {
            answerAndClose(socket, 400, refusal());
            continue;
        }
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
    }
}

void WebAuthenticationSession::answer(QTcpSocket* socket)
{
    // Read without taking: the request is looked at once its headers are complete.
    const QByteArray request = socket->peek(kMaxRequestBytes + 1);
    const qsizetype headersEnd = request.indexOf("\r\n\r\n");
    if (headersEnd < 0) {
        if (request.size() > kMaxRequestBytes)
            answerAndClose(socket, 400, refusal());
        return;
    }
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const bool isGet = requestLine.size() == 3 && requestLine.at(0) == "GET" && requestLine.at(1).startsWith('/') &&
                       requestLine.at(2).startsWith("HTTP/1.");
    QUrl url;
    if (isGet) {
        url = QUrl(QStringLiteral("http://") + redirectUrl_.authority() + QString::fromLatin1(requestLine.at(1)),
                   QUrl::StrictMode);
    }
    if (!isGet || !matches(url)) {
        // Anything else, a favicon or a guess, leaves the sign-in waiting for its own redirect.
        answerAndClose(socket, 400, refusal());
        return;
    }
    answerAndClose(socket,
                   200, QStringLiteral("You can close this page and return to %1.").arg(QString::fromLatin1(kMainApplicationName)));
    // The answer still has to go out after the listener is gone.
    socket->setParent(nullptr);
    finish(url, std::nullopt);
}

bool WebAuthenticationSession::matches(const QUrl& url) const
{
    if (!isPending() || !url.isValid())
        return false;
    if (url.scheme().compare(redirectUrl_.scheme(), Qt::CaseInsensitive) != 0)
        return false;
    if (url.host() != redirectUrl_.host() || url.port() != redirectUrl_.port() || url.path() != redirectUrl_.path())
        return false;
    const QUrlQuery query(url);
    // A redirect carrying several "state" values is refused rather than guessed at.
    const QStringList states = query.allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    return states.size() == 1 && !state_.isEmpty() && states.first() == state_;
}

bool WebAuthenticationSession::resume(const QUrl& url)
{
    if (isLoopbackRedirect(redirectUrl_) || !matches(url))
        return false;
    finish(url, std::nullopt);
    return true;
}

void WebAuthenticationSession::cancel()
{
    finish(std::nullopt, Error{QString::fromLatin1(kUserCancelDomain), kUserCancelCode,
                               QStringLiteral("The sign-in was cancelled."), {}});
}

void WebAuthenticationSession::fail(Error error)
{
    finish(std::nullopt, std::move(error));
}

void WebAuthenticationSession::stopWaiting()
{
    timer_.reset();
    // Closed at once: no later request reaches a session that has ended.
    listener_.reset();
}

void WebAuthenticationSession::finish(std::optional<QUrl> redirect, std::optional<Error> error)
{
    if (!completion_)
        return;
    stopWaiting();
    // Cleared before the calls, so a completion that resumes or cancels again does nothing.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (std::function<void()> observer = std::move(endObserver_))
        observer();
    completion(std::move(redirect), std::move(error));
}

}  // namespace platform
