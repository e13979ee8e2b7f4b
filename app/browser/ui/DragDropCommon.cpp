/*
 * Holds the shared drag-and-drop rules on top of KQDataSource. Rows become FilePromiseProvider
 * promises, which name files without touching disk until the drag leaves the program. Drops are
 * split by isDragFromOutside. Our own rows, recognised by their source view or the run token, move
 * through GeneralModel into a folder or the trash. Local files from other programs upload, after a
 * short timer, into the folder under the drop or else the current stack. validateDrop also drives
 * the focus ring and the row-highlight notification, and resetDropHighlight turns both off.
 */
#include "app/browser/ui/DragDropCommon.h"

#include "app/browser/ui/KQNSCollectionView.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/core/DownloaderUploaderModel.h"
#include "app/core/GeneralModel.h"
#include "app/shared/AppStrings.h"
#include "app/shared/CoordinatorModel.h"
#include "datalayer/GDatabaseManager.h"
#include "datalayer/GTemporaryStorageManager.h"
#include "platform/NotificationCenter.h"
#include "platform/TemporaryRoot.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace {

// With an identifier, the highlight notification carries it as its object. Without one, it is
// posted bare, which validateDrop and resetDropHighlight send when no folder row lies under the
// drag.
void postHighlight(const std::optional<QString>& identifier)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    const QString name = QString::fromLatin1(AppStrings::KQTableRowChangeHighlight);
    if (identifier)
        center.post(name, *identifier);
    else
        center.post(name);
}

// The trash, shared-with-me and search rows stand for listings, not Drive items, so promiseOf
// never lets them be dragged.
bool isPseudo(const QString& identifier)
{
    return identifier == KQProviderItem::trashItemIdentifier ||
           identifier == KQProviderItem::sharedWithMeItemIdentifier ||
           identifier == KQProviderItem::searchItemIdentifier;
}

// Folder test by content type. Both drop paths and uploadDestination use it to decide whether a
// row can receive items.
bool isFolder(const KQProviderItem& item)
{
    return item.contentType() == platform::ContentType::folder();
}

// The name verifyGoogleFile() gives a Google document, without copying the row for it.
QString pdfFormName(const KQProviderItem& item)
{
    // The root row takes the folder type's extension. Every other Google document is named with
    // the extension of the PDF type, the same type startDownloads passes to downloadAsset.
    if (item.itemIdentifier == KQProviderItem::rootItemIdentifier)
        return platform::ContentType::folder().appendingPathExtension(item.data->filename);
    // Built once, on first use, and shared by all later calls.
    static const platform::ContentType pdf = GData::utType(platform::ContentType::pdf().preferredMimeType());
    return pdf.appendingPathExtension(item.data->filename);
}

}  // namespace

DragDropCommon::DragDropCommon(QObject* parent) : QObject(parent) {}

// Every row lookup goes through here, so a missing delegate reads the same as an index with no
// row.
const KQProviderItem* DragDropCommon::item(int index) const
{
    return dataSourceDelegate ? dataSourceDelegate->item(index) : nullptr;
}

std::optional<FileInfoURLType> DragDropCommon::fileInfo(int row) const
{
    const KQProviderItem* found = item(row);
    if (!found)
        return std::nullopt;
    // The verified form decides the identifier and name the path is built from, not the row as
    // listed.
    const KQProviderItem form = found->verifyGoogleFile();
    const std::shared_ptr<GDatabaseManager> manager = DownloaderUploaderModel::currentDatabaseManager();
    // Without an account's database manager there is no Download area to name a place in.
    if (!manager)
        return std::nullopt;
    // Only the name's place is computed: nothing is made on disk for a drag that may stay inside.
    const std::optional<QString> place = GTemporaryStorageManager::downloadLocation(
        manager->user(), form.itemIdentifier, platform::TemporaryRoot::safeComponent(form.filename));
    if (!place)
        return std::nullopt;
    return FileInfoURLType{QUrl::fromLocalFile(*place), form.contentType()};
}

std::optional<FilePromiseProvider::Promise> DragDropCommon::promiseOf(const KQProviderItem& item)
{
    // Pseudo rows and rows Drive will not hand over are not dragged at all, not even to move.
    if (isPseudo(item.itemIdentifier) || !item.canDownload())
        return std::nullopt;
    // Only the name is computed: nothing is touched on disk for a drag that may stay inside.
    FilePromiseProvider::Promise promise;
    promise.identifier = item.itemIdentifier;
    promise.modifiedTime = item.data->modifiedTime;
    // safeComponent keeps the name usable as a single path component. Google items use their PDF
    // form's name rather than their listed one.
    promise.filename = platform::TemporaryRoot::safeComponent(item.isGoogleItem() ? pdfFormName(item) : item.filename);
    promise.size = qint64(item.data->size);
    return promise;
}

std::optional<FilePromiseProvider::Promise> DragDropCommon::pasteboardWriterForRow(int row) const
{
    const KQProviderItem* found = item(row);
    // Same answer as dragData gives for one row, but no provider is made; nothing without a
    // database manager.
    if (!found || !DownloaderUploaderModel::currentDatabaseManager())
        return std::nullopt;
    return promiseOf(*found);
}

// Rows are filtered one by one, so a selection mixing the trash row with files still drags the
// files. The provider is made without a parent and keeps the manager's user as the account its
// downloads must belong to.
FilePromiseProvider* DragDropCommon::dragData(const QList<int>& rows) const
{
    const std::shared_ptr<GDatabaseManager> manager = DownloaderUploaderModel::currentDatabaseManager();
    if (!manager || !dataSourceDelegate)
        return nullptr;
    QList<FilePromiseProvider::Promise> promises;
    promises.reserve(rows.size());
    for (const int row : rows) {
        if (const KQProviderItem* found = dataSourceDelegate->item(row)) {
            if (auto promise = promiseOf(*found))
                promises.append(std::move(*promise));
        }
    }
    // No draggable row at all gives null, so no drag starts.
    if (promises.isEmpty())
        return nullptr;
    return new FilePromiseProvider(manager->user(), std::move(promises));
}

bool DragDropCommon::isDragFromOutside(const QMimeData* data, const QObject* source) const
{
    // A drag whose source is one of our list or icon views is internal, whatever its data holds.
    if (qobject_cast<const KQNSTableView*>(source) || qobject_cast<const KQNSCollectionView*>(source))
        return false;
    // Synthetic events have no source; only this run's token marks them as ours.
    return !FilePromiseProvider::ownIdentifiers(data).has_value();
}

QList<QUrl> DragDropCommon::localFileUrls(const QMimeData* data)
{
    QList<QUrl> files;
    // Our own drag data would start downloads if asked for URLs.
    if (!data || qobject_cast<const FilePromiseProvider*>(data) || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        // Remote URLs and empty paths are dropped, so a mix of web links and files uploads only
        // the files.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url;
    }
    return files;
}

bool DragDropCommon::canAcceptDroppedFiles(const QMimeData* data)
{
    // The connection check comes first, so offline nothing reads the URLs.
    return GDatabaseManager::areWeConnected() && !localFileUrls(data).isEmpty();
}

QStringList DragDropCommon::draggedIdentifiers(const QMimeData* data)
{
    // Inside the process the provider answers directly. Otherwise only the token-checked internal
    // type is left, and a foreign or stale token gives an empty list.
    if (const auto* own = qobject_cast<const FilePromiseProvider*>(data))
        return own->identifiers();
    return FilePromiseProvider::ownIdentifiers(data).value_or(QStringList{});
}

bool DragDropCommon::isInsideAny(const QString& target, const QStringList& identifiers)
{
    const std::shared_ptr<GDatabaseManager> manager = DownloaderUploaderModel::currentDatabaseManager();
    QString current = target;
    // Bounded: a broken mirror with a parent loop cannot hold the drag.
    for (int depth = 0; depth < 256 && !current.isEmpty(); ++depth) {
        if (identifiers.contains(current))
            return true;
        const std::optional<GData> record = manager ? manager->data(current) : std::nullopt;
        // A record missing from the mirror ends the walk as outside, as does the empty parent
        // reached at the root.
        if (!record)
            return false;
        current = record->parentFolderID;
    }
    return false;
}

Qt::DropAction DragDropCommon::validateDrop(const QMimeData* data, const QObject* source, int proposedIndex)
{
    const KQProviderItem* target = item(proposedIndex);
    // Internal drags may only move, onto the trash row or onto a folder outside the dragged rows.
    if (!isDragFromOutside(data, source)) {
        if (!dataSourceDelegate || !target)
            return Qt::IgnoreAction;
        const bool trash = target->data->mimeType == KQProviderItem::trashMimeType;
        if (!trash && !isFolder(*target))
            return Qt::IgnoreAction;
        // Never onto a dragged row or into a folder inside one.
        if (!trash && isInsideAny(target->itemIdentifier, draggedIdentifiers(data)))
            return Qt::IgnoreAction;
        return Qt::MoveAction;
    }
    if (!canAcceptDroppedFiles(data))
        return Qt::IgnoreAction;
    GeneralModel& model = GeneralModel::shared();
    // Trash, shared-with-me and search listings have no folder to upload into, so files are
    // refused there and the focus ring is hidden.
    if (model.isTrashFolder() || model.isSharedWithMeFolder() || model.isSearching()) {
        if (dataSourceDelegate)
            dataSourceDelegate->setFocusRingVisible(false);
        return Qt::IgnoreAction;
    }
    // With no view, nothing is highlighted, but the copy is still allowed.
    if (!dataSourceDelegate)
        return Qt::CopyAction;
    // Over a folder row only that row is highlighted. Over a file or empty space the focus ring
    // marks the whole listing as the destination.
    if (target && isFolder(*target)) {
        dataSourceDelegate->setFocusRingVisible(false);
        postHighlight(target->itemIdentifier);
    } else {
        dataSourceDelegate->setFocusRingVisible(true);
        postHighlight(std::nullopt);
    }
    return Qt::CopyAction;
}

std::optional<QString> DragDropCommon::uploadDestination(int index) const
{
    // Example: a drop on a folder row uploads into that folder. A drop on a file row or empty
    // space uses the currentStack of the first coordinator of the selected user.
    if (const KQProviderItem* target = item(index); target && isFolder(*target))
        return target->itemIdentifier;
    const auto coordinators = GeneralModel::shared().coordinatorsOfSelectedUser();
    if (coordinators.isEmpty() || !coordinators.first())
        return std::nullopt;
    return coordinators.first()->currentStack;
}

bool DragDropCommon::acceptDrop(const QMimeData* data, const QObject* source, int index)
{
    if (isDragFromOutside(data, source)) {
        resetDropHighlight();
        // The drop's data belong to the platform drag and go with it: the list is copied now.
        const QList<QUrl> files = localFileUrls(data);
        const std::optional<QString> destination = uploadDestination(index);
        // With nothing to upload or no folder, the drop is still reported as taken.
        if (files.isEmpty() || !destination)
            return true;
        const QString folder = *destination;
        // Files and folder are captured by value. The timer belongs to this object, so destroying
        // it drops the pending upload, and the manager is looked up again when the timer fires.
        QTimer::singleShot(uploadDelayMs, this, [files, folder] {
            if (const std::shared_ptr<GDatabaseManager> manager = DownloaderUploaderModel::currentDatabaseManager())
                manager->uploadAssets(files, folder, &DownloaderUploaderModel::registerProgress);
        });
        return true;
    }
    const QStringList dragged = draggedIdentifiers(data);
    // Our format with no identifiers, as from a stale token, refuses the drop.
    if (dragged.isEmpty())
        return false;
    const KQProviderItem* target = item(index);
    // No row under the drop: reported as taken, with nothing moved.
    if (!target)
        return true;
    // Unlike validateDrop, the trash is recognised here by its identifier, and only it skips the
    // folder and nesting checks.
    const bool trash = target->itemIdentifier == KQProviderItem::trashItemIdentifier;
    if (!trash && (!isFolder(*target) || isInsideAny(target->itemIdentifier, dragged)))
        return false;
    // Duplicate identifiers collapse in the set before the move.
    GeneralModel::shared().move(QSet<QString>(dragged.begin(), dragged.end()), target->itemIdentifier);
    return true;
}

void DragDropCommon::resetDropHighlight()
{
    if (dataSourceDelegate) {
        dataSourceDelegate->setFocusRingVisible(false);
        dataSourceDelegate->setDestinationFeedbackActive(false);
    }
    postHighlight(std::nullopt);
}

void DragDropCommon::dragEntered(const QMimeData* data, const QObject* source)
{
    // Destination feedback is on for our own drags only. Drags from outside get the focus ring and
    // highlight from validateDrop instead.
    if (dataSourceDelegate)
        dataSourceDelegate->setDestinationFeedbackActive(!isDragFromOutside(data, source));
}

void DragDropCommon::answerDragMove(QDragMoveEvent* event, Qt::DropAction action)
{
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void DragDropCommon::execDrag(QDrag* drag, FilePromiseProvider* dragged)
{
    // A QPointer is used because the provider may be deleted while the nested exec loop runs.
    const QPointer<FilePromiseProvider> promised = dragged;
    // Out of our window: the files are fetched while the drag goes on to its drop.
    connect(drag, &QDrag::targetChanged, dragged, [promised](QObject* target) {
        if (!target && promised)
            promised->startDownloads();
    });
    // Outside the program only a copy is offered; nothing is ever deleted here after it.
    const QPointer<QDrag> alive = drag;
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    // Dropped inside the program or cancelled: nobody will read the files. X11's drag deletes
    // itself once the target is finished, which may already have happened here.
    if (promised && ((alive && alive->target()) || result == Qt::IgnoreAction) && !promised->wasRequested())
        promised->cancelDownloads();
}
