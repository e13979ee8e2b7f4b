// Whole-file transfers through GDatabaseManager against the loopback fake Drive: a 100 MiB
// upload (placeholder, queued resumable upload read from the file in place, replacement)
// and a 100 MiB download (queued fetch into the item's Download folder, copy to the chosen
// folder), each against a raw QNetworkAccessManager transfer of the same bytes in the same
// run. The server runs on its own thread so both sides pay the same serving cost. During
// each manager transfer a 10 ms timer on the main thread measures the longest stall of the
// event loop. Last, a 1 GiB download and upload through the manager against a fake Drive in
// a child process (so its copy of the bytes is not counted) give the peak memory of this
// process, which must not grow with the file.

#include "BenchSupport.h"
#include "BenchWatch.h"
#include "PairedRatio.h"
#include "datalayer/GDatabaseManager.h"
#include "driveaccess/AuthStateCodable.h"
#include "platform/TemporaryRoot.h"
#include "tools/fakedrive/FakeDriveServer.h"
#include "tools/fakedrive/SignedInState.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// 100 MiB is 104,857,600 bytes, a multiple of 4, so filling bytes.size() / 4 quint32 words writes
// every byte of the payload.
constexpr qint64 kBytes = 100LL * 1024 * 1024;
// 1 GiB is exactly 128 of the 8 MiB pieces written in measureLargeTransfers, so that loop ends on
// the exact size.
constexpr qint64 kLargeBytes = 1024LL * 1024 * 1024;
// Five minutes, the limit for each spinUntil wait on a manager transfer; a transfer that takes
// longer counts as failed.
constexpr int kTransferTimeoutMs = 300'000;
// main runs as the child fake Drive only when this is argv[1] and exactly one more argument, the
// size, follows.
constexpr const char* kServeOption = "--serve-fake-drive";

// Starts the process's peak figure again from its current size.
bool resetPeakMemory()
{
    // Writing "5" to clear_refs makes Linux reset the peak resident size (VmHWM) to the current
    // resident size; true only when the file opens and the single byte is written.
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Holds one 100 MiB payload both as a local file and as content of a file on the fake Drive, plus
// the timings and stall watches that main prints after the benchmarks.
struct TransferFixture : BenchAccount {
    TransferFixture() : BenchAccount("transfer") {}

    QTemporaryDir local;
    QString sourcePath;  // the 100 MiB file to upload
    // The payload kept in memory; setUp writes it to sourcePath and gives it to the server as the
    // download's content.
    QByteArray bytes;
    QString downloadId;  // the same bytes on Drive, in the mirror
    // Seconds per iteration keyed by benchmark function name, filled by RatioReporter and read by
    // printRatio.
    std::map<std::string, double> seconds;
    // Stays 0 when the paired benchmark produced no ratios; main prints the paired line only when
    // it is above 0.
    double pairedUploadRatio = 0;  // median of the paired uploads' throughput ratios
    StallWatch uploadStalls;
    StallWatch downloadStalls;
    // The same watch over the raw transfers: what the machine alone costs the event loop.
    StallWatch rawUploadStalls;
    StallWatch rawDownloadStalls;

    bool setUp()
    {
        if (!local.isValid())
            return failed("no private folders");
        bytes.resize(kBytes);
        // A fixed seed gives the same payload bytes on every run.
        QRandomGenerator generator(11);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        sourcePath = local.filePath("payload.bin");
        QFile source(sourcePath);
        // A short write fails the setup, since every benchmark checks for exactly kBytes.
        if (!source.open(QIODevice::WriteOnly) || source.write(bytes) != kBytes)
            return failed("cannot write the upload source");
        source.close();

        // The callback seeds the server; downloadId is captured by reference so it is known after
        // setUp returns.
        const bool ready = BenchAccount::setUp([&](fakedrive::FakeDriveServer& drive) {
            downloadId = drive.addFile(email, QJsonObject{{"name", "payload.bin"},
                                                          {"mimeType", "application/octet-stream"},
                                                          {"parents", QJsonArray{"root"}}});
            drive.setContent(email, downloadId, bytes);
        });
        if (!ready)
            return false;
        // The manager's database must already hold this record: downloadThroughManager finds the
        // arrived file by the record's filename.
        GData record;
        record.identifier = downloadId;
        record.filename = "payload.bin";
        record.mimeType = "application/octet-stream";
        record.parentFolderID = "root";
        record.size = kBytes;
        manager->database().setData(downloadId, record);
        return true;
    }

    // The account's temporary folder; a finished transfer leaves nothing there, a failed run might.
    void removeTemporaryCopies()
    {
        // An empty root means there is nothing to remove; otherwise only this account's folder,
        // named by safeComponent(email), is deleted.
        const QString root = platform::TemporaryRoot::path();
        if (!root.isEmpty())
            QDir(root + QLatin1Char('/') + platform::TemporaryRoot::safeComponent(email)).removeRecursively();
    }

    void tearDown()
    {
        // The manager goes first, then its account's temporary folder, then the base fixture.
        manager.reset();
        removeTemporaryCopies();
        BenchAccount::tearDown();
    }

    // The Drive identifier of the uploaded file, empty on failure.
    static QString uploadThroughManager(GDatabaseManager& manager, const QString& path, qint64 size,
                                        const QString& existing)
    {
        // One local URL should yield exactly one Progress; any other count returns an empty
        // identifier at once.
        std::vector<std::shared_ptr<platform::Progress>> progresses;
        manager.uploadAssets({QUrl::fromLocalFile(path)}, "root",
                             [&](std::shared_ptr<platform::Progress> progress) { progresses.push_back(progress); });
        if (progresses.size() != 1)
            return {};
        // Done only when the queue is empty and no placeholder item remains, and the progress must
        // then report exactly size bytes.
        const bool done = spinUntil(
            [&] {
                return manager.uploadOperationQueue().operationCount() == 0 && manager.dummyNewCreatedItem().isEmpty();
            },
            kTransferTimeoutMs);
        if (!done || progresses.front()->completedUnitCount() != size)
            return {};
        // The payload file and the Drive file already there share the name "payload.bin", so the
        // existing identifier is excluded and records still uploading are skipped; the first other
        // match is the new upload.
        const QString name = QFileInfo(path).fileName();
        for (const GData& record : manager.filterData("root", false)) {
            if (record.filename == name && record.identifier != existing && !record.isUploading)
                return record.identifier;
        }
        return {};
    }

    // The stall watch brackets only the transfer, so the stalls belong to the manager upload
    // alone.
    QString uploadThroughManager()
    {
        uploadStalls.start();
        const QString id = uploadThroughManager(*manager, sourcePath, kBytes, downloadId);
        uploadStalls.stop();
        return id;
    }

    QString uploadRaw(QNetworkAccessManager& access)
    {
        rawUploadStalls.start();
        const QString id = uploadRawUnwatched(access);
        rawUploadStalls.stop();
        return id;
    }

    // A single media POST streamed from the file. The QFile is local, but loop.exec() returns only
    // after the reply finishes, so the file stays open for the whole body. Anything but 200 gives
    // an empty identifier.
    QString uploadRawUnwatched(QNetworkAccessManager& access)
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
    static qint64 downloadThroughManager(GDatabaseManager& manager, const QString& id, const QString& folder)
    {
        std::vector<std::shared_ptr<platform::Progress>> progresses;
        // The first wait ends once the manager has handed over the Progress, the second once its
        // download queue has drained.
        std::atomic<bool> given = false;
        manager.downloadAsset(id, QUrl::fromLocalFile(folder), std::nullopt, false,
                              [&](std::shared_ptr<platform::Progress> progress) {
                                  progresses.push_back(progress);
                                  given = true;
                              });
        if (!spinUntil([&] { return given.load(); }, kTransferTimeoutMs) || !progresses.front())
            return -1;
        if (!spinUntil([&] { return manager.downloadOperationQueue().operationCount() == 0; }, kTransferTimeoutMs))
            return -1;
        // A missing file reports size 0, not -1, so the caller's comparison with the expected size
        // catches that case too.
        return QFileInfo(folder + "/" + manager.data(id)->filename).size();
    }

    qint64 downloadThroughManager(const QString& folder)
    {
        downloadStalls.start();
        const qint64 arrived = downloadThroughManager(*manager, downloadId, folder);
        downloadStalls.stop();
        return arrived;
    }

    qint64 downloadRaw(QNetworkAccessManager& access)
    {
        rawDownloadStalls.start();
        const qint64 received = downloadRawUnwatched(access);
        rawDownloadStalls.stop();
        return received;
    }

    // A GET with alt=media. Draining on each readyRead keeps the reply from buffering the whole
    // file; the readAll after finished picks up what arrived last. A non-200 status gives -1 even
    // if bytes were counted.
    qint64 downloadRawUnwatched(QNetworkAccessManager& access)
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

    // Deletes the file on the server (through onServer) and drops its record from the manager.
    // Without the second step a later uploadThroughManager could find this payload.bin again and
    // return its stale identifier.
    void forget(const QString& id)
    {
        onServer([&] { server->deleteFile(email, id); });
        manager->database().removeData(id);
    }
};

TransferFixture* fixture = nullptr;

// Cleanup runs with timing paused, so only the POST itself is measured.
void BM_RawUpload(benchmark::State& state)
{
    QNetworkAccessManager access;
    for (auto _ : state) {
        const QString id = fixture->uploadRaw(access);
        // Timing stays paused on the error path, where the benchmark returns at once.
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
        // Each iteration starts with an empty temporary folder for the account.
        fixture->removeTemporaryCopies();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

// The two uploads above run in separate phases, seconds apart, and on this kind of machine the
// same transfer can run at one speed in one phase and another in the next. Here each iteration
// uploads raw and through the manager back to back, in turn first, so both sides of every pair
// meet the same conditions; the median of the pairs' throughput ratios is the figure.
void BM_UploadPairedWithRawUpload(benchmark::State& state)
{
    QNetworkAccessManager access;
    QString id;
    // The three callbacks are the manager side, the raw side and the cleanup. Both sides write the
    // one id, which the cleanup forgets.
    const std::vector<double> ratios = pairedTimeRatios(
        state,
        [&] {
            id = TransferFixture::uploadThroughManager(*fixture->manager, fixture->sourcePath, kBytes,
                                                       fixture->downloadId);
            return !id.isEmpty();
        },
        [&] {
            id = fixture->uploadRawUnwatched(access);
            return !id.isEmpty();
        },
        [&] {
            fixture->forget(id);
            fixture->removeTemporaryCopies();
        });
    // No ratios leaves pairedUploadRatio at 0, so main prints no paired line.
    if (ratios.empty())
        return;
    // As a throughput ratio: the raw side's time over the manager's.
    fixture->pairedUploadRatio = 1 / ratios[(ratios.size() - 1) / 2];
    state.counters["median_ratio"] = fixture->pairedUploadRatio;
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_RawDownload(benchmark::State& state)
{
    QNetworkAccessManager access;
    for (auto _ : state) {
        // Exactly kBytes is required; -1 (non-200) or a short count ends the benchmark.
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
        // A fresh folder per iteration, created and deleted with timing paused, so no earlier copy
        // sits where the file arrives.
        state.PauseTiming();
        auto folder = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        const qint64 arrived = fixture->downloadThroughManager(folder->path());
        state.PauseTiming();
        // Deleting the folder removes the downloaded 100 MiB before the next iteration.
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
    // Aggregate rows, runs with no iterations, failed runs and runs before the fixture exists are
    // skipped. GetAdjustedRealTime is per iteration in the run's unit; dividing by the unit's
    // multiplier gives seconds, e.g. 500 ms / 1e3 = 0.5 s.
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
    // A benchmark that was skipped or failed has no entry, and then no line is printed.
    const double suiteSeconds = fixture->seconds.count(suite) ? fixture->seconds.at(suite) : 0;
    const double rawSeconds = fixture->seconds.count(raw) ? fixture->seconds.at(raw) : 0;
    if (suiteSeconds <= 0 || rawSeconds <= 0)
        return;
    // Throughputs are 100 MiB over each side's seconds, e.g. raw 0.5 s gives 200 MiB/s. The ratio
    // is raw time over manager time: 0.5 s against 0.625 s gives 0.80.
    const double mebibytes = double(kBytes) / (1024 * 1024);
    std::printf("%s of 100 MiB: %.0f MiB/s through the manager, %.0f MiB/s raw, throughput ratio %.2f "
                "(at least 0.8)\n",
                what, mebibytes / suiteSeconds, mebibytes / rawSeconds, rawSeconds / suiteSeconds);
}

void printStalls()
{
    // The managed transfers' figures, with each watch's runs listed; the raw ones come next for
    // comparison.
    std::printf("longest main event loop stall: %lld ms during the upload (runs: %s), %lld ms during the download "
                "(runs: %s) (10 ms timer lateness, at most 50)\n",
                static_cast<long long>(fixture->uploadStalls.longestMs()), qPrintable(fixture->uploadStalls.runs()),
                static_cast<long long>(fixture->downloadStalls.longestMs()), qPrintable(fixture->downloadStalls.runs()));
    std::printf("the same watch over the raw transfers: %lld ms during the upload, %lld ms during the download\n",
                static_cast<long long>(fixture->rawUploadStalls.longestMs()),
                static_cast<long long>(fixture->rawDownloadStalls.longestMs()));
}

// The child's side: a fake Drive holding one file of `size` bytes for a new account. Prints
// one JSON line (address, account, file, signed-in state) and serves until killed.
int serveFakeDrive(int argc, char** argv, qint64 size)
{
    // Runs in the child process only, so the 1 GiB content it holds is not part of the parent's
    // memory.
    QCoreApplication app(argc, argv);
    fakedrive::FakeDriveServer server;
    server.setMaxBodySize(size + 1024 * 1024);  // its default stops well short of 1 GiB
    if (!server.listen())
        return 1;
    // A fresh UUID in the address keeps each run's account separate.
    const QString email = "large-" + QUuid::createUuid().toString(QUuid::Id128) + "@example.com";
    server.addAccount(email);
    QByteArray bytes(size, Qt::Uninitialized);
    // The fill covers every byte because 1 GiB is a multiple of 4.
    QRandomGenerator(13).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    const QString id = server.addFile(
        email, QJsonObject{{"name", "large.bin"}, {"mimeType", "application/octet-stream"}, {"parents", QJsonArray{"root"}}});
    server.setContent(email, id, bytes);
    bytes.clear();
    // The signed-in state goes as base64 of its JSON so it fits inside one JSON string; the parent
    // decodes it with fromBase64.
    const auto state = fakedrive::signedInState(server, email, 24 * 3600);
    const QJsonObject hello{{"baseUrl", server.baseUrl().toString()},
                            {"email", email},
                            {"fileId", id},
                            {"state", QString::fromLatin1(state->toJson().toBase64())}};
    // One compact line ending in a newline, flushed at once, because the parent reads until it
    // sees that newline.
    std::printf("%s\n", QJsonDocument(hello).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return app.exec();
}

// 1 GiB down and up through a manager of its own, against the fake Drive of a child process;
// prints this process's peak memory during each against its size just before.
bool measureLargeTransfers(TransferFixture& f, const char* program)
{
    // Stderr is forwarded to this process; stdout is kept for the hello line.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(program), {kServeOption, QString::number(kLargeBytes)});
    QByteArray line;
    QDeadlineTimer ready(120'000);
    // Polls one second at a time for up to two minutes, stopping early if the child exits; a
    // partial or unparsable line gives an empty object and the measurement is abandoned.
    while (!line.contains('\n') && !ready.hasExpired() && child.state() != QProcess::NotRunning) {
        if (child.waitForReadyRead(1000))
            line += child.readAll();
    }
    const QJsonObject hello = QJsonDocument::fromJson(line.trimmed()).object();
    if (hello.isEmpty()) {
        std::fprintf(stderr, "large transfers: the fake Drive process did not start\n");
        return false;
    }
    const QString email = hello.value("email").toString();
    const QString fileId = hello.value("fileId").toString();
    const QByteArray state = QByteArray::fromBase64(hello.value("state").toString().toLatin1());
    // Every exit after the hello line goes through here, so the child is killed and reaped, and
    // the result is passed through unchanged.
    const auto finish = [&](bool ok) {
        child.kill();
        child.waitForFinished();
        return ok;
    };

    // Signed in beside the benchmark's own account.
    std::atomic<bool> stored = false;
    // The child's signed-in state is stored under the new address; the wait ends when the keychain
    // calls back, whatever the status.
    f.keychain->set(AuthStateCodable{state}, email,
                    [&](bool, KQKeychain::Status) { stored = true; });
    if (!spinUntil([&] { return stored.load(); }))
        return finish(false);
    // Both addresses are listed, so the benchmark's own account stays signed in beside the new
    // one.
    f.users->userDefaults().setStringList(KQAuthUsers::kUsersKey, QStringList{f.email, email});
    // A manager for the new account, whose loopback endpoints point at the child's address.
    auto manager = GDatabaseManager::create(email, KQDriveInterface::AccountStore::of(*f.users),
                                            googleapi::Endpoints::loopback(QUrl(hello.value("baseUrl").toString())));
    // As in setUp, the record must be there before the download, which finds the arrived file by
    // its filename.
    GData record;
    record.identifier = fileId;
    record.filename = "large.bin";
    record.mimeType = "application/octet-stream";
    record.parentFolderID = "root";
    record.size = kLargeBytes;
    manager->database().setData(fileId, record);

    // The file to upload, written in pieces so the benchmark does not hold it either.
    const QString source = f.local.filePath("large-upload.bin");
    {
        // One 8 MiB piece, seed 17, written 128 times; the file closes at the end of the block,
        // before the upload reads it.
        QFile file(source);
        QByteArray piece(8 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(17).fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
        if (!file.open(QIODevice::WriteOnly))
            return finish(false);
        for (qint64 written = 0; written < kLargeBytes; written += piece.size())
            file.write(piece);
    }

    // Converts the KiB figures to MiB, e.g. 2048 KiB is 2 MiB.
    const auto mebibytes = [](qint64 kib) { return double(kib) / 1024; };
    QTemporaryDir chosen;
    // Resetting the peak first makes VmHWM after the transfer the highest size during it alone;
    // growth is that peak minus the size read just before.
    resetPeakMemory();
    const qint64 idleDownload = statusKiB("VmRSS");
    const qint64 arrived = TransferFixture::downloadThroughManager(*manager, fileId, chosen.path());
    const qint64 peakDownload = statusKiB("VmHWM");
    // The downloaded gigabyte is deleted before the upload measurement starts.
    QFile::remove(chosen.filePath("large.bin"));

    resetPeakMemory();
    const qint64 idleUpload = statusKiB("VmRSS");
    // The Drive file is excluded by identifier; its name, large.bin, also differs from the
    // source's.
    const QString uploaded = TransferFixture::uploadThroughManager(*manager, source, kLargeBytes, fileId);
    const qint64 peakUpload = statusKiB("VmHWM");
    QFile::remove(source);

    if (arrived == kLargeBytes)
        std::printf("1 GiB download: peak memory %.0f MiB, idle %.0f MiB, growth %.0f MiB (at most 64)\n",
                    mebibytes(peakDownload), mebibytes(idleDownload), mebibytes(peakDownload - idleDownload));
    else
        std::fprintf(stderr, "1 GiB download failed\n");
    if (!uploaded.isEmpty())
        std::printf("1 GiB upload: peak memory %.0f MiB, idle %.0f MiB, growth %.0f MiB (at most 64)\n",
                    mebibytes(peakUpload), mebibytes(idleUpload), mebibytes(peakUpload - idleUpload));
    else
        std::fprintf(stderr, "1 GiB upload failed\n");

    // Cleanup: the manager is dropped first, then the new account's temporary folder and its
    // keychain entry are removed.
    manager.reset();
    const QString root = platform::TemporaryRoot::path();
    if (!root.isEmpty())
        QDir(root + QLatin1Char('/') + platform::TemporaryRoot::safeComponent(email)).removeRecursively();
    std::atomic<bool> removed = false;
    f.keychain->removeObject(email, [&](bool, KQKeychain::Status) { removed = true; });
    spinUntil([&] { return removed.load(); });
    // True only when both 1 GiB transfers succeeded; the child is killed either way.
    return finish(arrived == kLargeBytes && !uploaded.isEmpty());
}

}  // namespace

int main(int argc, char** argv)
{
    // The child mode: argv[2] is the size in bytes.
    if (argc == 3 && std::strcmp(argv[1], kServeOption) == 0)
        return serveFakeDrive(argc, argv, QByteArray(argv[2]).toLongLong());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;

    TransferFixture f;
    if (!f.setUp()) {
        f.tearDown();
        return 1;
    }
    fixture = &f;
    // The four phase benchmarks each run exactly three iterations on wall time.
    for (const auto& [name, function] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"BM_RawUpload", BM_RawUpload},
             {"BM_UploadThroughGDatabaseManager", BM_UploadThroughGDatabaseManager},
             {"BM_RawDownload", BM_RawDownload},
             {"BM_DownloadThroughGDatabaseManager", BM_DownloadThroughGDatabaseManager}}) {
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    }
    // Manual time lets the paired benchmark set each iteration's time itself; it runs six
    // iterations.
    benchmark::RegisterBenchmark("BM_UploadPairedWithRawUpload", BM_UploadPairedWithRawUpload)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio("upload", "BM_UploadThroughGDatabaseManager", "BM_RawUpload");
    if (f.pairedUploadRatio > 0)
        std::printf("upload paired with the raw POST: median throughput ratio %.2f (at least 0.8)\n",
                    f.pairedUploadRatio);
    printRatio("download", "BM_DownloadThroughGDatabaseManager", "BM_RawDownload");
    printStalls();
    // The program relaunches itself through argv[0] as the child. A failed large measurement makes
    // the exit code 1 even when every benchmark ran.
    const bool large = measureLargeTransfers(f, argv[0]);
    // The reporter has finished by now, so nothing reads the fixture once it is torn down.
    fixture = nullptr;
    f.tearDown();
    benchmark::Shutdown();
    return large ? 0 : 1;
}
