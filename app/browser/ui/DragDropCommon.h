#pragma once
// The drag-and-drop rules the folder views share: which rows may be dragged and what they
// become, what a drag over a row may do, and what a drop does (our rows move, files from
// outside upload). Reaches the view through KQDataSource. Main thread only.

#include "app/browser/ui/FileInfoURLType.h"
#include "app/browser/ui/FilePromiseProvider.h"
#include "app/browser/ui/KQDataSource.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <optional>

class QDrag;
class QDragMoveEvent;
class QMimeData;

class DragDropCommon : public QObject {
    Q_OBJECT

public:
    explicit DragDropCommon(QObject* parent = nullptr);

    // Not owned; the view's coordinator, which clears it before it goes.
    KQDataSource* dataSourceDelegate = nullptr;

    // What the row at `row` is dragged as; nothing when it cannot be dragged at all.
    std::optional<FilePromiseProvider::Promise> pasteboardWriterForRow(int row) const;
    // The drag data of the rows that may be dragged; null when none may.
    FilePromiseProvider* dragData(const QList<int>& rows) const;
    // The file a row becomes: its place in the account's Download area and its type.
    std::optional<FileInfoURLType> fileInfo(int row) const;

    // `source` is the drag's source widget in this process, null for other programs.
    Qt::DropAction validateDrop(const QMimeData* data, const QObject* source, int proposedIndex);
    bool acceptDrop(const QMimeData* data, const QObject* source, int index);
    void resetDropHighlight();

    bool isDragFromOutside(const QMimeData* data, const QObject* source) const;

    // What the views do alike with a drag. One entering a view: the view marks the drop
    // target itself only for our own items. Over it: answered with `action`, refused where
    // nothing may happen.
    void dragEntered(const QMimeData* data, const QObject* source);
    static void answerDragMove(QDragMoveEvent* event, Qt::DropAction action);
    // Runs `drag` of `dragged` to its end: the files are fetched once it leaves our windows and
    // dropped unread when it ends inside the program or is cancelled.
    static void execDrag(QDrag* drag, FilePromiseProvider* dragged);
    // The local file URLs of `data`; other URLs are never uploaded.
    static QList<QUrl> localFileUrls(const QMimeData* data);
    // Offline, or no local file: nothing to upload.
    static bool canAcceptDroppedFiles(const QMimeData* data);
    // The folder an outside drop on `index` uploads into; nothing without a current folder.
    std::optional<QString> uploadDestination(int index) const;

    // A drop from outside reaches the upload this long after it is taken.
    static constexpr int uploadDelayMs = 10;

private:
    const KQProviderItem* item(int index) const;
    // What `item` is dragged as; nothing for rows that cannot be dragged.
    static std::optional<FilePromiseProvider::Promise> promiseOf(const KQProviderItem& item);
    // Whether `target` is one of `identifiers` or lies inside one of them.
    static bool isInsideAny(const QString& target, const QStringList& identifiers);
    // Dragged identifiers of our own drag: the source's data, else the token-marked type.
    static QStringList draggedIdentifiers(const QMimeData* data);
};
