// The inspector with a whole folder selected. Rows: a 10,000-item folder of a signed-in
// account on the loopback fake Drive, listed through its GDatabaseManager. Baseline: the page
// model sorting those rows by name. Against it, in the same run: all rows selected after one
// and handed over, up to the inspector laid out with both texts, three icons, its rows and the button
// row (target <= 1/10). The texts and the quick actions share one walk of the selection, and
// painting the pane afterwards must not read it again: both counts are printed next to the times.

#include "BenchFolderPage.h"
#include "BenchReport.h"
#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/PageContainerModel.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/ui/FileDetailPage.h"
#include "app/chrome/ui/FileDetailPageImage.h"
#include "app/chrome/ui/FileDetailPageSections.h"
#include "app/chrome/ui/FileDetailPageInfoBlock.h"
#include "app/core/GeneralModel.h"
#include "datalayer/KQProviderItem.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kFolderItems = 10'000;

struct InspectorFixture : BenchAccount {
    InspectorFixture() : BenchAccount("inspector") {}

    QList<KQProviderItem> rows;

    bool setUp()
    {
        const bool ready = BenchAccount::setUp([&](fakedrive::FakeDriveServer& drive) {
            for (int i = 0; i < kFolderItems; ++i) {
                drive.addFile(email, QJsonObject{{"name", QStringLiteral("Item %1").arg((i * 7919) % kFolderItems)},
                                                 {"mimeType", kBenchFileTypes[i % 8]},
                                                 {"size", QString::number(1000 + i)},
                                                 {"parents", QJsonArray{"root"}}});
            }
        });
        if (!ready)
            return false;
        for (const GData& data : listRoot())
            rows.append(KQProviderItem(data));
        return rows.size() == kFolderItems ? true : failed("listing incomplete");
    }
};

InspectorFixture* fixture = nullptr;
qint64 readsPerSelection = -1;
qint64 walksPerSelection = -1;
qint64 readsWhilePainting = -1;

void BM_SortByName(benchmark::State& state)
{
    CollectionViewPageModel page;
    page.items = fixture->rows;
    page.setSortingType(CollectionViewPageModel::byName);
    int sorted = 0;
    QObject::connect(&page, &CollectionViewPageModel::sourceItemsDidChange, [&] { ++sorted; });
    spinUntil([&] { return sorted > 0; });
    for (auto _ : state) {
        const int before = sorted;
        page.reloadSortedItems();
        spinUntil([&] { return sorted > before; });
    }
    if (page.sortedItems.size() != kFolderItems)
        state.SkipWithError("sort lost rows");
}

void BM_InspectorAfterSelectingAll(benchmark::State& state)
{
    CollectionViewPageModel* page = GeneralModel::shared().pageContainerModel()->collectionViewPageModel();
    FileDetailPage inspector(page->fileDetailPageModel());
    inspector.resize(350, 800);
    inspector.show();
    QCoreApplication::processEvents();
    const QSet<KQProviderItem> all(fixture->rows.begin(), fixture->rows.end());
    qint64 selections = 0;
    const FileDetailPageModel* detail = page->fileDetailPageModel();
    const qint64 readsBefore = inspector.selectionReads();
    const qint64 walksBefore = detail->selectionWalks();
    for (auto _ : state) {
        // From one selected row, as a Select All starts.
        state.PauseTiming();
        page->setSelectedItems({fixture->rows.first()});
        // Everything posted, as the event loop between two clicks would: a queue only ever
        // filtered by type is never compacted, and each widget made or deleted scans it.
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
        page->setSelectedItems(all);
        // Laid out as the window would show it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ++selections;
    }
    // Two selection changes a round: the one row, then all.
    readsPerSelection = selections ? (inspector.selectionReads() - readsBefore) / (2 * selections) : -1;
    walksPerSelection = selections ? (detail->selectionWalks() - walksBefore) / (2 * selections) : -1;
    const qint64 beforePaint = inspector.selectionReads() + detail->selectionWalks();
    QImage canvas(inspector.size(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 10; ++i)
        inspector.render(&canvas);
    readsWhilePainting = inspector.selectionReads() + detail->selectionWalks() - beforePaint;
    if (inspector.titleSection()->countLabel()->fullText() != QStringLiteral("10000 items") ||
        inspector.image()->icons().size() != 3)
        state.SkipWithError("the inspector does not show the whole selection");
    page->setSelectedItems({});
}

}  // namespace

int main(int argc, char** argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    InspectorFixture f;
    if (!setUpWithKindsDrawn(f))
        return 1;
    fixture = &f;

    benchmark::RegisterBenchmark("BM_SortByName", BM_SortByName)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("BM_InspectorAfterSelectingAll", BM_InspectorAfterSelectingAll)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double sort = reporter.figure("BM_SortByName");
    const double inspector = reporter.figure("BM_InspectorAfterSelectingAll");
    std::printf("baseline: page model sorting %d fake-Drive rows by name: %.2f ms\n", kFolderItems, sort * 1e3);
    std::printf("inspector after selecting all %d rows: %.2f ms, ratio %.3f (target <= 0.10)\n", kFolderItems,
                inspector * 1e3, sort > 0 ? inspector / sort : 0.0);
    std::printf("per selection change: %lld selection reads, %lld walks of the selection; during 10 paints: %lld "
                "(target 0)\n",
                static_cast<long long>(readsPerSelection), static_cast<long long>(walksPerSelection),
                static_cast<long long>(readsWhilePainting));
    f.tearDown();
    benchmark::Shutdown();
    return 0;
}
