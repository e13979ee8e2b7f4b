// The mirror at 100,000 items: build time against a bare hash map of the same records, heap
// bytes per item, and one folder listing against the whole dictionary.

#include "datalayer/GDatabase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; its header is not always installed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

constexpr int kItems = 100'000;
constexpr int kFolders = 1'000;

std::size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Shaped like a listed Drive file as the item dictionary builds it: 33-character identifiers,
// Drive's link forms, a capabilities map with its own copies of the names.
std::vector<GData> makeRecords() {
    std::vector<GData> records;
    records.reserve(kItems);
    const QString owner = QStringLiteral("someone@example.com");
    const QString mimeType = QStringLiteral("application/pdf");
    const QDateTime when = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < kItems; ++i) {
        GData data;
        data.identifier = QStringLiteral("1AbCdEfGhIjKlMnOpQrStUvWxYz%1").arg(i, 6, 10, QLatin1Char('0'));
        data.filename = QStringLiteral("Quarterly report %1.pdf").arg(i);
        data.owner = owner;
        data.mimeType = mimeType;
        data.fileExtension = QStringLiteral("pdf");
        data.parentFolderID = QStringLiteral("0FoLdErIdEnTiFiErAbCdEfGhI%1").arg(i % kFolders, 6, 10, QLatin1Char('0'));
        data.webViewLink = QStringLiteral("https://drive.google.com/file/d/%1/view?usp=drivesdk").arg(data.identifier);
        data.thumbnailLink = QStringLiteral("https://lh3.googleusercontent.com/drive-storage/AJQWtBN%1"
                                            "x7Hq0bK3vXo9yRt2LmPz8cWd4JfGs6UaEiN1kYhBvQ5rTnM0pZlC3wXe7sDg9fHj2"
                                            "KqL4mNb6vCx8zAs0dFg=s220")
                                 .arg(i, 8, 10, QLatin1Char('0'));
        for (const char* name : {"canAddChildren", "canCopy", "canDelete", "canDeleteChildren", "canDownload",
                                 "canEdit", "canListChildren", "canRemoveChildren", "canRename", "canShare",
                                 "canTrash"})
            data.capabilities.insert(QString::fromLatin1(name), i % 7 != 0);
        data.createdTime = when;
        data.modifiedTime = when;
        data.size = 1024 * i;
        records.push_back(std::move(data));
    }
    return records;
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
        const std::size_t before = allocatedBytes();
        GDatabase database;
        for (const GData& data : records)
            database.setData(data.identifier, data);
        benchmark::DoNotOptimize(database.data(records.front().identifier));
        const Clock::time_point mirrorEnd = Clock::now();
        // The records' text is shared with `records`: what is left is the mirror's own cost.
        overheadPerItem = double(allocatedBytes() - before) / kItems;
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
    for (auto _ : state) {
        const std::size_t before = allocatedBytes();
        GDatabase database;
        {
            std::vector<GData> records = makeRecords();
            for (const GData& data : records)
                database.setData(data.identifier, data);
            benchmark::DoNotOptimize(database.data(records.front().identifier));
        }
        perItem = double(allocatedBytes() - before) / kItems;
    }
    state.counters["bytes_per_item"] = perItem;
    state.counters["sizeof_GData"] = double(sizeof(GData));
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
    const QString parent = QStringLiteral("0FoLdErIdEnTiFiErAbCdEfGhI%1").arg(7, 6, 10, QLatin1Char('0'));
    for (auto _ : state)
        benchmark::DoNotOptimize(database.filterData(parent, false));
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_FilterOneFolder)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
