// The list view at scale. Baseline: a 10,000-item folder listed with a forced refresh through
// the GDatabaseManager of a signed-in account on the loopback fake Drive. Against it, in the
// same run, with the list attached to its page model and shown (offscreen, 1200 by 800):
// a change of sort order of those rows reaching the table (target <= 1/10); a listing that
// differs in one row (target <= 1/20); and the visible rows painted with QWidget::render for
// 10,000 rows against the same for 100 (target <= 1.5x). The list is the view type chosen, and
// listings and orders reach it as the page hands them over (sorted, with where each row stood
// before); each counts from that hand-over until the table has taken it, without the sort.

#include "BenchFolderPage.h"
#include "BenchReport.h"
#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/CollectionViewPageSteps.h"
#include "app/browser/ui/CollectionViewPageListView.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/chrome/ToolbarModel.h"
#include "app/core/GeneralModel.h"
#include "datalayer/KQProviderItem.h"

#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int kFolderItems = 10'000;
constexpr int kSmallFolderItems = 100;
const QSize kViewport(1200, 800);

struct ListFixture : BenchAccount {
    ListFixture() : BenchAccount("listview") {}

    QList<GData> listed;

    bool setUp()
    {
        const bool ready = BenchAccount::setUp([&](fakedrive::FakeDriveServer& drive) {
            for (int i = 0; i < kFolderItems; ++i) {
                drive.addFile(email, QJsonObject{{"name", QStringLiteral("Item %1").arg((i * 7919) % kFolderItems)},
                                                 {"mimeType", kBenchFileTypes[i % 8]},
                                                 {"size", QString::number(1000 + i)},
                                                 {"starred", i % 7 == 0},
                                                 {"parents", QJsonArray{"root"}}});
            }
        });
        if (!ready)
            return false;
        listed = listRoot();
        return listed.size() == kFolderItems ? true : failed("first listing incomplete");
    }

    // The first `count` rows as the folder's listing hands them to the page.
    QList<KQProviderItem> listing(int count) const { return listingOf(listed, count); }
};

ListFixture* fixture = nullptr;

// A page model of `count` listed rows with the list shown on it.
struct AttachedList {
    explicit AttachedList(int count)
    {
        page.setSteps(&steps);
        view = std::make_unique<CollectionViewPageListView>(&page);
        view->resize(kViewport);
        view->show();
        listings.list(fixture->listing(count), [] {});
        QCoreApplication::processEvents();
    }

    FolderBelowRootSteps steps;
    CollectionViewPageModel page;
    PageListings listings{page};
    std::unique_ptr<CollectionViewPageListView> view;
};

void BM_ListingThroughGDatabaseManager(benchmark::State& state)
{
    for (auto _ : state) {
        if (fixture->listRoot().size() != kFolderItems) {
            state.SkipWithError("listing failed");
            return;
        }
    }
}

void BM_SortOrderChangeApplied(benchmark::State& state)
{
    AttachedList list(kFolderItems);
    // A tenth of the rows selected, as the table keeps them across a reorder.
    QSet<KQProviderItem> selection;
    for (int i = 0; i < kFolderItems; i += 10)
        selection.insert(list.page.sortedItems.at(i));
    list.page.setSelectedItems(selection);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        const int order = flip ? CollectionViewPageModel::byKind : CollectionViewPageModel::byName;
        if (!timeLanding(state, list.listings.land([&] { list.page.setSortingType(order); }, [] {})))
            return;
    }
    if (list.view->tableView()->model()->rowCount() != kFolderItems)
        state.SkipWithError("rows lost");
    else if (list.view->tableView()->selectionModel()->selectedRows().size() != selection.size())
        state.SkipWithError("selection lost");
}

void BM_OneRowChangedApplied(benchmark::State& state)
{
    AttachedList list(kFolderItems);
    const QList<KQProviderItem> before = fixture->listing(kFolderItems);
    QList<KQProviderItem> after = before;
    GData renamed = after.at(kFolderItems / 2).data;
    renamed.filename += QStringLiteral(" (renamed)");
    after[kFolderItems / 2] = KQProviderItem(renamed);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (!timeLanding(state, list.listings.list(flip ? after : before, [] {})))
            return;
    }
    if (list.view->tableView()->model()->rowCount() != kFolderItems)
        state.SkipWithError("rows lost");
}

void BM_PaintViewport(benchmark::State& state)
{
    AttachedList list(int(state.range(0)));
    QImage canvas(kViewport, QImage::Format_ARGB32_Premultiplied);
    KQNSTableView* table = list.view->tableView();
    for (auto _ : state) {
        QPainter painter(&canvas);
        table->render(&painter);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    ListFixture f;
    if (!setUpWithKindsDrawn(f))
        return 1;
    fixture = &f;
    // The list is the view shown: the one behind takes no rows until it comes to the front.
    GeneralModel::shared().toolbarModel()->setSelectedViewType(1);

    benchmark::RegisterBenchmark("BM_ListingThroughGDatabaseManager", BM_ListingThroughGDatabaseManager)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
    benchmark::RegisterBenchmark("BM_SortOrderChangeApplied", BM_SortOrderChangeApplied)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("BM_OneRowChangedApplied", BM_OneRowChangedApplied)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("BM_PaintViewport", BM_PaintViewport)
        ->Arg(kSmallFolderItems)->Arg(kFolderItems)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double listing = reporter.figure("BM_ListingThroughGDatabaseManager");
    std::printf("baseline: listing %d items through GDatabaseManager: %.1f ms\n", kFolderItems, listing * 1e3);
    const double sort = reporter.figure("BM_SortOrderChangeApplied");
    std::printf("sort order change of %d rows applied to the shown table: %.2f ms, ratio %.3f (target <= 0.10)\n",
                kFolderItems, sort * 1e3, listing > 0 ? sort / listing : 0.0);
    const double oneRow = reporter.figure("BM_OneRowChangedApplied");
    std::printf("listing differing in one row of %d applied: %.2f ms, ratio %.3f (target <= 0.05)\n", kFolderItems,
                oneRow * 1e3, listing > 0 ? oneRow / listing : 0.0);
    const double paintSmall = reporter.figure("BM_PaintViewport/" + std::to_string(kSmallFolderItems));
    const double paintLarge = reporter.figure("BM_PaintViewport/" + std::to_string(kFolderItems));
    std::printf("viewport painted, %d rows: %.2f ms, %d rows: %.2f ms, ratio %.2f (target <= 1.5)\n", kSmallFolderItems,
                paintSmall * 1e3, kFolderItems, paintLarge * 1e3, paintSmall > 0 ? paintLarge / paintSmall : 0.0);
    f.tearDown();
    benchmark::Shutdown();
    return 0;
}
