#include "datalayer/GUploadFileOperation.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEnd.h"

GUploadFileOperation::GUploadFileOperation(std::shared_ptr<UploadFile> file, std::weak_ptr<GBackEnd> backEnd,
                                           std::weak_ptr<platform::Progress> progress,
                                           std::weak_ptr<GTransferDelegate> delegate)
    : m_file(std::move(file))
    , m_backEnd(std::move(backEnd))
    , m_progress(std::move(progress))
    , m_delegate(std::move(delegate))
{
}

std::shared_ptr<UploadFile> GUploadFileOperation::file() const
{
    std::lock_guard lock(m_mutex);
    return m_file;
}
void GUploadFileOperation::setFile(std::shared_ptr<UploadFile> value)
{
    std::lock_guard lock(m_mutex);
    m_file = std::move(value);
}
std::shared_ptr<GBackEnd> GUploadFileOperation::backEnd() const
{
    std::lock_guard lock(m_mutex);
    return m_backEnd.lock();
}
void GUploadFileOperation::setBackEnd(std::weak_ptr<GBackEnd> value)
{
    std::lock_guard lock(m_mutex);
    m_backEnd = std::move(value);
}
std::shared_ptr<platform::Progress> GUploadFileOperation::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress.lock();
}
void GUploadFileOperation::setProgress(std::weak_ptr<platform::Progress> value)
{
    std::lock_guard lock(m_mutex);
    m_progress = std::move(value);
}
std::shared_ptr<GTransferDelegate> GUploadFileOperation::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}
void GUploadFileOperation::setDelegate(std::weak_ptr<GTransferDelegate> value)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(value);
}

void GUploadFileOperation::cleanupOnCancel()
{
    if (auto progress = this->progress())
        progress->cancel();
    if (auto delegate = this->delegate())
        delegate->uploadDidCancel(file() ? std::optional<QString>(file()->identifier()) : std::nullopt);
}

void GUploadFileOperation::startCustomProcessing()
{
    auto backEnd = this->backEnd();
    if (!backEnd) {
        // The account is gone; finishing frees the queue's slot.
        setState(State::finished);
        return;
    }
    auto progress = this->progress();
    if (!progress) {
        // Nobody shows or can cancel this upload any more: end it as cancelled by the user,
        // so its placeholder leaves the mirror without an error shown.
        uploadDidEnd(std::nullopt, std::nullopt, DatabaseErrors::userCancelUploadDownload());
        return;
    }
    // Completes on the back end's answering thread, or inside this call when offline.
    std::weak_ptr<GUploadFileOperation> weakSelf = std::static_pointer_cast<GUploadFileOperation>(shared_from_this());
    backEnd->uploadFile(file(), progress,
                        [weakSelf](std::optional<QMap<QString, QString>> identifiers, std::optional<GData> data,
                                   std::optional<platform::Error> error) {
                            if (auto self = weakSelf.lock())
                                self->uploadDidEnd(identifiers, data, error);
                        });
}

void GUploadFileOperation::uploadDidEnd(const std::optional<QMap<QString, QString>>& identifiers,
                                        const std::optional<GData>& data, const std::optional<platform::Error>& error)
{
    // A progress left short of its end would show a transfer still running.
    if (auto progress = this->progress(); error && progress && !progress->isFinished())
        progress->cancel();
    if (auto delegate = this->delegate()) {
        const auto file = this->file();
        delegate->uploadDidFinish(file ? std::optional<QString>(file->identifier()) : std::nullopt, identifiers, data,
                                  error);
    }
    setState(State::finished);
}
