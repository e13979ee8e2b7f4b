// The mirror at 100,000 items: build time against a bare hash map of the same records, heap
// bytes per item, and one folder listing against the whole dictionary.

#include "MirrorRecords.h"
#include "datalayer/GDatabase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kItems = 100'000;
constexpr int kFolders = 1'000;

double bytesPerItem = 0;  // printed with its goal after the run

std::vector<GData> makeRecords() {
    return bench::mirrorRecords(kItems, kFolders);
}

// Every write queued and applied, then read back once, against inserting the same records
// into a bare hash map of the mirror's kind.
void BM_BuildMirror(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::vector<GData> records = makeRecords();
    double overheadPerItem = 0;
    double mirrorSeconds = 0;
    double rawSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point rawStart = Clock::now();
        {
            std::unordered_map<QString, GData> hash;
            for (const GData& data : records)
                hash.insert_or_assign(data.identifier, data);
            benchmark::DoNotOptimize(hash.size());
        }
        const Clock::time_point mirrorStart = Clock::now();
        const std::size_t before = bench::allocatedBytes();
        GDatabase database;
        for (const GData& data : records)
            database.setData(data.identifier, data);
        benchmark::DoNotOptimize(database.data(records.front().identifier));
        const Clock::time_point mirrorEnd = Clock::now();
        // The records' text is shared with `records`: what is left is the mirror's own cost.
        overheadPerItem = double(bench::allocatedBytes() - before) / kItems;
        const double seconds = std::chrono::duration<double>(mirrorEnd - mirrorStart).count();
        state.SetIterationTime(seconds);
        mirrorSeconds += seconds;
        rawSeconds += std::chrono::duration<double>(mirrorStart - rawStart).count();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.counters["mirror_bytes_per_item"] = overheadPerItem;
    state.counters["ratio_to_raw_map"] = rawSeconds > 0 ? mirrorSeconds / rawSeconds : 0;
}
BENCHMARK(BM_BuildMirror)->Unit(benchmark::kMillisecond)->UseManualTime();

// The whole cost of an item held only by the mirror, text included.
void BM_MemoryPerItem(benchmark::State& state) {
    double perItem = 0;
    for (auto _ : state)
        perItem = bench::mirrorBytesPerItem(kItems, kFolders);
    state.counters["bytes_per_item"] = perItem;
    state.counters["sizeof_GData"] = double(sizeof(GData));
    bytesPerItem = perItem;
}
BENCHMARK(BM_MemoryPerItem)->Unit(benchmark::kMillisecond)->Iterations(1);

// What a forced refresh of a 10,000-item folder costs the mirror: the listing stored as one
// write, then the folder read back, against copying the same records into a bare list.
void BM_StoreAndReadListing(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    std::vector<GData> records = makeRecords();
    records.resize(10'000);
    const QString parent = QStringLiteral("Folder");
    QList<GData> items;
    for (GData& data : records) {
        data.parentFolderID = parent;
        items.append(data);
    }
    GDatabase database;
    double mirrorSeconds = 0;
    double rawSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point rawStart = Clock::now();
        {
            QList<GData> copy;
            for (const GData& data : std::as_const(items))
                copy.append(data);
            benchmark::DoNotOptimize(copy.size());
        }
        const Clock::time_point mirrorStart = Clock::now();
        database.replaceChildren(parent, items, false, {}, {});
        const QList<GData> listed = database.filterData(parent, false);
        benchmark::DoNotOptimize(listed.size());
        const Clock::time_point mirrorEnd = Clock::now();
        const double seconds = std::chrono::duration<double>(mirrorEnd - mirrorStart).count();
        state.SetIterationTime(seconds);
        mirrorSeconds += seconds;
        rawSeconds += std::chrono::duration<double>(mirrorStart - rawStart).count();
    }
    state.SetItemsProcessed(state.iterations() * items.size());
    state.counters["ratio_to_raw_copy"] = rawSeconds > 0 ? mirrorSeconds / rawSeconds : 0;
}
BENCHMARK(BM_StoreAndReadListing)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FilterOneFolder(benchmark::State& state) {
    GDatabase database;
    for (const GData& data : makeRecords())
        database.setData(data.identifier, data);
    const QString parent = bench::mirrorFolderIdentifier(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(database.filterData(parent, false));
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_FilterOneFolder)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (bytesPerItem > 0)
        std::printf("mirror of %d items: %.0f bytes per item (target < 1024)\n", kItems, bytesPerItem);
    benchmark::Shutdown();
    return 0;
}
