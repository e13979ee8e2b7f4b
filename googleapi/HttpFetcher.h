#pragma once
// One HTTP exchange with retries, on the main thread, where its QNetworkAccessManager
// lives: the REST client sends every request through one, and authorised downloads with
// progress use one directly. The manager may go first (it ends with the application); a
// request then fails with a network error. The bearer token goes only to the authorised
// origins, and an authorised request follows no redirect to another origin. Owned by a
// shared_ptr; the reply's connections keep it alive until it completes. A successful
// answer is kept in memory, or streamed into a file when a destination is set.

#include "googleapi/Authorizer.h"
#include "googleapi/Endpoints.h"
#include "googleapi/ServiceTicket.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QTemporaryFile>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace googleapi {

// Transfers idle for this long are abandoned and reported as timed out.
inline constexpr int kTransferIdleTimeoutMs = 60000;

struct HttpResponse {
    int status = 0;
    QByteArray body;  // empty when a successful answer went to the destination file
    QByteArray contentType;
};

// Truncated exponential backoff with jitter, as Google advises: initialDelay, twice that,
// four times... capped at maxDelay, plus up to initialDelay of jitter, at most maxRetries.
struct RetryPolicy {
    int maxRetries = 4;
    std::chrono::milliseconds initialDelay{1000};
    std::chrono::milliseconds maxDelay{16000};

    std::chrono::milliseconds delayBeforeRetry(int retry) const;  // retry counts from 0
};

// Whether an answer is worth another try: 5xx, 429, and 403 for a rate limit (isRateLimitReason)
// other than the daily one.
bool isRetryableStatus(int status, const QString& reason);

// The origins (scheme, host, port) that may receive the bearer token: those of the
// configured endpoints, over HTTPS, or plain HTTP on a loopback host (the fake server).
class AuthorizedOrigins {
public:
    AuthorizedOrigins() = default;
    explicit AuthorizedOrigins(const Endpoints& endpoints);
    bool allows(const QUrl& url) const;

private:
    QList<QUrl> origins_;
};

class HttpFetcher : public std::enable_shared_from_this<HttpFetcher> {
public:
    using Completion = std::function<void(HttpResponse response, std::optional<platform::Error> error)>;

    // Any thread may create one: the manager is only followed, never touched, off the main thread.
    static std::shared_ptr<HttpFetcher> create(QPointer<QNetworkAccessManager> manager, const QUrl& url);

    const QUrl& url() const { return url_; }
    void setMethod(const QByteArray& verb) { method_ = verb; }
    void setBody(const QByteArray& body, const QByteArray& contentType);
    void setRawHeader(const QByteArray& name, const QByteArray& value);
    // The token is asked for before each try and sent only when origins allow the URL.
    void setAuthorizer(std::shared_ptr<Authorizer> authorizer, AuthorizedOrigins origins);
    // Whether this request retries retryable answers, and how; off unless set.
    void setRetry(bool enabled, RetryPolicy policy);
    // A try that moves no byte for this long is given up as timed out; kTransferIdleTimeoutMs unless set.
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }
    // (bytes of this chunk, bytes received so far) of a successful answer, on the fetcher's thread.
    void setReceivedDataHandler(std::function<void(qint64 chunkBytes, qint64 totalBytes)> handler);
    // (bytes sent so far, bytes to send), on the fetcher's thread.
    void setSentDataHandler(std::function<void(qint64 sentBytes, qint64 expectedBytes)> handler);
    // A stop still calls the completion, with the user-cancel error (code -7).
    void setStopCompletes(bool completes) { stopCompletes_ = completes; }
    // A successful answer's body goes into a new file beside `path` as it arrives and
    // replaces `path` only once it is complete: a failed, stopped or cut-off transfer
    // leaves `path` as it was and no partial file. Error answers stay in memory, for
    // their reason.
    void setDestinationFile(const QString& path) { destination_ = path; }
    // Held until the exchange ends (the service, so a request outlives its last owner).
    void setKeepAlive(std::shared_ptr<void> keepAlive) { keepAlive_ = std::move(keepAlive); }

    // Starts the exchange from any thread; done runs once on the main thread (at once, with
    // a network error, when there is no application left to run it).
    std::shared_ptr<ServiceTicket> begin(Completion done);
    void stop();

private:
    HttpFetcher(QPointer<QNetworkAccessManager> manager, const QUrl& url);
    void attempt(int retry);
    void send(int retry, const std::optional<QString>& token);
    void onFinished(class QNetworkReply* reply, int retry);
    // Moves what the reply holds into the partial file; false once writing failed.
    bool receiveIntoFile(class QNetworkReply* reply);
    std::optional<platform::Error> commitFile(class QNetworkReply* reply);
    void complete(HttpResponse response, std::optional<platform::Error> error);

    QPointer<QNetworkAccessManager> manager_;
    QUrl url_;
    QByteArray method_ = "GET";
    QByteArray body_;
    QList<std::pair<QByteArray, QByteArray>> headers_;
    std::shared_ptr<Authorizer> authorizer_;
    AuthorizedOrigins origins_;
    bool retryEnabled_ = false;
    RetryPolicy retryPolicy_;
    std::chrono::milliseconds idleTimeout_{kTransferIdleTimeoutMs};
    std::function<void(qint64, qint64)> receivedHandler_;
    std::function<void(qint64, qint64)> sentHandler_;
    bool stopCompletes_ = false;
    std::shared_ptr<ServiceTicket> ticket_;
    Completion done_;
    std::shared_ptr<void> keepAlive_;
    QString destination_;
    std::unique_ptr<QTemporaryFile> partial_;  // removes itself unless committed
    std::optional<platform::Error> fileError_;
    std::optional<QString> sentToken_;
    bool renewedToken_ = false;  // a 401 renews the token once per request
};

}  // namespace googleapi
