/*
 * Sends DriveQuery values over HTTP and turns the answers into typed Drive resources. Single calls
 * go through fetcherFor, which applies the refusal, the URL check, the method and the JSON body,
 * and then to an HttpFetcher, whose answer is parsed as one JSON object. A listing runs in a fixed
 * order: sendPage fetches a page, parsePage parses it on the shared serial page thread, and
 * finishPage, back on the main queue, either completes or sends the next page with the new
 * pageToken, gathering files into one shared FileList. The authorizer, retry policy and idle
 * timeout are shared under a mutex and are read each time a fetcher is built. peekNextPageToken
 * scans the raw text so the caller's next page can be requested before the current page is parsed.
 */
#include "googleapi/DriveService.h"

#include "googleapi/DriveError.h"
#include "googleapi/NetworkEnd.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QThread>

namespace googleapi {

namespace {

// Names and values are percent-encoded in full, so q = "name = 'a+b'" is sent as
// q=name%20%3D%20%27a%2Bb%27.
QString encodedQuery(const QList<std::pair<QString, QString>>& parameters)
{
    QByteArray query;
    for (const auto& [name, value] : parameters) {
        if (!query.isEmpty())
            query.append('&');
        query.append(QUrl::toPercentEncoding(name));
        query.append('=');
        query.append(QUrl::toPercentEncoding(value));
    }
    // The encoded text is pure ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(query);
}

// An answer's JSON object; an error when a success answer is not one.
std::optional<QJsonObject> parseObject(const QByteArray& body, std::optional<platform::Error>* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Valid JSON that is an array or a scalar is rejected as well, since a resource is always an
    // object.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = badResponseError(parseError.errorString());
        return std::nullopt;
    }
    return document.object();
}

// Where listing pages are parsed: one thread for every service of the process, so pages are
// parsed in the order they arrived. Never destroyed: a parse may still run as the process ends.
platform::SerialQueue& pageThread()
{
    // A function-local static is initialised once, even when the first calls come from several
    // threads at the same time.
    static auto* queue = new platform::SerialQueue(QStringLiteral("drive-pages"));
    return *queue;
}

// What a query that found no fetcher is answered with: its refusal, else its address.
QString notSentReason(const DriveQuery& query)
{
    // A refusal is the more specific reason; without one, a missing fetcher can only come from the
    // URL check in fetcher().
    return query.refusal.isEmpty() ? QStringLiteral("invalid request address") : query.refusal;
}

}  // namespace

std::shared_ptr<DriveService> DriveService::create(const Endpoints& endpoints)
{
    auto* service = new DriveService(endpoints);
    // moveToThread also moves the object's children, so the network manager, parented to the
    // service, moves to the application thread with it.
    if (QCoreApplication* app = QCoreApplication::instance(); app && service->thread() != app->thread())
        service->moveToThread(app->thread());
    endWithApplication(service->manager_.data());
    // The last owner may let go on any thread; the object and its network manager go on theirs.
    return std::shared_ptr<DriveService>(service, [](DriveService* s) {
        // Deleting on the wrong thread is not allowed for a QObject; deleteLater posts the
        // deletion to the thread the service lives on.
        if (QThread::currentThread() == s->thread())
            delete s;
        else
            s->deleteLater();
    });
}

DriveService::DriveService(const Endpoints& endpoints)
    : endpoints_(endpoints), origins_(endpoints), manager_(new QNetworkAccessManager(this))
{
}

void DriveService::setAuthorizer(std::shared_ptr<Authorizer> authorizer)
{
    // Setters may run on any thread while fetcher() reads the settings under the same mutex. A
    // change therefore applies only to fetchers built after it, and not to requests already in
    // flight.
    std::lock_guard lock(mutex_);
    authorizer_ = std::move(authorizer);
}

std::shared_ptr<Authorizer> DriveService::authorizer() const
{
    std::lock_guard lock(mutex_);
    return authorizer_;
}

void DriveService::setRetryPolicy(const RetryPolicy& policy)
{
    std::lock_guard lock(mutex_);
    retryPolicy_ = policy;
}

RetryPolicy DriveService::retryPolicy() const
{
    std::lock_guard lock(mutex_);
    return retryPolicy_;
}

void DriveService::setIdleTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(mutex_);
    idleTimeout_ = timeout;
}

std::chrono::milliseconds DriveService::idleTimeout() const
{
    std::lock_guard lock(mutex_);
    return idleTimeout_;
}

QUrl DriveService::urlFor(const DriveQuery& query) const
{
    return urlFor(endpoints_, query);
}

QUrl DriveService::urlFor(const Endpoints& endpoints, const DriveQuery& query)
{
    // The path is joined to the chosen root by plain concatenation, with no separator added.
    const QString& root = query.root == DriveQuery::Root::Upload ? endpoints.uploadRoot : endpoints.apiRoot;
    QUrl url(root + query.path);
    if (!query.parameters.isEmpty())
        url.setQuery(encodedQuery(query.parameters), QUrl::StrictMode);
    return url;
}

std::shared_ptr<HttpFetcher> DriveService::fetcher(const QUrl& url, const RequestOptions& options)
{
    // Only absolute http or https URLs with a host get a fetcher. Any other URL returns null, and
    // the callers answer that with a queued error.
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1StringView("https") && url.scheme() != QLatin1StringView("http")))
        return nullptr;
    auto fetcher = HttpFetcher::create(manager_, url);
    // weak_from_this().lock() is empty when no shared_ptr owns the service, for example when it
    // was not made through create.
    fetcher->setKeepAlive(weak_from_this().lock());
    fetcher->setAuthorizer(authorizer(), origins_);
    // A per-request retry choice overrides the service-wide default.
    fetcher->setRetry(options.retry.value_or(isRetryEnabled()), retryPolicy());
    fetcher->setIdleTimeout(idleTimeout());
    return fetcher;
}

std::shared_ptr<HttpFetcher> DriveService::fetcherFor(const DriveQuery& query, const RequestOptions& options)
{
    if (!query.refusal.isEmpty())
        return nullptr;
    auto fetcher = this->fetcher(urlFor(query), options);
    if (!fetcher)
        return nullptr;
    fetcher->setMethod(query.method);
    if (query.jsonBody)
        fetcher->setBody(QJsonDocument(*query.jsonBody).toJson(QJsonDocument::Compact),
                         "application/json; charset=UTF-8");
    return fetcher;
}

std::shared_ptr<ServiceTicket> DriveService::executeQuery(const DriveQuery& query, JsonCompletion done,
                                                         const RequestOptions& options)
{
    auto fetcher = fetcherFor(query, options);
    if (!fetcher) {
        // The caller always receives a ticket, even when nothing is sent. The error is delivered
        // through a queued call, so done never runs inside executeQuery itself, and it runs only
        // if the ticket grants the claim.
        auto ticket = std::make_shared<ServiceTicket>(this);
        QMetaObject::invokeMethod(this, [ticket, done, why = notSentReason(query)] {
            if (ticket->claimCompletion())
                done(std::nullopt, badResponseError(why));
        }, Qt::QueuedConnection);
        return ticket;
    }
    // A transport error is passed on as it is. A success body must parse as an object; otherwise
    // done gets nullopt together with the parse error.
    return fetcher->begin([done](HttpResponse response, std::optional<platform::Error> error) {
        if (error) {
            done(std::nullopt, std::move(error));
            return;
        }
        std::optional<platform::Error> parseError;
        std::optional<QJsonObject> object = parseObject(response.body, &parseError);
        done(std::move(object), std::move(parseError));
    });
}

std::shared_ptr<ServiceTicket> DriveService::listFiles(const DriveQuery& query, FileListCompletion done,
                                                      std::function<void(const QString&)> onNextPageToken,
                                                      const RequestOptions& options)
{
    // A single ticket stands for the whole listing, across every page it fetches.
    auto ticket = std::make_shared<ServiceTicket>(this);
    // The defaults are read once, as the first page goes out: every page of one listing
    // follows the same options.
    const RequestOptions resolved{options.fetchAllPages.value_or(shouldFetchNextPages()),
                                  options.retry.value_or(isRetryEnabled())};
    const bool followPages = *resolved.fetchAllPages;
    // Without gathered (single-page mode), finishPage hands each page back as it is. When pages
    // are followed, onNextPageToken is dropped, because the service requests the next page itself.
    auto gathered = followPages ? std::make_shared<FileList>() : nullptr;
    sendPage(query, resolved, ticket, gathered, std::move(done), followPages ? nullptr : std::move(onNextPageToken));
    return ticket;
}

void DriveService::sendPage(DriveQuery query, RequestOptions options, std::shared_ptr<ServiceTicket> ticket,
                            std::shared_ptr<FileList> gathered, FileListCompletion done,
                            std::function<void(const QString&)> onNextPageToken)
{
    auto fetcher = fetcherFor(query, options);
    if (!fetcher) {
        QMetaObject::invokeMethod(this, [ticket, done, why = notSentReason(query)] {
            if (ticket->claimCompletion())
                done(std::nullopt, badResponseError(why));
        }, Qt::QueuedConnection);
        return;
    }
    // Only a weak reference to the service travels with the page, so finishPage sends the next
    // page only if the service still exists.
    std::weak_ptr<DriveService> weakSelf = weak_from_this();
    auto inner = fetcher->begin([weakSelf, query, options, ticket, gathered, done, onNextPageToken](
                                    HttpResponse response, std::optional<platform::Error> error) mutable {
        // The token is peeked only for a successful answer, only when a callback was given, and
        // only while the ticket is not cancelled.
        if (!error && onNextPageToken && !ticket->isCancelled()) {
            // The next page goes out before this one is parsed, so Drive prepares it meanwhile.
            if (const std::optional<QString> token = peekNextPageToken(response.body))
                onNextPageToken(*token);
        }
        parsePage(weakSelf.lock(), std::move(query), options, std::move(ticket), std::move(gathered),
                  std::move(done), std::move(response.body), std::move(error));
    });
    // Each page replaces the ticket's canceller with one for its own fetcher, so cancelling stops
    // the page currently in flight. The weak reference keeps the ticket from holding a finished
    // fetcher alive.
    std::weak_ptr<ServiceTicket> weakInner = inner;
    ticket->setCanceller([weakInner] {
        if (auto alive = weakInner.lock())
            alive->cancel();
    });
}

void DriveService::parsePage(std::shared_ptr<DriveService> self, DriveQuery query, RequestOptions options,
                             std::shared_ptr<ServiceTicket> ticket, std::shared_ptr<FileList> gathered,
                             FileListCompletion done, QByteArray body, std::optional<platform::Error> error)
{
    // A page of a thousand files takes tens of milliseconds to parse: it is parsed on the
    // page thread, and the answers, parsed one at a time in the order they arrived, come
    // back to the main thread in that order, failures too, so a failed page never overtakes
    // the page before it. The service stays alive until then.
    pageThread().async([self = std::move(self), query = std::move(query), options, ticket = std::move(ticket),
                        gathered = std::move(gathered), done = std::move(done), body = std::move(body),
                        parseError = std::move(error)]() mutable {
        std::optional<FileList> page;
        // On an error or a cancel, parsing is skipped and page stays empty. finishPage then
        // answers with the error, if the ticket still grants completion.
        if (!parseError && !ticket->isCancelled()) {
            page = FileList::fromJsonText(body);
            if (!page) {
                // Read again the usual way, which names what is wrong with it.
                if (std::optional<QJsonObject> object = parseObject(body, &parseError))
                    page = FileList::fromJson(*object);
            }
            // The raw body is released on the page thread as soon as it has been parsed.
            body = QByteArray();
        }
        platform::MainQueue::async(nullptr, [self = std::move(self), query = std::move(query), options,
                                             ticket = std::move(ticket), gathered = std::move(gathered),
                                             done = std::move(done), page = std::move(page),
                                             parseError = std::move(parseError)]() mutable {
            finishPage(std::move(self), std::move(query), options, std::move(ticket), std::move(gathered),
                       std::move(done), std::move(page), std::move(parseError));
        });
    });
}

void DriveService::finishPage(std::shared_ptr<DriveService> self, DriveQuery query, RequestOptions options,
                              std::shared_ptr<ServiceTicket> ticket, std::shared_ptr<FileList> gathered,
                              FileListCompletion done, std::optional<FileList> page,
                              std::optional<platform::Error> parseError)
{
    // One page answered and parsed: ask for the next or complete.
    if (!page) {
        // An empty page that carries no error (a cancel, or a body that never parsed) is reported
        // as a bad response with no text.
        if (ticket->claimCompletion())
            done(std::nullopt, parseError ? std::move(parseError) : badResponseError(QString()));
        return;
    }
    if (!gathered) {
        if (ticket->claimCompletion())
            done(std::move(page), std::nullopt);
        return;
    }
    // The first list is moved in whole, and later lists are appended to it. A page with no files
    // array leaves the gathered list untouched, so gathered->files stays nullopt only when no page
    // carried a list.
    if (page->files) {
        if (!gathered->files)
            gathered->files = std::move(page->files);
        else
            gathered->files->append(std::move(*page->files));
    }
    // kind and incompleteSearch come from the last page. nextPageToken is never copied over, so
    // the finished list carries no token.
    gathered->kind = page->kind;
    gathered->incompleteSearch = page->incompleteSearch;
    // For example, pages answering with tokens "t1", then "t2", then none give three requests and
    // one completion after the third. An empty token ends the listing just like a missing one.
    if (page->nextPageToken && !page->nextPageToken->isEmpty() && self && !ticket->isCancelled()) {
        // setParameter replaces the previous page's token in place, and every other parameter is
        // kept.
        query.setParameter(QStringLiteral("pageToken"), *page->nextPageToken);
        self->sendPage(std::move(query), options, ticket, gathered, std::move(done), nullptr);
        return;
    }
    if (ticket->claimCompletion())
        done(std::move(*gathered), std::nullopt);
}

std::shared_ptr<ServiceTicket> DriveService::getFile(const DriveQuery& query, FileCompletion done,
                                                    const RequestOptions& options)
{
    return executeQuery(
        query,
        [done](std::optional<QJsonObject> answer, std::optional<platform::Error> error) {
            // An object is turned into a File only when one was parsed; on an error done gets
            // nullopt and the error.
            done(answer ? std::optional<File>(File::fromJson(*answer)) : std::nullopt, std::move(error));
        },
        options);
}

std::shared_ptr<ServiceTicket> DriveService::getAbout(const DriveQuery& query, AboutCompletion done,
                                                     const RequestOptions& options)
{
    return executeQuery(
        query,
        [done](std::optional<QJsonObject> answer, std::optional<platform::Error> error) {
            done(answer ? std::optional<About>(About::fromJson(*answer)) : std::nullopt, std::move(error));
        },
        options);
}

std::shared_ptr<ServiceTicket> DriveService::getStartPageToken(const DriveQuery& query, StartPageTokenCompletion done,
                                                              const RequestOptions& options)
{
    return executeQuery(
        query,
        [done](std::optional<QJsonObject> answer, std::optional<platform::Error> error) {
            done(answer ? std::optional<StartPageToken>(StartPageToken::fromJson(*answer)) : std::nullopt,
                 std::move(error));
        },
        options);
}

namespace {

qsizetype skipSpace(const QByteArray& text, qsizetype at)
{
    // These four characters are exactly JSON's whitespace.
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
        ++at;
    return at;
}

// Index just past the string starting at `at` (a quote), or -1.
qsizetype skipString(const QByteArray& text, qsizetype at, bool* escaped)
{
    // A backslash skips the character after it, so an escaped quote does not end the string. For
    // "a\"b", the returned index is just past the last quote, and escaped is set.
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            *escaped = true;
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return -1;
}

// Index just past the value starting at `at`, or -1.
qsizetype skipValue(const QByteArray& text, qsizetype at)
{
    if (at >= text.size())
        return -1;
    bool escaped = false;
    if (text[at] == '"')
        return skipString(text, at, &escaped);
    // Brackets and braces are counted together by nesting depth. Strings are skipped whole, so a
    // brace inside a string is not counted; --i makes up for the loop's own increment.
    if (text[at] == '{' || text[at] == '[') {
        int depth = 0;
        for (qsizetype i = at; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                i = skipString(text, i, &escaped);
                if (i < 0)
                    return -1;
                --i;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return i + 1;
            }
        }
        return -1;
    }
    // A scalar (number, true, false or null) ends at the next delimiter. The returned index is
    // that delimiter, and any spaces before it belong to the scalar.
    qsizetype i = at;
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']')
        ++i;
    return i;
}

}  // namespace

// Reads only the keys at the top level of the object; nested values are skipped whole by
// skipValue. For {"kind":"x","nextPageToken":"abc","files":[...]} it returns "abc". Anything
// unexpected gives nullopt, and the full parse later settles the page.
std::optional<QString> peekNextPageToken(const QByteArray& body)
{
    static const QByteArray key = QByteArrayLiteral("\"nextPageToken\"");
    qsizetype at = skipSpace(body, 0);
    if (at >= body.size() || body[at] != '{')
        return std::nullopt;
    at = skipSpace(body, at + 1);
    while (at < body.size() && body[at] == '"') {
        bool escaped = false;
        const qsizetype keyEnd = skipString(body, at, &escaped);
        if (keyEnd < 0)
            return std::nullopt;
        // A key written with escapes does not match the raw bytes of the name, so it is not taken
        // as the token.
        const bool isToken = !escaped && QByteArrayView(body).sliced(at, keyEnd - at) == key;
        at = skipSpace(body, keyEnd);
        if (at >= body.size() || body[at] != ':')
            return std::nullopt;
        at = skipSpace(body, at + 1);
        if (isToken) {
            if (at >= body.size() || body[at] != '"')
                return std::nullopt;
            bool valueEscaped = false;
            const qsizetype valueEnd = skipString(body, at, &valueEscaped);
            // A value written with escapes would need unescaping, so it gives nullopt rather than
            // the raw text.
            if (valueEnd < 0 || valueEscaped)
                return std::nullopt;
            // The slice leaves out both quotes: it starts at at + 1 and is valueEnd - at - 2 bytes
            // long.
            return QString::fromUtf8(body.constData() + at + 1, valueEnd - at - 2);
        }
        at = skipValue(body, at);
        if (at < 0)
            return std::nullopt;
        at = skipSpace(body, at);
        // A comma leads on to the next key. Anything else, such as the object's closing brace,
        // ends the loop with nullopt.
        if (at < body.size() && body[at] == ',')
            at = skipSpace(body, at + 1);
    }
    return std::nullopt;
}

}  // namespace googleapi
