#include "datalayer/GDatabaseManager.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEndCachingActions.h"
#include "datalayer/ItemAction.h"
#include "platform/MainQueue.h"

#include <QTextBoundaryFinder>

namespace {

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

}  // namespace

bool GDatabaseManager::wasFetched(const QString& parentKey) const
{
    std::lock_guard lock(m_stateMutex);
    return m_parentIdentifierAlreadyRequestedBackEnd.contains(parentKey);
}

std::optional<QString> GDatabaseManager::ongoingSearchTerm() const
{
    std::lock_guard lock(m_stateMutex);
    return m_ongoingSearchTerm;
}

bool GDatabaseManager::listDataParentIdentifier(const std::optional<QString>& parent, bool forcedRefresh,
                                                ListCompletion completion)
{
    return listFolder(parent, forcedRefresh, [completion = std::move(completion)](QList<GData> items,
                                                                                  std::optional<platform::Error>) {
        completion(std::move(items));
    });
}

bool GDatabaseManager::listFolder(const std::optional<QString>& parent, bool forcedRefresh,
                                  ListResultCompletion completion)
{
    const QString key = parent.value_or(rootGenericIdentifier);
    if (!forcedRefresh && wasFetched(key)) {
        answerFromMirror(key, std::nullopt, std::move(completion));
        return false;
    }
    if (!areWeConnected()) {
        answerFromMirror(key, DatabaseErrors::noNetwork(), std::move(completion));
        return true;
    }
    // The request keeps the manager alive until its result is stored.
    auto self = shared_from_this();
    m_backEnd->fetchFolder(parent, [self, key, completion = std::move(completion)](QList<GData> items,
                                                                                   std::optional<platform::Error> error) {
        // On the thread the facade answers on.
        if (error) {
            // What was listed before stays: a failure is no news about the folder.
            self->answerFromMirror(key, error, completion);
            return;
        }
        // The folder as the mirror holds it once the listing is stored, handed over by the write
        // itself: reading a large folder back out of the mirror on the main thread would stall it.
        self->storeListing(key, std::move(items), [self, completion](QList<GData> children) mutable {
            // On the mirror's writing thread; the completion runs on the main thread.
            platform::MainQueue::async(nullptr, [self = std::move(self), completion = std::move(completion),
                                                 children = std::move(children)]() mutable {
                completion(std::move(children), std::nullopt);
            });
        });
        std::lock_guard lock(self->m_stateMutex);
        self->m_parentIdentifierAlreadyRequestedBackEnd.insert(key);
    });
    return true;
}

// A folder already listed is read out of the mirror on its writing thread: 100,000 records take
// longer than the main thread may stop for. Queued behind the mirror's writes, the answer keeps
// its place among the listings stored and read before and after it.
void GDatabaseManager::answerFromMirror(const QString& key, std::optional<platform::Error> error,
                                        ListResultCompletion completion)
{
    m_database.filterDataLater(key, false, [self = shared_from_this(), error = std::move(error),
                                            completion = std::move(completion)](QList<GData> items) mutable {
        platform::MainQueue::async(nullptr, [self = std::move(self), error = std::move(error),
                                             completion = std::move(completion), items = std::move(items)]() mutable {
            completion(std::move(items), error);
        });
    });
}

// Items whose mirror record is ahead of Drive: placeholders not yet created, and items whose
// changes are still waiting in the batcher or on their way to Drive.
QSet<QString> GDatabaseManager::protectedIdentifiers() const
{
    QSet<QString> ids;
    for (const QString& id : dummyNewCreatedItem())
        ids.insert(id);
    const auto batcher = m_backEnd->backendCachingActions();
    for (const auto& action : batcher->actionsToPerform())
        ids.insert(action->identifier());
    for (const auto& action : batcher->actionsOngoing())
        ids.insert(action->identifier());
    for (const auto& held : batcher->actionsOnHold())
        ids.insert(held.currentdata.identifier);
    return ids;
}

// A full listing is the folder's truth: what Drive no longer returns leaves the mirror. The
// whole listing is one write, so the mirror is mended in one pass under its lock.
void GDatabaseManager::storeListing(const QString& key, QList<GData> items,
                                    std::function<void(QList<GData> children)> stored)
{
    // Only the top-level listing asks for trashed items, and it asks for all of them; it files
    // each under the root, and the mirror knows where it really was.
    const bool topLevel = key == rootGenericIdentifier;
    m_database.replaceChildren(
        key, std::move(items), topLevel, protectedIdentifiers(),
        [](const GData& record) {
            return record.isUploading || GBackEndCachingActions::looksLikePlaceholder(record.identifier);
        },
        std::move(stored));
}

void GDatabaseManager::listTrashedDataParentIdentifier(const std::optional<QString>& parent,
                                                       const ListCompletion& completion) const
{
    // In the same queue as the folders' answers, so a folder's and its Trash listing's answers
    // come in the order they were asked.
    auto answer = [self = shared_from_this(), completion](QList<GData> items) mutable {
        platform::MainQueue::async(nullptr, [self = std::move(self), completion = std::move(completion),
                                             items = std::move(items)]() mutable { completion(std::move(items)); });
    };
    if (parent)
        m_database.filterDataLater(*parent, true, std::move(answer));
    else
        m_database.filterDataLater(true, std::move(answer));
}

void GDatabaseManager::widgetListClearData()
{
    m_database.removeAllData();
    // With the mirror empty, nothing may be answered as already fetched or searched.
    std::lock_guard lock(m_stateMutex);
    m_parentIdentifierAlreadyRequestedBackEnd.clear();
    m_lastSearch.clear();
}

namespace {

// Widget lists: Drive's order, stored in the mirror; empty on any failure, nothing posted.
void widgetList(const std::shared_ptr<GDatabaseManager>& manager,
                const std::function<void(GBackEnd&, GBackEnd::ListCompletion)>& start,
                GDatabaseManager::ListCompletion completion)
{
    if (!GDatabaseManager::areWeConnected()) {
        completion({});
        return;
    }
    std::weak_ptr<GDatabaseManager> weak = manager;
    start(*manager->backEnd(), [weak, completion = std::move(completion)](QList<GData> items,
                                                                          std::optional<platform::Error> error) {
        if (error) {
            completion({});
            return;
        }
        if (auto self = weak.lock()) {
            for (const GData& item : items)
                self->database().setData(item.identifier, item);
        }
        completion(items);
    });
}

}  // namespace

void GDatabaseManager::widgetListForRecent(ListCompletion completion)
{
    widgetList(shared_from_this(), [](GBackEnd& b, GBackEnd::ListCompletion c) { b.fetchRecent(std::move(c)); },
               std::move(completion));
}

void GDatabaseManager::widgetListForStarred(ListCompletion completion)
{
    widgetList(shared_from_this(), [](GBackEnd& b, GBackEnd::ListCompletion c) { b.fetchStarred(std::move(c)); },
               std::move(completion));
}

void GDatabaseManager::widgetListForShared(ListCompletion completion)
{
    widgetList(shared_from_this(), [](GBackEnd& b, GBackEnd::ListCompletion c) { b.fetchShared(std::move(c)); },
               std::move(completion));
}

void GDatabaseManager::widgetListForSearch(const QString& searchTerm, ListCompletion completion)
{
    widgetList(
        shared_from_this(),
        [searchTerm](GBackEnd& b, GBackEnd::ListCompletion c) { b.fetchWidgetSearch(searchTerm, std::move(c)); },
        std::move(completion));
}

bool GDatabaseManager::listDataSearch(const QString& searchTerm, SearchCompletion completion)
{
    if (graphemeCount(searchTerm) <= 2) {
        completion({}, false);
        return false;
    }
    std::optional<QStringList> cached;
    bool busy = false;
    {
        std::lock_guard lock(m_stateMutex);
        if (m_lastSearch.contains(searchTerm)) {
            cached = m_lastSearch.value(searchTerm);
            // A search in flight for another term is dropped when it answers.
            m_ongoingSearchTerm.reset();
        } else if (m_ongoingSearchTerm) {
            busy = true;
        } else {
            m_ongoingSearchTerm = searchTerm;
        }
    }
    if (cached) {
        completion(m_database.data(*cached), false);
        return false;
    }
    if (busy) {
        completion({}, true);
        return false;
    }

    std::weak_ptr<GDatabaseManager> weak = weak_from_this();
    auto result = [weak, searchTerm, completion = std::move(completion)](QList<GData> items,
                                                                          std::optional<platform::Error> error) {
        // On the thread the facade answers on, or at once offline.
        auto self = weak.lock();
        if (!self) {
            completion({}, false);
            return;
        }
        if (error) {
            {
                std::lock_guard lock(self->m_stateMutex);
                self->m_lastSearch.clear();
                if (self->m_ongoingSearchTerm == searchTerm)
                    self->m_ongoingSearchTerm.reset();
            }
            completion({}, false);
            return;
        }
        {
            std::lock_guard lock(self->m_stateMutex);
            if (self->m_ongoingSearchTerm != searchTerm) {
                // Superseded by a cache hit. A later search for another term keeps its own
                // ongoing term: its result is still wanted.
                completion({}, false);
                return;
            }
        }
        QStringList ids;
        for (const GData& item : items) {
            if (!self->m_database.data(item.identifier))
                self->m_database.setData(item.identifier, item);
            ids.append(item.identifier);
        }
        {
            std::lock_guard lock(self->m_stateMutex);
            self->m_lastSearch.clear();
            self->m_lastSearch.insert(searchTerm, ids);
        }
        const QList<GData> found = self->m_database.data(ids);
        {
            std::lock_guard lock(self->m_stateMutex);
            self->m_ongoingSearchTerm.reset();
        }
        completion(found, false);
    };
    if (!areWeConnected()) {
        result({}, DatabaseErrors::noNetwork());
        return true;
    }
    m_backEnd->fetchSearch(searchTerm, std::move(result));
    return true;
}

bool GDatabaseManager::isSearchedAlready(const std::optional<QString>& searchTerm, bool forcedRefresh)
{
    std::lock_guard lock(m_stateMutex);
    if (forcedRefresh)
        m_lastSearch.clear();
    return searchTerm && m_lastSearch.contains(*searchTerm);
}

void GDatabaseManager::clearSearch()
{
    std::lock_guard lock(m_stateMutex);
    m_lastSearch.clear();
}
