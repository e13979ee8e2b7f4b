// The page model at scale. Baseline: a 10,000-item folder listed with a forced refresh
// through the GDatabaseManager of a signed-in account on the loopback fake Drive. Against it,
// in the same run: those rows sorted at the root in each of the five orders with 1,000 of
// them selected (target <= 1/10 each); icon lookups over the rows' types against a plain
// QHash lookup of the same identifiers (target <= 5x); one kind's page drawn, printed.

#include "BenchFolderPage.h"
#include "BenchReport.h"
#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/CollectionViewPageSteps.h"
#include "app/shared/IconDocumentBuilder.h"
#include "datalayer/KQProviderItem.h"

#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Each benchmark reads the rows from the listing that `setUp` keeps.
constexpr int kFolderItems = 10'000;
// Selecting every tenth row gives 1,000 selected: `i * (10000 / 1000)` picks rows 0, 10, … 9990.
constexpr int kSelected = 1'000;

// The page at the root of My Drive, as the application model answers for it.
class RootSteps final : public CollectionViewPageSteps {
public:
    // The sort check in `BM_SortAtRoot` expects two rows beyond the listed ones at this root page.
    bool isRootFolder() const override { return true; }
    bool isTrashFolder() const override { return false; }
    std::optional<QString> storageUsedText() const override { return QStringLiteral("1 GB"); }
    QString storageLimitText() const override { return QStringLiteral("15 GB"); }
    void updateQuickLook(const QList<KQProviderItem>&) override {}
};

// Holds the signed-in account seeded with 10,000 root files; `listed` keeps its first listing so
// the sort and icon benchmarks don't list again.
struct PageFixture : BenchAccount {
    PageFixture() : BenchAccount("pagemodel") {}

    QList<GData> listed;

    bool setUp()
    {
        const bool ready = BenchAccount::setUp([&](fakedrive::FakeDriveServer& drive) {
            for (int i = 0; i < kFolderItems; ++i) {
                // 7919 shares no factor with 10,000, so the names cover 0..9999 once each but out
                // of order (i=1 gives 7919, i=2 gives 5838), which gives the name sort real work.
                drive.addFile(email, QJsonObject{{"name", QStringLiteral("Item %1 \u00e9t\u00e9").arg((i * 7919) % kFolderItems)},
                                                 {"mimeType", kBenchFileTypes[i % 8]},
                                                 {"size", QString::number(1000 + i)},
                                                 {"starred", i % 7 == 0},
                                                 {"parents", QJsonArray{"root"}}});
            }
        });
        if (!ready)
            return false;
        // A short first listing fails set-up, so no benchmark runs on partial rows.
        listed = listRoot();
        return listed.size() == kFolderItems ? true : failed("first listing incomplete");
    }
};

// Set in `main` only after set-up succeeds; every benchmark dereferences it.
PageFixture* fixture = nullptr;

void BM_ListingThroughGDatabaseManager(benchmark::State& state)
{
    // A short listing stops the run with an error, so the baseline never times an incomplete
    // answer.
    for (auto _ : state) {
        if (fixture->listRoot().size() != kFolderItems) {
            state.SkipWithError("listing failed");
            return;
        }
    }
}

// `state.range(0)` runs from 0 to 4 through `DenseRange`, one sorting type per run, in the order
// of the titles printed in `main`.
void BM_SortAtRoot(benchmark::State& state)
{
    RootSteps steps;
    CollectionViewPageModel page;
    page.setSteps(&steps);
    for (const GData& data : std::as_const(fixture->listed))
        page.items.append(KQProviderItem(data));
    QSet<KQProviderItem> selection;
    for (int i = 0; i < kSelected; ++i)
        selection.insert(page.items.at(i * (kFolderItems / kSelected)));
    page.setSelectedItems(selection);
    page.setSortingType(int(state.range(0)));
    int sorted = 0;
    // Sorted rows arrive through the event loop, so completions are counted. The first wait takes
    // in the sort that follows set-up, keeping it out of the timed loop.
    QObject::connect(&page, &CollectionViewPageModel::sourceItemsDidChange, [&] { ++sorted; });
    spinUntil([&] { return sorted > 0; });
    for (auto _ : state) {
        const int before = sorted;
        page.reloadSortedItems();
        // Each iteration waits for a new signal, so the time covers the whole sort and not just
        // its request.
        spinUntil([&] { return sorted > before; });
    }
    // The checks run after timing, so a sort that drops rows or selection is reported rather than
    // timed as fast.
    if (page.sortedItems.size() != kFolderItems + 2 || page.selectedItems().size() != kSelected)
        state.SkipWithError("sort lost rows");
}

// Keeps one type per listed row, duplicates included, so both lookup benchmarks do 10,000 lookups
// each iteration.
QList<platform::ContentType> rowTypes()
{
    QList<platform::ContentType> types;
    for (const GData& data : std::as_const(fixture->listed))
        types.append(KQProviderItem(data).contentImageType());
    return types;
}

void BM_IconLookup(benchmark::State& state)
{
    IconDocumentBuilder& builder = IconDocumentBuilder::shared();
    const QList<platform::ContentType> types = rowTypes();
    for (auto _ : state) {
        for (const platform::ContentType& type : types)
            benchmark::DoNotOptimize(builder.icon(type));
    }
}

void BM_PlainHashLookup(benchmark::State& state)
{
    const QList<platform::ContentType> types = rowTypes();
    // The plain table is filled from the builder before timing, so only hashing and lookup are
    // timed.
    QHash<QString, QIcon> icons;
    for (const platform::ContentType& type : types)
        icons.insert(type.identifier(), IconDocumentBuilder::shared().icon(type));
    for (auto _ : state) {
        for (const platform::ContentType& type : types)
            benchmark::DoNotOptimize(icons.value(type.identifier()));
    }
}

void BM_RenderOneKind(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(IconDocumentBuilder::render(QStringLiteral("gsheet")));
}

}  // namespace

int main(int argc, char** argv)
{
    useOffscreenPlatform();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // The kinds are drawn before any lookup is timed.
    PageFixture f;
    // The kinds are drawn before lookups are timed.
    if (!setUpWithKindsDrawn(f))
        return 1;
    // `fixture` is set only after set-up succeeds, since every benchmark reads through it.
    fixture = &f;

    benchmark::RegisterBenchmark("BM_ListingThroughGDatabaseManager", BM_ListingThroughGDatabaseManager)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
    benchmark::RegisterBenchmark("BM_SortAtRoot", BM_SortAtRoot)
        ->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("BM_IconLookup", BM_IconLookup)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_PlainHashLookup", BM_PlainHashLookup)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_RenderOneKind", BM_RenderOneKind)->Unit(benchmark::kMillisecond)->UseRealTime();
    // Figures are in seconds, which the printouts convert with ×1e3 for milliseconds and ×1e6 for
    // microseconds.
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double listing = reporter.figure("BM_ListingThroughGDatabaseManager");
    std::printf("baseline: listing %d items through GDatabaseManager: %.1f ms\n", kFolderItems, listing * 1e3);
    static const char* const titles[] = {"Name", "Date Last Opened", "Date Modified", "Kind", "Starred"};
    for (int order = 0; order < 5; ++order) {
        // Google Benchmark names each range argument's run "BM_SortAtRoot/<n>", so `order` selects
        // the same sorting type as `state.range(0)`.
        const double sort = reporter.figure("BM_SortAtRoot/" + std::to_string(order));
        std::printf("sort by %s with %d selected: %.2f ms, ratio %.3f (target <= 0.10)\n", titles[order], kSelected,
                    sort * 1e3, listing > 0 ? sort / listing : 0.0);
    }
    const double lookup = reporter.figure("BM_IconLookup");
    const double plain = reporter.figure("BM_PlainHashLookup");
    std::printf("icon(for:) over %d types: %.1f us, plain QHash: %.1f us, ratio %.2f (target <= 5)\n", kFolderItems,
                lookup * 1e6, plain * 1e6, plain > 0 ? lookup / plain : 0.0);
    std::printf("one kind's page drawn: %.1f ms\n", reporter.figure("BM_RenderOneKind") * 1e3);
    // The account is torn down before the benchmark library shuts down, while the application
    // still exists.
    f.tearDown();
    benchmark::Shutdown();
    return 0;
}
