#include "googleapi/HttpFetcher.h"

#include "googleapi/DriveError.h"
#include "googleapi/DriveStrings.h"
#include "googleapi/SecureEndpoint.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace googleapi {

namespace {

// What a streamed download may hold in memory before the network waits for it.
constexpr qint64 kStreamBufferBytes = 1024 * 1024;

QUrl originOf(const QUrl& url)
{
    QUrl origin;
    origin.setScheme(url.scheme().toLower());
    origin.setHost(url.host().toLower());
    origin.setPort(url.port(url.scheme().compare(QLatin1StringView("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
    return origin;
}

bool isSuccess(int status) { return status >= 200 && status < 300; }

void releaseLater(HttpFetcher::Completion done, std::shared_ptr<void> keepAlive)
{
    if (!done && !keepAlive)
        return;
    platform::MainQueue::async(nullptr, [done = std::move(done), keepAlive = std::move(keepAlive)] {});
}

}  // namespace

std::chrono::milliseconds RetryPolicy::delayBeforeRetry(int retry) const
{
    const qint64 initial = std::max<qint64>(initialDelay.count(), 0);
    qint64 delay = initial << std::min(retry, 20);
    delay = std::min<qint64>(delay, maxDelay.count());
    const qint64 jitter = initial > 0 ? QRandomGenerator::global()->bounded(initial + 1) : 0;
    return std::chrono::milliseconds(delay + jitter);
}

bool isRetryableStatus(int status, const QString& reason)
{
    if (status >= 500 && status <= 599)
        return true;
    if (status == 429)
        return true;
    // A day's quota is back only the next day: not a pause to wait out.
    return status == 403 && isRateLimitReason(reason) && reason != QLatin1String("dailyLimitExceeded");
}

AuthorizedOrigins::AuthorizedOrigins(const Endpoints& endpoints)
{
    for (const QString& address : {endpoints.apiRoot, endpoints.uploadRoot, endpoints.batchPath}) {
        const QUrl url(address);
        if (!url.isValid() || url.host().isEmpty())
            continue;
        const QUrl origin = originOf(url);
        if (isSecureEndpoint(origin) && !origins_.contains(origin))
            origins_.append(origin);
    }
}

bool AuthorizedOrigins::allows(const QUrl& url) const
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    return origins_.contains(originOf(url));
}

std::shared_ptr<HttpFetcher> HttpFetcher::create(QPointer<QNetworkAccessManager> manager, const QUrl& url)
{
    return std::shared_ptr<HttpFetcher>(new HttpFetcher(std::move(manager), url));
}

HttpFetcher::HttpFetcher(QPointer<QNetworkAccessManager> manager, const QUrl& url)
    : manager_(std::move(manager)), url_(url)
{
}

void HttpFetcher::setBody(const QByteArray& body, const QByteArray& contentType)
{
    body_ = body;
    setRawHeader("Content-Type", contentType);
}

void HttpFetcher::setRawHeader(const QByteArray& name, const QByteArray& value)
{
    // Credentials come only from the authoriser, which checks the origin.
    if (name.compare("Authorization", Qt::CaseInsensitive) == 0)
        return;
    headers_.append({name, value});
}

void HttpFetcher::setAuthorizer(std::shared_ptr<Authorizer> authorizer, AuthorizedOrigins origins)
{
    authorizer_ = std::move(authorizer);
    origins_ = std::move(origins);
}

void HttpFetcher::setRetry(bool enabled, RetryPolicy policy)
{
    retryEnabled_ = enabled;
    retryPolicy_ = policy;
}

void HttpFetcher::setReceivedDataHandler(std::function<void(qint64, qint64)> handler)
{
    receivedHandler_ = std::move(handler);
}

void HttpFetcher::setSentDataHandler(std::function<void(qint64, qint64)> handler)
{
    sentHandler_ = std::move(handler);
}

std::shared_ptr<ServiceTicket> HttpFetcher::begin(Completion done)
{
    // The application object, not the manager, carries the request to the main thread: it
    // outlives every task of the thread pool, while the manager may be deleted there (as the
    // application ends) between any look at it from here and the hop.
    QCoreApplication* app = QCoreApplication::instance();
    ticket_ = std::make_shared<ServiceTicket>(app);
    ticket_->setCompletesOnCancel(stopCompletes_);
    done_ = std::move(done);
    if (!app) {
        // No main thread left to send from; still answer, never silently.
        complete({}, networkError(QNetworkReply::UnknownNetworkError, QStringLiteral("no network manager")));
        return ticket_;
    }
    std::weak_ptr<HttpFetcher> weak = weak_from_this();
    // Before the first reply exists a stop completes (or drops) at once.
    ticket_->setCanceller([weak] {
        if (auto self = weak.lock())
            self->complete({}, userCancelError());
    });
    auto self = shared_from_this();
    if (QThread::currentThread() == app->thread())
        attempt(0);
    else
        platform::MainQueue::async(nullptr, [self] { self->attempt(0); });
    return ticket_;
}

void HttpFetcher::stop()
{
    if (ticket_)
        ticket_->cancel();
}

void HttpFetcher::attempt(int retry)
{
    if (ticket_->isCancelled()) {
        complete({}, userCancelError());
        return;
    }
    // Checked before the token too: a renewal would send on a manager of its own.
    if (!manager_) {
        complete({}, networkError(QNetworkReply::UnknownNetworkError, QStringLiteral("no network manager")));
        return;
    }
    if (!authorizer_ || !origins_.allows(url_)) {
        send(retry, std::nullopt);
        return;
    }
    if (std::optional<QString> token = authorizer_->currentToken()) {
        send(retry, token);
        return;
    }
    auto self = shared_from_this();
    authorizer_->authorize([self, retry](std::optional<QString> token, std::optional<platform::Error> error) {
        if (self->ticket_->isCancelled()) {
            self->complete({}, userCancelError());
            return;
        }
        if (error || !token) {
            self->complete({}, error ? *error : notAuthorizedError());
            return;
        }
        self->send(retry, token);
    });
}

void HttpFetcher::send(int retry, const std::optional<QString>& token)
{
    QNetworkAccessManager* manager = manager_.data();
    if (!manager) {
        complete({}, networkError(QNetworkReply::UnknownNetworkError, QStringLiteral("no network manager")));
        return;
    }
    QNetworkRequest request(url_);
    // With a token, a redirect elsewhere would carry the answer (and maybe a retried
    // request) out of Google's origin: stay on the origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         token ? QNetworkRequest::SameOriginRedirectPolicy : QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    request.setTransferTimeout(int(idleTimeout_.count()));
    for (const auto& [name, value] : headers_)
        request.setRawHeader(name, value);
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    sentToken_ = token;

    QNetworkReply* reply = nullptr;
    if (method_ == "GET" && body_.isEmpty())
        reply = manager->get(request);
    else
        reply = manager->sendCustomRequest(request, method_, body_);

    QPointer<QNetworkReply> guard(reply);
    std::weak_ptr<HttpFetcher> weak = weak_from_this();
    ticket_->setCanceller([guard] {
        if (guard)
            guard->abort();  // finished follows, and the ticket decides what it reports
    });
    auto self = shared_from_this();
    if (receivedHandler_) {
        auto last = std::make_shared<qint64>(0);
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [weak, last, reply](qint64 received, qint64) {
            auto strong = weak.lock();
            if (!strong || received <= *last || strong->ticket_->isCancelled())
                return;
            // An error's body is no content: counted, it would show a failed transfer as done.
            if (!isSuccess(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
                return;
            const qint64 chunk = received - *last;
            *last = received;
            strong->receivedHandler_(chunk, received);
        });
    }
    if (sentHandler_) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [weak](qint64 sent, qint64 total) {
            auto strong = weak.lock();
            if (strong && !strong->ticket_->isCancelled() && total > 0)
                strong->sentHandler_(sent, total);
        });
    }
    if (!destination_.isEmpty()) {
        // Read as it arrives, so the reply never holds more than one chunk of a large file.
        // The bounded buffer holds the network back while the main thread is busy: without
        // it the reply keeps whatever arrives meanwhile (a whole file, on a fast link), and
        // its one readAll() then writes all of that at once.
        reply->setReadBufferSize(kStreamBufferBytes);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak, reply] {
            auto strong = weak.lock();
            if (strong && !strong->ticket_->isCancelled() && !strong->receiveIntoFile(reply))
                reply->abort();
        });
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [self, reply, retry] { self->onFinished(reply, retry); });
}

bool HttpFetcher::receiveIntoFile(QNetworkReply* reply)
{
    if (fileError_)
        return false;
    // Only a successful answer is content; an error's body stays in the reply for its reason.
    if (!isSuccess(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
        return true;
    if (!partial_) {
        // Beside the destination, so the final rename stays within one file system.
        const QString pattern = QFileInfo(destination_).path() + QStringLiteral("/.download-XXXXXX");
        partial_ = std::make_unique<QTemporaryFile>(pattern);
        errno = 0;
        if (!partial_->open()) {
            fileError_ = platform::posixError(errno != 0 ? errno : EIO, partial_->errorString());
            return false;
        }
    }
    const QByteArray chunk = reply->readAll();
    errno = 0;
    if (partial_->write(chunk) != chunk.size()) {
        // errno tells a full disk (ENOSPC, EFBIG) from any other failure.
        fileError_ = platform::posixError(errno != 0 ? errno : EIO, partial_->errorString());
        return false;
    }
    return true;
}

std::optional<platform::Error> HttpFetcher::commitFile(QNetworkReply* reply)
{
    if (!receiveIntoFile(reply))
        return fileError_;
    errno = 0;
    if (!partial_->flush()) {
        fileError_ = platform::posixError(errno != 0 ? errno : EIO, partial_->errorString());
        return fileError_;
    }
    partial_->close();
    // rename(2) replaces whatever stands at the name, a link included, without following it.
    if (std::rename(QFile::encodeName(partial_->fileName()).constData(), QFile::encodeName(destination_).constData())
        != 0) {
        const int code = errno;
        return platform::posixError(code, QString::fromLocal8Bit(std::strerror(code)));
    }
    partial_->setAutoRemove(false);
    partial_.reset();
    return std::nullopt;
}

void HttpFetcher::onFinished(QNetworkReply* reply, int retry)
{
    reply->deleteLater();
    if (ticket_->isCancelled()) {
        complete({}, userCancelError());
        return;
    }
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const bool streamed = !destination_.isEmpty() && isSuccess(response.status);
    if (!streamed)
        response.body = reply->readAll();

    const QNetworkReply::NetworkError transportError = reply->error();
    if (streamed && fileError_) {
        complete({}, fileError_);
        return;
    }
    // A success status with a transport error is an answer cut off part way: never content.
    if (response.status == 0 || transportError == QNetworkReply::InsecureRedirectError
        || transportError == QNetworkReply::TooManyRedirectsError
        || (isSuccess(response.status) && transportError != QNetworkReply::NoError)) {
        complete({}, networkError(transportError, reply->errorString()));
        return;
    }
    if (isSuccess(response.status)) {
        if (streamed) {
            if (auto error = commitFile(reply)) {
                complete({}, std::move(error));
                return;
            }
        }
        complete(std::move(response), std::nullopt);
        return;
    }
    platform::Error error = httpError(response.status, response.body);
    const QString reason = error.userInfo.value(QString::fromLatin1(platform::kErrorReasonKey)).toString();
    // A token the server no longer takes (it restarted, the grant was revoked elsewhere) is
    // renewed once; a renewal that fails says why, and that error is the request's.
    if (response.status == 401 && sentToken_ && !renewedToken_ && authorizer_) {
        renewedToken_ = true;
        auto self = shared_from_this();
        authorizer_->renewAfterRejection(*sentToken_, [self, retry](std::optional<QString> token,
                                                                    std::optional<platform::Error> renewError) {
            if (self->ticket_->isCancelled()) {
                self->complete({}, userCancelError());
                return;
            }
            if (renewError || !token) {
                self->complete({}, renewError ? *renewError : notAuthorizedError());
                return;
            }
            self->send(retry, token);
        });
        return;
    }
    if (retryEnabled_ && retry < retryPolicy_.maxRetries && isRetryableStatus(response.status, reason)) {
        std::chrono::milliseconds delay = retryPolicy_.delayBeforeRetry(retry);
        // A Retry-After in seconds is a floor, still within our cap.
        bool ok = false;
        const qint64 after = reply->rawHeader("Retry-After").toLongLong(&ok);
        if (ok && after > 0)
            delay = std::max(delay, std::min(std::chrono::milliseconds(after * 1000), retryPolicy_.maxDelay));
        auto* timer = new QTimer(manager_.data());
        timer->setSingleShot(true);
        auto self = shared_from_this();
        QPointer<QTimer> timerGuard(timer);
        ticket_->setCanceller([timerGuard, weak = weak_from_this()] {
            if (timerGuard)
                timerGuard->deleteLater();
            if (auto alive = weak.lock())
                alive->complete({}, userCancelError());
        });
        QObject::connect(timer, &QTimer::timeout, timer, [self, timer, retry] {
            timer->deleteLater();
            self->attempt(retry + 1);
        });
        timer->start(delay);
        return;
    }
    complete(std::move(response), std::move(error));
}

void HttpFetcher::complete(HttpResponse response, std::optional<platform::Error> error)
{
    const bool claimed = ticket_->claimCompletion();
    Completion done = std::move(done_);
    done_ = nullptr;
    // Break the cycles through the handlers before running foreign code.
    receivedHandler_ = nullptr;
    sentHandler_ = nullptr;
    // Whatever was not committed goes: no half file is left behind.
    partial_.reset();
    if (claimed && done)
        done(std::move(response), std::move(error));
    // What the completion and the keep-alive hold (the service, its network manager) may
    // be the last reference; let it go from the event loop, not from inside the reply's
    // own finished signal.
    releaseLater(std::move(done), std::move(keepAlive_));
}

}  // namespace googleapi
