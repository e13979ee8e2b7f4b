#pragma once
// Uploads one file through the account's back end and ends it in the mirror through the
// manager. Keeps its file alive; holds the back end, the progress and the manager weakly.

#include "datalayer/GAsyncOperation.h"
#include "datalayer/GData.h"
#include "datalayer/GTransferDelegate.h"
#include "datalayer/UploadFile.h"
#include "platform/Error.h"
#include "platform/Progress.h"

#include <QMap>
#include <QString>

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

    // Completion of the back end's upload.
    void uploadDidEnd(const std::optional<QMap<QString, QString>>& identifiers, const std::optional<GData>& data,
                      const std::optional<platform::Error>& error);

protected:
    void cleanupOnCancel() override;
    void startCustomProcessing() override;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<UploadFile> m_file;
    std::weak_ptr<GBackEnd> m_backEnd;
    std::weak_ptr<platform::Progress> m_progress;
    std::weak_ptr<GTransferDelegate> m_delegate;
};
