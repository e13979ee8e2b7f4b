// A 10,000-item folder listed through KQGoogleDrive from the loopback fake Drive, against
// a raw QNetworkAccessManager fetch of the same ten pages (same addresses, same token) in
// the same run. The server runs on its own thread so both sides pay the same serving cost
// and the difference is the client's: parsing, typed resources, item dictionaries.

#include "RawPageFetch.h"
#include "driveaccess/KQGoogleDrive.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kItems = 10000;
const QString kEmail = QStringLiteral("bench@example.com");
const QString kDriveScope = QStringLiteral("https://www.googleapis.com/auth/drive");

// Answers every authorize call at once, before returning, with the fixed token and no error, so
// the timed listings carry no sign-in cost.
class StaticSession : public googleapi::SignInSession {
public:
    explicit StaticSession(QString token) : token_(std::move(token)) {}
    void authorize(std::function<void(std::optional<QString>, std::optional<platform::Error>)> done) override
    {
        done(token_, std::nullopt);
    }
    QString grantedScope() const override { return kDriveScope; }
    std::optional<QString> lastAccessToken() const override { return token_; }

private:
    QString token_;
};

// The server and its files are made and used only on serverThread, through onServer; setUp fills
// pageUrls from the first listing, and RatioReporter writes the two second counts that main reads
// afterwards.
struct Fixture {
    QThread serverThread;
    QObject* serverContext = nullptr;
    fakedrive::FakeDriveServer* server = nullptr;
    QUrl baseUrl;
    QString token;
    QString folder;
    std::shared_ptr<KQGoogleDrive> drive;
    QList<QUrl> pageUrls;
    double listingSeconds = 0;
    double rawSeconds = 0;

    template <typename F>
    void onServer(F&& f)
    {
        // The blocking queued call runs f on the server thread and waits for it to finish, so
        // lambdas may capture locals by reference.
        QMetaObject::invokeMethod(serverContext, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    bool setUp()
    {
        // The thread is started before any blocking call, because a blocking call to a thread with
        // no running event loop would never return.
        serverThread.start();
        serverContext = new QObject;
        serverContext->moveToThread(&serverThread);
        bool ok = false;
        onServer([&] {
            server = new fakedrive::FakeDriveServer;
            // If listening fails, ok stays false and setUp fails; main still calls tearDown.
            if (!server->listen())
                return;
            server->addAccount(kEmail);
            token = server->issueAccessToken(kEmail, 24 * 3600);
            folder = server->addFile(kEmail, QJsonObject{{"name", "Big"},
                                                        {"mimeType", "application/vnd.google-apps.folder"},
                                                        {"parents", QJsonArray{"root"}}});
            for (int i = 0; i < kItems; ++i) {
                server->addFile(kEmail, QJsonObject{{"name", QStringLiteral("Document %1.pdf").arg(i)},
                                                    {"mimeType", "application/pdf"},
                                                    {"size", QString::number(1000 + i)},
                                                    {"starred", i % 7 == 0},
                                                    {"parents", QJsonArray{folder}}});
            }
            baseUrl = server->baseUrl();
            ok = true;
        });
        if (!ok)
            return false;
        // The client is built on this thread, not the server's, so the client's parsing work is
        // timed apart from the serving.
        drive = KQGoogleDrive::create({kDriveScope, "email"}, googleapi::Endpoints::loopback(baseUrl));
        drive->setAuthorization(std::make_shared<StaticSession>(token));

        // One listing to learn the ten page addresses the raw fetch will replay.
        onServer([&] { server->clearRequestLog(); });
        if (listOnce() != kItems)
            return false;
        onServer([&] {
            for (const auto& entry : server->requestLog()) {
                QUrl url = baseUrl;
                url.setPath(entry.path);
                // StrictMode keeps the logged query exactly as it was sent, so the raw fetch asks
                // for the same addresses.
                url.setQuery(entry.rawQuery, QUrl::StrictMode);
                pageUrls.append(url);
            }
        });
        // One logged request is expected per thousand items, rounded up: (10000 + 999) / 1000 =
        // 10; any other count fails set-up.
        return pageUrls.size() == (kItems + 999) / 1000;
    }

    // The client goes first, then the server is deleted on the thread that made it, and only after
    // that is the thread stopped and joined.
    void tearDown()
    {
        drive.reset();
        onServer([&] { delete server; });
        serverContext->deleteLater();
        serverThread.quit();
        serverThread.wait();
    }

    qsizetype listOnce()
    {
        QEventLoop loop;
        // The count stays -1 when the callback reports an error, so any failure reads as a wrong
        // count to callers.
        qsizetype count = -1;
        drive->fetchFileList(folder, [&](QList<KQItemDictionary> items, std::optional<platform::Error> error) {
            count = error ? -1 : items.size();
            loop.quit();
        });
        // Spins this thread's events until the callback quits the loop; the callback's captures
        // are locals that stay alive for that long.
        loop.exec();
        return count;
    }

    // A negative result means the raw fetch failed, as BM_RawPageFetch checks.
    qint64 rawOnce(QNetworkAccessManager& manager) { return fetchPagesRaw(manager, pageUrls, token); }
};

Fixture* fixture = nullptr;

void BM_ListingThroughKQGoogleDrive(benchmark::State& state)
{
    for (auto _ : state) {
        const qsizetype count = fixture->listOnce();
        if (count != kItems) {
            state.SkipWithError("listing failed");
            return;
        }
    }
    // Both sides report the same 10,000 items per iteration, so their items-per-second figures
    // compare directly.
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_RawPageFetch(benchmark::State& state)
{
    QNetworkAccessManager manager;
    for (auto _ : state) {
        if (fixture->rawOnce(manager) < 0) {
            state.SkipWithError("raw fetch failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// Keeps each benchmark's mean wall time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregate rows are skipped, and so are runs with no iterations, such as one stopped
            // by SkipWithError, so that neither overwrites a figure.
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            // The adjusted real time is per iteration in the run's unit; for milliseconds it is
            // divided by 1e3, so 120 ms becomes 0.12 s.
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // Runs are matched by part of their name, so a benchmark whose name holds both words
            // would count as the listing.
            if (run.benchmark_name().find("KQGoogleDrive") != std::string::npos)
                fixture->listingSeconds = seconds;
            else if (run.benchmark_name().find("Raw") != std::string::npos)
                fixture->rawSeconds = seconds;
        }
    }
};

}  // namespace

BENCHMARK(BM_RawPageFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ListingThroughKQGoogleDrive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture f;
    // The pointer is set before set-up, because the reporter and both benchmarks read it.
    fixture = &f;
    if (!f.setUp()) {
        std::fprintf(stderr, "could not set up the fake Drive listing\n");
        f.tearDown();
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratio is printed only when both benchmarks ran; for example, 0.13 s against 0.10 s gives
    // 1.30, just at the target.
    if (f.listingSeconds > 0 && f.rawSeconds > 0) {
        std::printf("listing: %.0f items/s, raw fetch: %.0f items/s, ratio %.2f (target <= 1.30)\n",
                    kItems / f.listingSeconds, kItems / f.rawSeconds, f.listingSeconds / f.rawSeconds);
    }
    f.tearDown();
    benchmark::Shutdown();
    return 0;
}
