#include "app/core/AppDelegate.h"

#include "app/core/GeneralModel.h"
#include "app/core/KQQuickLookService.h"
#include "app/core/Pasteboard.h"
#include "app/shared/AppStrings.h"
#include "app/shared/CachedActionsFlush.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/UserModel.h"
#include "datalayer/GDatabaseManager.h"

#include <cstdio>

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

void AppDelegate::applicationDidFinishLaunching()
{
    // Qt never groups top-level windows as tabs, so there is no tabbing to turn off here.
    platform::Pasteboard::clearDataIfPresent(QString::fromLatin1(AppStrings::kCopyMarkerPasteboardType));
    // A preview record a crashed run left behind.
    KQQuickLookService::removeLeftoverRecord();
}

bool AppDelegate::applicationShouldTerminate(std::function<void()> terminate)
{
    QList<std::shared_ptr<GDatabaseManager>> managers;
    for (const std::shared_ptr<CoordinatorModel>& coordinator : GeneralModel::shared().userModel()->coordinators) {
        if (coordinator && coordinator->databaseManager)
            managers << coordinator->databaseManager;
    }
    return applicationShouldTerminate(managers, [terminate = std::move(terminate)] {
        KQQuickLookService::applicationWillTerminate();
        terminate();
    });
}

bool AppDelegate::applicationShouldTerminate(const QList<std::shared_ptr<GDatabaseManager>>& managers,
                                             std::function<void()> terminate)
{
    if (m_terminating)
        return false;

    QList<std::shared_ptr<GDatabaseManager>> pending;
    for (const std::shared_ptr<GDatabaseManager>& manager : managers) {
        if (manager && !manager->areCachedActionsCompleted())
            pending << manager;
    }
    std::printf("canWeLeave %s\n", pending.isEmpty() ? "true" : "false");
    std::fflush(stdout);
    platform::Pasteboard::clearDataIfPresent(QString::fromLatin1(AppStrings::kCopyMarkerPasteboardType));

    if (pending.isEmpty()) {
        terminate();
        return true;
    }
    // Ending now would lose changes the user already sees in the window: send them first,
    // but never keep the user waiting longer than the time-out.
    m_terminating = true;
    flushCachedActions(pending, flushTimeoutMs, std::move(terminate));
    return false;
}
