/*
 * Provides drag data that promises Drive files and fetches them only when asked. Each provider
 * shares a State of promises and per-row fetch status with its download callbacks. Those callbacks
 * reach the State through weak pointers, so a provider freed mid-download makes them cancel
 * instead. Finished files are recorded in keptFiles, so a later drag of the same unchanged item
 * reuses them. A URI-list request starts the downloads, waits up to waitBoundMs in a nested event
 * loop for every row to settle, then lists the finished files and reports the late ones.
 */
#include "app/browser/ui/FilePromiseProvider.h"

#include "app/core/DownloaderUploaderModel.h"
#include "datalayer/GDatabaseManager.h"
#include "datalayer/GTemporaryStorageManager.h"
#include "platform/Progress.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

// Upper bound, in milliseconds, on one URI-list wait; a non-const static, so it can be set at run
// time.
int FilePromiseProvider::waitBoundMs = 4000;

namespace {

// A row only moves forward: idle to fetching, failed or done, and fetching to done or failed. Only
// idle rows ever start a download.
enum class Fetch { idle, fetching, done, failed };

// The path is set once a download place is chosen. The progress is held only while the row is
// fetching.
struct Row {
    Fetch fetch = Fetch::idle;
    QString path;
    std::shared_ptr<platform::Progress> progress;
    // Failed before any download began (no account, no place): nobody else says so.
    bool unreported = false;
};

// Files complete from earlier drags, by account, identifier and modified time.
QHash<QString, QString>& keptFiles()
{
    // Lives for the whole process and is shared by all accounts, which the key separates.
    static QHash<QString, QString> files;
    return files;
}

// Example: account "a@x", identifier "F1", modified at 1000 ms gives "a@x\nF1\n1000". A later
// modification gives a new key, so a changed item is fetched again.
QString keyOf(const QString& account, const FilePromiseProvider::Promise& promise)
{
    return account + QLatin1Char('\n') + promise.identifier + QLatin1Char('\n') +
           QString::number(promise.modifiedTime.toMSecsSinceEpoch());
}

void report(const QString& account, const QString& message)
{
    // Errors go out with domain DragDrop, code 1, and the account under kErrorEmailKey.
    platform::Error error{QStringLiteral("DragDrop"), 1, message, {}};
    error.userInfo.insert(QString::fromLatin1(platform::kErrorEmailKey), account);
    GDatabaseManager::notifyError(error);
}

}  // namespace

// Shared by the provider, by any running uriList and, weakly, by the download callbacks.
struct FilePromiseProvider::State {
    QString account;
    QList<Promise> promises;
    QList<Row> rows;
    bool requested = false;
    bool waiting = false;
    // Set while a request waits; quits it once every row is settled.
    std::function<void()> settled;

    bool allSettled() const
    {
        return std::all_of(rows.begin(), rows.end(),
                           [](const Row& row) { return row.fetch == Fetch::done || row.fetch == Fetch::failed; });
    }
    // Every status change calls this, so a waiting request returns as soon as the last row
    // settles.
    void changed()
    {
        if (settled && allSettled())
            settled();
    }
};

const QByteArray& FilePromiseProvider::runToken()
{
    // Two random 64-bit values in hex, made once per process. Internal data carrying another token
    // comes from another run, and ownIdentifiers ignores it.
    static const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                                    QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    return token;
}

FilePromiseProvider::FilePromiseProvider(QString account, QList<Promise> promises) : m_state(std::make_shared<State>())
{
    m_state->account = std::move(account);
    m_state->promises = std::move(promises);
    m_state->rows.resize(m_state->promises.size());
    // Most drags find nothing kept: no key is built for them.
    if (keptFiles().isEmpty())
        return;
    for (qsizetype i = 0; i < m_state->promises.size(); ++i) {
        const QString kept = keptFiles().value(keyOf(m_state->account, m_state->promises.at(i)));
        // A kept path counts only while its file still exists. The row then starts as done and is
        // never downloaded again.
        if (!kept.isEmpty() && QFileInfo(kept).isFile()) {
            m_state->rows[i].fetch = Fetch::done;
            m_state->rows[i].path = kept;
        }
    }
}

FilePromiseProvider::~FilePromiseProvider() = default;

QStringList FilePromiseProvider::formats() const
{
    return {QString(internalType), QString(uriListType)};
}

bool FilePromiseProvider::hasFormat(const QString& mimeType) const
{
    return mimeType == internalType || mimeType == uriListType;
}

const QList<FilePromiseProvider::Promise>& FilePromiseProvider::promises() const
{
    return m_state->promises;
}

QStringList FilePromiseProvider::identifiers() const
{
    QStringList list;
    for (const Promise& promise : m_state->promises)
        list << promise.identifier;
    return list;
}

bool FilePromiseProvider::wasRequested() const
{
    return m_state->requested;
}

void FilePromiseProvider::startDownloads() const
{
    startDownloads(m_state);
}

void FilePromiseProvider::startDownloads(const std::shared_ptr<State>& state)
{
    const std::shared_ptr<GDatabaseManager> manager = DownloaderUploaderModel::currentDatabaseManager();
    static const platform::ContentType pdf = platform::ContentType::pdf();
    const QString& account = state->account;
    for (int i = 0; i < state->promises.size(); ++i) {
        Row& row = state->rows[i];
        // Rows already fetching, done or failed are skipped, so repeated calls only start new
        // rows.
        if (row.fetch != Fetch::idle)
            continue;
        const Promise& promise = state->promises.at(i);
        // The account may have changed since the drag began: no file then, never another's.
        if (!manager || manager->user() != account) {
            row.fetch = Fetch::failed;
            row.unreported = true;
            continue;
        }
        // A folder of its own per row and drag: nothing the receiver may still read is replaced.
        const std::optional<QString> place = GTemporaryStorageManager::downloadLocation(
            account, QStringLiteral("drag-") + QUuid::createUuid().toString(QUuid::Id128), promise.filename);
        if (!place || GTemporaryStorageManager::prepareDownloadLocation(*place)) {
            row.fetch = Fetch::failed;
            row.unreported = true;
            continue;
        }
        // The empty file the preparation leaves would push the download to a name beside it.
        QFile::remove(*place);
        row.fetch = Fetch::fetching;
        row.path = *place;
        // The callback holds only a weak pointer and the row index, so it never keeps a dropped
        // provider's State alive.
        const std::weak_ptr<State> weak = state;
        const QString key = keyOf(account, promise);
        manager->downloadAsset(
            promise.identifier, QUrl::fromLocalFile(*place), promise.size, promise.filename, pdf,
            [weak, i, key](std::shared_ptr<platform::Progress> progress) {
                const std::shared_ptr<State> held = weak.lock();
                // A null progress means the download could not start. The row then fails and any
                // wait is told.
                if (!progress) {
                    if (held) {
                        held->rows[i].fetch = Fetch::failed;
                        held->changed();
                    }
                    return;
                }
                // Registered even when the provider is gone, and then cancelled at once.
                DownloaderUploaderModel::registerProgress(progress);
                if (!held) {
                    progress->cancel();
                    return;
                }
                held->rows[i].progress = progress;
                // A download completes only once its file is in place; a failed one is cancelled.
                const auto follow = [weak, i, key, progress = std::weak_ptr<platform::Progress>(progress)] {
                    const std::shared_ptr<State> live = weak.lock();
                    const std::shared_ptr<platform::Progress> p = progress.lock();
                    if (!live || !p || live->rows[i].fetch != Fetch::fetching)
                        return;
                    if (p->isCancelled()) {
                        live->rows[i].fetch = Fetch::failed;
                    } else if (p->isFinished() && QFileInfo(live->rows[i].path).isFile()) {
                        live->rows[i].fetch = Fetch::done;
                        keptFiles().insert(key, live->rows[i].path);
                    } else {
                        return;
                    }
                    live->rows[i].progress.reset();
                    live->changed();
                };
                QObject::connect(progress.get(), &platform::Progress::changed, progress.get(), follow);
                QObject::connect(progress.get(), &platform::Progress::cancelled, progress.get(), follow);
                follow();
            });
    }
}

void FilePromiseProvider::cancelDownloads() const
{
    // Idle rows stay idle, so a later request can still start them.
    for (Row& row : m_state->rows) {
        if (row.fetch != Fetch::fetching)
            continue;
        if (row.progress)
            row.progress->cancel();
        row.fetch = Fetch::failed;
    }
    m_state->changed();
}

QByteArray FilePromiseProvider::uriList(const std::shared_ptr<State>& state)
{
    // Marks the provider as requested, which keeps execDrag from cancelling the downloads.
    state->requested = true;
    startDownloads(state);
    // A second request while the first waits answers what is complete now.
    if (!state->allSettled() && !state->waiting) {
        state->waiting = true;
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        state->settled = [&loop] { loop.quit(); };
        bound.start(waitBoundMs);
        // User input is held back during the wait. The loop ends at the bound or when changed sees
        // every row settled.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Cleared, so later changes cannot quit a loop that has already returned.
        state->settled = nullptr;
        state->waiting = false;
    }
    QByteArray list;
    QStringList late;
    // Example: rows done, fetching, and failed by a download error. One URL is listed, the
    // fetching row is reported as late, and the failed row is left out with no message here.
    for (int i = 0; i < state->rows.size(); ++i) {
        const Row& row = state->rows.at(i);
        if (row.fetch == Fetch::done)
            list += QUrl::fromLocalFile(row.path).toEncoded() + "\r\n";
        else if (row.fetch == Fetch::fetching || row.unreported)
            late << state->promises.at(i).filename;
    }
    // A partial file is never handed over; the finished one is kept for the next drag.
    if (!late.isEmpty())
        report(state->account, tr("“%1” could not be delivered in time. Drag it again once it is downloaded.")
                              .arg(late.join(QStringLiteral("”, “"))));
    return list;
}

QVariant FilePromiseProvider::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType == internalType)
        return runToken() + '\n' + identifiers().join(QLatin1Char('\n')).toUtf8();
    if (mimeType == uriListType) {
        // Held here: this object may be gone once the wait inside returns.
        const std::shared_ptr<State> state = m_state;
        const QByteArray list = uriList(state);
        // Byte or string requests get the CRLF list as is. Other types get one QUrl per non-empty
        // line.
        if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString)
            return list;
        QVariantList urls;
        for (const QByteArray& line : list.split('\n')) {
            if (!line.trimmed().isEmpty())
                urls << QUrl::fromEncoded(line.trimmed());
        }
        return urls;
    }
    return QMimeData::retrieveData(mimeType, type);
}

std::optional<QStringList> FilePromiseProvider::ownIdentifiers(const QMimeData* data)
{
    if (!data || !data->hasFormat(QString(internalType)))
        return std::nullopt;
    const QByteArray bytes = data->data(QString(internalType));
    const qsizetype end = bytes.indexOf('\n');
    // No newline, or a different token: not our drag.
    if (end < 0 || bytes.left(end) != runToken())
        return std::nullopt;
    QStringList identifiers = QString::fromUtf8(bytes.mid(end + 1)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return identifiers;
}

void FilePromiseProvider::forgetKeptFiles()
{
    // Forgets every recorded path, so later drags download again. Files already on disk are left
    // where they are.
    keptFiles().clear();
}
