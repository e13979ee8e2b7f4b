// GDatabaseManager at scale. A 10,000-item folder listed with a forced refresh through the
// manager of a signed-in account on the loopback fake Drive, against a raw
// QNetworkAccessManager fetch of the same pages (same addresses, same token) in the same
// run; the server runs on its own thread so both sides pay the same serving cost. Then a
// 100,000-item mirror: heap bytes per mirrored item and the time to build every row.

#include "BenchSupport.h"
#include "MirrorRecords.h"
#include "PairedRatio.h"
#include "RawPageFetch.h"
#include "datalayer/GDatabase.h"
#include "datalayer/GDatabaseManager.h"
#include "datalayer/KQProviderItem.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QNetworkAccessManager>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFolderItems = 10'000;
constexpr int kMirrorItems = 100'000;
constexpr int kMirrorFolders = 1'000;

struct ListingFixture : BenchAccount {
    ListingFixture() : BenchAccount("listing") {}

    QString folder;
    QList<QUrl> pageUrls;
    double managerSeconds = 0;
    double rawSeconds = 0;
    double pairedRatio = 0;

    bool setUp()
    {
        const bool ready = BenchAccount::setUp([&](fakedrive::FakeDriveServer& drive) {
            folder = drive.addFile(email, QJsonObject{{"name", "Big"},
                                                      {"mimeType", "application/vnd.google-apps.folder"},
                                                      {"parents", QJsonArray{"root"}}});
            for (int i = 0; i < kFolderItems; ++i) {
                drive.addFile(email, QJsonObject{{"name", QStringLiteral("Document %1.pdf").arg(i)},
                                                 {"mimeType", "application/pdf"},
                                                 {"size", QString::number(1000 + i)},
                                                 {"starred", i % 7 == 0},
                                                 {"parents", QJsonArray{folder}}});
            }
        });
        if (!ready)
            return false;

        // One listing to learn the page addresses the raw fetch will replay.
        onServer([&] { server->clearRequestLog(); });
        if (const qsizetype count = listOnce(); count != kFolderItems) {
            std::fprintf(stderr, "first listing gave %lld items\n", static_cast<long long>(count));
            return failed("first listing incomplete");
        }
        onServer([&] {
            for (const auto& entry : server->requestLog()) {
                if (entry.method != "GET" || !entry.path.endsWith("/drive/v3/files"))
                    continue;
                QUrl url = baseUrl;
                url.setPath(entry.path);
                url.setQuery(entry.rawQuery, QUrl::StrictMode);
                pageUrls.append(url);
            }
        });
        return pageUrls.isEmpty() ? failed("no listing request logged") : true;
    }

    qsizetype listOnce()
    {
        std::atomic<qsizetype> count = -2;
        manager->listDataParentIdentifier(folder, true, [&](QList<GData> items) { count = items.size(); });
        if (!spinUntil([&] { return count.load() != -2; }))
            return -1;
        return count.load();
    }

    qint64 rawOnce(QNetworkAccessManager& access) { return fetchPagesRaw(access, pageUrls, token); }
};

ListingFixture* fixture = nullptr;

void BM_RawPageFetch(benchmark::State& state)
{
    QNetworkAccessManager access;
    for (auto _ : state) {
        if (fixture->rawOnce(access) < 0) {
            state.SkipWithError("raw fetch failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFolderItems);
}

void BM_ListingThroughGDatabaseManager(benchmark::State& state)
{
    for (auto _ : state) {
        if (fixture->listOnce() != kFolderItems) {
            state.SkipWithError("listing failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFolderItems);
}

// The two listings above run seconds apart, and on a shared machine the load can change in
// between. Here each iteration lists through the manager and fetches raw back to back, in
// turn first, so both sides of every pair meet the same load; the median of the pairs' ratios
// is the figure.
void BM_ListingPairedWithRawFetch(benchmark::State& state)
{
    QNetworkAccessManager access;
    const std::vector<double> ratios = pairedTimeRatios(
        state, [] { return fixture->listOnce() == kFolderItems; }, [&] { return fixture->rawOnce(access) >= 0; },
        [] {});
    if (ratios.empty())
        return;
    fixture->pairedRatio = ratios[ratios.size() / 2];
    state.counters["median_ratio"] = fixture->pairedRatio;
    state.SetItemsProcessed(state.iterations() * kFolderItems);
}

// Shaped like listed Drive files as the item dictionary leaves them: 33-character ids,
// Drive's link forms, an owner's address, a capabilities map, a mix of kinds.
// Everything an item held only by the mirror costs, text included.
void BM_MirrorMemoryPerItem(benchmark::State& state)
{
    double perItem = 0;
    for (auto _ : state) {
        perItem = bench::mirrorBytesPerItem(kMirrorItems, kMirrorFolders);
    }
    state.counters["bytes_per_item"] = perItem;
    std::printf("mirror: %.0f bytes per item (target < 1024)\n", perItem);
}

// The rows of every mirrored item, built from the records as the mirror hands them out.
void BM_BuildRows(benchmark::State& state)
{
    GDatabase database;
    for (const GData& data : bench::mirrorRecords(kMirrorItems, kMirrorFolders))
        database.setData(data.identifier, data);
    QList<GData> all;
    for (int folder = 0; folder < kMirrorFolders; ++folder)
        all += database.filterData(bench::mirrorFolderIdentifier(folder), false);
    if (all.size() != kMirrorItems) {
        state.SkipWithError("mirror incomplete");
        return;
    }
    double rowBytes = 0;
    for (auto _ : state) {
        const std::size_t before = bench::allocatedBytes();
        std::vector<KQProviderItem> rows;
        rows.reserve(all.size());
        for (const GData& data : std::as_const(all))
            rows.emplace_back(data);
        benchmark::DoNotOptimize(rows.data());
        rowBytes = double(bench::allocatedBytes() - before) / kMirrorItems;
    }
    state.SetItemsProcessed(state.iterations() * kMirrorItems);
    state.counters["row_bytes_per_item"] = rowBytes;
}

// Keeps each listing benchmark's mean wall time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || !fixture)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.benchmark_name().rfind("BM_ListingThroughGDatabaseManager", 0) == 0)
                fixture->managerSeconds = seconds;
            else if (run.benchmark_name().rfind("BM_RawPageFetch", 0) == 0)
                fixture->rawSeconds = seconds;
        }
    }
};

}  // namespace

BENCHMARK(BM_MirrorMemoryPerItem)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BuildRows)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;

    // The mirror needs no network: its figures are printed even when the account set-up fails.
    ListingFixture f;
    const bool listing = f.setUp();
    if (listing) {
        fixture = &f;
        benchmark::RegisterBenchmark("BM_RawPageFetch", BM_RawPageFetch)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
        benchmark::RegisterBenchmark("BM_ListingThroughGDatabaseManager", BM_ListingThroughGDatabaseManager)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
        benchmark::RegisterBenchmark("BM_ListingPairedWithRawFetch", BM_ListingPairedWithRawFetch)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);
    } else {
        std::fprintf(stderr, "could not set up the fake Drive account; listing benchmarks skipped\n");
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (f.managerSeconds > 0 && f.rawSeconds > 0) {
        std::printf("listing (%lld pages): %.0f items/s, raw fetch: %.0f items/s, ratio %.2f (target <= 1.30)\n",
                    static_cast<long long>(f.pageUrls.size()), kFolderItems / f.managerSeconds,
                    kFolderItems / f.rawSeconds, f.managerSeconds / f.rawSeconds);
    }
    if (f.pairedRatio > 0)
        std::printf("listing paired with the raw fetch: median ratio %.2f (target <= 1.30)\n", f.pairedRatio);
    f.tearDown();
    benchmark::Shutdown();
    return listing ? 0 : 1;
}
