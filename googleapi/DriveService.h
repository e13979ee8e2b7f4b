#pragma once
// The Drive v3 REST client of one KQGoogleDrive: its authoriser, the defaults of the two
// per-request options (follow next-page tokens and merge the pages; retry failed requests),
// the endpoints, and one QNetworkAccessManager, which ends with the application (see
// NetworkEnd.h): a request in flight then completes with an error, and one sent later
// fails. It lives on the main thread and answers every completion there; requests may be
// sent from any thread. Owned by a shared_ptr made with create(), which deletes it on its
// own thread. A request in flight keeps the service alive until it completes, so dropping
// a service never swallows a completion.

#include "googleapi/Authorizer.h"
#include "googleapi/DriveFile.h"
#include "googleapi/DriveQuery.h"
#include "googleapi/Endpoints.h"
#include "googleapi/HttpFetcher.h"
#include "googleapi/ServiceTicket.h"
#include "platform/Error.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace googleapi {

// Options of one request. What a request leaves unset takes the service's default, read as
// the request goes out; what it sets holds for it alone, whatever other requests ask.
struct RequestOptions {
    std::optional<bool> fetchAllPages;  // files.list only
    std::optional<bool> retry;

    static RequestOptions allPages(bool on) { return {on, std::nullopt}; }
    static RequestOptions retrying(bool on) { return {std::nullopt, on}; }
};

class DriveService : public QObject, public std::enable_shared_from_this<DriveService> {
    Q_OBJECT
public:
    // Made on any thread; it moves itself to the application's main thread.
    static std::shared_ptr<DriveService> create(const Endpoints& endpoints = Endpoints::google());

    const Endpoints& endpoints() const { return endpoints_; }

    void setAuthorizer(std::shared_ptr<Authorizer> authorizer);
    std::shared_ptr<Authorizer> authorizer() const;

    // The defaults of requests that leave an option unset; a new service has both on.
    void setShouldFetchNextPages(bool on) { shouldFetchNextPages_ = on; }
    bool shouldFetchNextPages() const { return shouldFetchNextPages_; }
    void setRetryEnabled(bool on) { retryEnabled_ = on; }
    bool isRetryEnabled() const { return retryEnabled_; }
    void setRetryPolicy(const RetryPolicy& policy);
    RetryPolicy retryPolicy() const;
    // How long a request may wait without a byte moving before it counts as timed out.
    void setIdleTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds idleTimeout() const;

    using JsonCompletion = std::function<void(std::optional<QJsonObject> answer, std::optional<platform::Error> error)>;
    using FileListCompletion = std::function<void(std::optional<FileList> answer, std::optional<platform::Error> error)>;
    using FileCompletion = std::function<void(std::optional<File> answer, std::optional<platform::Error> error)>;
    using AboutCompletion = std::function<void(std::optional<About> answer, std::optional<platform::Error> error)>;
    using StartPageTokenCompletion =
        std::function<void(std::optional<StartPageToken> answer, std::optional<platform::Error> error)>;

    // Sends a query whose answer is a JSON object. On failure the answer is absent unless
    // the failed answer itself was one.
    std::shared_ptr<ServiceTicket> executeQuery(const DriveQuery& query, JsonCompletion done,
                                                const RequestOptions& options = {});

    // files.list; with fetch-all-pages on, the client follows next-page tokens and answers
    // once with the files of every page (and the last page's other fields).
    // onNextPageToken, when given, hears a page's next-page token as soon as the answer is
    // in, before the page is parsed, so a caller paging by hand can ask for the next page
    // while it converts this one. Not called when the token cannot be read cheaply.
    // Pages are parsed off the main thread; the completions of all listFiles requests run in
    // the order their answers arrived.
    std::shared_ptr<ServiceTicket> listFiles(const DriveQuery& query, FileListCompletion done,
                                             std::function<void(const QString& nextPageToken)> onNextPageToken = {},
                                             const RequestOptions& options = {});
    std::shared_ptr<ServiceTicket> getFile(const DriveQuery& query, FileCompletion done,
                                           const RequestOptions& options = {});
    std::shared_ptr<ServiceTicket> getAbout(const DriveQuery& query, AboutCompletion done,
                                            const RequestOptions& options = {});
    std::shared_ptr<ServiceTicket> getStartPageToken(const DriveQuery& query, StartPageTokenCompletion done,
                                                     const RequestOptions& options = {});

    // The HTTP fetcher factory: a fetcher carrying this service's authoriser and the
    // request's retry option, or null for an address that is not a valid http(s) URL.
    std::shared_ptr<HttpFetcher> fetcher(const QUrl& url, const RequestOptions& options = {});

    QUrl urlFor(const DriveQuery& query) const;
    static QUrl urlFor(const Endpoints& endpoints, const DriveQuery& query);

private:
    explicit DriveService(const Endpoints& endpoints);
    std::shared_ptr<HttpFetcher> fetcherFor(const DriveQuery& query, const RequestOptions& options);
    void sendPage(DriveQuery query, RequestOptions options, std::shared_ptr<ServiceTicket> ticket,
                  std::shared_ptr<FileList> gathered, FileListCompletion done,
                  std::function<void(const QString&)> onNextPageToken);
    static void parsePage(std::shared_ptr<DriveService> self, DriveQuery query, RequestOptions options,
                          std::shared_ptr<ServiceTicket> ticket, std::shared_ptr<FileList> gathered,
                          FileListCompletion done, QByteArray body, std::optional<platform::Error> error);
    static void finishPage(std::shared_ptr<DriveService> self, DriveQuery query, RequestOptions options,
                           std::shared_ptr<ServiceTicket> ticket, std::shared_ptr<FileList> gathered,
                           FileListCompletion done, std::optional<FileList> page,
                           std::optional<platform::Error> parseError);

    Endpoints endpoints_;
    AuthorizedOrigins origins_;
    QPointer<QNetworkAccessManager> manager_;  // null once the application has ended
    std::atomic<bool> shouldFetchNextPages_{true};
    std::atomic<bool> retryEnabled_{true};
    mutable std::mutex mutex_;
    std::shared_ptr<Authorizer> authorizer_;
    RetryPolicy retryPolicy_;
    std::chrono::milliseconds idleTimeout_{kTransferIdleTimeoutMs};
};

// The top-level "nextPageToken" string of a JSON object answer, found by skipping over the
// other values without building them; absent when there is none or the text is unusual
// (escapes in the token, malformed JSON), in which case the full parse decides.
std::optional<QString> peekNextPageToken(const QByteArray& body);

}  // namespace googleapi
