#include "googleapi/NetworkEnd.h"

#include <QCoreApplication>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

#include <mutex>

namespace googleapi {

namespace {

struct Ending {
    std::mutex mutex;
    QList<QPointer<QNetworkAccessManager>> managers;
    QList<QPointer<QNetworkReply>> replies;
    bool routineAdded = false;
};

// Never destroyed: managers may be made and ended while the process ends.
Ending& ending()
{
    static auto* state = new Ending;
    return *state;
}

// A finished handler may send again on the same manager: what it sends is aborted in turn,
// for a few rounds; a request still open after them goes with its manager.
constexpr int kAbortRounds = 8;

void abortOpen(const QList<QPointer<QNetworkReply>>& replies)
{
    for (const QPointer<QNetworkReply>& reply : replies) {
        if (reply && reply->isRunning())
            reply->abort();  // emits finished at once
    }
}

QList<QPointer<QNetworkReply>> openReplies(QNetworkAccessManager* manager)
{
    QList<QPointer<QNetworkReply>> open;
    for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) {
        if (reply->isRunning())
            open.append(reply);
    }
    return open;
}

void endAll()
{
    QList<QPointer<QNetworkAccessManager>> managers;
    QList<QPointer<QNetworkReply>> replies;
    {
        Ending& state = ending();
        std::lock_guard lock(state.mutex);
        managers.swap(state.managers);
        replies.swap(state.replies);
        state.routineAdded = false;
    }
    QThread* here = QThread::currentThread();
    replies.removeIf([here](const QPointer<QNetworkReply>& reply) { return !reply || reply->thread() != here; });
    managers.removeIf(
        [here](const QPointer<QNetworkAccessManager>& manager) { return !manager || manager->thread() != here; });

    abortOpen(replies);
    // The replies' finished handling asked for their deletion later; there is no later.
    for (const QPointer<QNetworkReply>& reply : std::as_const(replies))
        delete reply.data();

    // Out of their owners' hands first: an aborted or deleted reply may let its owner go (a
    // request keeps its service alive), and the owner would delete its child a second time.
    for (const QPointer<QNetworkAccessManager>& manager : std::as_const(managers)) {
        if (manager)
            manager->setParent(nullptr);
    }
    for (int round = 0; round < kAbortRounds; ++round) {
        QList<QPointer<QNetworkReply>> open;
        for (const QPointer<QNetworkAccessManager>& manager : std::as_const(managers)) {
            if (manager)
                open.append(openReplies(manager));
        }
        if (open.isEmpty())
            break;
        abortOpen(open);
    }
    // Only now: a manager's deletion deletes its replies without their finished handling.
    for (const QPointer<QNetworkAccessManager>& manager : std::as_const(managers))
        delete manager.data();
}

template<typename T>
void add(QList<QPointer<T>> Ending::*list, T* object)
{
    Ending& state = ending();
    std::lock_guard lock(state.mutex);
    QList<QPointer<T>>& live = state.*list;
    live.removeIf([](const QPointer<T>& gone) { return gone.isNull(); });
    live.append(object);
    if (!state.routineAdded) {
        state.routineAdded = true;
        // Run as the application object is destroyed, on its thread, before the process's
        // statics go; one added while they run is run in turn.
        qAddPostRoutine(endAll);
    }
}

}  // namespace

void endWithApplication(QNetworkAccessManager* manager)
{
    add(&Ending::managers, manager);
}

void endWithApplication(QNetworkReply* reply)
{
    add(&Ending::replies, reply);
}

}  // namespace googleapi
