/*
 * Runs clean-up at launch and the quit flow. applicationShouldTerminate gathers each account's
 * database manager and ends the program at once when none has pending work. Otherwise it stores
 * the terminate callback and hands the pending managers to a PendingWorkWatch. The watch's signals
 * are passed on to the view, whose answer comes back through answerQuitQuestion. The watch's ended
 * signal reaches finish, which runs the stored callback on quit or resets the flow on cancel.
 */
#include "app/core/AppDelegate.h"

#include "app/core/GeneralModel.h"
#include "app/core/KQQuickLookService.h"
#include "app/core/Pasteboard.h"
#include "app/shared/AppStrings.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/UserModel.h"
#include "datalayer/GDatabaseManager.h"

#include <cstdio>

AppDelegate::AppDelegate(QObject* parent) : QObject(parent), m_watch(new PendingWorkWatch(this))
{
    connect(m_watch, &PendingWorkWatch::questionNeeded, this, &AppDelegate::quitQuestionNeeded);
    connect(m_watch, &PendingWorkWatch::pendingChanged, this, &AppDelegate::pendingChangesChanged);
    connect(m_watch, &PendingWorkWatch::ended, this, &AppDelegate::finish);
}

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
    // Null coordinators and coordinators without a database manager are skipped.
    for (const std::shared_ptr<CoordinatorModel>& coordinator : GeneralModel::shared().userModel()->coordinators) {
        if (coordinator && coordinator->databaseManager)
            managers << coordinator->databaseManager;
    }
    // The preview service's shutdown sits inside the callback, so it runs only when the program
    // really ends, even after a wait.
    return applicationShouldTerminate(managers, [terminate = std::move(terminate)] {
        KQQuickLookService::applicationWillTerminate();
        terminate();
    });
}

bool AppDelegate::applicationShouldTerminate(const QList<std::shared_ptr<GDatabaseManager>>& managers,
                                             std::function<void()> terminate)
{
    // A request while the flow runs is refused before printing or touching the clipboard.
    if (m_terminating)
        return false;

    QList<std::shared_ptr<GDatabaseManager>> pending;
    for (const std::shared_ptr<GDatabaseManager>& manager : managers) {
        if (manager && !PendingWorkWatch::isComplete(*manager))
            pending << manager;
    }
    std::printf("canWeLeave %s\n", pending.isEmpty() ? "true" : "false");
    // Flushed at once, so the line reaches a reader of the output even if the process ends right
    // after.
    std::fflush(stdout);
    platform::Pasteboard::clearDataIfPresent(QString::fromLatin1(AppStrings::kCopyMarkerPasteboardType));

    if (pending.isEmpty()) {
        terminate();
        return true;
    }
    // Ending now would lose changes the user already sees in the window: send them first.
    m_terminating = true;
    m_terminate = std::move(terminate);
    m_watch->start(std::move(pending), flushTimeoutMs);
    return false;
}

void AppDelegate::answerQuitQuestion(QuitAnswer answer)
{
    m_watch->answer(answer == QuitAnswer::wait         ? PendingWorkWatch::Answer::wait
                    : answer == QuitAnswer::quitAnyway ? PendingWorkWatch::Answer::goAnyway
                                                       : PendingWorkWatch::Answer::cancel);
}

void AppDelegate::finish(bool quit, bool asked)
{
    // Cancel: the program goes on and may be asked to quit again.
    if (!quit)
        m_terminating = false;
    // Taking the callback out clears it before it runs, so a repeated ended signal cannot run it
    // twice.
    auto terminate = std::exchange(m_terminate, nullptr);
    // quitQuestionEnded is emitted before terminate runs.
    if (asked)
        emit quitQuestionEnded();
    if (quit && terminate)
        terminate();
}
