#pragma once
// Uploads one file through the account's back end and ends it in the mirror through the
// manager. A failure that passes by itself (Drive out of reach or busy) does not end it: it
// waits, its progress paused and its queue slot kept, and tries again after a growing pause,
// as the account's edits do, until Drive takes the file, refuses it, or the user cancels.
// Keeps its file alive; holds the back end, the progress and the manager weakly.

#include "datalayer/GAsyncOperation.h"
#include "datalayer/GData.h"
#include "datalayer/GTransferDelegate.h"
#include "datalayer/UploadFile.h"
#include "platform/Error.h"
#include "platform/Progress.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class GBackEnd;

class GUploadFileOperation : public GAsyncOperation {
    Q_OBJECT

public:
    GUploadFileOperation(std::shared_ptr<UploadFile> file, std::weak_ptr<GBackEnd> backEnd,
                         std::weak_ptr<platform::Progress> progress, std::weak_ptr<GTransferDelegate> delegate);

    std::shared_ptr<UploadFile> file() const;
    void setFile(std::shared_ptr<UploadFile> value);
    std::shared_ptr<GBackEnd> backEnd() const;
    void setBackEnd(std::weak_ptr<GBackEnd> value);
    std::shared_ptr<platform::Progress> progress() const;
    void setProgress(std::weak_ptr<platform::Progress> value);
    std::shared_ptr<GTransferDelegate> delegate() const;
    void setDelegate(std::weak_ptr<GTransferDelegate> value);

    // Marks it cancelled; one waiting for Drive ends now rather than at its next try.
    void cancel() override;

    // Completion of the back end's upload.
    void uploadDidEnd(const std::optional<QMap<QString, QString>>& identifiers, const std::optional<GData>& data,
                      const std::optional<platform::Error>& error);

protected:
    void cleanupOnCancel() override;
    void startCustomProcessing() override;

private:
    void send();
    // False when the upload cannot wait (cancelled, or nobody shows it): it ends instead.
    bool waitForDrive(const platform::Error& error);
    void tryAgain();
    // Runs the end once, whichever of Drive's answer and the user's cancel comes first.
    void end(const std::optional<QMap<QString, QString>>& identifiers, const std::optional<GData>& data,
             const std::optional<platform::Error>& error);

    std::atomic<bool> m_ended{false};
    std::atomic<int> m_tries{0};
    mutable std::mutex m_mutex;
    std::shared_ptr<UploadFile> m_file;
    std::weak_ptr<GBackEnd> m_backEnd;
    std::weak_ptr<platform::Progress> m_progress;
    std::weak_ptr<GTransferDelegate> m_delegate;
};
