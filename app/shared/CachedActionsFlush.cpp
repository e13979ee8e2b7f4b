/*
 * Asks each non-null manager to send its batched actions, then polls every 20 ms until all of them
 * report their cached actions completed or the timeout passes. Only then does it drop the managers
 * and call `done`. A shared Flush record holds the managers, the callback and the clock, and the
 * poll timer's lambda keeps that record, and so the managers, alive while it runs.
 */
#include "app/shared/CachedActionsFlush.h"

#include "datalayer/GDatabaseManager.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace {

// How often the managers are asked whether Drive has answered.
constexpr int kPollIntervalMs = 20;

struct Flush {
    QList<std::shared_ptr<GDatabaseManager>> managers;
    std::function<void()> done;
    QElapsedTimer elapsed;
    int timeoutMs = 0;

    bool isComplete() const
    {
        return std::all_of(managers.begin(), managers.end(),
                           [](const auto& manager) { return manager->areCachedActionsCompleted(); });
    }

    void finish()
    {
        managers.clear();
        // std::exchange empties `done` before calling it, so a second finish() runs nothing.
        if (auto block = std::exchange(done, nullptr))
            block();
    }
};

}  // namespace

void flushCachedActions(QList<std::shared_ptr<GDatabaseManager>> managers, int timeoutMs, std::function<void()> done)
{
    auto flush = std::make_shared<Flush>();
    for (const auto& manager : managers) {
        if (!manager)
            continue;
        manager->performCachedActions();
        flush->managers.append(manager);
    }
    // Drops this function's own references, leaving Flush as the holder on this side.
    managers.clear();
    flush->done = std::move(done);
    flush->timeoutMs = timeoutMs;
    flush->elapsed.start();

    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(kPollIntervalMs);
    QObject::connect(poll, &QTimer::timeout, poll, [flush, poll] {
        // Keeps waiting while a manager is busy and time remains; with no managers isComplete() is
        // true at once, and a timeout of 0 ends at the first tick.
        if (!flush->isComplete() && flush->elapsed.elapsed() < flush->timeoutMs)
            return;
        poll->stop();
        poll->deleteLater();
        flush->finish();
    });
    // The first look comes one turn later, so `done` never runs inside this call.
    QTimer::singleShot(0, poll, [poll] { poll->start(); });
}
