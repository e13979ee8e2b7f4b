/*
 * Builds a benchmark's private signed-in account against a fake Drive. It sets up a private config
 * folder, a manual network monitor and a fake server on its own thread. It then stores the
 * signed-in state in the keychain and lists the account, goes online, and finally creates the
 * database manager. The order matters: defaults must point at the private folder before any suite
 * opens, and the monitor must be installed before the shared connectivity instance exists. The
 * manager also needs the stored state and the online path before it is made. tearDown undoes these
 * steps, manager first and server thread last.
 */
#include "BenchSupport.h"

#include "driveaccess/AuthStateCodable.h"
#include "platform/UserDefaults.h"
#include "tools/fakedrive/SignedInState.h"

#include <atomic>
#include <cstdio>

bool BenchAccount::setUp(const std::function<void(fakedrive::FakeDriveServer&)>& populate)
{
    // This run's defaults suites live here alone.
    if (!config.isValid())
        return failed("no private config folder");
    // Set before anything opens a defaults suite, so every suite this run writes lands in the
    // temporary folder.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    auto monitor = std::make_unique<platform::ManualNetworkPathMonitor>();
    network = monitor.get();
    // A second install in the same process is refused, so a process can set up only one account
    // this way.
    if (!GBackEndConnectivity::installSharedMonitor(std::move(monitor)))
        return failed("connectivity monitor already installed");

    serverThread.start();
    serverContext = new QObject;
    serverContext->moveToThread(&serverThread);
    std::shared_ptr<googleapi::OAuthState> state;
    onServer([&] {
        server = new fakedrive::FakeDriveServer;
        // Leaving without a state makes setUp fail with "fake Drive did not listen".
        if (!server->listen())
            return;
        server->addAccount(email);
        populate(*server);
        baseUrl = server->baseUrl();
        state = fakedrive::signedInState(*server, email, 24 * 3600);
    });
    if (!state)
        return failed("fake Drive did not listen");
    token = state->lastTokenResponse().accessToken;

    // Signed in as a finished sign-in leaves it: listed, its state in the Secret Service.
    keychain = std::make_shared<KQKeychain>(
        std::nullopt, QStringLiteral("dt-bench-%1-").arg(name) + QUuid::createUuid().toString(QUuid::Id128),
        false);
    users = std::make_unique<KQAuthUsers>(keychain);
    // The completion may come on another thread, hence the atomic flag; storedOk is read only
    // after the flag is seen set.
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
    // The path is delivered before areWeConnected is asked, so the check sees the satisfied
    // status.
    network->waitUntilDelivered();
    if (!GDatabaseManager::areWeConnected())
        return failed("still offline");
    manager = GDatabaseManager::create(email, KQDriveInterface::AccountStore::of(*users),
                                       googleapi::Endpoints::loopback(baseUrl));
    return true;
}

QList<GData> BenchAccount::listRoot()
{
    bool done = false;
    QList<GData> rows;
    // The listing's completion is collected by spinning the event loop until it has run.
    manager->listDataParentIdentifier("root", true, [&](QList<GData> items) {
        rows = std::move(items);
        done = true;
    });
    spinUntil([&] { return done; });
    return rows;
}

bool BenchAccount::failed(const char* why) const
{
    // Prefixed with the benchmark's name, so a failing set-up names itself on stderr.
    std::fprintf(stderr, "%s set-up: %s\n", name, why);
    return false;
}

void BenchAccount::tearDown()
{
    // The manager goes first, before the keychain entry and account list it was created from.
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
    // The thread is stopped and joined before the BenchAccount and its QThread member are
    // destroyed.
    serverThread.quit();
    serverThread.wait();
}
