#include "datalayer/GDownloadFileOperation.h"

#include "datalayer/GDatabase.h"
#include "datalayer/GTemporaryStorageManager.h"
#include "datalayer/TransferFailure.h"
#include "platform/MainQueue.h"
#include "platform/TemporaryRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hand-overs copy whole files; they get threads of their own so requests never wait.
QThreadPool& handOverPool()
{
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(4);
        return created;
    }();
    return *pool;
}

// 0666 less the process's umask, read without changing it (umask(2) would, for every thread).
mode_t fileCreationMode()
{
    static const mode_t mode = [] {
        mode_t mask = 022;
        if (FILE* status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, status)) {
                unsigned value = 0;
                if (std::sscanf(line, "Umask: %o", &value) == 1) {
                    mask = mode_t(value);
                    break;
                }
            }
            std::fclose(status);
        }
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// Copies `source` into a new file made from the mkstemp pattern `copy` (rewritten with the
// name it got); answers 0 or the errno that stopped it, leaving nothing behind then.
int copyBytes(const QByteArray& source, QByteArray& copy)
{
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = ::mkostemp(copy.data(), O_CLOEXEC);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return code;
    }
    ::fchmod(out, fileCreationMode());
    int code = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            code = errno;
            break;
        }
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                code = errno;
                break;
            }
            done += put;
        }
        if (code != 0)
            break;
    }
    if (::close(out) != 0 && code == 0)
        code = errno;
    ::close(in);
    if (code != 0)
        ::unlink(copy.constData());
    return code;
}

}  // namespace

GDownloadFileOperation::GDownloadFileOperation(QString identifier, QUrl toUrl, qint64 size, QString filename,
                                               std::optional<platform::ContentType> type,
                                               std::weak_ptr<platform::Progress> progress,
                                               std::weak_ptr<GTransferDelegate> delegate)
    : m_identifier(std::move(identifier))
    , m_toUrl(std::move(toUrl))
    , m_size(size)
    , m_filename(std::move(filename))
    , m_type(std::move(type))
    , m_progress(std::move(progress))
    , m_delegate(std::move(delegate))
{
}

QString GDownloadFileOperation::identifier() const { std::lock_guard lock(m_mutex); return m_identifier; }
void GDownloadFileOperation::setIdentifier(const QString& value) { std::lock_guard lock(m_mutex); m_identifier = value; }
QUrl GDownloadFileOperation::toUrl() const { std::lock_guard lock(m_mutex); return m_toUrl; }
void GDownloadFileOperation::setToUrl(const QUrl& value) { std::lock_guard lock(m_mutex); m_toUrl = value; }
qint64 GDownloadFileOperation::size() const { std::lock_guard lock(m_mutex); return m_size; }
void GDownloadFileOperation::setSize(qint64 value) { std::lock_guard lock(m_mutex); m_size = value; }
QString GDownloadFileOperation::filename() const { std::lock_guard lock(m_mutex); return m_filename; }
void GDownloadFileOperation::setFilename(const QString& value) { std::lock_guard lock(m_mutex); m_filename = value; }
std::optional<platform::ContentType> GDownloadFileOperation::type() const { std::lock_guard lock(m_mutex); return m_type; }
void GDownloadFileOperation::setType(std::optional<platform::ContentType> value)
{
    std::lock_guard lock(m_mutex);
    m_type = std::move(value);
}
std::shared_ptr<platform::Progress> GDownloadFileOperation::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress.lock();
}
void GDownloadFileOperation::setProgress(std::weak_ptr<platform::Progress> value)
{
    std::lock_guard lock(m_mutex);
    m_progress = std::move(value);
}
std::shared_ptr<GTransferDelegate> GDownloadFileOperation::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}
void GDownloadFileOperation::setDelegate(std::weak_ptr<GTransferDelegate> value)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(value);
}

void GDownloadFileOperation::cleanupOnCancel()
{
    if (auto progress = this->progress())
        progress->cancel();
    if (auto delegate = this->delegate()) {
        delegate->database().changeDataDownloadingState(identifier(), false, false);
        delegate->signalDownloadingStateChange(identifier());
    }
}

void GDownloadFileOperation::startCustomProcessing()
{
    auto delegate = this->delegate();
    if (!delegate) {
        // Nobody is left to hand the file to; finishing frees the queue's slot.
        setState(State::finished);
        return;
    }
    auto progress = this->progress();
    if (!progress) {
        // Nothing would be copied anyway, and the Drive layer needs a progress to watch.
        endDownload();
        return;
    }
    // The fetch reports into a progress of its own, which the transfer's follows one unit short
    // of its end: the transfer completes only once the file is at its destination, so a
    // hand-over that fails never shows as a success. Cancelling the transfer stops the fetch.
    auto fetch = platform::Progress::create();
    std::weak_ptr<platform::Progress> weakTransfer = progress;
    QObject::connect(fetch.get(), &platform::Progress::changed, [weakTransfer, source = fetch.get()] {
        const auto transfer = weakTransfer.lock();
        if (!transfer)
            return;
        const qint64 total = source->totalUnitCount();
        transfer->setTotalUnitCount(total);
        transfer->setCompletedUnitCount(total > 0 ? std::min(source->completedUnitCount(), total - 1)
                                                  : source->completedUnitCount());
    });
    std::weak_ptr<platform::Progress> weakFetch = fetch;
    progress->setCancellationHandler([weakFetch] {
        if (auto alive = weakFetch.lock())
            alive->cancel();
    });
    // Completes on the thread the manager's fetch answers on; the state may be set from any.
    std::weak_ptr<GDownloadFileOperation> weakSelf =
        std::static_pointer_cast<GDownloadFileOperation>(shared_from_this());
    delegate->fetchItemContent(identifier(), size(), filename(), fetch, type(),
                               [weakSelf](std::optional<QString> path, std::optional<platform::Error> error) {
                                   if (auto self = weakSelf.lock())
                                       self->contentDidArrive(path, error);
                               });
}

void GDownloadFileOperation::contentDidArrive(const std::optional<QString>& path,
                                              const std::optional<platform::Error>& error)
{
    if (error) {
        fail(error);
        return;
    }
    auto progress = this->progress();
    if (!path || !progress || progress->isCancelled() || !delegate()) {
        // Stopped by the user, or nobody is left to hand the file to: nothing is kept.
        if (path)
            GTemporaryStorageManager::discardDownload(*path);
        if (!delegate()) {
            finishProgress();
            setState(State::finished);
            return;
        }
        endDownload();
        return;
    }
    const QString fetched = *path;
    const QString destination = toUrl().toLocalFile();
    if (QFileInfo(destination).absoluteFilePath() == QFileInfo(fetched).absoluteFilePath()) {
        // The item's own folder is where it is read from next: it stays.
        endDownload();
        return;
    }
    // A copy across file systems takes as long as the file is large: never on the main thread.
    auto self = std::static_pointer_cast<GDownloadFileOperation>(shared_from_this());
    handOverPool().start([self, fetched, destination] {
        std::optional<platform::Error> failure = copyItemWithUniqueName(fetched, destination);
        GTemporaryStorageManager::discardDownload(fetched);
        platform::MainQueue::async(static_cast<QObject*>(nullptr), [self, failure] {
            if (!failure) {
                self->endDownload();
                return;
            }
            self->fail(failure);
        });
    });
}

void GDownloadFileOperation::fail(const std::optional<platform::Error>& error)
{
    // Cancelled, never complete: a failure shows as one, and no transfer is left running.
    if (auto progress = this->progress())
        progress->cancel();
    // Only that a download failed is reported (and whether the disk was full), never the
    // error that ended it.
    if (auto delegate = this->delegate())
        delegate->downloadDidFail(identifier(), error);
    setState(State::finished);
}

void GDownloadFileOperation::finishProgress()
{
    // A cancelled transfer stays cancelled; any other ends at its total, even one that
    // brought nothing, so that none is left showing as running.
    auto progress = this->progress();
    if (!progress || progress->isCancelled())
        return;
    if (progress->totalUnitCount() <= 0)
        progress->setTotalUnitCount(1);
    progress->setCompletedUnitCount(progress->totalUnitCount());
}

void GDownloadFileOperation::endDownload()
{
    finishProgress();
    if (auto delegate = this->delegate()) {
        delegate->database().changeDataDownloadingState(identifier(), false, false);
        delegate->signalDownloadingStateChange(identifier());
    }
    setState(State::finished);
}

std::optional<platform::Error> GDownloadFileOperation::copyItemWithUniqueName(const QString& source,
                                                                              const QString& destination,
                                                                              QString* written)
{
    const QFileInfo info(destination);
    const QString folder = info.path();
    const QString base = info.completeBaseName();
    const QString ext = info.suffix();
    const QByteArray sourcePath = QFile::encodeName(source);
    // The user's usual permissions, not the private ones of the temporary folder; set before
    // the file gets its name there, so nothing found at that name later is changed instead.
    ::chmod(sourcePath.constData(), fileCreationMode());
    // Filled only when the bytes have to be copied: beside the destination, so that putting
    // it in place is a link within one file system.
    QByteArray copy;
    const auto failWith = [&](int code) {
        if (!copy.isEmpty())
            ::unlink(copy.constData());
        return std::optional<platform::Error>(TransferFailure::fileSystemError(code));
    };
    for (qint64 counter = 0;; ++counter) {
        QString candidate = destination;
        if (counter > 0) {
            // A name already at the length limit gives up the end of its stem for the counter.
            const QString ending = QLatin1Char(' ') + QString::number(counter)
                + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
            candidate = QDir(folder).filePath(platform::TemporaryRoot::fittedName(base, ending));
        }
        const QByteArray target = QFile::encodeName(candidate);
        // A second link to the fetched file costs no copy; like the copy it never replaces an
        // existing name, so a name taken meanwhile moves on too.
        if (::linkat(AT_FDCWD, copy.isEmpty() ? sourcePath.constData() : copy.constData(), AT_FDCWD,
                     target.constData(), 0)
            == 0) {
            if (!copy.isEmpty())
                ::unlink(copy.constData());
            if (written)
                *written = candidate;
            return std::nullopt;
        }
        if (errno == EEXIST)
            continue;
        if (!copy.isEmpty() || (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP))
            return failWith(errno);
        // Another file system, or one without links: the bytes are copied, then linked in.
        copy = QFile::encodeName(folder + QStringLiteral("/.drivetovra-XXXXXX"));
        if (const int code = copyBytes(sourcePath, copy); code != 0) {
            copy.clear();
            return failWith(code);
        }
        --counter;  // the same name again, now with the copy
    }
}
