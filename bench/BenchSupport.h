#pragma once
// What the GDatabaseManager benchmarks share: an event loop that waits for answers, and a
// signed-in account on a loopback fake Drive running on its own thread (so the manager and
// the raw baseline pay the same serving cost), with the account's manager.

#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/GDatabaseManager.h"
#include "driveaccess/AuthStateCodable.h"
#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQDriveInterface.h"
#include "driveaccess/KQKeychain.h"
#include "platform/ManualNetworkPathMonitor.h"
#include "platform/UserDefaults.h"
#include "tests/driveaccess/SignedInState.h"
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
    bool setUp(const std::function<void(fakedrive::FakeDriveServer&)>& populate)
    {
        // This run's defaults suites live here alone.
        if (!config.isValid())
            return failed("no private config folder");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        auto monitor = std::make_unique<platform::ManualNetworkPathMonitor>();
        network = monitor.get();
        if (!GBackEndConnectivity::installSharedMonitor(std::move(monitor)))
            return failed("connectivity monitor already installed");

        serverThread.start();
        serverContext = new QObject;
        serverContext->moveToThread(&serverThread);
        std::shared_ptr<googleapi::OAuthState> state;
        onServer([&] {
            server = new fakedrive::FakeDriveServer;
            if (!server->listen())
                return;
            server->addAccount(email);
            populate(*server);
            baseUrl = server->baseUrl();
            state = dt::test::drive::signedInState(*server, email, 24 * 3600);
        });
        if (!state)
            return failed("fake Drive did not listen");
        token = state->lastTokenResponse().accessToken;

        // Signed in as a finished sign-in leaves it: listed, its state in the Secret Service.
        keychain = std::make_shared<KQKeychain>(
            std::nullopt, QStringLiteral("dt-bench-%1-").arg(name) + QUuid::createUuid().toString(QUuid::Id128),
            false);
        users = std::make_unique<KQAuthUsers>(keychain);
        std::atomic<bool> stored = false;
        bool storedOk = false;
        keychain->set(AuthStateCodable{state->toJson()}, email, [&](bool done, KQKeychain::Status) {
            storedOk = done;
            stored = true;
        });
        if (!spinUntil([&] { return stored.load(); }) || !storedOk)
            return failed("no Secret Service to sign in with");
        users->userDefaults().setStringList(KQAuthUsers::kUsersKey, QStringList{email});

        // The monitor starts with the shared instance; only then are paths delivered.
        GBackEndConnectivity::shared();
        network->setPath(platform::NetworkPath::Status::satisfied);
        network->waitUntilDelivered();
        if (!GDatabaseManager::areWeConnected())
            return failed("still offline");
        manager = GDatabaseManager::create(email, KQDriveInterface::AccountStore::of(*users),
                                           googleapi::Endpoints::loopback(baseUrl));
        return true;
    }

    // The root folder's items through `manager`, refreshed from the server.
    QList<GData> listRoot()
    {
        bool done = false;
        QList<GData> rows;
        manager->listDataParentIdentifier("root", true, [&](QList<GData> items) {
            rows = std::move(items);
            done = true;
        });
        spinUntil([&] { return done; });
        return rows;
    }

    bool failed(const char* why) const
    {
        std::fprintf(stderr, "%s set-up: %s\n", name, why);
        return false;
    }

    void tearDown()
    {
        manager.reset();
        if (keychain) {
            std::atomic<bool> done = false;
            keychain->removeObject(email, [&](bool, KQKeychain::Status) { done = true; });
            spinUntil([&] { return done.load(); });
        }
        users.reset();
        keychain.reset();
        if (serverContext) {
            onServer([&] { delete server; });
            serverContext->deleteLater();
        }
        serverThread.quit();
        serverThread.wait();
    }
};
