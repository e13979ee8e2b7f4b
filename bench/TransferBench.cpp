// Whole-file transfers through GDatabaseManager against the loopback fake Drive: a 100 MiB
// upload (copy into the upload folder, placeholder, queued resumable upload, replacement)
// and a 100 MiB download (queued fetch into the item's Download folder, copy to the chosen
// folder), each against a raw QNetworkAccessManager transfer of the same bytes in the same
// run. The server runs on its own thread so both sides pay the same serving cost.

#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/GDatabaseManager.h"
#include "driveaccess/AuthStateCodable.h"
#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQDriveInterface.h"
#include "driveaccess/KQKeychain.h"
#include "googleapi/OAuthAuthorizationRequest.h"
#include "googleapi/OAuthServiceConfiguration.h"
#include "googleapi/OAuthState.h"
#include "platform/ManualNetworkPathMonitor.h"
#include "platform/TemporaryRoot.h"
#include "platform/UserDefaults.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr qint64 kBytes = 100LL * 1024 * 1024;

// Runs the event loop until `done` or the timeout; answers may arrive on other threads.
template <typename Pred>
bool spinUntil(Pred done, int timeoutMs = 300'000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct TransferFixture {
    QTemporaryDir config;
    QTemporaryDir local;
    QThread serverThread;
    QObject* serverContext = nullptr;
    fakedrive::FakeDriveServer* server = nullptr;
    platform::ManualNetworkPathMonitor* network = nullptr;
    std::shared_ptr<KQKeychain> keychain;
    std::unique_ptr<KQAuthUsers> users;
    std::shared_ptr<GDatabaseManager> manager;
    const QString email = "bench-" + QUuid::createUuid().toString(QUuid::Id128) + "@example.com";
    QUrl baseUrl;
    QString token;
    QString sourcePath;  // the 100 MiB file to upload
    QByteArray bytes;
    QString downloadId;  // the same bytes on Drive, in the mirror
    std::map<std::string, double> seconds;

    template <typename F>
    void onServer(F&& f)
    {
        QMetaObject::invokeMethod(serverContext, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    bool setUp()
    {
        if (!config.isValid() || !local.isValid())
            return failed("no private folders");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        auto monitor = std::make_unique<platform::ManualNetworkPathMonitor>();
        network = monitor.get();
        if (!GBackEndConnectivity::installSharedMonitor(std::move(monitor)))
            return failed("connectivity monitor already installed");

        bytes.resize(kBytes);
        QRandomGenerator generator(11);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        sourcePath = local.filePath("payload.bin");
        QFile source(sourcePath);
        if (!source.open(QIODevice::WriteOnly) || source.write(bytes) != kBytes)
            return failed("cannot write the upload source");
        source.close();

        serverThread.start();
        serverContext = new QObject;
        serverContext->moveToThread(&serverThread);
        bool ok = false;
        std::shared_ptr<googleapi::OAuthState> state;
        onServer([&] {
            server = new fakedrive::FakeDriveServer;
            if (!server->listen())
                return;
            server->addAccount(email);
            downloadId = server->addFile(email, QJsonObject{{"name", "payload.bin"},
                                                            {"mimeType", "application/octet-stream"},
                                                            {"parents", QJsonArray{"root"}}});
            server->setContent(email, downloadId, bytes);
            baseUrl = server->baseUrl();
            googleapi::OAuthServiceConfiguration configuration{server->issuer(), server->authorizationEndpoint(),
                                                               server->tokenEndpoint()};
            auto request = googleapi::OAuthAuthorizationRequest::make(
                configuration, server->clientId(), std::nullopt, {fakedrive::kDriveScope, "email"},
                QUrl("com.googleusercontent.apps.x:/oauthredirect"));
            googleapi::OAuthTokenResponse tokens;
            token = server->issueAccessToken(email, 24 * 3600);
            tokens.accessToken = token;
            tokens.tokenType = "Bearer";
            tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(24 * 3600);
            tokens.refreshToken = server->issueRefreshToken(email);
            state = std::make_shared<googleapi::OAuthState>(request, tokens, email);
            ok = true;
        });
        if (!ok)
            return failed("fake Drive did not listen");

        // Signed in as a finished sign-in leaves it: listed, its state in the Secret Service.
        keychain = std::make_shared<KQKeychain>(
            std::nullopt, "dt-bench-transfer-" + QUuid::createUuid().toString(QUuid::Id128), false);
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

        GBackEndConnectivity::shared();
        network->setPath(platform::NetworkPath::Status::satisfied);
        network->waitUntilDelivered();
        if (!GDatabaseManager::areWeConnected())
            return failed("still offline");
        manager = GDatabaseManager::create(email, KQDriveInterface::AccountStore::of(*users),
                                           googleapi::Endpoints::loopback(baseUrl));
        GData record;
        record.identifier = downloadId;
        record.filename = "payload.bin";
        record.mimeType = "application/octet-stream";
        record.parentFolderID = "root";
        record.size = kBytes;
        manager->database().setData(downloadId, record);
        return true;
    }

    static bool failed(const char* why)
    {
        std::fprintf(stderr, "transfer set-up: %s\n", why);
        return false;
    }

    // The account's temporary copies; the suite leaves them, a run of 100 MiB copies must not.
    void removeTemporaryCopies()
    {
        const QString root = platform::TemporaryRoot::path();
        if (!root.isEmpty())
            QDir(root + QLatin1Char('/') + platform::TemporaryRoot::safeComponent(email)).removeRecursively();
    }

    void tearDown()
    {
        manager.reset();
        removeTemporaryCopies();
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

    // The Drive identifier of the uploaded file, empty on failure.
    QString uploadThroughManager()
    {
        std::vector<std::shared_ptr<platform::Progress>> progresses;
        manager->uploadAssets({QUrl::fromLocalFile(sourcePath)}, "root",
                              [&](std::shared_ptr<platform::Progress> progress) { progresses.push_back(progress); });
        if (progresses.size() != 1)
            return {};
        const bool done = spinUntil([&] {
            return manager->uploadOperationQueue().operationCount() == 0 && manager->dummyNewCreatedItem().isEmpty();
        });
        if (!done || progresses.front()->completedUnitCount() != kBytes)
            return {};
        for (const GData& record : manager->filterData("root", false)) {
            if (record.filename == "payload.bin" && record.identifier != downloadId && !record.isUploading)
                return record.identifier;
        }
        return {};
    }

    QString uploadRaw(QNetworkAccessManager& access)
    {
        QUrl url = baseUrl;
        url.setPath("/upload/drive/v3/files");
        url.setQuery("uploadType=media&fields=id");
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        QFile source(sourcePath);
        if (!source.open(QIODevice::ReadOnly))
            return {};
        QNetworkReply* reply = access.post(request, &source);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QString id = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200
            ? QJsonDocument::fromJson(reply->readAll()).object().value("id").toString()
            : QString();
        reply->deleteLater();
        return id;
    }

    // Bytes that arrived in the chosen folder.
    qint64 downloadThroughManager(const QString& folder)
    {
        std::vector<std::shared_ptr<platform::Progress>> progresses;
        std::atomic<bool> given = false;
        manager->downloadAsset(downloadId, QUrl::fromLocalFile(folder), std::nullopt, false,
                               [&](std::shared_ptr<platform::Progress> progress) {
                                   progresses.push_back(progress);
                                   given = true;
                               });
        if (!spinUntil([&] { return given.load(); }) || !progresses.front())
            return -1;
        if (!spinUntil([&] { return manager->downloadOperationQueue().operationCount() == 0; }))
            return -1;
        return QFileInfo(folder + "/payload.bin").size();
    }

    qint64 downloadRaw(QNetworkAccessManager& access)
    {
        QUrl url = baseUrl;
        url.setPath("/drive/v3/files/" + downloadId);
        url.setQuery("alt=media");
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply* reply = access.get(request);
        qint64 received = 0;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { received += reply->readAll().size(); });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        received += reply->readAll().size();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            received = -1;
        reply->deleteLater();
        return received;
    }

    void forget(const QString& id)
    {
        onServer([&] { server->deleteFile(email, id); });
        manager->database().removeData(id);
    }
};

TransferFixture* fixture = nullptr;

void BM_RawUpload(benchmark::State& state)
{
    QNetworkAccessManager access;
    for (auto _ : state) {
        const QString id = fixture->uploadRaw(access);
        state.PauseTiming();
        if (id.isEmpty()) {
            state.SkipWithError("raw upload failed");
            return;
        }
        fixture->forget(id);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_UploadThroughGDatabaseManager(benchmark::State& state)
{
    for (auto _ : state) {
        const QString id = fixture->uploadThroughManager();
        state.PauseTiming();
        if (id.isEmpty()) {
            state.SkipWithError("upload failed");
            return;
        }
        fixture->forget(id);
        fixture->removeTemporaryCopies();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_RawDownload(benchmark::State& state)
{
    QNetworkAccessManager access;
    for (auto _ : state) {
        if (fixture->downloadRaw(access) != kBytes) {
            state.SkipWithError("raw download failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_DownloadThroughGDatabaseManager(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        const qint64 arrived = fixture->downloadThroughManager(folder->path());
        state.PauseTiming();
        folder.reset();
        fixture->removeTemporaryCopies();
        if (arrived != kBytes) {
            state.SkipWithError("download failed");
            return;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

// Keeps each benchmark's mean wall time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || !fixture || run.error_occurred)
                continue;
            fixture->seconds[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
};

void printRatio(const char* what, const std::string& suite, const std::string& raw)
{
    const double suiteSeconds = fixture->seconds.count(suite) ? fixture->seconds.at(suite) : 0;
    const double rawSeconds = fixture->seconds.count(raw) ? fixture->seconds.at(raw) : 0;
    if (suiteSeconds <= 0 || rawSeconds <= 0)
        return;
    const double mebibytes = double(kBytes) / (1024 * 1024);
    std::printf("%s of 100 MiB: %.0f MiB/s through the manager, %.0f MiB/s raw, ratio %.2f\n", what,
                mebibytes / suiteSeconds, mebibytes / rawSeconds, suiteSeconds / rawSeconds);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;

    TransferFixture f;
    if (!f.setUp()) {
        f.tearDown();
        return 1;
    }
    fixture = &f;
    for (const auto& [name, function] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"BM_RawUpload", BM_RawUpload},
             {"BM_UploadThroughGDatabaseManager", BM_UploadThroughGDatabaseManager},
             {"BM_RawDownload", BM_RawDownload},
             {"BM_DownloadThroughGDatabaseManager", BM_DownloadThroughGDatabaseManager}}) {
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio("upload", "BM_UploadThroughGDatabaseManager", "BM_RawUpload");
    printRatio("download", "BM_DownloadThroughGDatabaseManager", "BM_RawDownload");
    fixture = nullptr;
    f.tearDown();
    benchmark::Shutdown();
    return 0;
}
