#include "datalayer/GUploadFileOperation.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEnd.h"
#include "datalayer/GBackEndCachingActions.h"
#include "datalayer/GBackEndConnectivity.h"
#include "platform/MainQueue.h"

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

void GUploadFileOperation::cancel()
{
    GAsyncOperation::cancel();
    // Off the caller's stack: the queue may be cancelling all of its operations.
    std::weak_ptr<GUploadFileOperation> weakSelf = std::static_pointer_cast<GUploadFileOperation>(shared_from_this());
    platform::MainQueue::async(weakSelf, [weakSelf] {
        const auto self = weakSelf.lock();
        const auto progress = self ? self->progress() : nullptr;
        if (progress && progress->isPaused())
            self->end(std::nullopt, std::nullopt, DatabaseErrors::userCancelUploadDownload());
    });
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
        m_ended = true;
        setState(State::finished);
        return;
    }
    if (!progress()) {
        // Nobody shows or can cancel this upload any more: end it as cancelled by the user,
        // so its placeholder leaves the mirror without an error shown.
        end(std::nullopt, std::nullopt, DatabaseErrors::userCancelUploadDownload());
        return;
    }
    send();
}

void GUploadFileOperation::send()
{
    auto backEnd = this->backEnd();
    auto progress = this->progress();
    if (!backEnd || !progress) {
        end(std::nullopt, std::nullopt, DatabaseErrors::userCancelUploadDownload());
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
    if (error && GBackEnd::isWorthAnotherTry(*error)) {
        if (waitForDrive(*error))
            return;
        // Cancelled while it went: the cancel has been told, if at all, by whoever cancelled.
        if (const auto progress = this->progress(); isCancelled() || !progress || progress->isCancelled()) {
            end(std::nullopt, std::nullopt, DatabaseErrors::userCancelUploadDownload());
            return;
        }
    }
    end(identifiers, data, error);
}

bool GUploadFileOperation::waitForDrive(const platform::Error& error)
{
    const auto backEnd = this->backEnd();
    const auto progress = this->progress();
    if (!backEnd || !progress || progress->isCancelled() || isCancelled() || m_ended)
        return false;
    // Told once, as for edits, until a request reaches Drive again. A busy Drive is not a
    // failure to tell: the upload only waits, and the transfer indicator says so.
    if (error.code == DatabaseErrors::noNetwork().code)
        backEnd->reportPassingFailure(DatabaseErrors::noNetwork());
    // The next try counts again from where Drive says it stands.
    progress->setPaused(true);
    progress->setCompletedUnitCount(0);
    std::weak_ptr<GUploadFileOperation> weakSelf = std::static_pointer_cast<GUploadFileOperation>(shared_from_this());
    // The user's cancel while it waits ends it at once.
    progress->setCancellationHandler([weakSelf] {
        if (auto self = weakSelf.lock())
            self->end(std::nullopt, std::nullopt, DatabaseErrors::userCancelUploadDownload());
    });
    const auto batcher = backEnd->backendCachingActions();
    const googleapi::RetryPolicy policy = batcher ? batcher->retryPolicy() : googleapi::RetryPolicy();
    platform::MainQueue::asyncAfter(int(policy.delayBeforeRetry(m_tries++).count()), weakSelf, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->tryAgain();
    });
    return true;
}

void GUploadFileOperation::tryAgain()
{
    if (m_ended)
        return;
    const auto progress = this->progress();
    if (!progress || progress->isCancelled() || isCancelled() || !backEnd()) {
        end(std::nullopt, std::nullopt, DatabaseErrors::userCancelUploadDownload());
        return;
    }
    // Offline the back end would not try: the upload goes on waiting for the network.
    if (!GBackEndConnectivity::shared().areWeConnected()) {
        if (!waitForDrive(DatabaseErrors::noNetwork()))
            end(std::nullopt, std::nullopt, DatabaseErrors::userCancelUploadDownload());
        return;
    }
    progress->setPaused(false);
    send();
}

void GUploadFileOperation::end(const std::optional<QMap<QString, QString>>& identifiers,
                               const std::optional<GData>& data, const std::optional<platform::Error>& error)
{
    if (m_ended.exchange(true))
        return;
    auto progress = this->progress();
    if (progress)
        progress->setPaused(false);
    // A progress left short of its end would show a transfer still running.
    if (error && progress && !progress->isFinished())
        progress->cancel();
    if (auto delegate = this->delegate()) {
        const auto file = this->file();
        delegate->uploadDidFinish(file ? std::optional<QString>(file->identifier()) : std::nullopt, identifiers, data,
                                  error);
    }
    setState(State::finished);
}
