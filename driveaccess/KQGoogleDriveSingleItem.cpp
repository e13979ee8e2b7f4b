// Single-item requests of KQGoogleDrive: download, export, folder creation, copy,
// shortcut and the upload of one file.

#include "driveaccess/KQGoogleDrive.h"
#include "googleapi/DriveError.h"
#include "googleapi/DriveStrings.h"
#include "googleapi/MutationQueries.h"
#include "platform/CompletionOnce.h"
#include "platform/MainQueue.h"

#include <QJsonArray>
#include <QSet>
#include <QUuid>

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

platform::Error requestLayerGone()
{
    return googleapi::badResponseError(QStringLiteral("request layer gone"));
}

constexpr const char* kGoogleAppsMimePrefix = "application/vnd.google-apps.";

using MarkedCompletion = std::function<void(QList<File> files, std::optional<platform::Error> error)>;

// Searches Drive for the items carrying a create's private mark, the oldest first; only those
// in `folder` when one is given. Shared drives answer only when asked with supportsAllDrives,
// as the create was.
std::shared_ptr<googleapi::ServiceTicket> searchMarked(googleapi::DriveService& service, const QString& mark,
                                                       const QString& folder, MarkedCompletion completion)
{
    googleapi::FilesListParameters parameters;
    parameters.q = QStringLiteral("appProperties has { key='%1' and value='%2' }")
                       .arg(googleapi::escapeQueryLiteral(QString(KQGoogleDrive::createMarkKey)),
                            googleapi::escapeQueryLiteral(mark));
    // Drive takes "root" here for the top of My Drive, as it does in a create's parents.
    if (!folder.isEmpty())
        parameters.q = QStringLiteral("'%1' in parents and %2").arg(googleapi::escapeQueryLiteral(folder), parameters.q);
    parameters.orderBy = QStringLiteral("createdTime");
    parameters.fields = QStringLiteral("files(%1)").arg(QString(KQGoogleDrive::singleFileFields));
    parameters.supportsAllDrives = true;
    parameters.includeItemsFromAllDrives = true;
    return service.listFiles(
        googleapi::queries::filesList(parameters),
        [completion](std::optional<googleapi::FileList> list, std::optional<platform::Error> error) {
            if (error)
                return completion({}, std::move(error));
            completion(list && list->files ? *list->files : QList<File>(), std::nullopt);
        },
        {}, googleapi::RequestOptions::allPages(false));
}

// Asks Drive for the item an earlier create made: by its reserved identifier, or by the mark
// it carries (the oldest such). Neither file nor error when Drive holds none.
std::shared_ptr<googleapi::ServiceTicket> lookUpCreated(googleapi::DriveService& service, const QString& identifier,
                                                        bool byMark, googleapi::DriveService::FileCompletion completion)
{
    if (!byMark) {
        DriveQuery get = googleapi::queries::filesGet(identifier, QString(KQGoogleDrive::singleFileFields));
        get.setParameter(QStringLiteral("supportsAllDrives"), QStringLiteral("true"));
        return service.getFile(get, [completion](std::optional<File> file, std::optional<platform::Error> error) {
            if (error && error->domain == QLatin1String(googleapi::kHttpStatusDomain) && error->code == 404)
                return completion(std::nullopt, std::nullopt);
            completion(std::move(file), std::move(error));
        });
    }
    return searchMarked(service, identifier, QString(),
                        [completion](QList<File> files, std::optional<platform::Error> error) {
                            completion(files.isEmpty() ? std::nullopt : std::optional<File>(files.first()),
                                       std::move(error));
                        });
}

// The end of a create whose last look-up found nothing after Drive kept answering as busy:
// a busy answer, as the tries before it had.
platform::Error keptBusyError()
{
    return googleapi::httpError(503, QByteArrayLiteral(
        R"({"error":{"code":503,"message":"Google Drive kept answering that it is busy.","errors":[{"reason":"backendError"}]}})"));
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

void KQGoogleDrive::setMarkSearchTimings(const MarkSearchTimings& timings)
{
    std::lock_guard lock(mutex_);
    markSearchTimings_ = timings;
}

KQGoogleDrive::MarkSearchTimings KQGoogleDrive::markSearchTimings() const
{
    std::lock_guard lock(mutex_);
    return markSearchTimings_;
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
    std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
    reserveOnce(reserved, googleapi::queries::ReservedKind::files, false,
                [weak, name, parentFolder, completion, reserved](QString identifier,
                                                                  std::optional<platform::Error> error) {
                    const auto self = weak.lock();
                    if (error || !self) {
                        completion(std::nullopt, error ? error : requestLayerGone());
                        return;
                    }
                    File folder;
                    folder.id = identifier;
                    folder.name = name;
                    folder.mimeType = QString(folderMimeType);
                    folder.parents = QStringList{parentFolder};
                    self->createItemOnce(googleapi::queries::filesCreate(folder, QString(singleFileFields)), identifier,
                                         reserved, false, parentFolder, completion);
                });
}

void KQGoogleDrive::reserveOnce(std::shared_ptr<ReservedIdentifiers> reserved, googleapi::queries::ReservedKind kind,
                                bool mark,
                                std::function<void(QString identifier, std::optional<platform::Error> error)> completion)
{
    QString identifier;
    bool nothingSent = false;
    {
        std::lock_guard lock(reserved->mutex);
        identifier = reserved->byPlaceholder.value(QString());
        // Nothing was reserved, so nothing was sent: there is nothing to look up.
        nothingSent = identifier.isEmpty() && reserved->lookUpOnly;
        if (identifier.isEmpty() && mark && !nothingSent) {
            identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
            reserved->byPlaceholder.insert(QString(), identifier);
        }
    }
    if (nothingSent) {
        completion(QString(), keptBusyError());
        return;
    }
    if (!identifier.isEmpty()) {
        completion(identifier, std::nullopt);
        return;
    }
    auto service = this->service();
    if (!service) {
        completion(QString(), errorNotAuthorizedProperly());
        return;
    }
    service->executeQuery(googleapi::queries::filesGenerateIds(1, kind),
                          [reserved, completion](std::optional<QJsonObject> answer, std::optional<platform::Error> error) {
                              const QString id =
                                  answer ? answer->value(QLatin1StringView("ids")).toArray().at(0).toString() : QString();
                              if (error || id.isEmpty()) {
                                  completion(QString(), error ? error
                                                              : googleapi::badResponseError(QStringLiteral(
                                                                    "the answer holds no identifier")));
                                  return;
                              }
                              {
                                  std::lock_guard lock(reserved->mutex);
                                  reserved->byPlaceholder.insert(QString(), id);
                              }
                              completion(id, std::nullopt);
                          });
}

struct KQGoogleDrive::MarkSweep {
    QString mark;
    QString folder;  // of the create; an item carrying the mark elsewhere was moved or copied there
    QString kept;
    bool keptIsLast = false;
    std::chrono::steady_clock::time_point deadline;
    QSet<QString> trashed;  // asked for, not refused
};

void KQGoogleDrive::createOnce(DriveQuery create, QString identifier, std::shared_ptr<ReservedIdentifiers> reserved,
                               TicketKeeper keep, CreateCompletion completion, CreateRules rules,
                               std::optional<platform::Error> taken)
{
    using Clock = std::chrono::steady_clock;
    auto service = this->service();
    if (!service) {
        completion(std::nullopt, errorNotAuthorizedProperly());
        return;
    }
    bool unanswered = false;
    bool allAnswered = false;
    Clock::time_point lostAt;
    {
        std::lock_guard lock(reserved->mutex);
        unanswered = taken || reserved->unanswered.contains(identifier);
        // Every try was answered, and none made it.
        allAnswered = !unanswered && reserved->lookUpOnly;
        if (!allAnswered)
            reserved->unanswered.insert(identifier);
        lostAt = reserved->lostAt.value(identifier);
    }
    if (allAnswered) {
        completion(std::nullopt, keptBusyError());
        return;
    }
    std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
    // A search soon after the lost try may not show what that try made yet.
    const Clock::time_point settled = lostAt + markSearchTimings().settle;
    if (unanswered && rules.byMark && settled > Clock::now()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(settled - Clock::now());
        platform::MainQueue::asyncAfter(
            int(wait.count()), static_cast<QObject*>(nullptr),
            [weak, create, identifier, reserved, keep, completion, rules, taken] {
                const auto self = weak.lock();
                if (!self)
                    return completion(std::nullopt, requestLayerGone());
                self->createOnce(create, identifier, reserved, keep, completion, rules, taken);
            });
        return;
    }
    // A mark sent more than once may have made more than one item; so may one sent once, which
    // the network layer sends again by itself after a connection that closed unanswered.
    const auto sweepAfter = [weak, identifier, reserved, folder = rules.folder](const std::optional<File>& made,
                                                                                bool keptIsLast) {
        const auto self = weak.lock();
        if (!self || !made || !made->id)
            return;
        if (!keptIsLast) {
            std::lock_guard lock(reserved->mutex);
            if (reserved->sends.value(identifier) < 2)
                return;
        }
        auto sweep = std::make_shared<MarkSweep>();
        sweep->mark = identifier;
        sweep->folder = folder;
        sweep->kept = *made->id;
        sweep->keptIsLast = keptIsLast;
        const auto timings = self->markSearchTimings();
        sweep->deadline = Clock::now() + timings.sweepBound;
        // The copy just made shows in no search yet.
        platform::MainQueue::asyncAfter(int(timings.sweepPause.count()), weak, [weak, sweep] {
            if (const auto alive = weak.lock())
                alive->sweepMarked(sweep);
        });
    };
    std::shared_ptr<googleapi::ServiceTicket> ticket;
    if (unanswered) {
        // The last create went out and its answer was lost, or Drive says the identifier is
        // taken: an earlier try may have been made.
        ticket = lookUpCreated(
            *service, identifier, rules.byMark,
            [weak, create, identifier, reserved, keep, completion, rules, taken, sweepAfter](
                std::optional<File> file, std::optional<platform::Error> error) {
                const bool notThere = !error && !file;
                bool lookUpOnly = false;
                {
                    std::lock_guard lock(reserved->mutex);
                    if (!error)
                        reserved->unanswered.remove(identifier);
                    lookUpOnly = reserved->lookUpOnly;
                }
                if (notThere && lookUpOnly) {
                    completion(std::nullopt, keptBusyError());
                    return;
                }
                const auto self = weak.lock();
                if (notThere && taken) {
                    // Taken by nothing this account can see: sending again would meet it again.
                    completion(std::nullopt, taken);
                    return;
                }
                if (notThere && self) {
                    self->createOnce(create, identifier, reserved, keep, completion, rules);
                    return;
                }
                if (rules.byMark)
                    sweepAfter(file, false);
                completion(std::move(file), notThere ? requestLayerGone() : std::move(error));
            });
    } else {
        if (rules.byMark) {
            std::lock_guard lock(reserved->mutex);
            ++reserved->sends[identifier];
        }
        ticket = service->getFile(
            create,
            [weak, create, identifier, reserved, keep, completion, rules, sweepAfter](
                std::optional<File> file, std::optional<platform::Error> error) {
                // Drive made it on a try whose answer was lost (one the network layer sent again
                // after a connection closed unanswered, too), perhaps only since the last look-up.
                const bool isTaken = error && error->domain == QLatin1String(googleapi::kHttpStatusDomain)
                    && error->code == 409;
                const auto self = weak.lock();
                if (isTaken && self) {
                    self->createOnce(create, identifier, reserved, keep, completion, rules, error);
                    return;
                }
                {
                    std::lock_guard lock(reserved->mutex);
                    if (error)
                        reserved->lostAt.insert(identifier, Clock::now());
                    else
                        reserved->unanswered.remove(identifier);
                }
                if (rules.byMark && !error)
                    sweepAfter(file, true);
                completion(std::move(file), std::move(error));
            },
            googleapi::RequestOptions::retrying(false));
    }
    if (keep)
        keep(ticket);
}

void KQGoogleDrive::sweepMarked(std::shared_ptr<MarkSweep> sweep)
{
    const auto searching = service();
    if (!searching)
        return;
    std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
    searchMarked(*searching, sweep->mark, sweep->folder, [weak, sweep](QList<File> files, std::optional<platform::Error>) {
        const auto self = weak.lock();
        const auto service = self ? self->service() : nullptr;
        if (!service)
            return;
        bool keptShown = false;
        for (const File& file : std::as_const(files)) {
            if (!file.id)
                continue;
            if (*file.id == sweep->kept) {
                keptShown = true;
                continue;
            }
            if (file.trashed.value_or(false) || sweep->trashed.contains(*file.id))
                continue;
            // A second item of the same create, never shown: to the Trash, where the user can
            // still find it, never deleted.
            const QString id = *file.id;
            sweep->trashed.insert(id);
            File trash;
            trash.trashed = true;
            service->getFile(googleapi::queries::filesUpdate(id, trash),
                             [sweep, id](std::optional<File>, std::optional<platform::Error> error) {
                                 if (error)
                                     sweep->trashed.remove(id);
                             });
        }
        // Once the search shows the item the last try made, it shows every earlier one too.
        const auto pause = self->markSearchTimings().sweepPause;
        if ((keptShown && sweep->keptIsLast) || std::chrono::steady_clock::now() + pause > sweep->deadline)
            return;
        platform::MainQueue::asyncAfter(int(pause.count()), weak, [weak, sweep] {
            if (const auto alive = weak.lock())
                alive->sweepMarked(sweep);
        });
    });
}

void KQGoogleDrive::createItemOnce(DriveQuery create, QString identifier, std::shared_ptr<ReservedIdentifiers> reserved,
                                   bool byMark, QString parentFolder, ItemCompletion completion)
{
    std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
    const CreateRules rules{byMark, parentFolder};
    createOnce(
        std::move(create), std::move(identifier), std::move(reserved), {},
        [weak, parentFolder, completion](std::optional<File> file, std::optional<platform::Error> error) {
            const auto self = weak.lock();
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
                completion(std::nullopt, requestLayerGone());
                return;
            }
            completion(self->itemDictionary({*file}, parentFolder).first(), std::nullopt);
        },
        rules);
}

void KQGoogleDrive::duplicate(const QString& fileID, const QString& newName, const QString& parentFolder,
                              ItemCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved,
                              const QString& sourceMimeType)
{
    if (!reserved)
        reserved = std::make_shared<ReservedIdentifiers>();
    // Drive takes no reserved identifier for a copy of a Google-native document.
    const bool byMark = sourceMimeType.isEmpty() || sourceMimeType.startsWith(QLatin1StringView(kGoogleAppsMimePrefix));
    std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
    reserveOnce(reserved, googleapi::queries::ReservedKind::files, byMark,
                [weak, fileID, newName, parentFolder, completion, reserved, byMark](
                    QString identifier, std::optional<platform::Error> error) {
                    const auto self = weak.lock();
                    if (error || !self) {
                        completion(std::nullopt, error ? error : requestLayerGone());
                        return;
                    }
                    File copy;
                    copy.name = newName;
                    copy.parents = QStringList{parentFolder};
                    if (byMark)
                        copy.appProperties = QMap<QString, QString>{{QString(createMarkKey), identifier}};
                    else
                        copy.id = identifier;
                    self->createItemOnce(googleapi::queries::filesCopy(fileID, copy, QString(singleFileFields)),
                                         identifier, reserved, byMark, parentFolder, completion);
                });
}

void KQGoogleDrive::makeAlias(const QString& targetID, const QString& newName, const QString& parentFolder,
                              ItemCompletion completion, std::shared_ptr<ReservedIdentifiers> reserved)
{
    if (!reserved)
        reserved = std::make_shared<ReservedIdentifiers>();
    std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
    reserveOnce(reserved, googleapi::queries::ReservedKind::shortcuts, false,
                [weak, targetID, newName, parentFolder, completion, reserved](QString identifier,
                                                                             std::optional<platform::Error> error) {
                    const auto self = weak.lock();
                    if (error || !self) {
                        completion(std::nullopt, error ? error : requestLayerGone());
                        return;
                    }
                    File alias;
                    alias.id = identifier;
                    alias.name = newName;
                    alias.parents = QStringList{parentFolder};
                    alias.mimeType = QString(googleapi::kShortcutMimeType);
                    googleapi::ShortcutDetails details;
                    details.targetId = targetID;
                    alias.shortcutDetails = details;
                    self->createItemOnce(googleapi::queries::filesCreate(alias, QString(singleFileFields)), identifier,
                                         reserved, false, parentFolder, completion);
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
            // Short of its end, as any failed try: whoever gives the upload up cancels it.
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
