#include "datalayer/GDatabase.h"

#include "platform/MainQueue.h"

#include <QReadWriteLock>
#include <QSet>
#include <QThreadPool>

#include <functional>
#include <unordered_map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// One heap node per record and nothing else: QHash's spans would leave room for dozens of
// unused 400-byte records at this size.
using Records = std::unordered_map<QString, GData>;

// Applies queued writes off their callers' threads; one pool for every mirror of the process,
// apart from the global one so that long transfers cannot hold writes back.
QThreadPool& writerPool() {
    static QThreadPool pool;
    return pool;
}

template <typename Test>
QList<GData> select(const Records& records, Test test) {
    QList<GData> selected;
    for (const auto& [identifier, record] : records) {
        if (test(record))
            selected.append(record);
    }
    return selected;
}

}  // namespace

struct GDatabase::Store {
    using Write = std::function<void(Store&)>;

    // Writer-preferring: a stream of overlapping reads cannot hold queued writes back forever.
    QReadWriteLock recordsLock;
    Records records;

    // Texts and capability maps that many records repeat, held once and shared by every record
    // that carries them: each listed file would otherwise bring its own copies (its eleven
    // capability names alone outweigh the rest of the record). Touched under recordsLock only.
    QSet<QString> sharedTexts;
    QHash<QString, QMap<QString, bool>> sharedCapabilities;  // by signature

    void share(QString& text) {
        if (text.isEmpty())
            return;
        const auto found = sharedTexts.constFind(text);
        if (found != sharedTexts.cend())
            text = *found;
        else
            sharedTexts.insert(text);
    }

    void share(GData& data) {
        share(data.owner);
        share(data.mimeType);
        share(data.parentFolderID);
        share(data.fileExtension);
        share(data.sharingUser);
        share(data.shortcut_targetMimeType);
        if (data.capabilities.isEmpty())
            return;
        QString signature;
        for (auto it = data.capabilities.cbegin(); it != data.capabilities.cend(); ++it) {
            signature += it.key();
            signature += it.value() ? QLatin1StringView("=1\n") : QLatin1StringView("=0\n");
        }
        const auto found = sharedCapabilities.constFind(signature);
        if (found != sharedCapabilities.cend())
            data.capabilities = *found;
        else
            sharedCapabilities.insert(signature, data.capabilities);
    }

    mutable std::mutex pendingLock;
    std::vector<Write> pending;   // in submission order
    bool drainScheduled = false;  // a pool task is queued to apply `pending`

    // Caller holds recordsLock exclusively. Writes leave `pending` only under that lock, so a
    // read that finds nothing pending still waits for writes being applied at that moment.
    void applyPending(bool byDrainTask) {
        std::vector<Write> writes;
        {
            std::lock_guard lock(pendingLock);
            writes.swap(pending);
            if (byDrainTask)
                drainScheduled = false;
        }
        for (Write& write : writes)
            write(*this);
    }

    bool hasPending() const {
        std::lock_guard lock(pendingLock);
        return !pending.empty();
    }

    // Runs `block` on the records once every write submitted before the call has been applied.
    template <typename Block>
    auto read(Block block) {
        if (hasPending()) {
            QWriteLocker lock(&recordsLock);
            applyPending(false);
            return block(std::as_const(records));
        }
        QReadLocker lock(&recordsLock);
        return block(std::as_const(records));
    }

    static void submit(const std::shared_ptr<Store>& store, Write write) {
        bool schedule = false;
        {
            std::lock_guard lock(store->pendingLock);
            store->pending.push_back(std::move(write));
            schedule = !std::exchange(store->drainScheduled, true);
        }
        if (!schedule)
            return;
        // A write still queued when the mirror goes does nothing.
        writerPool().start([weak = std::weak_ptr<Store>(store)] {
            if (const std::shared_ptr<Store> strong = weak.lock()) {
                QWriteLocker lock(&strong->recordsLock);
                strong->applyPending(true);
            }
        });
    }

    // A write that changes one field of an existing record and never creates one.
    template <typename Change>
    static void submitFieldWrite(const std::shared_ptr<Store>& store, const QString& identifier, Change change) {
        submit(store, [identifier, change = std::move(change)](Store& target) {
            const auto found = target.records.find(identifier);
            if (found != target.records.end())
                change(found->second);
        });
    }
};

GDatabase::GDatabase() : m_store(std::make_shared<Store>()) {}

GDatabase::~GDatabase() = default;

std::optional<GData> GDatabase::data(const QString& identifier) const {
    return m_store->read([&](const Records& records) -> std::optional<GData> {
        const auto found = records.find(identifier);
        if (found == records.cend())
            return std::nullopt;
        return found->second;
    });
}

QList<GData> GDatabase::data(const QStringList& identifiers) const {
    const QSet<QString> wanted(identifiers.cbegin(), identifiers.cend());
    return m_store->read([&](const Records& records) {
        return select(records, [&](const GData& record) { return wanted.contains(record.identifier); });
    });
}

QList<GData> GDatabase::filterData(const QString& parentID, bool isTrashed) const {
    return m_store->read([&](const Records& records) {
        return select(records, [&](const GData& record) {
            return record.parentFolderID == parentID && record.trashed == isTrashed;
        });
    });
}

QList<GData> GDatabase::filterData(bool isTrashed) const {
    return m_store->read([&](const Records& records) {
        return select(records, [&](const GData& record) { return record.trashed == isTrashed; });
    });
}

QHash<QString, GData> GDatabase::children(const QString& parent) const {
    return m_store->read([&](const Records& records) {
        QHash<QString, GData> selected;
        for (const auto& [identifier, record] : records) {
            if (record.parentFolderID == parent)
                selected.insert(identifier, record);
        }
        return selected;
    });
}

std::optional<QString> GDatabase::dataFilename(const QString& identifier) const {
    // One block for both lookups: a nested read could wait behind a write queued in between.
    return m_store->read([&](const Records& records) -> std::optional<QString> {
        const auto found = records.find(identifier);
        if (found != records.cend())
            return found->second.filename;
        for (const auto& [key, record] : records) {
            if (record.shortcut_targetID == identifier)
                return record.filename;
        }
        return std::nullopt;
    });
}

QList<GData> GDatabase::trashedData() const {
    return filterData(true);
}

void GDatabase::setData(const QString& identifier, const GData& data) {
    Store::submit(m_store, [identifier, data = GData(data)](Store& store) mutable {
        store.share(data);
        store.records.insert_or_assign(identifier, std::move(data));
    });
}

void GDatabase::removeAllData() {
    Store::submit(m_store, [](Store& store) {
        store.records.clear();
        store.sharedTexts.clear();
        store.sharedCapabilities.clear();
    });
}

void GDatabase::removeData(const QString& identifier) {
    Store::submit(m_store, [identifier](Store& store) { store.records.erase(identifier); });
}

void GDatabase::renameData(const QString& identifier, const QString& newName) {
    Store::submitFieldWrite(m_store, identifier, [newName](GData& record) { record.filename = newName; });
}

void GDatabase::trashData(const QString& identifier, bool isTrashed) {
    Store::submitFieldWrite(m_store, identifier, [isTrashed](GData& record) { record.trashed = isTrashed; });
}

void GDatabase::starData(const QString& identifier, bool isStarred) {
    Store::submitFieldWrite(m_store, identifier, [isStarred](GData& record) { record.isStarred = isStarred; });
}

void GDatabase::moveData(const QString& identifier, const QString& parent) {
    Store::submitFieldWrite(m_store, identifier, [parent](GData& record) { record.parentFolderID = parent; });
}

void GDatabase::setDownloading(const QString& identifier, bool isDownloading) {
    Store::submitFieldWrite(m_store, identifier,
                            [isDownloading](GData& record) { record.isDownloading = isDownloading; });
}

void GDatabase::setUploading(const QString& identifier, bool isUploading) {
    Store::submitFieldWrite(m_store, identifier, [isUploading](GData& record) { record.isUploading = isUploading; });
}

void GDatabase::changeDataDownloadingState(const QString& identifier, bool isDownloading, bool isUploading) {
    // Runs on the main thread, after the main-thread blocks queued before it.
    platform::MainQueue::async(
        nullptr, [weak = std::weak_ptr<Store>(m_store), identifier, isDownloading, isUploading] {
            const std::shared_ptr<Store> store = weak.lock();
            if (!store)
                return;
            Store::submitFieldWrite(store, identifier, [isUploading](GData& record) { record.isUploading = isUploading; });
            Store::submitFieldWrite(store, identifier,
                                    [isDownloading](GData& record) { record.isDownloading = isDownloading; });
        });
}

QList<GData> GDatabase::moveChildren(const QString& from, const QString& to) {
    QList<GData> moved;
    const QHash<QString, GData> childrenOfFrom = children(from);
    for (auto it = childrenOfFrom.cbegin(); it != childrenOfFrom.cend(); ++it) {
        moveData(it.key(), to);
        // Read after the write: the record comes back with its new parent.
        if (std::optional<GData> record = data(it.key()))
            moved.append(std::move(*record));
    }
    return moved;
}

QStringList GDatabase::checkConsistency() const {
    QWriteLocker lock(&m_store->recordsLock);
    m_store->applyPending(false);
    QStringList problems;
    for (const auto& [key, record] : m_store->records) {
        if (key.isEmpty())
            problems.append(QStringLiteral("a record is stored under an empty identifier"));
        if (key != record.identifier)
            problems.append(QStringLiteral("record \"%1\" is stored under \"%2\"").arg(record.identifier, key));
        if (!key.isEmpty() && record.parentFolderID == key)
            problems.append(QStringLiteral("record \"%1\" is its own parent").arg(key));
    }
    return problems;
}
