#pragma once
// Sends one local file to Drive with its metadata (files.create with media): small files
// as one multipart/related request, larger ones through a resumable session in chunks,
// which survives a dropped connection by asking the session how much it holds and going
// on from there, and an expired session by starting again, once, in a new one. Chunks
// before the last are streamed from the file; the last, which finishes the file on Drive,
// is read into memory and goes only if the file is still as it was when the upload began,
// so a file changed meanwhile never becomes a Drive file. The requests run on a thread of
// their own, so no chunk passes through the main thread; progress and completion are
// called on the main thread. Uses the service's authoriser and the same origin rule as the
// REST client; the session address gets the token only on an authorised origin. Owned by
// the shared_ptr that start() keeps alive until it completes.

#include "googleapi/DriveQuery.h"
#include "googleapi/DriveService.h"
#include "googleapi/HttpFetcher.h"
#include "googleapi/ServiceTicket.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkReply;

namespace googleapi {

inline constexpr const char* kUploadFileErrorDomain = "com.quandelmorrix.drivetovra.UploadFile";
// Of that domain, the code of a file that changed since its upload began; any other code is a
// file that cannot be read.
inline constexpr qint64 kUploadFileChangedCode = -2;

struct UploadOptions {
    static constexpr qint64 chunkGranularity = 256 * 1024;  // Google's chunk unit
    // Bytes per resumable chunk, streamed from the file, rounded down to whole chunk units (at
    // least one). Each chunk costs a round trip before the next can go: Drive asks for few.
    qint64 chunkSize = 64 * 1024 * 1024;
    // At most this much of the file's end goes as the last chunk, read into memory and checked
    // before it is sent; rounded down to whole chunk units, at most chunkSize.
    qint64 lastChunkSize = 8 * 1024 * 1024;
    // Files up to this size go as one multipart request.
    qint64 multipartLimit = 5 * 1024 * 1024;
    // Failed tries in a row (dropped connection, 5xx, 429) before the upload gives up.
    int maxResumeAttempts = 5;
    // Wait before asking a session for its status again; doubles on each failure in a row.
    std::chrono::milliseconds resumeDelay{1000};
    // A request that moves no byte either way for this long is abandoned and counts as a
    // dropped connection: a resumable session then resumes, any other request fails.
    std::chrono::milliseconds idleTimeout{kTransferIdleTimeoutMs};
    // Names one upload across its tries. A try that fails (other than by the user's cancel or
    // the file itself) leaves the file's size and time as the first try found them, and its
    // session: the next try of the same key fails at once when the file changed meanwhile, and
    // asks the session where it stands rather than send everything again. With an identifier
    // in the metadata, reserved by the caller and the same on every try, a try sent twice never
    // makes two files: a try after one whose answer was lost first asks Drive for that
    // identifier, and a file found there, or a create refused because the identifier is taken,
    // ends the upload with that file. Empty: every try stands alone.
    QString resumeKey;
};

class MediaUpload : public std::enable_shared_from_this<MediaUpload> {
public:
    // The created file's resource, or the error, on the main thread.
    using Completion = std::function<void(std::optional<QJsonObject> file, std::optional<platform::Error> error)>;
    // (bytes Drive has received or is receiving, bytes of the whole file), main thread.
    using ProgressHandler = std::function<void(qint64 sentBytes, qint64 totalBytes)>;

    // createQuery: the files.create (root Upload, path "files") with metadata and fields.
    // A cancel through the ticket aborts the request in flight and drops the completion.
    static std::shared_ptr<ServiceTicket> start(const std::shared_ptr<DriveService>& service, DriveQuery createQuery,
                                                const QString& filePath, const QByteArray& mimeType,
                                                const UploadOptions& options, ProgressHandler progress,
                                                Completion done);

    // The multipart/related body: JSON metadata, then the media.
    static QByteArray multipartBody(const QJsonObject& metadata, const QByteArray& mimeType, const QByteArray& media,
                                    const QByteArray& boundary);

private:
    MediaUpload() = default;
    void begin();
    void prepare();
    void create();
    // Why Drive is asked for the file under the reserved identifier; found, the upload is done.
    enum class LookUp {
        LostAnswer,       // missing: it is created
        TakenIdentifier,  // a create was refused for it; missing: the refusal stands
        EndedSession,     // the session that may have made it is gone; missing: a new one starts
    };
    void lookUpCreated(LookUp why);
    void sendMultipart();
    // Ends the upload with the file of Drive's answer; one that holds none is a failure.
    void completeWithFile(QNetworkReply* reply);
    void initiateSession();
    void onSessionAnswer(QNetworkReply* reply);
    void sendChunk();
    void sendStreamed(qint64 offset);
    void readChunk(qint64 offset, bool wanted);
    void sendRead(qint64 offset, std::optional<QByteArray> chunk, bool changed);
    bool changedMeanwhile() const;
    std::optional<platform::Error> fileProblem() const;
    void queryStatus();
    void onUploadAnswer(QNetworkReply* reply, bool statusQuery);
    // The session is gone: the upload starts again from the beginning in a new one, once.
    void startOver(const platform::Error& gone);
    bool retryLater(const platform::Error& error);
    void askTokenAhead();
    // Asks the authoriser on the main thread and runs `use` back on the uploads' thread with the
    // token it answered; a cancel meanwhile, or a failure, ends the upload there.
    using TokenAnswer = std::function<void(std::optional<QString> token, std::optional<platform::Error> error)>;
    void withToken(std::function<void(Authorizer&, TokenAnswer)> ask, std::function<void(const QString&)> use);
    void report(qint64 sentBytes);
    // Makes a request's body as the request goes out; an empty one: the request has no body.
    using BodyMaker = std::function<QIODevice*()>;
    void send(const QByteArray& method, const QUrl& url, QList<std::pair<QByteArray, QByteArray>> headers,
              BodyMaker body, qint64 progressBase, std::function<void(QNetworkReply*)> onFinished);
    void complete(std::optional<QJsonObject> file, std::optional<platform::Error> error);

    std::shared_ptr<Authorizer> authorizer_;
    AuthorizedOrigins origins_;
    Endpoints endpoints_;
    QString fields_;  // of the created file's resource
    QUrl createUrl_;
    QJsonObject metadata_;
    QString filePath_;
    QByteArray mimeType_;
    UploadOptions options_;
    ProgressHandler progress_;
    Completion done_;
    std::shared_ptr<ServiceTicket> ticket_;
    QPointer<QNetworkAccessManager> manager_;
    qint64 total_ = 0;
    QDateTime modified_;  // with total_, what tells that the file changed while it went
    qint64 lastChunkStart_ = 0;  // chunks before this offset are streamed, the rest is read
    QUrl sessionUrl_;
    qint64 offset_ = 0;
    int failures_ = 0;
    // The chunk being read on a worker, or read and kept for when the session asks for it.
    struct ReadAhead {
        qint64 offset = 0;
        bool wanted = false;  // the session asked for it: send it once read
        bool early = false;   // read before the session asked for it
        bool done = false;
        std::optional<QByteArray> bytes;
        bool changed = false;
    };
    std::shared_ptr<ReadAhead> readAhead_;
    std::optional<QString> tokenAhead_;  // for the next request to the session
    bool tokenAsked_ = false;
    bool renewedToken_ = false;  // a 401 renews the token once, until Drive answers otherwise
    bool resumed_ = false;  // the session was left by an earlier try of the same key
    bool finalSent_ = false;  // the file's last byte went to the session, which may have made it
    bool startedOver_ = false;  // a new session replaced one that was gone
    bool earlier_ = false;  // an earlier try of the same key left the file's size and time
    QString fileId_;        // the identifier the create carries
    bool mayExist_ = false; // a create went out and no answer said whether Drive made it
};

}  // namespace googleapi
