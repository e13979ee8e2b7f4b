#include "app/shared/PendingWorkWatch.h"

#include "datalayer/GDatabaseManager.h"

#include <QTimer>

#include <algorithm>

namespace {

// How often the accounts are asked whether Drive has taken their work.
constexpr int kPollIntervalMs = 20;

}  // namespace

PendingWorkWatch::PendingWorkWatch(QObject* parent) : QObject(parent), m_poll(new QTimer(this))
{
    m_poll->setInterval(kPollIntervalMs);
    connect(m_poll, &QTimer::timeout, this, &PendingWorkWatch::poll);
}

bool PendingWorkWatch::isComplete(GDatabaseManager& manager)
{
    return manager.areCachedActionsCompleted() && manager.unfinishedUploadCount() == 0;
}

void PendingWorkWatch::start(QList<std::shared_ptr<GDatabaseManager>> managers, int timeoutMs)
{
    if (isRunning())
        return;
    m_state = State::flushing;
    m_managers = std::move(managers);
    m_timeoutMs = timeoutMs;
    m_lastChanges = -1;
    m_lastUploads = -1;
    for (const auto& manager : std::as_const(m_managers))
        manager->performCachedActions();
    m_elapsed.start();
    // The first look comes a poll later, so `ended` never fires inside this call.
    m_poll->start();
}

int PendingWorkWatch::pendingChanges() const
{
    int count = 0;
    for (const auto& manager : m_managers)
        count += manager->pendingChangeCount();
    return count;
}

int PendingWorkWatch::pendingUploads() const
{
    int count = 0;
    for (const auto& manager : m_managers)
        count += manager->unfinishedUploadCount();
    return count;
}

bool PendingWorkWatch::isComplete() const
{
    return std::all_of(m_managers.begin(), m_managers.end(),
                       [](const auto& manager) { return isComplete(*manager); });
}

bool PendingWorkWatch::isDriveOutOfReach() const
{
    return std::any_of(m_managers.begin(), m_managers.end(),
                       [](const auto& manager) { return manager->isDriveOutOfReach(); });
}

void PendingWorkWatch::poll()
{
    if (m_state == State::idle) {
        m_poll->stop();
        return;
    }
    // Everything in, whether the user waits or has not answered yet: nothing is left to ask.
    if (isComplete()) {
        end(true);
        return;
    }
    const int changes = pendingChanges();
    const int uploads = pendingUploads();
    if (m_state == State::flushing) {
        const bool uploading = asks && uploads > 0;
        if (!uploading && !isDriveOutOfReach() && m_elapsed.elapsed() < m_timeoutMs)
            return;
        if (!asks) {
            end(true);
            return;
        }
        m_state = State::asking;
        m_lastChanges = changes;
        m_lastUploads = uploads;
        emit questionNeeded(changes, uploads);
        return;
    }
    // Both at nought is the moment before the next look finds everything in.
    if ((changes != m_lastChanges || uploads != m_lastUploads) && changes + uploads > 0) {
        m_lastChanges = changes;
        m_lastUploads = uploads;
        emit pendingChanged(changes, uploads);
    }
}

void PendingWorkWatch::answer(Answer answer)
{
    if (m_state != State::asking && m_state != State::waiting)
        return;
    switch (answer) {
    case Answer::wait:
        if (m_state == State::waiting)
            return;
        m_state = State::waiting;
        // Try now rather than at the end of the pause after the last failure.
        for (const auto& manager : std::as_const(m_managers))
            manager->performCachedActions();
        return;
    case Answer::goAnyway:
        end(true);
        return;
    case Answer::cancel:
        end(false);
        return;
    }
}

void PendingWorkWatch::end(bool go)
{
    if (m_state == State::idle)
        return;
    m_poll->stop();
    const bool asked = m_state == State::asking || m_state == State::waiting;
    m_state = State::idle;
    m_managers.clear();
    emit ended(go, asked);
}
