#pragma once
// Brings one Drive item's content into its Download folder, {root}/{user}/Download/{identifier}/:
// the media of a file Drive stores as bytes, the export of a Google document to a chosen
// type, or, for a Google document fetched without a type, a link file that opens it in
// the Docs web editor. Stateless; the database manager calls it with its own mirror,
// back end and storage, and a transfer operation reaches it through that manager.

#include "datalayer/GTransferDelegate.h"
#include "platform/ContentType.h"
#include "platform/Error.h"
#include "platform/Progress.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class GBackEnd;
class GTemporaryStorageManager;

class GDownloadWorker {
public:
    using Completion = GTransferDelegate::ContentCompletion;

    // Folders and shortcuts count too: the test is for the Google Apps type anywhere.
    static bool isGoogleNative(const QString& mimeType);
    // The name an export is written under: the last extension swapped for the type's.
    static QString exportFilename(const QString& filename, const platform::ContentType& type);
    // {web root}/open?id={identifier}, the identifier encoded as a query value: the web root of
    // the shared settings, https://docs.google.com by default.
    static QUrl linkFileURL(const QString& identifier);
    // {"url":"..."} as compact UTF-8 JSON, no final line break.
    static QByteArray linkFileJSON(const QString& identifier);

    // Completes exactly once: before it returns when it ends early or writes a link file,
    // else on the thread the Drive layer answers on. The delegate is only read during the
    // call (its mirror); `backEnd` does the download or export, for `user`, streaming it into
    // the Download folder as it arrives, so no file is held in memory.
    static void fetchItemContent(const QString& identifier, qint64 size, const QString& filename,
                                 std::shared_ptr<platform::Progress> progress,
                                 std::optional<platform::ContentType> type, GTransferDelegate& delegate,
                                 const std::shared_ptr<GBackEnd>& backEnd,
                                 const std::shared_ptr<GTemporaryStorageManager>& storageManager,
                                 const QString& user, Completion completion);

    // Writes `json` to {root}/{user}/Download/{identifier}/{filename}, on the calling thread.
    // Without text there is nothing to write: no file and no error. A failed write cancels
    // the progress and reports the file system's error as it stands.
    static void writeLinkFile(const std::optional<QByteArray>& json, const QString& user, const QString& identifier,
                              const QString& filename,
                              const std::shared_ptr<GTemporaryStorageManager>& storageManager,
                              std::shared_ptr<platform::Progress> progress, Completion completion);
};
