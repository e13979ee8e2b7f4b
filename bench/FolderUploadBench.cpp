// A folder of 200 small files uploaded through GDatabaseManager::uploadAssets (as the window
// sends a chosen or dropped folder) against the loopback fake Drive, paired with a raw
// baseline in the same run: one folder create and 200 multipart POSTs of the same files on one
// QNetworkAccessManager. Each run is measured twice: on loopback as it is, and with every answer
// held back 20 ms, as a round trip on a real network, where each request a file waits for
// costs as much as the transfer of a small file. Prints the Drive requests the upload sends
// per file besides the folder's own (at most 1.05) and the median time ratio to the raw POSTs.

#include "BenchSupport.h"
#include "PairedRatio.h"
#include "datalayer/GDatabaseManager.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int kFiles = 200;
constexpr qsizetype kFileBytes = 2048;
constexpr int kTimeoutMs = 300'000;

struct FolderUploadFixture : BenchAccount {
    FolderUploadFixture() : BenchAccount("folder-upload") {}

    QTemporaryDir local;
    int folders = 0;
    QString folderPath;  // the folder of this pair, fresh for each
    std::map<int, double> medianRatio;  // by latency
    std::map<int, double> requestsPerFile;
    std::map<int, int> tokenRequests;  // change tokens asked for after the files, not counted above

    // A fresh folder of small files with bytes of their own.
    bool makeFolder()
    {
        folderPath = local.filePath(QString("Batch %1").arg(++folders));
        if (!QDir().mkpath(folderPath))
            return false;
        QByteArray bytes(kFileBytes, Qt::Uninitialized);
        for (int i = 0; i < kFiles; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            QFile file(folderPath + QString("/page %1.txt").arg(i));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return false;
        }
        return true;
    }

    int filesIn(const QString& folderName)
    {
        int count = 0;
        onServer([&] {
            const QString root = server->file(email, "root").value("id").toString();
            for (const QString& id : server->childrenOf(email, root)) {
                if (server->file(email, id).value("name").toString() == folderName)
                    count = int(server->childrenOf(email, id).size());
            }
        });
        return count;
    }

    bool uploadThroughManager()
    {
        // The progresses are kept, as the window keeps them: an upload nobody holds ends.
        std::vector<std::shared_ptr<platform::Progress>> progresses;
        manager->uploadAssets({QUrl::fromLocalFile(folderPath)}, "root",
                              [&](std::shared_ptr<platform::Progress> progress) { progresses.push_back(progress); });
        const bool done = spinUntil(
            [&] { return manager->unfinishedUploadCount() == 0 && manager->dummyNewCreatedItem().isEmpty(); },
            kTimeoutMs);
        return done && filesIn(QDir(folderPath).dirName()) == kFiles;
    }

    QNetworkRequest request(const QString& path, const QString& query) const
    {
        QUrl url = baseUrl;
        url.setPath(path);
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        return request;
    }

    // The folder, then all its files at once; the manager's uploads share their connections too.
    bool uploadRaw(QNetworkAccessManager& access)
    {
        QNetworkRequest create = request("/drive/v3/files", "fields=id");
        create.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const QJsonObject folder{{"name", QDir(folderPath).dirName() + " raw"},
                                 {"mimeType", "application/vnd.google-apps.folder"},
                                 {"parents", QJsonArray{"root"}}};
        QNetworkReply* reply = access.post(create, QJsonDocument(folder).toJson(QJsonDocument::Compact));
        if (!spinUntil([&] { return reply->isFinished(); }, kTimeoutMs))
            return false;
        const QString parent = QJsonDocument::fromJson(reply->readAll()).object().value("id").toString();
        reply->deleteLater();
        if (parent.isEmpty())
            return false;
        int answered = 0;
        int created = 0;
        for (int i = 0; i < kFiles; ++i) {
            QFile file(folderPath + QString("/page %1.txt").arg(i));
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QJsonObject metadata{{"name", QString("page %1.txt").arg(i)}, {"parents", QJsonArray{parent}}};
            QByteArray body = "--b\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n"
                + QJsonDocument(metadata).toJson(QJsonDocument::Compact)
                + "\r\n--b\r\nContent-Type: text/plain\r\n\r\n" + file.readAll() + "\r\n--b--\r\n";
            QNetworkRequest post = request("/upload/drive/v3/files", "uploadType=multipart&fields=id");
            post.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/related; boundary=b");
            QNetworkReply* sent = access.post(post, body);
            QObject::connect(sent, &QNetworkReply::finished, sent, [&answered, &created, sent] {
                ++answered;
                created += sent->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
                sent->deleteLater();
            });
        }
        return spinUntil([&] { return answered == kFiles; }, kTimeoutMs) && created == kFiles;
    }

    // Every answer held back `ms`, or none.
    void holdAnswers(int ms)
    {
        onServer([&] {
            server->clearFaults();
            if (ms > 0) {
                fakedrive::Fault wait;
                wait.status = 200;
                wait.latencyMs = ms;
                wait.count = 1'000'000;
                server->injectFault("", "", wait);
            }
        });
    }

    // The requests the manager's side sent to make the folder and its files: reservations,
    // creates and look-ups. Drops the log.
    void countRequests(int latency)
    {
        int sent = 0;
        int tokens = 0;
        onServer([&] {
            for (const auto& entry : server->requestLog()) {
                sent += entry.path.endsWith("/generateIds") || entry.path == "/upload/drive/v3/files"
                    || (entry.method == "POST" && entry.path == "/drive/v3/files")
                    || (entry.method == "GET" && entry.path.startsWith("/drive/v3/files/")
                        && entry.path != "/drive/v3/files/root");
                tokens += entry.path.endsWith("/startPageToken");
            }
            server->clearRequestLog();
        });
        const int foldersOwn = 2;  // its reservation and its create
        requestsPerFile[latency] = std::max(requestsPerFile[latency], double(sent - foldersOwn) / kFiles);
        tokenRequests[latency] = std::max(tokenRequests[latency], tokens);
    }
};

FolderUploadFixture* fixture = nullptr;

void BM_FolderOf200PairedWithRawPosts(benchmark::State& state)
{
    const int latency = int(state.range(0));
    QNetworkAccessManager access;
    fixture->holdAnswers(latency);
    int sides = 0;
    const std::vector<double> ratios = pairedTimeRatios(
        state,
        [&] {
            fixture->onServer([&] { fixture->server->clearRequestLog(); });
            const bool ok = fixture->uploadThroughManager();
            fixture->countRequests(latency);
            return ok;
        },
        [&] { return fixture->uploadRaw(access); },
        [&] {
            // Both sides of a pair send the same files; each pair has a fresh folder.
            if (++sides % 2 == 0 && !fixture->makeFolder())
                state.SkipWithError("cannot write the folder");
        });
    fixture->holdAnswers(0);
    if (ratios.empty())
        return;
    fixture->medianRatio[latency] = ratios[(ratios.size() - 1) / 2];
    state.counters["median_time_ratio"] = fixture->medianRatio[latency];
    state.counters["requests_per_file"] = fixture->requestsPerFile[latency];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FolderUploadFixture f;
    if (!f.local.isValid() || !f.setUp([](fakedrive::FakeDriveServer&) {}) || !f.makeFolder()) {
        f.tearDown();
        return 1;
    }
    fixture = &f;
    benchmark::RegisterBenchmark("BM_FolderOf200PairedWithRawPosts", BM_FolderOf200PairedWithRawPosts)
        ->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [latency, ratio] : f.medianRatio) {
        std::printf("folder of %d files of %lld bytes, answers held %d ms: %.3f Drive requests per file besides the "
                    "folder's own (at most 1.05; %d change tokens asked for after them), median time ratio %.2f to "
                    "raw multipart POSTs\n",
                    kFiles, static_cast<long long>(kFileBytes), latency, f.requestsPerFile[latency],
                    f.tokenRequests[latency], ratio);
    }
    const bool ok = !f.medianRatio.empty();
    fixture = nullptr;
    f.manager.reset();
    f.tearDown();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
