#include "driveaccess/KQGoogleDrive.h"

#include "googleapi/DriveError.h"
#include "googleapi/DriveStrings.h"
#include "platform/CompletionOnce.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <QLocale>
#include <QSet>
#include <QThread>

using googleapi::DriveService;
using googleapi::File;
using googleapi::FileList;
using googleapi::FilesListParameters;

namespace {

// Requested scopes that name a Google API address are checked; bare words such as
// "email" are not.
constexpr QLatin1StringView kGoogleApiHostLabel{"googleapis"};

void convert(const File& file, const std::optional<QString>& listingParent, const std::optional<QString>& rootID,
             KQItemDictionary& item)
{
    item.filename = file.name;
    item.identifier = file.id;
    item.version = file.version;
    item.mimeType = file.mimeType;
    item.createdTime = file.createdTime;
    item.fileExtension = file.fileExtension;
    item.modifiedTime = file.modifiedTime;
    item.viewedByMeTime = file.viewedByMeTime;
    item.documentSize = file.size;
    item.shared = file.shared;
    item.trashed = file.trashed;
    item.starred = file.starred;
    item.webViewLink = file.webViewLink;
    item.thumbnailLink = file.thumbnailLink;
    if (file.sharingUser)
        item.sharingUser = file.sharingUser->emailAddress;
    if (file.mimeType && *file.mimeType == googleapi::kShortcutMimeType && file.shortcutDetails) {
        item.shortcutTargetID = file.shortcutDetails->targetId;
        item.shortcutTargetMimeType = file.shortcutDetails->targetMimeType;
    }
    if (file.owners && !file.owners->isEmpty())
        item.owner = file.owners->first().emailAddress;
    if (file.capabilities) {
        using C = googleapi::Capabilities;
        static constexpr std::array<C::Capability, KQItemCapabilities::count> order{
            C::CanCopy,           C::CanAddChildren, C::CanDelete,   C::CanDeleteChildren,
            C::CanDownload,       C::CanListChildren, C::CanRemoveChildren, C::CanRename,
            C::CanTrash,          C::CanUntrash,     C::CanTrashChildren};
        KQItemCapabilities capabilities;
        for (int i = 0; i < KQItemCapabilities::count; ++i)
            capabilities.values[i] = file.capabilities->value(order[i]);
        item.capabilities = capabilities;
    }
    if (listingParent && file.trashed.value_or(false) && *listingParent == KQGoogleDrive::rootGenericIdentifier
        && rootID && file.parents && !file.parents->isEmpty()) {
        // The root listing also brings the trashed items of every folder: each keeps its own
        // parent, so putting it back returns it there and not to the top of My Drive.
        const QString& first = file.parents->first();
        item.parentFolderID = *rootID == first ? QString(KQGoogleDrive::rootGenericIdentifier) : first;
    } else if (listingParent) {
        item.parentFolderID = *listingParent;
    } else if (!file.parents || file.parents->isEmpty()) {
        item.parentFolderID = QString(KQGoogleDrive::rootGenericIdentifier);
    } else {
        const QString& first = file.parents->first();
        item.parentFolderID = rootID && *rootID == first ? QString(KQGoogleDrive::rootGenericIdentifier) : first;
    }
}

// The texts that files of one listing repeat (a type, an owner), each held once from one file
// to the next like it: a page of one owner's files would otherwise carry a copy of the
// address per file until the mirror shares them.
class RepeatedTexts {
public:
    void share(KQItemDictionary& item)
    {
        share(item.mimeType, 0);
        share(item.fileExtension, 1);
        share(item.owner, 2);
        share(item.sharingUser, 3);
        share(item.shortcutTargetMimeType, 4);
    }

private:
    void share(std::optional<QString>& text, std::size_t slot)
    {
        if (!text || text->isEmpty())
            return;
        QString& last = last_[slot];
        if (*text == last)
            *text = last;
        else
            last = *text;
    }

    std::array<QString, 5> last_;
};

QList<KQItemDictionary> dictionaries(const QList<File>& files, const std::optional<QString>& listingParent,
                                     const std::optional<QString>& rootID)
{
    QList<KQItemDictionary> items(files.size());
    RepeatedTexts repeated;
    for (qsizetype i = 0; i < files.size(); ++i) {
        convert(files[i], listingParent, rootID, items[i]);
        repeated.share(items[i]);
    }
    return items;
}

}  // namespace

platform::Error KQGoogleDrive::errorNotAuthorizedProperly()
{
    return googleapi::notAuthorizedError();
}

std::shared_ptr<KQGoogleDrive> KQGoogleDrive::create(const QStringList& scopes, const googleapi::Endpoints& endpoints)
{
    return std::make_shared<KQGoogleDrive>(scopes, endpoints);
}

KQGoogleDrive::KQGoogleDrive(const QStringList& scopes, const googleapi::Endpoints& endpoints)
    : scopes_(scopes), endpoints_(endpoints)
{
}

std::shared_ptr<DriveService> KQGoogleDrive::service() const
{
    std::lock_guard lock(mutex_);
    return service_;
}

void KQGoogleDrive::setService(std::shared_ptr<DriveService> service)
{
    std::lock_guard lock(mutex_);
    service_ = std::move(service);
}

std::optional<QString> KQGoogleDrive::rootID() const
{
    std::lock_guard lock(mutex_);
    return rootID_;
}

void KQGoogleDrive::setRootID(std::optional<QString> rootID)
{
    std::lock_guard lock(mutex_);
    rootID_ = std::move(rootID);
}

std::optional<QString> KQGoogleDrive::lastToken() const
{
    std::lock_guard lock(mutex_);
    return lastToken_;
}

void KQGoogleDrive::setLastToken(std::optional<QString> token)
{
    std::lock_guard lock(mutex_);
    lastToken_ = std::move(token);
}

bool KQGoogleDrive::isServiceActive() const
{
    return service() != nullptr;
}

bool KQGoogleDrive::sessionCoversScopes(const QString& grantedScope, const QStringList& scopes)
{
    const QStringList granted = grantedScope.split(u' ', Qt::SkipEmptyParts);
    const QSet<QString> grantedSet(granted.cbegin(), granted.cend());
    for (const QString& scope : scopes) {
        if (scope.contains(kGoogleApiHostLabel) && !grantedSet.contains(scope))
            return false;
    }
    return true;
}

void KQGoogleDrive::setAuthorization(std::shared_ptr<googleapi::SignInSession> session)
{
    if (!session || !sessionCoversScopes(session->grantedScope(), scopes_)) {
        setService(nullptr);
        return;
    }
    std::lock_guard lock(mutex_);
    if (!service_) {
        // The defaults of every request; a request that needs otherwise says so itself.
        service_ = DriveService::create(endpoints_);
        service_->setShouldFetchNextPages(true);
        service_->setRetryEnabled(true);
    }
    service_->setAuthorizer(std::move(session));
}

std::optional<QString> KQGoogleDrive::accessToken() const
{
    auto session = serviceAuth();
    return session ? session->lastAccessToken() : std::nullopt;
}

std::shared_ptr<googleapi::SignInSession> KQGoogleDrive::serviceAuth() const
{
    auto service = this->service();
    return service ? std::dynamic_pointer_cast<googleapi::SignInSession>(service->authorizer()) : nullptr;
}

void KQGoogleDrive::setClock(std::function<QDateTime()> clock)
{
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

QDateTime KQGoogleDrive::now() const
{
    std::lock_guard lock(mutex_);
    return clock_ ? clock_() : QDateTime::currentDateTimeUtc();
}

QString KQGoogleDrive::folderQuery(const std::optional<QString>& folder)
{
    if (!folder || *folder == rootGenericIdentifier)
        return QStringLiteral("'root' in parents or trashed=true");
    if (*folder == sharedWithMeIdentifier)
        return QStringLiteral("sharedWithMe and trashed=false");
    // The identifier is escaped like any literal so it cannot end the string early.
    return QStringLiteral("'") + googleapi::escapeQueryLiteral(*folder) + QStringLiteral("' in parents and trashed=false");
}

QString KQGoogleDrive::listingParentOf(const std::optional<QString>& folder)
{
    // What lies between the query's first two quotes, taken before escaping: "root" for the
    // root, the identifier for a folder; "shared-with-me" has no quotes and keeps its name.
    if (!folder)
        return QString(rootGenericIdentifier);
    return *folder;
}

QString KQGoogleDrive::searchQuery(const QString& searchTerm, TrashedItems trashed)
{
    const QString term = googleapi::escapeQueryLiteral(searchTerm);
    const QString matches =
        QStringLiteral("name contains '") + term + QStringLiteral("' or fullText contains '") + term + QStringLiteral("'");
    if (trashed == TrashedItems::included)
        return matches;
    return QStringLiteral("(") + matches + QStringLiteral(") and trashed = false");
}

QString KQGoogleDrive::recentQuery(const QDateTime& now)
{
    const QDateTime since = now.toUTC().addSecs(-recentWindowSeconds);
    return QStringLiteral("viewedByMeTime > '") + QLocale::c().toString(since, QStringLiteral("yyyy-MM-dd'T'HH:00:00"))
        + QStringLiteral("' and trashed = false");
}

QList<KQItemDictionary> KQGoogleDrive::itemDictionary(const QList<File>& files,
                                                      const std::optional<QString>& listingParent) const
{
    return dictionaries(files, listingParent, rootID());
}

void KQGoogleDrive::getAboutInfo(AboutCompletion completion)
{
    auto service = this->service();
    // A request that cannot be sent still answers, or its caller would wait for good.
    if (!service)
        return completion({}, errorNotAuthorizedProperly());
    service->getAbout(googleapi::queries::aboutGet(QStringLiteral("kind,storageQuota,user(permissionId)")),
                      [completion](std::optional<googleapi::About> about, std::optional<platform::Error> error) {
                          QVariantMap result;
                          if (about && about->storageQuota) {
                              const googleapi::StorageQuota& quota = *about->storageQuota;
                              if (quota.limit)
                                  result.insert(QStringLiteral("limit"), *quota.limit);
                              if (quota.usage)
                                  result.insert(QStringLiteral("usage"), *quota.usage);
                              if (quota.usageInDrive)
                                  result.insert(QStringLiteral("usageInDrive"), *quota.usageInDrive);
                              if (quota.usageInDriveTrash)
                                  result.insert(QStringLiteral("usageInDriveTrash"), *quota.usageInDriveTrash);
                          }
                          if (about && about->user && about->user->permissionId)
                              result.insert(QStringLiteral("permissionId"), *about->user->permissionId);
                          completion(result, error);
                      });
}

void KQGoogleDrive::getRootID(RootIDCompletion completion)
{
    auto service = this->service();
    if (!service)
        return completion({}, errorNotAuthorizedProperly());
    service->getFile(googleapi::queries::filesGet(QString(rootGenericIdentifier), QStringLiteral("id")),
                     [completion](std::optional<File> file, std::optional<platform::Error> error) {
                         QMap<QString, std::optional<QString>> result;
                         if (!error && file)
                             result.insert(QStringLiteral("rootID"), file->id);
                         completion(result, error);
                     });
}

void KQGoogleDrive::fetchParent(const QString& identifier, ParentCompletion completion)
{
    auto service = this->service();
    if (!service)
        return completion(std::nullopt, errorNotAuthorizedProperly());
    // Drive names the top of My Drive by an identifier of its own, which listings call "root".
    getRootID([service, identifier, completion](QMap<QString, std::optional<QString>> root,
                                                std::optional<platform::Error> rootError) {
        if (rootError)
            return completion(std::nullopt, rootError);
        const std::optional<QString> rootID = root.value(QStringLiteral("rootID"));
        googleapi::DriveQuery query = googleapi::queries::filesGet(identifier, QStringLiteral("id,parents"));
        query.setParameter(QStringLiteral("supportsAllDrives"), QStringLiteral("true"));
        service->getFile(query,
                         [completion, rootID](std::optional<File> file, std::optional<platform::Error> error) {
                             if (error || !file)
                                 return completion(std::nullopt, error ? error
                                                                       : googleapi::badResponseError(
                                                                             QStringLiteral("no file in the answer")));
                             KQItemDictionary item;
                             convert(*file, std::nullopt, rootID, item);
                             completion(item.parentFolderID, std::nullopt);
                         });
    });
}

void KQGoogleDrive::fetchFileList(const std::optional<QString>& folder, ItemsCompletion completion)
{
    auto service = this->service();
    if (!service)
        return completion({}, errorNotAuthorizedProperly());
    FilesListParameters parameters;
    parameters.q = folderQuery(folder);
    parameters.pageSize = folderPageSize;
    parameters.supportsAllDrives = true;
    parameters.includeItemsFromAllDrives = true;
    // The root listing asks for parents too, for the trashed items it carries from other folders.
    const bool rootListing = !folder || *folder == rootGenericIdentifier;
    parameters.fields = QString(rootListing ? listingFieldsWithParents : listingFields);
    fetchAllPages(std::move(parameters), listingParentOf(folder), std::move(completion));
}

void KQGoogleDrive::searchFile(const QString& searchTerm, ItemsCompletion completion, TrashedItems trashed)
{
    auto service = this->service();
    if (!service)
        return completion({}, errorNotAuthorizedProperly());
    FilesListParameters parameters;
    parameters.q = searchQuery(searchTerm, trashed);
    parameters.pageSize = folderPageSize;
    parameters.supportsAllDrives = true;
    parameters.includeItemsFromAllDrives = true;
    parameters.fields = QString(listingFieldsWithParents);
    fetchAllPages(std::move(parameters), std::nullopt, std::move(completion));
}

// One folder listing or search, page after page. Pages are asked for by hand (the
// request's own paging is off) so each is converted as it arrives; the next page is asked
// for as soon as its token is known, while this page is still being parsed and converted.
// Conversions run on the conversion thread in the order the pages arrived and come back to
// the main thread in that order, where alone the chain's state is touched; the end of the
// chain (its last page, a failure) takes the same way, so it comes after every page before it.
struct KQGoogleDrive::PageChain {
    explicit PageChain(ItemsCompletion done) : completion(std::move(done)) {}

    std::weak_ptr<KQGoogleDrive> drive;
    googleapi::FilesListParameters parameters;
    std::optional<QString> listingParent;
    QList<KQItemDictionary> gathered;
    platform::CompletionOnce<QList<KQItemDictionary>, std::optional<platform::Error>> completion;
    std::shared_ptr<googleapi::ServiceTicket> nextTicket;  // the last page asked for
    bool ending = false;  // the last page or a failure is on its way through the conversion thread

    bool finished() const { return completion.isDone(); }

    void finish(std::optional<platform::Error> error)
    {
        if (finished())
            return;
        if (nextTicket)
            nextTicket->cancel();
        completion(std::move(gathered), std::move(error));
    }
};

namespace {

// Where listing pages become item dictionaries: one thread, so pages keep their order. Never
// destroyed: a conversion may still run as the process ends.
platform::SerialQueue& conversionThread()
{
    static auto* queue = new platform::SerialQueue(QStringLiteral("drive-items"));
    return *queue;
}

}  // namespace

void KQGoogleDrive::fetchAllPages(FilesListParameters parameters, std::optional<QString> listingParent,
                                  ItemsCompletion completion)
{
    auto service = this->service();
    if (!service)
        return completion({}, errorNotAuthorizedProperly());
    auto chain = std::make_shared<PageChain>(std::move(completion));
    chain->drive = weak_from_this();
    chain->parameters = std::move(parameters);
    chain->listingParent = std::move(listingParent);
    // The chain lives on the service's (main) thread from its first request on.
    if (QThread::currentThread() == service->thread()) {
        requestPage(chain, std::move(service), QString());
    } else {
        DriveService* context = service.get();
        platform::MainQueue::async(
            context, [chain, service = std::move(service)]() mutable { requestPage(chain, std::move(service), QString()); });
    }
}

void KQGoogleDrive::convertPage(std::shared_ptr<PageChain> chain, std::optional<QList<File>> files,
                                std::optional<QString> rootID, std::optional<std::optional<platform::Error>> end)
{
    conversionThread().async([chain = std::move(chain), files = std::move(files), rootID = std::move(rootID),
                              end = std::move(end)]() mutable {
        // The listing parent is set before the first request and never changes.
        QList<KQItemDictionary> items;
        if (files) {
            items = dictionaries(*files, chain->listingParent, rootID);
            files.reset();
        }
        platform::MainQueue::async(nullptr, [chain = std::move(chain), items = std::move(items),
                                             end = std::move(end)]() mutable {
            if (chain->finished())
                return;
            chain->gathered.append(std::move(items));
            if (end)
                chain->finish(std::move(*end));
        });
    });
}

std::shared_ptr<googleapi::ServiceTicket> KQGoogleDrive::requestPage(const std::shared_ptr<PageChain>& chain,
                                                                     std::shared_ptr<DriveService> service,
                                                                     const QString& pageToken)
{
    FilesListParameters parameters = chain->parameters;
    parameters.pageToken = pageToken;

    // The next page this page asked for early, as soon as its answer was in. Later pages may
    // have arrived and asked for theirs by the time this one is parsed.
    struct EarlyRequest {
        std::optional<QString> token;
        std::shared_ptr<googleapi::ServiceTicket> ticket;
    };
    auto early = std::make_shared<EarlyRequest>();

    // The next page goes out early only while the drive and its service are still there;
    // otherwise the page's own handling below decides.
    auto onNextPageToken = [chain, early](const QString& token) {
        auto self = chain->drive.lock();
        auto current = self ? self->service() : nullptr;
        if (chain->finished() || chain->ending || !current || token.isEmpty())
            return;
        early->token = token;
        early->ticket = requestPage(chain, std::move(current), token);
    };
    auto onPage = [chain, early](std::optional<FileList> page, std::optional<platform::Error> error) {
        if (chain->finished() || chain->ending)
            return;
        auto self = chain->drive.lock();
        std::optional<QList<File>> files;
        if (self && page && page->files)
            files = std::move(page->files);
        const std::optional<QString> rootID = self ? self->rootID() : std::nullopt;
        const auto end = [&](std::optional<platform::Error> endError) {
            chain->ending = true;
            if (chain->nextTicket)
                chain->nextTicket->cancel();
            convertPage(chain, std::move(files), rootID, std::move(endError));
        };
        if (error)
            return end(std::move(error));
        const std::optional<QString> next =
            page && page->nextPageToken && !page->nextPageToken->isEmpty() ? page->nextPageToken : std::nullopt;
        if (!next)
            return end(std::nullopt);
        if (early->token != next) {
            if (early->ticket)
                early->ticket->cancel();  // asked early for a token the full answer does not confirm
            if (!self) {
                // Released before the next page: the listing ends here, unanswered.
                if (chain->nextTicket)
                    chain->nextTicket->cancel();
                chain->completion.drop();
                return;
            }
            auto current = self->service();
            if (!current) {
                // The authorisation was withdrawn between pages: say so rather than fall silent.
                return end(errorNotAuthorizedProperly());
            }
            requestPage(chain, std::move(current), *next);
        }
        convertPage(chain, std::move(files), rootID, std::nullopt);
    };
    auto ticket = service->listFiles(googleapi::queries::filesList(parameters), std::move(onPage),
                                     std::move(onNextPageToken), googleapi::RequestOptions::allPages(false));
    chain->nextTicket = ticket;
    return ticket;
}

void KQGoogleDrive::searchFileRecent(ItemsCompletion completion)
{
    fetchShortList(recentQuery(now()), std::move(completion));
}

void KQGoogleDrive::searchFileStarred(ItemsCompletion completion)
{
    fetchShortList(QStringLiteral("starred = true and mimeType != 'application/vnd.google-apps.folder' and trashed = false"),
                   std::move(completion));
}

void KQGoogleDrive::searchFileShared(ItemsCompletion completion)
{
    fetchShortList(QStringLiteral("(not 'me' in owners) and mimeType != 'application/vnd.google-apps.folder' "
                                  "and trashed = false"),
                   std::move(completion));
}

void KQGoogleDrive::fetchShortList(const QString& query, ItemsCompletion completion)
{
    auto service = this->service();
    if (!service)
        return completion({}, errorNotAuthorizedProperly());
    FilesListParameters parameters;
    parameters.q = query;
    parameters.pageSize = shortListPageSize;
    parameters.orderBy = QStringLiteral("viewedByMeTime desc");
    parameters.supportsAllDrives = true;
    parameters.includeItemsFromAllDrives = true;
    parameters.fields = QString(listingFieldsWithParents);
    // The short lists keep the object alive until their answer arrives.
    auto self = shared_from_this();
    // One page only: these lists show the first few items.
    service->listFiles(
        googleapi::queries::filesList(parameters),
        [self, completion](std::optional<FileList> page, std::optional<platform::Error> error) {
            QList<KQItemDictionary> items;
            if (!error && page && page->files)
                items = self->itemDictionary(*page->files, std::nullopt);
            completion(std::move(items), std::move(error));
        },
        {}, googleapi::RequestOptions::allPages(false));
}

void KQGoogleDrive::fetchStartPageToken()
{
    auto service = this->service();
    if (!service)
        return;
    std::weak_ptr<KQGoogleDrive> weak = weak_from_this();
    service->getStartPageToken(googleapi::queries::changesGetStartPageToken(),
                               [weak](std::optional<googleapi::StartPageToken> answer, std::optional<platform::Error>) {
                                   if (auto self = weak.lock())
                                       self->setLastToken(answer ? answer->startPageToken : std::nullopt);
                               });
}
