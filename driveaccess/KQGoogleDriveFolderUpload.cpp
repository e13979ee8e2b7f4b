// updloadFilesCreatingFolders of KQGoogleDrive: reserves one Drive identifier per folder,
// maps the data layer's placeholders to them, and creates the folders one after the other.

#include "driveaccess/KQGoogleDrive.h"
#include "googleapi/DriveError.h"
#include "googleapi/MutationQueries.h"
#include "platform/CompletionOnce.h"

#include <QJsonArray>
#include <QSet>

using googleapi::DriveQuery;
using googleapi::File;

struct KQGoogleDrive::FolderUpload {
    using Once = platform::CompletionOnce<std::optional<QMap<QString, QString>>, std::optional<platform::Error>>;
    QList<std::shared_ptr<UploadFileProtocol>> folders;
    std::shared_ptr<platform::Progress> progress;
    std::shared_ptr<Once> completion;

    // The answers and the cancellation handler may run on different threads.
    std::mutex mutex;
    QStringList pool;
    QList<DriveQuery> requests;
    qsizetype next = 0;
    QMap<QString, QString> placeholders;
    QSet<QString> created;
    std::shared_ptr<googleapi::ServiceTicket> ticket;
};

namespace {

// The folders' requests, taking identifiers for placeholders from the end of the pool.
// False when the pool runs dry.
bool buildRequests(const QList<std::shared_ptr<UploadFileProtocol>>& folders, QStringList& pool,
                   QMap<QString, QString>& placeholders, QList<DriveQuery>& requests)
{
    auto reserve = [&](const QString& identifier) {
        if (!UploadFileProtocol::isPlaceholder(identifier) || placeholders.contains(identifier))
            return true;
        if (pool.isEmpty())
            return false;
        placeholders.insert(identifier, pool.takeLast());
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
    }
    return true;
}

}  // namespace

void KQGoogleDrive::updloadFilesCreatingFolders(const QList<std::shared_ptr<UploadFileProtocol>>& files,
                                                std::shared_ptr<platform::Progress> progress,
                                                FoldersCompletion completion)
{
    auto call = std::make_shared<FolderUpload>();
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
        missing = call->folders.size() - call->pool.size();
    }
    if (missing <= 0) {
        bool enough = false;
        {
            std::lock_guard lock(call->mutex);
            enough = buildRequests(call->folders, call->pool, call->placeholders, call->requests);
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
    {
        std::lock_guard lock(call->mutex);
        if (call->next >= call->requests.size()) {
            query.path.clear();
        } else {
            query = call->requests[call->next++];
        }
    }
    if (query.path.isEmpty()) {
        finishFolders(call, self, std::nullopt);
        return;
    }
    auto service = this->service();
    if (!service) {
        finishFolders(call, self, errorNotAuthorizedProperly());
        return;
    }
    call->progress->setCompletedUnitCount(call->progress->completedUnitCount() + 1);
    std::weak_ptr<KQGoogleDrive> weak = self;
    // Each folder goes out from the answer of the one before, so parents exist first.
    auto ticket = service->getFile(query, [weak, call](std::optional<File> file,
                                                       std::optional<platform::Error> error) {
        if (file && file->id) {
            std::lock_guard lock(call->mutex);
            call->created.insert(*file->id);
        }
        auto strong = weak.lock();
        // A refused folder ends the tree there: what lies beneath it has nowhere to go, and
        // the caller hears why along with the folders made before it.
        if (error || !strong) {
            finishFolders(call, strong, error ? error : googleapi::badResponseError(QStringLiteral("request layer gone")));
            return;
        }
        strong->createNextFolder(call);
    });
    {
        std::lock_guard lock(call->mutex);
        call->ticket = ticket;
    }
    std::weak_ptr<googleapi::ServiceTicket> weakTicket = ticket;
    std::weak_ptr<FolderUpload> weakCall = call;
    call->progress->setCancellationHandler([weakTicket, weakCall, weak] {
        if (auto alive = weakTicket.lock())
            alive->cancel();
        if (auto liveCall = weakCall.lock())
            finishFolders(liveCall, weak.lock(), userCancelError());
    });
}
