#include "datalayer/GDownloadFileOperation.h"

#include "datalayer/GDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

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
    // Completes on the thread the manager's fetch answers on; the state may be set from any.
    std::weak_ptr<GDownloadFileOperation> weakSelf =
        std::static_pointer_cast<GDownloadFileOperation>(shared_from_this());
    delegate->fetchItemContent(identifier(), size(), filename(), progress, type(),
                               [weakSelf](std::optional<QString> path, std::optional<platform::Error> error) {
                                   if (auto self = weakSelf.lock())
                                       self->contentDidArrive(path, error);
                               });
}

void GDownloadFileOperation::contentDidArrive(const std::optional<QString>& path,
                                              const std::optional<platform::Error>& error)
{
    if (error) {
        // Only that a download failed is reported, never the error that ended it.
        if (auto delegate = this->delegate())
            delegate->downloadDidFail(identifier());
        setState(State::finished);
        return;
    }
    auto progress = this->progress();
    if (progress && !progress->isCancelled()) {
        if (!delegate()) {
            setState(State::finished);
            return;
        }
        // A failed copy leaves the fetched file in its folder; the download itself went well.
        if (path)
            copyItemWithUniqueName(*path, toUrl().toLocalFile());
    }
    endDownload();
}

void GDownloadFileOperation::endDownload()
{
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
    for (qint64 counter = 0;; ++counter) {
        QString candidate = destination;
        if (counter > 0) {
            const QString name = base + QLatin1Char(' ') + QString::number(counter);
            candidate = QDir(folder).filePath(ext.isEmpty() ? name : name + QLatin1Char('.') + ext);
        }
        const auto taken = [&candidate] { return QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink(); };
        if (taken())
            continue;
        // A second link to the fetched file costs no copy; like the copy below it never
        // replaces an existing name, so a name taken meanwhile moves on too.
        if (::linkat(AT_FDCWD, QFile::encodeName(source).constData(), AT_FDCWD,
                     QFile::encodeName(candidate).constData(), 0)
            == 0) {
            if (written)
                *written = candidate;
            return std::nullopt;
        }
        if (errno == EEXIST)
            continue;
        // Another file system, or one without links: the bytes are copied.
        QFile file(source);
        if (file.copy(candidate)) {
            if (written)
                *written = candidate;
            return std::nullopt;
        }
        if (!taken())
            return platform::Error{QStringLiteral("FileCopy"), qint64(file.error()), file.errorString(), {}};
    }
}
