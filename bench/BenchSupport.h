#pragma once
// What the GDatabaseManager benchmarks share: an event loop that waits for answers, and a
// signed-in account on a loopback fake Drive running on its own thread (so the manager and
// the raw baseline pay the same serving cost), with the account's manager.

#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/GDatabaseManager.h"
#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQDriveInterface.h"
#include "driveaccess/KQKeychain.h"
#include "platform/ManualNetworkPathMonitor.h"
#include "platform/UserDefaults.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

// Runs the event loop until `done` or the timeout. It sleeps while nothing happens, as the raw
// side's loops do: a loop that polls without waiting takes a core from the server thread and
// slows the very answers it waits for. Answers may land on other threads without posting
// anything, so a short timer wakes it now and then.
template <typename Pred>
bool spinUntil(Pred done, int timeoutMs = 60'000)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(2);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct BenchAccount {
    // `name` tells this run's keychain service and its set-up messages apart.
    explicit BenchAccount(const char* runName) : name(runName) {}

    const char* name;
    QTemporaryDir config;
    QThread serverThread;
    QObject* serverContext = nullptr;
    fakedrive::FakeDriveServer* server = nullptr;
    platform::ManualNetworkPathMonitor* network = nullptr;
    std::shared_ptr<KQKeychain> keychain;
    std::unique_ptr<KQAuthUsers> users;
    std::shared_ptr<GDatabaseManager> manager;
    const QString email = "bench-" + QUuid::createUuid().toString(QUuid::Id128) + "@example.com";
    QUrl baseUrl;
    QString token;  // the account's access token, for the raw side

    template <typename F>
    void onServer(F&& f)
    {
        QMetaObject::invokeMethod(serverContext, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    // `populate` fills the account's Drive, on the server's thread. Then the account is signed
    // in, the network is up and `manager` is made.
    bool setUp(const std::function<void(fakedrive::FakeDriveServer&)>& populate);

    // The root folder's items through `manager`, refreshed from the server.
    QList<GData> listRoot();

    bool failed(const char* why) const;
    void tearDown();
};
