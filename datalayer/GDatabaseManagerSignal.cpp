/*
 * Collects the records removed from and updated in the mirror into two lists guarded by
 * m_changesMutex, and tells listeners of them through one delayed notification posted from the
 * main thread. Back-end change notifications for this manager's account are written into the
 * mirror and added to the lists; a download state change adds the item's current record. Each
 * addition restarts the delay, so a burst of changes posts once.
 */
#include "datalayer/GDatabaseManager.h"

#include "datalayer/BackEndChanges.h"
#include "datalayer/Notifications.h"
#include "platform/MainQueue.h"

QList<GData> GDatabaseManager::changeToEnumerateRemove() const
{
    std::lock_guard lock(m_changesMutex);
    return m_changeToEnumerateRemove;
}

QList<GData> GDatabaseManager::changeToEnumerateUpdate() const
{
    std::lock_guard lock(m_changesMutex);
    return m_changeToEnumerateUpdate;
}

// Replaces the whole list; addChangesToEnumerate appends instead and also signals.
void GDatabaseManager::setChangeToEnumerateRemove(const QList<GData>& list)
{
    std::lock_guard lock(m_changesMutex);
    m_changeToEnumerateRemove = list;
}

void GDatabaseManager::setChangeToEnumerateUpdate(const QList<GData>& list)
{
    std::lock_guard lock(m_changesMutex);
    m_changeToEnumerateUpdate = list;
}

void GDatabaseManager::clearChangesToEnumerate()
{
    std::lock_guard lock(m_changesMutex);
    m_changeToEnumerateRemove.clear();
    m_changeToEnumerateUpdate.clear();
}

void GDatabaseManager::addChangesToEnumerate(const QList<GData>& removed, const QList<GData>& updated)
{
    {
        std::lock_guard lock(m_changesMutex);
        m_changeToEnumerateRemove.append(removed);
        m_changeToEnumerateUpdate.append(updated);
    }
    // The lists are extended now; the notification always comes later, from the main thread.
    signalDidOccur();
}

void GDatabaseManager::signalDidOccur()
{
    std::weak_ptr<GDatabaseManager> weak = weak_from_this();
    platform::MainQueue::async(weak, [weak] {
        auto self = weak.lock();
        // A new signal replaces the pending timer: only the latest generation posts.
        const quint64 generation = ++self->m_signalGeneration;
        platform::MainQueue::asyncAfter(self->m_signalDelayMs, weak, [weak, generation] {
            auto strong = weak.lock();
            // Example: signals at 0 ms and 10 ms with a 500 ms delay give timers with generations
            // 1 and 2; the first finds 2 and returns, the second posts.
            if (strong->m_signalGeneration != generation)
                return;
            ++strong->m_signalGeneration;
            platform::NotificationCenter::defaultCenter().post(
                QString::fromLatin1(Notifications::KQSignalProviderDidChange));
        });
    });
}

void GDatabaseManager::signalDownloadingStateChange(const QString& identifier)
{
    std::weak_ptr<GDatabaseManager> weak = weak_from_this();
    // Queued behind changeDataDownloadingState's own main-thread hop, so the read sees its flags.
    platform::MainQueue::async(weak, [weak, identifier] {
        auto self = weak.lock();
        // A record no longer in the mirror still signals, with an empty update list.
        const std::optional<GData> record = self->m_database.data(identifier);
        self->addChangesToEnumerate({}, record ? QList<GData>{*record} : QList<GData>{});
    });
}

void GDatabaseManager::backendDidChange(const platform::Notification& notification)
{
    if (notification.object.metaType() != QMetaType::fromType<BackEndChanges>())
        return;
    const auto changes = notification.object.value<BackEndChanges>();
    // Every manager hears every account's changes; only the account's own applies them.
    if (!changes.user || *changes.user != m_user)
        return;
    // An erroring or empty change set leaves the mirror and the lists untouched and posts nothing.
    if (changes.error || (changes.changes.isEmpty() && changes.deleted.isEmpty()))
        return;
    // Read before removal: once removed, the mirror can no longer hand over the deleted records.
    const QList<GData> removed = m_database.data(changes.deleted);
    for (const QString& identifier : changes.deleted)
        m_database.removeData(identifier);
    for (const GData& record : changes.changes)
        m_database.setData(record.identifier, record);
    // The changed records go out as Drive sent them, not read back from the mirror.
    addChangesToEnumerate(removed, changes.changes);
}
