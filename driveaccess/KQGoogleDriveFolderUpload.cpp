// updloadFilesCreatingFolders of KQGoogleDrive: reserves one Drive identifier per folder,
// maps the data layer's placeholders to them, and creates the folders one after the other.
// The identifiers are the caller's to keep: its next try sends the same ones.

#include "driveaccess/KQGoogleDrive.h"
#include "googleapi/DriveError.h"
#include "googleapi/MutationQueries.h"
#include "platform/CompletionOnce.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

using googleapi::DriveQuery;
using googleapi::File;

struct KQGoogleDrive::FolderUpload {
    using Once = platform::CompletionOnce<std::optional<QMap<QString, QString>>, std::optional<platform::Error>>;
    QList<std::shared_ptr<UploadFileProtocol>> folders;
    std::shared_ptr<platform::Progress> progress;
    std::shared_ptr<Once> completion;
    std::shared_ptr<ReservedIdentifiers> reserved;

    // The answers and the cancellation handler may run on different threads.
    std::mutex mutex;
    QStringList pool;
    QList<DriveQuery> requests;
    QStringList identifiers;  // of the requests, in order
    qsizetype next = 0;
    QMap<QString, QString> placeholders;
    QSet<QString> created;
    std::shared_ptr<googleapi::ServiceTicket> ticket;
};

namespace {

// The placeholders of `folders` that have no identifier kept for them yet.
qsizetype unreservedCount(const QList<std::shared_ptr<UploadFileProtocol>>& folders, ReservedIdentifiers& reserved)
{
    std::lock_guard lock(reserved.mutex);
    return std::count_if(folders.cbegin(), folders.cend(), [&](const auto& folder) {
        return UploadFileProtocol::isPlaceholder(folder->identifier())
            && !reserved.byPlaceholder.contains(folder->identifier());
    });
}

// The folders' requests, each under the identifier kept for its placeholder, else one taken
// from the end of the pool and kept. False when the pool runs dry.
bool buildRequests(const QList<std::shared_ptr<UploadFileProtocol>>& folders, QStringList& pool,
                   ReservedIdentifiers& reserved, QMap<QString, QString>& placeholders, QList<DriveQuery>& requests,
                   QStringList& identifiers)
{
    std::lock_guard lock(reserved.mutex);
    auto reserve = [&](const QString& identifier) {
        if (!UploadFileProtocol::isPlaceholder(identifier) || placeholders.contains(identifier))
            return true;
        if (!reserved.byPlaceholder.contains(identifier)) {
            if (pool.isEmpty())
                return false;
            reserved.byPlaceholder.insert(identifier, pool.takeLast());
        }
        placeholders.insert(identifier, reserved.byPlaceholder.value(identifier));
        return true;
    };
    for (const auto& folder : folders) {
        const QString identifier = folder->identifier();
        const QString parent = folder->parentIdentifier();
        if (!reserve(identifier) || !reserve(parent))
            return false;
        File resource;
        resource.name = folder->name();
        resource.id = placeholders.value(identifier, identifier);
        resource.mimeType = QString(KQGoogleDrive::folderMimeType);
        resource.parents = QStringList{placeholders.value(parent, parent)};
        requests.append(googleapi::queries::filesCreate(resource, QString(KQGoogleDrive::singleFileFields)));
        identifiers.append(*resource.id);
    }
    return true;
}

}  // namespace

void KQGoogleDrive::updloadFilesCreatingFolders(const QList<std::shared_ptr<UploadFileProtocol>>& files,
                                                std::shared_ptr<platform::Progress> progress,
                                                FoldersCompletion completion,
                                                std::shared_ptr<ReservedIdentifiers> reserved)
{
    auto call = std::make_shared<FolderUpload>();
    call->reserved = reserved ? std::move(reserved) : std::make_shared<ReservedIdentifiers>();
    for (const auto& file : files) {
        if (file->isFolder())
            call->folders.append(file);
    }
    call->progress = progress;
    call->completion = std::make_shared<FolderUpload::Once>(std::move(completion));
    progress->setTotalUnitCount(call->folders.size());
    progress->setCompletedUnitCount(0);
    reserveFolderIdentifiers(std::move(call));
}

void KQGoogleDrive::reserveFolderIdentifiers(std::shared_ptr<FolderUpload> call)
{
    if (call->progress->isCancelled()) {
        (*call->completion)(std::nullopt, userCancelError());
        return;
    }
    qsizetype missing = 0;
    {
        std::lock_guard lock(call->mutex);
        missing = unreservedCount(call->folders, *call->reserved) - call->pool.size();
    }
    if (missing <= 0) {
        bool enough = false;
        {
            std::lock_guard lock(call->mutex);
            enough = buildRequests(call->folders, call->pool, *call->reserved, call->placeholders, call->requests,
                                   call->identifiers);
        }
        if (!enough) {
            // Every placeholder parent must be one of the folders given; this one was not.
            (*call->completion)(std::nullopt,
                                googleapi::badResponseError(QStringLiteral("too few identifiers for the folders")));
            return;
        }
        createNextFolder(std::move(call));
        return;
    }
    auto service = this->service();
    if (!service) {
        (*call->completion)(std::nullopt, errorNotAuthorizedProperly());
        return;
    }
    // Drive reserves at most generateIdsLimit identifiers per request.
    const int count = int(std::min<qsizetype>(missing, generateIdsLimit));
    std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
    auto ticket = service->executeQuery(
        googleapi::queries::filesGenerateIds(count),
        [weak, call, count](std::optional<QJsonObject> answer, std::optional<platform::Error> error) {
            auto self = weak.lock();
            if (error || !self) {
                (*call->completion)(std::nullopt,
                                    error ? error : googleapi::badResponseError(QStringLiteral("request layer gone")));
                return;
            }
            const QJsonValue ids = answer ? answer->value(QLatin1StringView("ids")) : QJsonValue();
            if (!ids.isArray() || ids.toArray().size() < count) {
                (*call->completion)(std::nullopt,
                                    googleapi::badResponseError(QStringLiteral("the answer holds no identifiers")));
                return;
            }
            {
                std::lock_guard lock(call->mutex);
                for (const QJsonValue& id : ids.toArray())
                    call->pool.append(id.toString());
            }
            self->reserveFolderIdentifiers(call);
        });
    {
        std::lock_guard lock(call->mutex);
        call->ticket = ticket;
    }
    std::weak_ptr<googleapi::ServiceTicket> weakTicket = ticket;
    auto completion = call->completion;
    call->progress->setCancellationHandler([weakTicket, completion] {
        if (auto alive = weakTicket.lock())
            alive->cancel();
        (*completion)(std::nullopt, userCancelError());
    });
}

namespace {

// Answers the folders Drive created so far; runs at most once per call.
template <typename Call>
void finishFolders(const std::shared_ptr<Call>& call, const std::shared_ptr<KQGoogleDrive>& self,
                   std::optional<platform::Error> error)
{
    if (call->completion->isDone())
        return;
    QMap<QString, QString> created;
    {
        std::lock_guard lock(call->mutex);
        for (auto it = call->placeholders.cbegin(); it != call->placeholders.cend(); ++it) {
            if (call->created.contains(it.value()))
                created.insert(it.key(), it.value());
        }
    }
    if (self)
        self->fetchStartPageToken();
    (*call->completion)(std::move(created), std::move(error));
}

}  // namespace

void KQGoogleDrive::createNextFolder(std::shared_ptr<FolderUpload> call)
{
    auto self = shared_from_this();
    if (call->progress->isCancelled()) {
        finishFolders(call, self, userCancelError());
        return;
    }
    DriveQuery query;
    QString identifier;
    {
        std::lock_guard lock(call->mutex);
        if (call->next < call->requests.size()) {
            identifier = call->identifiers[call->next];
            query = call->requests[call->next++];
        }
    }
    if (query.path.isEmpty()) {
        finishFolders(call, self, std::nullopt);
        return;
    }
    call->progress->setCompletedUnitCount(call->progress->completedUnitCount() + 1);
    std::weak_ptr<KQGoogleDrive> weak = self;
    std::weak_ptr<FolderUpload> weakCall = call;
    // A cancel stops whichever request of the folder is out.
    call->progress->setCancellationHandler([weakCall, weak] {
        const auto liveCall = weakCall.lock();
        if (!liveCall)
            return;
        std::shared_ptr<googleapi::ServiceTicket> ticket;
        {
            std::lock_guard lock(liveCall->mutex);
            ticket = liveCall->ticket;
        }
        if (ticket)
            ticket->cancel();
        finishFolders(liveCall, weak.lock(), userCancelError());
    });
    // Each folder goes out from the answer of the one before, so parents exist first.
    createOnce(
        query, identifier, call->reserved,
        [weakCall](std::shared_ptr<googleapi::ServiceTicket> ticket) {
            if (const auto liveCall = weakCall.lock()) {
                std::lock_guard lock(liveCall->mutex);
                liveCall->ticket = std::move(ticket);
            }
        },
        [weak, call](std::optional<File> file, std::optional<platform::Error> error) {
            if (file && file->id) {
                std::lock_guard lock(call->mutex);
                call->created.insert(*file->id);
            }
            auto strong = weak.lock();
            // A refused folder ends the tree there: what lies beneath it has nowhere to go, and
            // the caller hears why along with the folders made before it.
            if (error || !strong) {
                finishFolders(call, strong,
                              error ? error : googleapi::badResponseError(QStringLiteral("request layer gone")));
                return;
            }
            strong->createNextFolder(call);
        });
}
