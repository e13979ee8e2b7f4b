// Whole-file transfers through GDatabaseManager against the loopback fake Drive: a 100 MiB
// upload (copy into the upload folder, placeholder, queued resumable upload, replacement)
// and a 100 MiB download (queued fetch into the item's Download folder, copy to the chosen
// folder), each against a raw QNetworkAccessManager transfer of the same bytes in the same
// run. The server runs on its own thread so both sides pay the same serving cost.

#include "BenchSupport.h"
#include "datalayer/GDatabaseManager.h"
#include "platform/TemporaryRoot.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QCoreApplication>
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

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr qint64 kBytes = 100LL * 1024 * 1024;
constexpr int kTransferTimeoutMs = 300'000;

struct TransferFixture : BenchAccount {
    TransferFixture() : BenchAccount("transfer") {}

    QTemporaryDir local;
    QString sourcePath;  // the 100 MiB file to upload
    QByteArray bytes;
    QString downloadId;  // the same bytes on Drive, in the mirror
    std::map<std::string, double> seconds;

    bool setUp()
    {
        if (!local.isValid())
            return failed("no private folders");
        bytes.resize(kBytes);
        QRandomGenerator generator(11);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        sourcePath = local.filePath("payload.bin");
        QFile source(sourcePath);
        if (!source.open(QIODevice::WriteOnly) || source.write(bytes) != kBytes)
            return failed("cannot write the upload source");
        source.close();

        const bool ready = BenchAccount::setUp([&](fakedrive::FakeDriveServer& drive) {
            downloadId = drive.addFile(email, QJsonObject{{"name", "payload.bin"},
                                                          {"mimeType", "application/octet-stream"},
                                                          {"parents", QJsonArray{"root"}}});
            drive.setContent(email, downloadId, bytes);
        });
        if (!ready)
            return false;
        GData record;
        record.identifier = downloadId;
        record.filename = "payload.bin";
        record.mimeType = "application/octet-stream";
        record.parentFolderID = "root";
        record.size = kBytes;
        manager->database().setData(downloadId, record);
        return true;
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
        BenchAccount::tearDown();
    }

    // The Drive identifier of the uploaded file, empty on failure.
    QString uploadThroughManager()
    {
        std::vector<std::shared_ptr<platform::Progress>> progresses;
        manager->uploadAssets({QUrl::fromLocalFile(sourcePath)}, "root",
                              [&](std::shared_ptr<platform::Progress> progress) { progresses.push_back(progress); });
        if (progresses.size() != 1)
            return {};
        const bool done = spinUntil(
            [&] {
                return manager->uploadOperationQueue().operationCount() == 0 &&
                       manager->dummyNewCreatedItem().isEmpty();
            },
            kTransferTimeoutMs);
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
        if (!spinUntil([&] { return given.load(); }, kTransferTimeoutMs) || !progresses.front())
            return -1;
        if (!spinUntil([&] { return manager->downloadOperationQueue().operationCount() == 0; }, kTransferTimeoutMs))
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
