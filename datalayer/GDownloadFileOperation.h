#pragma once
// Downloads one Drive item: has its content fetched into the item's Download folder, then,
// on a worker thread, puts it at the destination the user chose (a second link to the same
// file where both are on one file system, else a copy) and removes the fetched file. A
// destination that cannot be written fails the download like a failed fetch. Holds its
// progress and its manager weakly;
// the transfer stops when the progress is cancelled, not when the operation is. The
// destination needs no access grant to be released here: the desktop has none.

#include "datalayer/GAsyncOperation.h"
#include "datalayer/GTransferDelegate.h"
#include "platform/ContentType.h"
#include "platform/Error.h"
#include "platform/Progress.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

class GDownloadFileOperation : public GAsyncOperation {
    Q_OBJECT

public:
    GDownloadFileOperation(QString identifier, QUrl toUrl, qint64 size, QString filename,
                           std::optional<platform::ContentType> type, std::weak_ptr<platform::Progress> progress,
                           std::weak_ptr<GTransferDelegate> delegate);

    QString identifier() const;
    void setIdentifier(const QString& value);
    QUrl toUrl() const;
    void setToUrl(const QUrl& value);
    qint64 size() const;
    void setSize(qint64 value);
    QString filename() const;
    void setFilename(const QString& value);
    std::optional<platform::ContentType> type() const;
    void setType(std::optional<platform::ContentType> value);
    std::shared_ptr<platform::Progress> progress() const;
    void setProgress(std::weak_ptr<platform::Progress> value);
    std::shared_ptr<GTransferDelegate> delegate() const;
    void setDelegate(std::weak_ptr<GTransferDelegate> value);

    // Completion of the content fetch: the written file, or why there is none.
    void contentDidArrive(const std::optional<QString>& path, const std::optional<platform::Error>& error);
    // Ends a download that did not fail: its progress completes unless it was cancelled.
    void endDownload();
    // Ends a failed download: its progress is cancelled, never completed, and the manager
    // reports it.
    void fail(const std::optional<platform::Error>& error);

    // Copies `source` to `destination`, or, when that name is taken, to "{base} 1.{ext}",
    // "{base} 2.{ext}"... beside it. On one file system the copy is a hard link: no bytes
    // move, and the source stays. Every writer of the Download folder replaces its files by
    // rename, never in place, so the copy is not changed by a later fetch. Elsewhere the bytes
    // go to a hidden file beside the destination first: no half-written file ever shows under
    // the name. The file gets 0666 less the umask. Answers the path written, or the
    // file-system error (errno as its code).
    static std::optional<platform::Error> copyItemWithUniqueName(const QString& source, const QString& destination,
                                                                 QString* written = nullptr);

protected:
    void cleanupOnCancel() override;
    void startCustomProcessing() override;

private:
    void finishProgress();

    mutable std::mutex m_mutex;
    QString m_identifier;
    QUrl m_toUrl;
    qint64 m_size = 0;
    QString m_filename;
    std::optional<platform::ContentType> m_type;
    std::weak_ptr<platform::Progress> m_progress;
    std::weak_ptr<GTransferDelegate> m_delegate;
};
