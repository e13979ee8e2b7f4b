/*
 * Forwards each request for an item's content to GDownloadWorker, which gets the caller's
 * arguments together with this manager, its back end, storage manager and user.
 */
#include "datalayer/GDatabaseManager.h"

#include "datalayer/GDownloadWorker.h"

void GDatabaseManager::fetchItemContent(const QString& identifier, qint64 size, const QString& filename,
                                        std::shared_ptr<platform::Progress> progress,
                                        std::optional<platform::ContentType> type, ContentCompletion completion)
{
    GDownloadWorker::fetchItemContent(identifier, size, filename, std::move(progress), std::move(type), *this,
                                      m_backEnd, m_storageManager, m_user, std::move(completion));
}
