// Single-item requests of KQGoogleDrive: download, export, folder creation, copy,
// shortcut and the upload of one file.

#include "driveaccess/KQGoogleDrive.h"
#include "googleapi/DriveError.h"
#include "googleapi/DriveStrings.h"
#include "googleapi/MutationQueries.h"
#include "platform/CompletionOnce.h"

#include <QJsonArray>

#include <cmath>

using googleapi::DriveQuery;
using googleapi::File;

namespace {

void completeProgress(platform::Progress& progress)
{
    if (progress.totalUnitCount() == 0)
        progress.setTotalUnitCount(1);
    progress.setCompletedUnitCount(progress.totalUnitCount());
}

// A transfer that ends without its content ends cancelled and short of its total, so whoever
// shows it tells it from a success. The request is over: its handler has nothing left to stop.
void cancelEnded(platform::Progress& progress)
{
    progress.setCancellationHandler({});
    progress.cancel();
}

// Percent of the expected size, halves away from zero; not capped, as the file may have grown.
qint64 percentOf(qint64 received, qint64 expected)
{
    return std::llround(double(received) / double(expected) * 100.0);
}

// The media download of both forms: with `toFile` set the answer streams into that file and
// a success completes with empty data, else the answer's bytes are the data. The download
// keeps the drive and its progress until it completes (main thread).
void fetchMedia(const std::shared_ptr<KQGoogleDrive>& drive, const QString& fileID, qint64 ofSize,
                std::shared_ptr<platform::Progress> progress, const QString& toFile,
                KQGoogleDrive::DataCompletion completion)
{
    auto service = drive->service();
    if (!service) {
        cancelEnded(*progress);
        completion(std::nullopt, KQGoogleDrive::errorNotAuthorizedProperly());
        return;
    }
    // An address or fetcher that cannot be made is a failure, not an empty answer. A media
    // download is not retried: its owner decides whether to ask again.
    auto fetcher = service->fetcher(service->urlFor(googleapi::queries::filesGetMedia(fileID)),
                                    googleapi::RequestOptions::retrying(false));
    if (!fetcher) {
        cancelEnded(*progress);
        completion(std::nullopt, googleapi::badResponseError(QStringLiteral("invalid download address")));
        return;
    }
    fetcher->setStopCompletes(true);
    if (!toFile.isEmpty())
        fetcher->setDestinationFile(toFile);
    progress->setTotalUnitCount(100);
    std::weak_ptr<googleapi::HttpFetcher> weakFetcher = fetcher;
    progress->setCancellationHandler([weakFetcher] {
        if (auto alive = weakFetcher.lock())
            alive->stop();
    });
    std::weak_ptr<platform::Progress> weakProgress = progress;
    fetcher->setReceivedDataHandler([weakProgress, ofSize](qint64, qint64 totalBytes) {
        auto strong = weakProgress.lock();
        if (strong && ofSize >= 1)
            strong->setCompletedUnitCount(percentOf(totalBytes, ofSize));
    });
    fetcher->begin([drive, progress, completion](googleapi::HttpResponse response,
                                                 std::optional<platform::Error> error) {
        if (error) {
            cancelEnded(*progress);
            // A stop through the progress is the user's cancel, not a failure.
            if (error->code == googleapi::kErrorUserCancelled)
                error.reset();
            completion(std::nullopt, std::move(error));
            return;
        }
        progress->setCompletedUnitCount(progress->totalUnitCount());
        completion(std::move(response.body), std::nullopt);
    });
    // A progress cancelled before the fetch began ran its handler when it had nothing to stop.
    if (progress->isCancelled())
        fetcher->stop();
}

// The export of both forms, `toFile` as for fetchMedia.
void fetchExport(const std::shared_ptr<KQGoogleDrive>& drive, const QString& fileID, const QString& mimeType,
                 std::shared_ptr<platform::Progress> progress, const QString& toFile,
                 KQGoogleDrive::DataCompletion completion)
{
    auto once = std::make_shared<platform::CompletionOnce<std::optional<QByteArray>, std::optional<platform::Error>>>(
        std::move(completion));
    auto service = drive->service();
    std::shared_ptr<googleapi::HttpFetcher> fetcher;
    if (service)
        fetcher = service->fetcher(service->urlFor(googleapi::queries::filesExport(fileID, mimeType)),
                                   googleapi::RequestOptions::retrying(false));
    progress->setTotalUnitCount(1);
    if (!service || !fetcher) {
        cancelEnded(*progress);
        (*once)(std::nullopt, service ? googleapi::badResponseError(QStringLiteral("invalid export address"))
                                      : KQGoogleDrive::errorNotAuthorizedProperly());
        return;
    }
    if (!toFile.isEmpty())
        fetcher->setDestinationFile(toFile);
    auto ticket = fetcher->begin([drive, progress, once](googleapi::HttpResponse response,
                                                         std::optional<platform::Error> error) {
        if (error) {
            // Cancelled first without its handler, which would answer "no error" in its place.
            cancelEnded(*progress);
            (*once)(std::nullopt, std::move(error));
            return;
        }
        progress->setCompletedUnitCount(progress->totalUnitCount());
        (*once)(std::move(response.body), std::nullopt);
    });
    std::weak_ptr<googleapi::ServiceTicket> weakTicket = ticket;
    progress->setCancellationHandler([weakTicket, once] {
        if (auto alive = weakTicket.lock())
            alive->cancel();
        (*once)(std::nullopt, std::nullopt);
    });
}

// A streamed transfer's answer as the file it wrote: its (empty) data stands for the file.
KQGoogleDrive::DataCompletion writtenTo(const QString& toFile, KQGoogleDrive::FileCompletion completion)
{
    return [toFile, completion = std::move(completion)](std::optional<QByteArray> data,
                                                        std::optional<platform::Error> error) {
        completion(data && !error ? std::optional<QString>(toFile) : std::nullopt, std::move(error));
    };
}

platform::Error noDestinationError()
{
    return googleapi::badResponseError(QStringLiteral("no file to write the answer to"));
}

}  // namespace

platform::Error KQGoogleDrive::userCancelError()
{
    return googleapi::userCancelError();
}

void KQGoogleDrive::setUploadOptions(const googleapi::UploadOptions& options)
{
    std::lock_guard lock(mutex_);
    uploadOptions_ = options;
}

googleapi::UploadOptions KQGoogleDrive::uploadOptions() const
{
    std::lock_guard lock(mutex_);
    return uploadOptions_;
}

void KQGoogleDrive::downloadFileID(const QString& fileID, qint64 ofSize, std::shared_ptr<platform::Progress> progress,
                                   DataCompletion completion)
{
    fetchMedia(shared_from_this(), fileID, ofSize, std::move(progress), QString(), std::move(completion));
}

void KQGoogleDrive::exportFileID(const QString& fileID, const QString& mimeType,
                                 std::shared_ptr<platform::Progress> progress, DataCompletion completion)
{
    fetchExport(shared_from_this(), fileID, mimeType, std::move(progress), QString(), std::move(completion));
}

void KQGoogleDrive::downloadFileID(const QString& fileID, qint64 ofSize, std::shared_ptr<platform::Progress> progress,
                                   const QString& toFile, FileCompletion completion)
{
    if (toFile.isEmpty())
        return completion(std::nullopt, noDestinationError());
    fetchMedia(shared_from_this(), fileID, ofSize, std::move(progress), toFile,
               writtenTo(toFile, std::move(completion)));
}

void KQGoogleDrive::exportFileID(const QString& fileID, const QString& mimeType,
                                 std::shared_ptr<platform::Progress> progress, const QString& toFile,
                                 FileCompletion completion)
{
    if (toFile.isEmpty())
        return completion(std::nullopt, noDestinationError());
    fetchExport(shared_from_this(), fileID, mimeType, std::move(progress), toFile,
                writtenTo(toFile, std::move(completion)));
}

void KQGoogleDrive::createFolder(const QString& name, const QString& parentFolder, ItemCompletion completion,
                                 std::shared_ptr<ReservedIdentifiers> reserved)
{
    if (!reserved)
        reserved = std::make_shared<ReservedIdentifiers>();
    QString identifier;
    {
        std::lock_guard lock(reserved->mutex);
        identifier = reserved->byPlaceholder.value(QString());
    }
    auto service = this->service();
    if (!service) {
        completion(std::nullopt, errorNotAuthorizedProperly());
        return;
    }
    std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
    if (identifier.isEmpty()) {
        service->executeQuery(googleapi::queries::filesGenerateIds(1),
                              [weak, name, parentFolder, completion, reserved](std::optional<QJsonObject> answer,
                                                                               std::optional<platform::Error> error) {
                                  const auto self = weak.lock();
                                  const QString id = answer ? answer->value(QLatin1StringView("ids")).toArray().at(0).toString()
                                                            : QString();
                                  if (error || !self || id.isEmpty()) {
                                      completion(std::nullopt, error ? error
                                                                     : googleapi::badResponseError(QStringLiteral(
                                                                           "the answer holds no identifier")));
                                      return;
                                  }
                                  {
                                      std::lock_guard lock(reserved->mutex);
                                      reserved->byPlaceholder.insert(QString(), id);
                                  }
                                  self->createFolder(name, parentFolder, completion, reserved);
                              });
        return;
    }
    File folder;
    folder.id = identifier;
    folder.name = name;
    folder.mimeType = QString(folderMimeType);
    folder.parents = QStringList{parentFolder};
    createOnce(googleapi::queries::filesCreate(folder, QString(singleFileFields)), identifier, reserved, {},
               [weak, parentFolder, completion](std::optional<File> file, std::optional<platform::Error> error) {
                   const auto self = weak.lock();
                   if (self)
                       self->fetchStartPageToken();
                   if (error) {
                       completion(std::nullopt, std::move(error));
                       return;
                   }
                   if (!file || !file->id || !self) {
                       completion(std::nullopt, googleapi::badResponseError(QStringLiteral("the answer holds no file")));
                       return;
                   }
                   completion(self->itemDictionary({*file}, parentFolder).first(), std::nullopt);
               });
}

void KQGoogleDrive::createOnce(DriveQuery create, QString identifier, std::shared_ptr<ReservedIdentifiers> reserved,
                               TicketKeeper keep, CreateCompletion completion, bool asked)
{
    auto service = this->service();
    if (!service) {
        completion(std::nullopt, errorNotAuthorizedProperly());
        return;
    }
    bool unanswered = false;
    {
        std::lock_guard lock(reserved->mutex);
        unanswered = reserved->unanswered.contains(identifier);
        reserved->unanswered.insert(identifier);
    }
    std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
    std::shared_ptr<googleapi::ServiceTicket> ticket;
    if (unanswered) {
        // The last create went out and its answer was lost: Drive may have made it.
        ticket = service->getFile(
            googleapi::queries::filesGet(identifier, QString(singleFileFields)),
            [weak, create, identifier, reserved, keep, completion](std::optional<File> file,
                                                                    std::optional<platform::Error> error) {
                const bool notThere = error && error->domain == QLatin1String(googleapi::kHttpStatusDomain)
                    && error->code == 404;
                if (!error || notThere) {
                    std::lock_guard lock(reserved->mutex);
                    reserved->unanswered.remove(identifier);
                }
                const auto self = weak.lock();
                if (notThere && self) {
                    self->createOnce(create, identifier, reserved, keep, completion, true);
                    return;
                }
                completion(std::move(file), std::move(error));
            });
    } else {
        ticket = service->getFile(create, [weak, create, identifier, reserved, keep, completion, asked](
                                              std::optional<File> file, std::optional<platform::Error> error) {
            // Drive made it on a try whose answer was lost (its own retry after a 5xx, too).
            const bool taken = error && error->domain == QLatin1String(googleapi::kHttpStatusDomain)
                && error->code == 409;
            const auto self = weak.lock();
            if (taken && !asked && self) {
                self->createOnce(create, identifier, reserved, keep, completion, true);
                return;
            }
            if (!error) {
                std::lock_guard lock(reserved->mutex);
                reserved->unanswered.remove(identifier);
            }
            completion(std::move(file), std::move(error));
        });
    }
    if (keep)
        keep(ticket);
}

void KQGoogleDrive::duplicate(const QString& fileID, const QString& newName, const QString& parentFolder,
                              ItemCompletion completion)
{
    File copy;
    copy.name = newName;
    copy.parents = QStringList{parentFolder};
    sendCreatingRequest(googleapi::queries::filesCopy(fileID, copy, QString(singleFileFields)), parentFolder,
                        std::move(completion));
}

void KQGoogleDrive::makeAlias(const QString& targetID, const QString& newName, const QString& parentFolder,
                              ItemCompletion completion)
{
    File alias;
    alias.name = newName;
    alias.parents = QStringList{parentFolder};
    alias.mimeType = QString(googleapi::kShortcutMimeType);
    googleapi::ShortcutDetails details;
    details.targetId = targetID;
    alias.shortcutDetails = details;
    sendCreatingRequest(googleapi::queries::filesCreate(alias, QString(singleFileFields)), parentFolder,
                        std::move(completion));
}

void KQGoogleDrive::sendCreatingRequest(DriveQuery query, QString parentFolder, ItemCompletion completion)
{
    auto service = this->service();
    if (!service) {
        completion(std::nullopt, errorNotAuthorizedProperly());
        return;
    }
    std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
    service->getFile(query, [weak, parentFolder, completion](std::optional<File> file,
                                                             std::optional<platform::Error> error) {
        auto self = weak.lock();
        if (self)
            self->fetchStartPageToken();
        if (error) {
            completion(std::nullopt, std::move(error));
            return;
        }
        // Drive always answers a created item with its resource; anything else is a failure.
        if (!file || !file->id) {
            completion(std::nullopt, googleapi::badResponseError(QStringLiteral("the answer holds no file")));
            return;
        }
        if (!self) {
            completion(std::nullopt, googleapi::badResponseError(QStringLiteral("request layer gone")));
            return;
        }
        completion(self->itemDictionary({*file}, parentFolder).first(), std::nullopt);
    });
}

void KQGoogleDrive::uploadFile(std::shared_ptr<UploadFileProtocol> file, const QString& mimeType,
                               std::shared_ptr<platform::Progress> progress, UploadCompletion completion)
{
    using Once = platform::CompletionOnce<std::optional<QMap<QString, QString>>, std::optional<KQItemDictionary>,
                                std::optional<platform::Error>>;
    auto once = std::make_shared<Once>(std::move(completion));
    // The upload's request once it goes: a cancel may come while its identifier is reserved.
    struct Sent {
        std::mutex mutex;
        std::weak_ptr<googleapi::ServiceTicket> ticket;
    };
    auto sent = std::make_shared<Sent>();
    const QString placeholder = file->identifier();
    std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
    progress->setCancellationHandler([sent, once, weak, placeholder] {
        std::shared_ptr<googleapi::ServiceTicket> ticket;
        {
            std::lock_guard lock(sent->mutex);
            ticket = sent->ticket.lock();
        }
        if (ticket)
            ticket->cancel();
        if (const auto self = weak.lock())
            self->forgetUploadIdentifier(placeholder);
        (*once)(QMap<QString, QString>(), KQItemDictionary(), userCancelError());
    });
    if (!service()) {
        (*once)(QMap<QString, QString>(), KQItemDictionary(), errorNotAuthorizedProperly());
        return;
    }
    auto send = [weak, file, mimeType, progress, once, sent, placeholder](QString identifier,
                                                                           std::optional<platform::Error> reserveError) {
        const auto drive = weak.lock();
        if (once->isDone()) {
            if (drive)
                drive->forgetUploadIdentifier(placeholder);
            return;
        }
        const auto service = drive ? drive->service() : nullptr;
        if (reserveError || !service) {
            completeProgress(*progress);
            (*once)(QMap<QString, QString>(), KQItemDictionary(),
                    reserveError ? reserveError : errorNotAuthorizedProperly());
            return;
        }
        File metadata;
        if (!identifier.isEmpty())
            metadata.id = identifier;
        metadata.name = file->name();
        metadata.parents = QStringList{file->parentIdentifier()};
        const QString parent = file->parentIdentifier();
        std::weak_ptr<platform::Progress> weakProgress = progress;
        // A try sent again for the same placeholder goes on from where the last one stopped.
        googleapi::UploadOptions options = drive->uploadOptions();
        options.resumeKey = placeholder;
        auto ticket = googleapi::MediaUpload::start(
            service, googleapi::queries::filesCreate(metadata, QString(singleFileFields)), file->url().toLocalFile(),
            mimeType.toUtf8(), options,
            [weakProgress](qint64 sentBytes, qint64 expected) {
                if (auto strong = weakProgress.lock()) {
                    strong->setTotalUnitCount(expected);
                    strong->setCompletedUnitCount(sentBytes);
                }
            },
            [weak, progress, once, placeholder, parent](std::optional<QJsonObject> answer,
                                                        std::optional<platform::Error> error) {
                auto self = weak.lock();
                if (self)
                    self->fetchStartPageToken();
                const std::optional<File> created = answer ? std::optional<File>(File::fromJson(*answer)) : std::nullopt;
                if (created && created->id) {
                    if (self)
                        self->forgetUploadIdentifier(placeholder);
                    // An empty file moved no byte to count.
                    completeProgress(*progress);
                    const KQItemDictionary item =
                        self ? self->itemDictionary({*created}, parent).first()
                             : KQGoogleDrive({}, googleapi::Endpoints()).itemDictionary({*created}, std::nullopt).first();
                    (*once)(QMap<QString, QString>{{placeholder, *created->id}}, item, std::move(error));
                    return;
                }
                // An answer without a file is a failed upload, never a silent success. Its progress
                // stays short of its end, no transfer done: the upload that gives up cancels it, one
                // that waits to go again counts anew.
                if (!error)
                    error = googleapi::badResponseError(QStringLiteral("the upload answer holds no file"));
                (*once)(QMap<QString, QString>(), KQItemDictionary(), std::move(error));
            });
        {
            std::lock_guard lock(sent->mutex);
            sent->ticket = ticket;
        }
        if (once->isDone())
            ticket->cancel();
    };
    // The file's identifier is reserved before its first try and kept for the next ones.
    if (placeholder.isEmpty())
        send(QString(), std::nullopt);
    else
        uploadIdentifier(placeholder, std::move(send));
}
