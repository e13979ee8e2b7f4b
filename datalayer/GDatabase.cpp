#include "datalayer/GDatabase.h"

#include "platform/MainQueue.h"

#include <QByteArray>
#include <QReadWriteLock>
#include <QSet>
#include <QCoreApplication>
#include <QThreadPool>

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct Record;
// One heap node per record and nothing else: QHash's spans would leave room for dozens of
// unused records at this size. Nodes never move, so records can point at each other.
using Records = std::unordered_map<QString, Record>;
using Entry = Records::value_type;

// What the mirror keeps of one item. The two links are most of an item's text, so they are
// kept smaller than GData holds them: a view link that spells out the item's identifier as
// the number of its shape (the texts around the identifier, held once), and an ASCII
// thumbnail link at one byte a character. A link that fits neither stays in `data`.
struct Record {
    GData data;
    QByteArray thumbnailLink;
    quint32 webViewLinkShape = 0;  // 0: none, the link is in `data`
    quint32 listing = 0;           // the last full listing that carried it
    // The other records filed under the same parent, so a folder is listed without a walk
    // over the whole mirror.
    Entry* previousSibling = nullptr;
    Entry* nextSibling = nullptr;
};

bool isAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Applies queued writes off their callers' threads; one pool for every mirror of the process,
// apart from the global one so that long transfers cannot hold writes back.
QThreadPool& writerPool() {
    static QThreadPool pool;
    static const bool drainedAtTheEnd = [] {
        // A write still running as the process exits would take the mirror's lock after Qt's
        // lock bookkeeping is torn down, and the pool's destructor would wait for it forever:
        // writes finish while the application object goes, with Qt whole.
        qAddPostRoutine([] { writerPool().waitForDone(); });
        return true;
    }();
    Q_UNUSED(drainedAtTheEnd);
    return pool;
}

}  // namespace

struct GDatabase::Store {
    using Write = std::function<void(Store&)>;

    // Writer-preferring: a stream of overlapping reads cannot hold queued writes back forever.
    // Everything up to `pendingLock` is touched under it only.
    QReadWriteLock recordsLock;
    Records records;
    struct Children {
        Entry* first = nullptr;
        qsizetype count = 0;  // so a folder's list is allocated once
    };
    QHash<QString, Children> children;  // by parent identifier
    quint32 lastListing = 0;            // numbers full listings, so a record knows whether the current one carried it

    // Texts and capability maps that many records repeat, held once and shared by every record
    // that carries them: each listed file would otherwise bring its own copies (its eleven
    // capability names alone outweigh the rest of the record).
    QSet<QString> sharedTexts;
    QHash<QString, QMap<QString, bool>> sharedCapabilities;  // by signature
    // The last texts and maps shared, one slot each: a listing repeats the same few in runs,
    // and a text already shared needs no lookup.
    std::array<QString, 6> recentTexts;
    std::array<QMap<QString, bool>, 4> recentCapabilities;
    std::size_t nextRecentCapabilities = 0;

    // View link shapes: the text before and after the identifier. Few in practice; capped so
    // links that only look alike cannot grow the table without end (those stay whole).
    static constexpr qsizetype maxLinkShapes = 4096;
    QList<std::pair<QString, QString>> linkShapes;
    QHash<std::pair<QString, QString>, quint32> linkShapeIndex;  // shape numbers, from 1
    std::array<quint32, 4> recentLinkShapes{};
    std::size_t nextRecentLinkShape = 0;

    void share(QString& text, std::size_t slot) {
        if (text.isEmpty())
            return;
        QString& recent = recentTexts[slot];
        if (text.isSharedWith(recent))
            return;
        if (text == recent) {
            text = recent;
            return;
        }
        const auto found = sharedTexts.constFind(text);
        if (found != sharedTexts.cend())
            text = *found;
        else
            sharedTexts.insert(text);
        recent = text;
    }

    void share(QMap<QString, bool>& capabilities) {
        if (capabilities.isEmpty())
            return;
        for (const QMap<QString, bool>& recent : recentCapabilities) {
            if (capabilities.isSharedWith(recent))
                return;
        }
        QString signature;
        for (auto it = capabilities.cbegin(); it != capabilities.cend(); ++it) {
            signature += it.key();
            signature += it.value() ? QLatin1StringView("=1\n") : QLatin1StringView("=0\n");
        }
        const auto found = sharedCapabilities.constFind(signature);
        if (found != sharedCapabilities.cend())
            capabilities = *found;
        else
            sharedCapabilities.insert(signature, capabilities);
        recentCapabilities[nextRecentCapabilities++ % recentCapabilities.size()] = capabilities;
    }

    // The shape number of `link` around the identifier at `at`, or 0 when the table is full.
    quint32 linkShape(const QString& link, qsizetype at, qsizetype identifierSize) {
        const QStringView before = QStringView(link).first(at);
        const QStringView after = QStringView(link).sliced(at + identifierSize);
        for (const quint32 shape : recentLinkShapes) {
            if (shape && linkShapes[shape - 1].first == before && linkShapes[shape - 1].second == after)
                return shape;
        }
        std::pair<QString, QString> key{before.toString(), after.toString()};
        quint32 shape = linkShapeIndex.value(key);
        if (!shape) {
            if (linkShapes.size() >= maxLinkShapes)
                return 0;
            linkShapes.append(key);
            shape = quint32(linkShapes.size());
            linkShapeIndex.insert(std::move(key), shape);
        }
        recentLinkShapes[nextRecentLinkShape++ % recentLinkShapes.size()] = shape;
        return shape;
    }

    Record compact(GData data) {
        share(data.owner, 0);
        share(data.mimeType, 1);
        share(data.parentFolderID, 2);
        share(data.fileExtension, 3);
        share(data.sharingUser, 4);
        share(data.shortcut_targetMimeType, 5);
        share(data.capabilities);
        Record compacted;
        if (!data.thumbnailLink.isEmpty() && isAscii(data.thumbnailLink)) {
            compacted.thumbnailLink = data.thumbnailLink.toLatin1();
            data.thumbnailLink = QString();
        }
        if (const qsizetype at = data.identifier.isEmpty() ? -1 : data.webViewLink.indexOf(data.identifier); at >= 0) {
            compacted.webViewLinkShape = linkShape(data.webViewLink, at, data.identifier.size());
            if (compacted.webViewLinkShape)
                data.webViewLink = QString();
        }
        compacted.data = std::move(data);
        return compacted;
    }

    GData expand(const Record& record) const {
        GData data = record.data;
        if (!record.thumbnailLink.isEmpty())
            data.thumbnailLink = QString::fromLatin1(record.thumbnailLink);
        if (record.webViewLinkShape) {
            const auto& [before, after] = linkShapes[record.webViewLinkShape - 1];
            data.webViewLink.reserve(before.size() + data.identifier.size() + after.size());
            data.webViewLink += before;
            data.webViewLink += data.identifier;
            data.webViewLink += after;
        }
        return data;
    }

    // The sibling list of each parent. A record's parent changes only between unlink and link.
    void link(Entry& entry) {
        Children& list = children[entry.second.data.parentFolderID];
        entry.second.previousSibling = nullptr;
        entry.second.nextSibling = list.first;
        if (list.first)
            list.first->second.previousSibling = &entry;
        list.first = &entry;
        ++list.count;
    }

    void unlink(Entry& entry) {
        Record& record = entry.second;
        if (record.nextSibling)
            record.nextSibling->second.previousSibling = record.previousSibling;
        const auto list = children.find(record.data.parentFolderID);
        if (record.previousSibling)
            record.previousSibling->second.nextSibling = record.nextSibling;
        else
            list->first = record.nextSibling;
        if (--list->count == 0)
            children.erase(list);
        record.previousSibling = nullptr;
        record.nextSibling = nullptr;
    }

    qsizetype childCount(const QString& parent) const { return children.value(parent).count; }

    template <typename Visit>
    void forEachChild(const QString& parent, Visit visit) const {
        for (const Entry* entry = children.value(parent).first; entry; entry = entry->second.nextSibling)
            visit(*entry);
    }

    QList<GData> select(const QString& parent, bool isTrashed) const {
        QList<GData> selected;
        selected.reserve(childCount(parent));
        forEachChild(parent, [&](const Entry& entry) {
            if (entry.second.data.trashed == isTrashed)
                selected.append(expand(entry.second));
        });
        return selected;
    }

    QList<GData> select(bool isTrashed) const {
        QList<GData> selected;
        for (const auto& [identifier, record] : records) {
            if (record.data.trashed == isTrashed)
                selected.append(expand(record));
        }
        return selected;
    }

    Entry& put(const QString& identifier, GData data) {
        Record replacement = compact(std::move(data));
        const auto found = records.find(identifier);
        if (found == records.end()) {
            Entry& entry = *records.emplace(identifier, std::move(replacement)).first;
            link(entry);
            return entry;
        }
        Record& current = found->second;
        const bool moves = current.data.parentFolderID != replacement.data.parentFolderID;
        if (moves)
            unlink(*found);
        current.data = std::move(replacement.data);
        current.thumbnailLink = std::move(replacement.thumbnailLink);
        current.webViewLinkShape = replacement.webViewLinkShape;
        if (moves)
            link(*found);
        return *found;
    }

    void remove(Records::iterator found) {
        unlink(*found);
        records.erase(found);
    }

    void setParent(Entry& entry, const QString& parent) {
        if (entry.second.data.parentFolderID == parent)
            return;
        unlink(entry);
        entry.second.data.parentFolderID = parent;
        share(entry.second.data.parentFolderID, 2);
        link(entry);
    }

    void clear() {
        children.clear();
        records.clear();
        sharedTexts.clear();
        sharedCapabilities.clear();
        recentTexts.fill(QString());
        recentCapabilities.fill(QMap<QString, bool>());
        linkShapes.clear();
        linkShapeIndex.clear();
        recentLinkShapes.fill(0);
    }

    using Read = std::function<void(const Store&)>;
    struct Queued {
        Write write;
        Read read;  // set for a queued read, which runs under the shared lock
    };

    mutable std::mutex pendingLock;
    std::deque<Queued> pending;   // in submission order
    std::size_t pendingWrites = 0;
    bool drainScheduled = false;  // a pool task is queued to run `pending`

    // Caller holds recordsLock exclusively. Writes leave `pending` only under that lock, so a
    // read that finds nothing pending still waits for writes being applied at that moment.
    // Queued reads stay for the drain task, in their order: run later, they see these writes.
    void applyPendingWrites() {
        std::vector<Write> writes;
        {
            std::lock_guard lock(pendingLock);
            if (pendingWrites == 0)
                return;
            std::deque<Queued> reads;
            for (Queued& queued : pending) {
                if (queued.read)
                    reads.push_back(std::move(queued));
                else
                    writes.push_back(std::move(queued.write));
            }
            pending.swap(reads);
            pendingWrites = 0;
        }
        for (Write& write : writes)
            write(*this);
    }

    // Caller holds recordsLock exclusively. Applies the writes queued before the first queued
    // read and hands that read out; with nothing left, the drain task ends.
    Read applyUntilRead() {
        for (;;) {
            std::vector<Write> writes;
            Read read;
            {
                std::lock_guard lock(pendingLock);
                while (!pending.empty() && !pending.front().read) {
                    writes.push_back(std::move(pending.front().write));
                    pending.pop_front();
                    --pendingWrites;
                }
                if (!pending.empty()) {
                    read = std::move(pending.front().read);
                    pending.pop_front();
                } else if (writes.empty()) {
                    drainScheduled = false;
                    return {};
                }
            }
            for (Write& write : writes)
                write(*this);
            if (read)
                return read;
        }
    }

    bool hasPendingWrites() const {
        std::lock_guard lock(pendingLock);
        return pendingWrites != 0;
    }

    // Runs `block` on the store once every write submitted before the call has been applied.
    template <typename Block>
    auto read(Block block) {
        if (hasPendingWrites()) {
            QWriteLocker lock(&recordsLock);
            applyPendingWrites();
            return block(std::as_const(*this));
        }
        QReadLocker lock(&recordsLock);
        return block(std::as_const(*this));
    }

    static void submit(const std::shared_ptr<Store>& store, Write write) {
        enqueue(store, Queued{std::move(write), {}});
    }

    static void submitRead(const std::shared_ptr<Store>& store, Read read) {
        enqueue(store, Queued{{}, std::move(read)});
    }

    static void enqueue(const std::shared_ptr<Store>& store, Queued queued) {
        bool schedule = false;
        {
            std::lock_guard lock(store->pendingLock);
            if (!queued.read)
                ++store->pendingWrites;
            store->pending.push_back(std::move(queued));
            schedule = !std::exchange(store->drainScheduled, true);
        }
        if (!schedule)
            return;
        // A write or read still queued when the mirror goes does nothing.
        writerPool().start([weak = std::weak_ptr<Store>(store)] {
            const std::shared_ptr<Store> strong = weak.lock();
            if (!strong)
                return;
            for (;;) {
                Read read;
                {
                    QWriteLocker lock(&strong->recordsLock);
                    read = strong->applyUntilRead();
                }
                if (!read)
                    return;
                // Shared: the main thread's own reads go on meanwhile.
                QReadLocker lock(&strong->recordsLock);
                read(std::as_const(*strong));
            }
        });
    }

    // A write that changes one field of an existing record and never creates one.
    template <typename Change>
    static void submitFieldWrite(const std::shared_ptr<Store>& store, const QString& identifier, Change change) {
        submit(store, [identifier, change = std::move(change)](Store& target) {
            const auto found = target.records.find(identifier);
            if (found != target.records.end())
                change(found->second.data);
        });
    }
};

GDatabase::GDatabase() : m_store(std::make_shared<Store>()) {}

GDatabase::~GDatabase() = default;

std::optional<GData> GDatabase::data(const QString& identifier) const {
    return m_store->read([&](const Store& store) -> std::optional<GData> {
        const auto found = store.records.find(identifier);
        if (found == store.records.cend())
            return std::nullopt;
        return store.expand(found->second);
    });
}

QList<GData> GDatabase::data(const QStringList& identifiers) const {
    return m_store->read([&](const Store& store) {
        QList<GData> selected;
        QSet<QString> seen;
        for (const QString& identifier : identifiers) {
            if (seen.contains(identifier))
                continue;
            seen.insert(identifier);
            const auto found = store.records.find(identifier);
            if (found != store.records.cend())
                selected.append(store.expand(found->second));
        }
        return selected;
    });
}

QList<GData> GDatabase::filterData(const QString& parentID, bool isTrashed) const {
    return m_store->read([&](const Store& store) { return store.select(parentID, isTrashed); });
}

void GDatabase::filterDataLater(const QString& parentID, bool isTrashed, std::function<void(QList<GData>)> done) const {
    Store::submitRead(m_store, [parentID, isTrashed, done = std::move(done)](const Store& store) {
        done(store.select(parentID, isTrashed));
    });
}

QList<GData> GDatabase::filterData(bool isTrashed) const {
    return m_store->read([&](const Store& store) { return store.select(isTrashed); });
}

void GDatabase::filterDataLater(bool isTrashed, std::function<void(QList<GData>)> done) const {
    Store::submitRead(m_store, [isTrashed, done = std::move(done)](const Store& store) { done(store.select(isTrashed)); });
}

QHash<QString, GData> GDatabase::children(const QString& parent) const {
    return m_store->read([&](const Store& store) {
        QHash<QString, GData> selected;
        selected.reserve(store.childCount(parent));
        store.forEachChild(parent, [&](const Entry& entry) { selected.insert(entry.first, store.expand(entry.second)); });
        return selected;
    });
}

std::optional<QString> GDatabase::dataFilename(const QString& identifier) const {
    // One block for both lookups: a nested read could wait behind a write queued in between.
    return m_store->read([&](const Store& store) -> std::optional<QString> {
        const auto found = store.records.find(identifier);
        if (found != store.records.cend())
            return found->second.data.filename;
        for (const auto& [key, record] : store.records) {
            if (record.data.shortcut_targetID == identifier)
                return record.data.filename;
        }
        return std::nullopt;
    });
}

QList<GData> GDatabase::trashedData() const {
    return filterData(true);
}

void GDatabase::setData(const QString& identifier, const GData& data) {
    Store::submit(m_store, [identifier, data = GData(data)](Store& store) mutable {
        store.put(identifier, std::move(data));
    });
}

void GDatabase::replaceChildren(const QString& parent, QList<GData> items, bool withTrashed, QSet<QString> held,
                                std::function<bool(const GData&)> keepUnlisted,
                                std::function<void(QList<GData> children)> listed) {
    Store::submit(m_store, [parent, items = std::move(items), withTrashed, held = std::move(held),
                            keepUnlisted = std::move(keepUnlisted), listed = std::move(listed)](Store& store) mutable {
        // The listed items are stored first and marked as carried by this listing, so what
        // is left unmarked under the folder is what Drive no longer lists.
        if (++store.lastListing == 0)
            ++store.lastListing;
        const quint32 listing = store.lastListing;
        // Which listed item each record was stored from, the last one for an identifier listed
        // twice: the folder's records are answered from the items, not expanded again.
        QHash<const Entry*, qsizetype> storedFrom;
        if (listed)
            storedFrom.reserve(items.size());
        // Read through a const list: the caller may still hold it, and a write access would
        // copy the whole list first.
        for (qsizetype i = 0; i < items.size(); ++i) {
            const GData& item = std::as_const(items)[i];
            if (held.contains(item.identifier))
                continue;
            GData stored = item;
            if (withTrashed && item.trashed) {
                if (const auto known = store.records.find(item.identifier); known != store.records.end())
                    stored.parentFolderID = known->second.data.parentFolderID;
            }
            Entry& entry = store.put(item.identifier, std::move(stored));
            entry.second.listing = listing;
            if (listed)
                storedFrom.insert(&entry, i);
        }

        auto isStale = [&](const Record& record) {
            return record.listing != listing && !held.contains(record.data.identifier)
                && !(keepUnlisted && keepUnlisted(record.data));
        };
        std::vector<Records::iterator> stale;
        store.forEachChild(parent, [&](const Entry& entry) {
            if (!entry.second.data.trashed && isStale(entry.second))
                stale.push_back(store.records.find(entry.first));
        });
        if (withTrashed) {
            for (auto it = store.records.begin(); it != store.records.end(); ++it) {
                if (it->second.data.trashed && isStale(it->second))
                    stale.push_back(it);
            }
        }
        for (const Records::iterator& it : stale)
            store.remove(it);
        if (!listed)
            return;
        // What filterData(parent, false) answers now, in its order: a record stored from the
        // listing as it was listed (the mirror keeps it losslessly, and a trashed one that kept
        // its mirrored parent is not answered), any other as the mirror holds it.
        QList<GData> children;
        children.reserve(store.childCount(parent));
        store.forEachChild(parent, [&](const Entry& entry) {
            if (entry.second.data.trashed)
                return;
            const auto from = storedFrom.constFind(&entry);
            if (from == storedFrom.cend()) {
                children.append(store.expand(entry.second));
                return;
            }
            GData child = std::move(items[*from]);
            // With the mirror's copies of the texts it shares, where equal to the listed ones: rows
            // of one type then hold one string, which a walk over a selection matches by its address.
            const GData& kept = entry.second.data;
            const auto shareKept = [](QString& text, const QString& shared) {
                if (!text.isSharedWith(shared) && text == shared)
                    text = shared;
            };
            shareKept(child.owner, kept.owner);
            shareKept(child.mimeType, kept.mimeType);
            shareKept(child.fileExtension, kept.fileExtension);
            shareKept(child.sharingUser, kept.sharingUser);
            shareKept(child.shortcut_targetMimeType, kept.shortcut_targetMimeType);
            children.append(std::move(child));
        });
        items = QList<GData>();
        listed(std::move(children));
    });
}

void GDatabase::removeAllData() {
    Store::submit(m_store, [](Store& store) { store.clear(); });
}

void GDatabase::removeData(const QString& identifier) {
    Store::submit(m_store, [identifier](Store& store) {
        if (const auto found = store.records.find(identifier); found != store.records.end())
            store.remove(found);
    });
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
    Store::submit(m_store, [identifier, parent](Store& store) {
        if (const auto found = store.records.find(identifier); found != store.records.end())
            store.setParent(*found, parent);
    });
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
    m_store->applyPendingWrites();
    const Store& store = *m_store;
    QStringList problems;
    for (const auto& [key, record] : store.records) {
        if (key.isEmpty())
            problems.append(QStringLiteral("a record is stored under an empty identifier"));
        if (key != record.data.identifier)
            problems.append(QStringLiteral("record \"%1\" is stored under \"%2\"").arg(record.data.identifier, key));
        if (!key.isEmpty() && record.data.parentFolderID == key)
            problems.append(QStringLiteral("record \"%1\" is its own parent").arg(key));
    }
    // Every record sits exactly once in the sibling list of its own parent.
    qsizetype listed = 0;
    for (auto it = store.children.cbegin(); it != store.children.cend(); ++it) {
        if (!it->first || it->first->second.previousSibling)
            problems.append(QStringLiteral("the list of \"%1\" has a bad head").arg(it.key()));
        const Entry* previous = nullptr;
        qsizetype count = 0;
        for (const Entry* entry = it->first; entry; entry = entry->second.nextSibling) {
            if (++listed > qsizetype(store.records.size()))
                return problems << QStringLiteral("a sibling list runs in a circle");
            ++count;
            if (entry->second.data.parentFolderID != it.key())
                problems.append(QStringLiteral("record \"%1\" is listed under \"%2\"").arg(entry->first, it.key()));
            if (entry->second.previousSibling != previous)
                problems.append(QStringLiteral("record \"%1\" has a wrong previous sibling").arg(entry->first));
            previous = entry;
        }
        if (count != it->count)
            problems.append(QStringLiteral("the list of \"%1\" counts %2 of its %3 records").arg(it.key()).arg(it->count).arg(count));
    }
    if (listed != qsizetype(store.records.size()))
        problems.append(QStringLiteral("%1 records, %2 in sibling lists").arg(store.records.size()).arg(listed));
    return problems;
}
