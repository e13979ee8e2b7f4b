#include "app/core/AppDelegate.h"

#include "app/core/GeneralModel.h"
#include "app/core/KQQuickLookService.h"
#include "app/core/Pasteboard.h"
#include "app/shared/AppStrings.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/UserModel.h"
#include "datalayer/GDatabaseManager.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// How often the accounts are asked whether Drive has taken their changes.
constexpr int kPollIntervalMs = 20;

}  // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent), m_poll(new QTimer(this))
{
    m_poll->setInterval(kPollIntervalMs);
    connect(m_poll, &QTimer::timeout, this, &AppDelegate::poll);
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
        if (manager && (!manager->areCachedActionsCompleted() || manager->unfinishedUploadCount() > 0))
            pending << manager;
    }
    std::printf("canWeLeave %s\n", pending.isEmpty() ? "true" : "false");
    std::fflush(stdout);
    platform::Pasteboard::clearDataIfPresent(QString::fromLatin1(AppStrings::kCopyMarkerPasteboardType));

    if (pending.isEmpty()) {
        terminate();
        return true;
    }
    // Ending now would lose changes the user already sees in the window: send them first.
    m_terminating = true;
    m_state = State::flushing;
    m_pending = std::move(pending);
    m_terminate = std::move(terminate);
    m_lastChanges = -1;
    m_lastUploads = -1;
    for (const auto& manager : std::as_const(m_pending))
        manager->performCachedActions();
    m_elapsed.start();
    // The first look comes one turn later, so `terminate` never runs inside this call.
    QTimer::singleShot(0, m_poll, [poll = m_poll] { poll->start(); });
    return false;
}

int AppDelegate::pendingChanges() const
{
    int count = 0;
    for (const auto& manager : m_pending)
        count += manager->pendingChangeCount();
    return count;
}

int AppDelegate::pendingUploads() const
{
    int count = 0;
    for (const auto& manager : m_pending)
        count += manager->unfinishedUploadCount();
    return count;
}

bool AppDelegate::isComplete() const
{
    return std::all_of(m_pending.begin(), m_pending.end(), [](const auto& manager) {
        return manager->areCachedActionsCompleted() && manager->unfinishedUploadCount() == 0;
    });
}

bool AppDelegate::isDriveOutOfReach() const
{
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [](const auto& manager) { return manager->isDriveOutOfReach(); });
}

void AppDelegate::poll()
{
    if (m_state == State::idle) {
        m_poll->stop();
        return;
    }
    // Everything in, whether the user waits or has not answered yet: nothing is left to ask.
    if (isComplete()) {
        finish();
        return;
    }
    const int changes = pendingChanges();
    const int uploads = pendingUploads();
    if (m_state == State::flushing) {
        const bool uploading = m_asks && uploads > 0;
        if (!uploading && !isDriveOutOfReach() && m_elapsed.elapsed() < flushTimeoutMs)
            return;
        if (!m_asks) {
            finish();
            return;
        }
        m_state = State::asking;
        m_lastChanges = changes;
        m_lastUploads = uploads;
        emit quitQuestionNeeded(changes, uploads);
        return;
    }
    // Both at nought is the moment before the next look finds everything in.
    if ((changes != m_lastChanges || uploads != m_lastUploads) && changes + uploads > 0) {
        m_lastChanges = changes;
        m_lastUploads = uploads;
        emit pendingChangesChanged(changes, uploads);
    }
}

void AppDelegate::answerQuitQuestion(QuitAnswer answer)
{
    if (m_state != State::asking && m_state != State::waiting)
        return;
    switch (answer) {
    case QuitAnswer::wait:
        if (m_state == State::waiting)
            return;
        m_state = State::waiting;
        // Try now rather than at the end of the pause after the last failure.
        for (const auto& manager : std::as_const(m_pending))
            manager->performCachedActions();
        return;
    case QuitAnswer::quitAnyway:
        finish();
        return;
    case QuitAnswer::cancel:
        m_poll->stop();
        m_state = State::idle;
        m_terminating = false;
        m_pending.clear();
        m_terminate = nullptr;
        emit quitQuestionEnded();
        return;
    }
}

void AppDelegate::finish()
{
    m_poll->stop();
    const bool asked = m_state == State::asking || m_state == State::waiting;
    m_state = State::idle;
    m_pending.clear();
    if (asked)
        emit quitQuestionEnded();
    if (auto terminate = std::exchange(m_terminate, nullptr))
        terminate();
}
