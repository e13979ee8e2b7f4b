#include "googleapi/MediaUpload.h"

#include "googleapi/DriveError.h"
#include "googleapi/DriveStrings.h"
#include "googleapi/MutationQueries.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace googleapi {

namespace {

constexpr qint64 kMaxResumeDelayMs = 16000;

// The thread every upload's requests run on, with a network manager of its own. Qt copies a
// request's body out to its HTTP thread on the thread of the request's manager, megabytes at
// a time: on the main thread that copy stalls the window for every chunk.
struct UploadThread {
    QThread* thread = nullptr;
    QPointer<QNetworkAccessManager> manager;
};

UploadThread& uploadThread()
{
    static UploadThread shared;
    return shared;
}

std::mutex& uploadThreadMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Ends the thread with the application; its manager and the replies still open go with it.
void stopUploadThread()
{
    QThread* thread = nullptr;
    {
        std::lock_guard lock(uploadThreadMutex());
        thread = std::exchange(uploadThread().thread, nullptr);
        uploadThread().manager = nullptr;
    }
    if (!thread)
        return;
    thread->quit();
    thread->wait();
    delete thread;
}

QNetworkAccessManager* uploadManager()
{
    std::lock_guard lock(uploadThreadMutex());
    UploadThread& shared = uploadThread();
    if (shared.manager || !QCoreApplication::instance())
        return shared.manager.data();
    if (!shared.thread) {
        shared.thread = new QThread;
        shared.thread->setObjectName(QStringLiteral("Uploads"));
        shared.thread->start();
        qAddPostRoutine(stopUploadThread);
    }
    // Made on its thread, so that everything it makes for itself lives there too.
    auto* anchor = new QObject;
    anchor->moveToThread(shared.thread);
    QNetworkAccessManager* manager = nullptr;
    QMetaObject::invokeMethod(
        anchor, [&manager] { manager = new QNetworkAccessManager; }, Qt::BlockingQueuedConnection);
    QObject::connect(shared.thread, &QThread::finished, manager, &QObject::deleteLater);
    QObject::connect(shared.thread, &QThread::finished, anchor, &QObject::deleteLater);
    shared.manager = manager;
    return manager;
}

// Runs `work` on the main thread: the caller's handlers and whatever they hold live there.
void onMainThread(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        work();
    else
        platform::MainQueue::async(nullptr, std::move(work));
}

// A request body that Qt pulls through one small buffer it reuses, as it pulls a file. Given
// as a QByteArray, a chunk is copied on this thread into new memory piece after piece as it
// goes, and the line waits on those copies.
class RequestBody : public QIODevice {
public:
    RequestBody(QByteArray bytes, QObject* parent) : QIODevice(parent), bytes_(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 length = std::clamp<qint64>(bytes_.size() - pos(), 0, maxSize);
        std::memcpy(data, bytes_.constData() + pos(), size_t(length));
        return length;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
};

// A range of the file as a request body, read as Qt pulls it, so a chunk of tens of megabytes
// goes out without being held in memory. A read that comes up short fails the request, rather
// than leave Qt waiting for bytes that never come.
class FileRange : public QIODevice {
public:
    // shortRead: set when the file ends before the range does (it shrank or went away).
    FileRange(const QString& path, qint64 offset, qint64 length, std::shared_ptr<bool> shortRead)
        : file_(path), offset_(offset), length_(length), shortRead_(std::move(shortRead))
    {
        file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return length_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 wanted = std::min(maxSize, length_ - pos());
        if (wanted <= 0)
            return 0;
        // Qt seeks back to the start when it sends the request again on a new connection.
        const qint64 at = offset_ + pos();
        qint64 read = -1;
        if (file_.isOpen() && (file_.pos() == at || file_.seek(at)))
            read = file_.read(data, wanted);
        if (read <= 0) {
            *shortRead_ = true;
            return -1;
        }
        return read;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile file_;
    qint64 offset_;
    qint64 length_;
    std::shared_ptr<bool> shortRead_;
};

platform::Error fileError(const QString& message, qint64 code = -1)
{
    return platform::Error{QString::fromLatin1(kUploadFileErrorDomain), code, message, {}};
}

platform::Error unreadableFileError()
{
    return fileError(QStringLiteral("The file to upload cannot be read."));
}

platform::Error changedFileError()
{
    return fileError(QStringLiteral("The file changed while it was being uploaded."), kUploadFileChangedCode);
}

// A request body of bytes in memory; none when there are no bytes.
std::function<QIODevice*()> bodyOf(QByteArray bytes)
{
    if (bytes.isEmpty())
        return {};
    return [bytes = std::move(bytes)] { return new RequestBody(bytes, nullptr); };
}

platform::Error replyError(QNetworkReply* reply, int status)
{
    if (status == 0)
        return networkError(reply->error(), reply->errorString());
    return httpError(status, reply->readAll());
}

bool isTransient(int status)
{
    return status == 0 || status == 429 || (status >= 500 && status <= 599);
}

// "bytes=0-1234" as the next offset to send (1235); 0 when the session holds nothing.
qint64 nextOffset(const QByteArray& range)
{
    const qsizetype dash = range.lastIndexOf('-');
    if (dash < 0)
        return 0;
    bool ok = false;
    const qint64 last = range.mid(dash + 1).trimmed().toLongLong(&ok);
    return ok ? last + 1 : 0;
}

// What a failed try leaves for the next try of the same key; a few hundred at most are kept,
// the oldest going first, since a caller that gives up never asks for its own again.
struct LeftByTry {
    QUrl session;
    qint64 total = 0;
    QDateTime modified;
    QString fileId;
    bool mayExist = false;
};

struct LeftByTries {
    std::mutex mutex;
    QHash<QString, LeftByTry> byKey;
    QStringList order;
};

LeftByTries& leftByTries()
{
    static LeftByTries shared;
    return shared;
}

void keepForNextTry(const QString& key, LeftByTry left)
{
    constexpr qsizetype kKept = 256;
    LeftByTries& tries = leftByTries();
    std::lock_guard lock(tries.mutex);
    tries.order.removeAll(key);
    tries.order.append(key);
    tries.byKey.insert(key, std::move(left));
    while (tries.order.size() > kKept)
        tries.byKey.remove(tries.order.takeFirst());
}

std::optional<LeftByTry> takeLeftByTry(const QString& key)
{
    if (key.isEmpty())
        return std::nullopt;
    LeftByTries& tries = leftByTries();
    std::lock_guard lock(tries.mutex);
    if (!tries.byKey.contains(key))
        return std::nullopt;
    tries.order.removeAll(key);
    return tries.byKey.take(key);
}

QByteArray newBoundary()
{
    return "upload_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
           + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

}  // namespace

QByteArray MediaUpload::multipartBody(const QJsonObject& metadata, const QByteArray& mimeType, const QByteArray& media,
                                      const QByteArray& boundary)
{
    QByteArray body;
    body.reserve(media.size() + 512);
    body += "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
    body += QJsonDocument(metadata).toJson(QJsonDocument::Compact);
    body += "\r\n--" + boundary + "\r\nContent-Type: " + mimeType + "\r\n\r\n";
    body += media;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

std::shared_ptr<ServiceTicket> MediaUpload::start(const std::shared_ptr<DriveService>& service, DriveQuery createQuery,
                                                  const QString& filePath, const QByteArray& mimeType,
                                                  const UploadOptions& options, ProgressHandler progress,
                                                  Completion done)
{
    auto upload = std::shared_ptr<MediaUpload>(new MediaUpload());
    upload->authorizer_ = service->authorizer();
    upload->origins_ = AuthorizedOrigins(service->endpoints());
    createQuery.method = "POST";
    createQuery.root = DriveQuery::Root::Upload;
    upload->metadata_ = createQuery.jsonBody.value_or(QJsonObject());
    createQuery.jsonBody.reset();
    upload->endpoints_ = service->endpoints();
    for (const auto& [name, value] : std::as_const(createQuery.parameters)) {
        if (name == QLatin1String("fields"))
            upload->fields_ = value;
    }
    upload->createUrl_ = service->urlFor(createQuery);
    upload->filePath_ = filePath;
    upload->mimeType_ = mimeType.isEmpty() ? QByteArray("application/octet-stream") : mimeType;
    upload->options_ = options;
    const auto units = [](qint64 bytes) {
        return std::max<qint64>(bytes / UploadOptions::chunkGranularity, 1) * UploadOptions::chunkGranularity;
    };
    upload->options_.chunkSize = units(options.chunkSize);
    upload->options_.lastChunkSize = std::min(units(options.lastChunkSize), upload->options_.chunkSize);
    upload->progress_ = std::move(progress);
    upload->done_ = std::move(done);
    // Everything from here on runs on the uploads' thread, cancellers included; only the
    // handlers and the authoriser are called on the main thread.
    QNetworkAccessManager* manager = uploadManager();
    upload->manager_ = manager;
    upload->ticket_ = std::make_shared<ServiceTicket>(manager);
    std::weak_ptr<MediaUpload> weak = upload;
    upload->ticket_->setCanceller([weak] {
        if (auto self = weak.lock())
            self->complete(std::nullopt, userCancelError());
    });
    if (!manager) {
        upload->complete(std::nullopt,
                         networkError(QNetworkReply::UnknownNetworkError, QStringLiteral("no network manager")));
        return upload->ticket_;
    }
    QMetaObject::invokeMethod(manager, [upload] { upload->begin(); }, Qt::QueuedConnection);
    return upload->ticket_;
}

void MediaUpload::begin()
{
    fileId_ = metadata_.value(QLatin1StringView("id")).toString();
    if (const std::optional<LeftByTry> earlier = takeLeftByTry(options_.resumeKey)) {
        earlier_ = true;
        total_ = earlier->total;
        modified_ = earlier->modified;
        sessionUrl_ = earlier->session;
        if (fileId_.isEmpty())
            fileId_ = earlier->fileId;
        mayExist_ = earlier->mayExist;
    }
    // What the lost answer would have said comes first: a file Drive made is done, whatever
    // became of the local one since.
    if (mayExist_ && !fileId_.isEmpty() && !sessionUrl_.isValid()) {
        lookUpCreated(LookUp::LostAnswer);
        return;
    }
    prepare();
}

void MediaUpload::prepare()
{
    const QFileInfo info(filePath_);
    if (!info.isFile() || !info.isReadable()) {
        complete(std::nullopt, unreadableFileError());
        return;
    }
    if (!earlier_) {
        total_ = info.size();
        modified_ = info.lastModified();
    } else if (changedMeanwhile()) {
        complete(std::nullopt, changedFileError());
        return;
    }
    // Chunks before the last are whole units; the last starts on a unit, at most its size from the end.
    const qint64 unit = UploadOptions::chunkGranularity;
    lastChunkStart_ = std::max<qint64>(0, (total_ - options_.lastChunkSize + unit - 1) / unit * unit);
    if (sessionUrl_.isValid()) {
        // Drive says how much of the file it holds, or that it holds it all.
        resumed_ = true;
        queryStatus();
        return;
    }
    create();
}

void MediaUpload::create()
{
    if (!fileId_.isEmpty())
        metadata_.insert(QStringLiteral("id"), fileId_);
    if (total_ <= options_.multipartLimit)
        sendMultipart();
    else
        initiateSession();
}

void MediaUpload::lookUpCreated(LookUp why)
{
    auto self = shared_from_this();
    // A file made in a shared drive is found only when the question says it may be there.
    DriveQuery query = queries::filesGet(fileId_, fields_);
    query.setParameter(QStringLiteral("supportsAllDrives"), QStringLiteral("true"));
    const QUrl url = DriveService::urlFor(endpoints_, query);
    send("GET", url, {}, {}, 0, [self, why](QNetworkReply* reply) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status < 300) {
            self->completeWithFile(reply);
            return;
        }
        if (status == 404 && why != LookUp::TakenIdentifier) {
            self->mayExist_ = false;
            if (why == LookUp::LostAnswer)
                self->prepare();
            else
                self->initiateSession();
            return;
        }
        // Taken, yet not a file of this account: the create's refusal stands.
        if (status == 404) {
            self->complete(std::nullopt, httpError(409, QByteArray()));
            return;
        }
        self->complete(std::nullopt, replyError(reply, status));
    });
}

void MediaUpload::sendMultipart()
{
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        complete(std::nullopt, fileError(file.errorString()));
        return;
    }
    const QByteArray media = file.readAll();
    if (media.size() != total_ || changedMeanwhile()) {
        complete(std::nullopt, changedFileError());
        return;
    }
    QByteArray boundary = newBoundary();
    while (media.contains(boundary))
        boundary = newBoundary();
    QUrl url = createUrl_;
    QString query = url.query(QUrl::FullyEncoded);
    url.setQuery(QStringLiteral("uploadType=multipart") + (query.isEmpty() ? QString() : u'&' + query),
                 QUrl::StrictMode);
    auto self = shared_from_this();
    // Until an answer says otherwise, Drive may make the file from this request.
    mayExist_ = true;
    send("POST", url, {{"Content-Type", "multipart/related; boundary=" + boundary}},
         bodyOf(multipartBody(metadata_, mimeType_, media, boundary)), 0, [self](QNetworkReply* reply) {
             const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
             if (status == 409 && !self->fileId_.isEmpty()) {
                 self->lookUpCreated(LookUp::TakenIdentifier);
                 return;
             }
             if (status < 200 || status >= 300) {
                 // Refused: Drive made nothing. A 5xx or no answer at all leaves it unknown.
                 if (status >= 400 && status < 500)
                     self->mayExist_ = false;
                 self->complete(std::nullopt, replyError(reply, status));
                 return;
             }
             self->completeWithFile(reply);
         });
}

void MediaUpload::completeWithFile(QNetworkReply* reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (!document.isObject()) {
        complete(std::nullopt, badResponseError(QStringLiteral("upload answer is not a file")));
        return;
    }
    report(total_);
    complete(document.object(), std::nullopt);
}

void MediaUpload::initiateSession()
{
    QUrl url = createUrl_;
    QString query = url.query(QUrl::FullyEncoded);
    url.setQuery(QStringLiteral("uploadType=resumable") + (query.isEmpty() ? QString() : u'&' + query),
                 QUrl::StrictMode);
    auto self = shared_from_this();
    send("POST", url,
         {{"Content-Type", "application/json; charset=UTF-8"},
          {"X-Upload-Content-Type", mimeType_},
          {"X-Upload-Content-Length", QByteArray::number(total_)}},
         bodyOf(QJsonDocument(metadata_).toJson(QJsonDocument::Compact)), 0,
         [self](QNetworkReply* reply) { self->onSessionAnswer(reply); });
    // A file of one chunk is read while the session is being opened, so it can go out as soon
    // as the session's address arrives; a streamed chunk needs no reading ahead.
    if (lastChunkStart_ == 0 && !readAhead_ && !ticket_->isFinished())
        readChunk(0, false);
}

void MediaUpload::onSessionAnswer(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
        const QUrl location = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        if (reply->rawHeader("Location").isEmpty() || !location.isValid()) {
            complete(std::nullopt, badResponseError(QStringLiteral("upload session without an address")));
            return;
        }
        sessionUrl_ = location;
        failures_ = 0;
        sendChunk();
        return;
    }
    // An earlier try's session made the file and went.
    if (status == 409 && !fileId_.isEmpty()) {
        lookUpCreated(LookUp::TakenIdentifier);
        return;
    }
    const platform::Error error = replyError(reply, status);
    if (!isTransient(status) || !retryLater(error))
        return complete(std::nullopt, error);
}

// Schedules the next try after a transient failure; false when the tries are used up.
bool MediaUpload::retryLater(const platform::Error& error)
{
    Q_UNUSED(error);
    if (++failures_ > options_.maxResumeAttempts)
        return false;
    const qint64 delay = std::min<qint64>(options_.resumeDelay.count() << std::min(failures_ - 1, 10), kMaxResumeDelayMs);
    auto* timer = new QTimer(manager_.data());
    timer->setSingleShot(true);
    QPointer<QTimer> guard(timer);
    std::weak_ptr<MediaUpload> weak = weak_from_this();
    ticket_->setCanceller([guard, weak] {
        if (guard)
            guard->deleteLater();
        if (auto self = weak.lock())
            self->complete(std::nullopt, userCancelError());
    });
    auto self = shared_from_this();
    QObject::connect(timer, &QTimer::timeout, timer, [self, timer] {
        timer->deleteLater();
        if (self->sessionUrl_.isEmpty())
            self->initiateSession();
        else
            self->queryStatus();
    });
    timer->start(std::chrono::milliseconds(delay));
    return true;
}

bool MediaUpload::changedMeanwhile() const
{
    const QFileInfo info(filePath_);
    return info.size() != total_ || info.lastModified() != modified_;
}

// Why the file can no longer be sent as it was when the upload began, if it cannot.
std::optional<platform::Error> MediaUpload::fileProblem() const
{
    const QFileInfo info(filePath_);
    if (!info.isFile() || !info.isReadable())
        return unreadableFileError();
    if (info.size() != total_ || info.lastModified() != modified_)
        return changedFileError();
    return std::nullopt;
}

void MediaUpload::sendChunk()
{
    const qint64 offset = offset_;
    if (offset < lastChunkStart_) {
        sendStreamed(offset);
        return;
    }
    if (readAhead_ && readAhead_->offset == offset) {
        if (!readAhead_->done) {
            readAhead_->wanted = true;  // goes out as soon as it is read
            return;
        }
        std::shared_ptr<ReadAhead> ahead = std::exchange(readAhead_, nullptr);
        // Read while the chunk before went out: a file changed or gone since is read again,
        // and that read says which.
        if (ahead->bytes && !ahead->changed && !changedMeanwhile()) {
            sendRead(offset, std::move(ahead->bytes), false);
            return;
        }
    }
    readChunk(offset, true);
}

void MediaUpload::sendStreamed(qint64 offset)
{
    // Checked before each streamed chunk, so after the one before has been taken in whole: a
    // file changed while that one went stops the upload there. A chunk before the last leaves
    // the Drive file unfinished, and the last goes only after its own check.
    if (auto problem = fileProblem()) {
        complete(std::nullopt, *problem);
        return;
    }
    const qint64 end = std::min(offset + options_.chunkSize, lastChunkStart_);
    const QByteArray range = "bytes " + QByteArray::number(offset) + '-' + QByteArray::number(end - 1) + '/'
                             + QByteArray::number(total_);
    auto shortRead = std::make_shared<bool>(false);
    auto self = shared_from_this();
    // Read on this thread as Qt pulls it, 16 KiB at a time, as Qt reads any file it sends; the
    // kernel reads ahead of a sequential read.
    BodyMaker body = [path = filePath_, offset, length = end - offset, shortRead] {
        return new FileRange(path, offset, length, shortRead);
    };
    send("PUT", sessionUrl_, {{"Content-Range", range}}, std::move(body), offset,
         [self, shortRead](QNetworkReply* reply) {
             // Not a dropped line to resume: the file is no longer what the upload began with.
             if (*shortRead) {
                 self->complete(std::nullopt, self->fileProblem().value_or(changedFileError()));
                 return;
             }
             self->onUploadAnswer(reply, false);
         });
    if (ticket_->isFinished())
        return;
    // The last chunk is read, and the next token asked for, while this one goes out.
    if (end >= lastChunkStart_)
        readChunk(end, false);
    if (origins_.allows(sessionUrl_))
        askTokenAhead();
}

void MediaUpload::readChunk(qint64 offset, bool wanted)
{
    // A chunk not in the page cache comes from the disk, which takes as long as the disk is
    // slow: it is read on a worker, so the uploads' thread stays free for the other uploads.
    auto self = shared_from_this();
    auto ahead = std::make_shared<ReadAhead>();
    ahead->offset = offset;
    ahead->wanted = wanted;
    ahead->early = !wanted;
    readAhead_ = ahead;
    const qint64 length = std::min(options_.chunkSize, total_ - offset);
    QPointer<QObject> context = manager_.data();
    QThreadPool::globalInstance()->start([self, ahead, context, offset, length] {
        std::optional<QByteArray> chunk;
        bool changed = false;
        QFile file(self->filePath_);
        if (file.open(QIODevice::ReadOnly) && file.seek(offset)) {
            chunk = file.read(length);
            // The file is read where the user keeps it: one changed meanwhile would arrive mixed.
            changed = chunk->size() != length || self->changedMeanwhile();
        }
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context.data(),
            [self, ahead, offset, chunk = std::move(chunk), changed]() mutable {
                // A read the session no longer wants (it asked for another offset) is dropped.
                if (self->readAhead_ != ahead)
                    return;
                ahead->done = true;
                ahead->bytes = std::move(chunk);
                ahead->changed = changed;
                if (!ahead->wanted)
                    return;
                if (ahead->early) {
                    self->sendChunk();  // checks the file again
                    return;
                }
                self->readAhead_ = nullptr;
                self->sendRead(offset, std::move(ahead->bytes), ahead->changed);
            },
            Qt::QueuedConnection);
    });
}

void MediaUpload::sendRead(qint64 offset, std::optional<QByteArray> chunk, bool changed)
{
    if (!chunk) {
        complete(std::nullopt, unreadableFileError());
        return;
    }
    if (changed) {
        complete(std::nullopt, changedFileError());
        return;
    }
    const QByteArray range = chunk->isEmpty()
        ? "bytes */" + QByteArray::number(total_)
        : "bytes " + QByteArray::number(offset) + '-' + QByteArray::number(offset + chunk->size() - 1) + '/'
              + QByteArray::number(total_);
    const qint64 next = offset + chunk->size();
    finalSent_ = finalSent_ || next == total_;
    auto self = shared_from_this();
    send("PUT", sessionUrl_, {{"Content-Range", range}}, bodyOf(std::move(*chunk)), offset,
         [self](QNetworkReply* reply) { self->onUploadAnswer(reply, false); });
    // The next chunk is read, and its token asked for, while this one goes out, so the line
    // waits neither for the disk nor for the main thread.
    if (next < total_ && !ticket_->isFinished()) {
        readChunk(next, false);
        if (origins_.allows(sessionUrl_))
            askTokenAhead();
    }
}

void MediaUpload::queryStatus()
{
    auto self = shared_from_this();
    send("PUT", sessionUrl_, {{"Content-Range", "bytes */" + QByteArray::number(total_)}}, {}, offset_,
         [self](QNetworkReply* reply) { self->onUploadAnswer(reply, true); });
}

void MediaUpload::onUploadAnswer(QNetworkReply* reply, bool statusQuery)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 308) {
        // "Resume Incomplete": Range says what the session holds; without it, nothing.
        const qint64 next = nextOffset(reply->rawHeader("Range"));
        if (next > offset_) {
            failures_ = 0;
        } else if (!statusQuery && ++failures_ > options_.maxResumeAttempts) {
            // Chunks keep going out and none of them is kept: do not send them forever.
            complete(std::nullopt, badResponseError(QStringLiteral("the upload session keeps no data")));
            return;
        }
        offset_ = std::clamp<qint64>(next, 0, total_);
        sendChunk();
        return;
    }
    if (status >= 200 && status < 300) {
        completeWithFile(reply);
        return;
    }
    // Only a create's 409 says its identifier is taken. A chunk's is the session's own failure:
    // the session is asked where it stands and the upload goes on from there; asked, the session
    // answers the status or its reason to end.
    if (status == 409 && !statusQuery) {
        const platform::Error error = replyError(reply, status);
        if (!retryLater(error))
            complete(std::nullopt, error);
        return;
    }
    if (status == 404 || status == 410) {
        startOver(replyError(reply, status));
        return;
    }
    const platform::Error error = replyError(reply, status);
    if (!isTransient(status) || !retryLater(error))
        complete(std::nullopt, error);
}

void MediaUpload::startOver(const platform::Error& gone)
{
    // Drive answers 404 (410 before) for a session that expired, and asks for the upload again
    // from the beginning. A second session gone as well ends the upload.
    if (std::exchange(startedOver_, true)) {
        complete(std::nullopt, gone);
        return;
    }
    // A session that took the file's last byte may have made the file before it went.
    const bool mayHaveMade = finalSent_ || resumed_;
    resumed_ = false;
    finalSent_ = false;
    sessionUrl_.clear();
    offset_ = 0;
    failures_ = 0;
    readAhead_ = nullptr;
    if (mayHaveMade && !fileId_.isEmpty()) {
        mayExist_ = true;
        lookUpCreated(LookUp::EndedSession);
        return;
    }
    initiateSession();
}

void MediaUpload::send(const QByteArray& method, const QUrl& url, QList<std::pair<QByteArray, QByteArray>> headers,
                       BodyMaker body, qint64 progressBase, std::function<void(QNetworkReply*)> onFinished)
{
    if (ticket_->isCancelled() || ticket_->isFinished()) {
        complete(std::nullopt, userCancelError());
        return;
    }
    auto self = shared_from_this();
    auto transmit = [self, method, url, headers = std::move(headers), body = std::move(body), progressBase,
                     onFinished = std::move(onFinished)](const std::optional<QString>& token) {
        QNetworkAccessManager* manager = self->manager_.data();
        if (!manager) {
            self->complete(std::nullopt,
                           networkError(QNetworkReply::UnknownNetworkError, QStringLiteral("no network manager")));
            return;
        }
        QNetworkRequest request(url);
        // 308 is the resumable protocol's "go on", not a redirect to follow.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        if (token)
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        QNetworkReply* reply = nullptr;
        if (!body) {
            reply = manager->sendCustomRequest(request, method, QByteArray());
        } else {
            QIODevice* device = body();
            request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
            reply = manager->sendCustomRequest(request, method, device);
            device->setParent(reply);
        }
        QPointer<QNetworkReply> guard(reply);
        self->ticket_->setCanceller([guard] {
            if (guard)
                guard->abort();
        });
        // A stalled connection would hold the upload's slot for good. The abort ends the reply
        // without an HTTP status, which is handled as a dropped connection.
        auto* idle = new QTimer(reply);
        idle->setSingleShot(true);
        QObject::connect(idle, &QTimer::timeout, reply, [reply] { reply->abort(); });
        idle->start(self->options_.idleTimeout);
        QObject::connect(reply, &QNetworkReply::downloadProgress, idle, [idle] { idle->start(); });
        std::weak_ptr<MediaUpload> weak = self;
        QObject::connect(
            reply, &QNetworkReply::uploadProgress, reply, [weak, idle, progressBase](qint64 sent, qint64) {
                idle->start();
                auto strong = weak.lock();
                // The last byte counts once Drive has answered: a transfer shown as whole is
                // over, and one whose answer fails still has to go again.
                if (strong && sent > 0)
                    strong->report(std::min(progressBase + sent, std::max<qint64>(strong->total_ - 1, 0)));
            });
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [self, reply, idle, token, method, url, headers, body, progressBase, onFinished] {
                             idle->stop();
                             reply->deleteLater();
                             if (self->ticket_->isCancelled()) {
                                 self->complete(std::nullopt, userCancelError());
                                 return;
                             }
                             // A token Drive no longer takes is renewed once, and the same
                             // request goes again with the new one; Drive made nothing of it.
                             const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                             if (status == 401 && token && self->authorizer_ && !self->renewedToken_) {
                                 self->renewedToken_ = true;
                                 self->withToken(
                                     [rejected = *token](Authorizer& authorizer, TokenAnswer answer) {
                                         authorizer.renewAfterRejection(rejected, std::move(answer));
                                     },
                                     [self, method, url, headers, body, progressBase, onFinished](const QString& renewed) {
                                         self->tokenAhead_ = renewed;
                                         self->send(method, url, headers, body, progressBase, onFinished);
                                     });
                                 return;
                             }
                             if (status != 401)
                                 self->renewedToken_ = false;
                             onFinished(reply);
                         });
    };
    if (!authorizer_ || !origins_.allows(url)) {
        transmit(std::nullopt);
        return;
    }
    if (tokenAhead_) {
        transmit(std::exchange(tokenAhead_, std::nullopt));
        return;
    }
    withToken([](Authorizer& authorizer, TokenAnswer answer) { authorizer.authorize(std::move(answer)); },
              [transmit](const QString& token) { transmit(token); });
}

void MediaUpload::withToken(std::function<void(Authorizer&, TokenAnswer)> ask, std::function<void(const QString&)> use)
{
    // The authoriser works on the main thread; its answer comes back here.
    auto self = shared_from_this();
    QPointer<QNetworkAccessManager> context = manager_;
    onMainThread([self, authorizer = authorizer_, context, ask = std::move(ask), use = std::move(use)] {
        ask(*authorizer, [self, context, use](std::optional<QString> token, std::optional<platform::Error> error) {
            if (!context)
                return;
            QMetaObject::invokeMethod(
                context.data(),
                [self, use, token = std::move(token), error = std::move(error)] {
                    if (self->ticket_->isCancelled()) {
                        self->complete(std::nullopt, userCancelError());
                        return;
                    }
                    if (error || !token) {
                        self->complete(std::nullopt, error ? *error : notAuthorizedError());
                        return;
                    }
                    use(*token);
                },
                Qt::QueuedConnection);
        });
    });
}

// Asks the authoriser now for the token of the next request, so that request need not wait
// for a trip through the main thread between two chunks.
void MediaUpload::askTokenAhead()
{
    if (!authorizer_ || tokenAsked_ || tokenAhead_)
        return;
    tokenAsked_ = true;
    auto self = shared_from_this();
    QPointer<QNetworkAccessManager> context = manager_;
    onMainThread([self, authorizer = authorizer_, context] {
        authorizer->authorize([self, context](std::optional<QString> token, std::optional<platform::Error> error) {
            if (!context)
                return;
            // A failure is left for the request itself to meet and report.
            QMetaObject::invokeMethod(
                context.data(),
                [self, token = std::move(token), failed = error.has_value()] {
                    self->tokenAsked_ = false;
                    if (!failed && token)
                        self->tokenAhead_ = token;
                },
                Qt::QueuedConnection);
        });
    });
}

void MediaUpload::report(qint64 sentBytes)
{
    if (!progress_ || ticket_->isCancelled())
        return;
    // Posted in order with the completion, so the last figure arrives before it.
    onMainThread([progress = progress_, ticket = ticket_, sentBytes, total = total_] {
        if (!ticket->isCancelled())
            progress(sentBytes, total);
    });
}

void MediaUpload::complete(std::optional<QJsonObject> file, std::optional<platform::Error> error)
{
    const bool claimed = ticket_->claimCompletion();
    if (claimed && error && !options_.resumeKey.isEmpty() && modified_.isValid()
        && error->domain != QLatin1String(kUploadFileErrorDomain) && error->code != kErrorUserCancelled)
        keepForNextTry(options_.resumeKey, {sessionUrl_, total_, modified_, fileId_, mayExist_});
    if (!claimed && !done_ && !progress_ && !authorizer_)
        return;
    // The handlers and the authoriser go back to the main thread, called or not: what they
    // hold (the sign-in session, the caller's objects) belongs there.
    Completion done = std::exchange(done_, nullptr);
    ProgressHandler progress = std::exchange(progress_, nullptr);
    std::shared_ptr<Authorizer> authorizer = std::exchange(authorizer_, nullptr);
    onMainThread([claimed, done = std::move(done), progress = std::move(progress), authorizer = std::move(authorizer),
                  file = std::move(file), error = std::move(error)]() mutable {
        if (claimed && done)
            done(std::move(file), std::move(error));
    });
}

}  // namespace googleapi
