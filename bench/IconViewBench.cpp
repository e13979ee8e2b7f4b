// The icon view at scale, with the real view shown offscreen (1200 by 800) on its page model
// and the rows of a 10,000-item folder listed through the GDatabaseManager of a signed-in
// account on the loopback fake Drive. In the same run: a listing that differs in one row
// against the first listing of the 10,000 reaching the view (target <= 1/20, and no model
// reset); the coordinator selecting all 10,000 rows against all of 1,000 (target <= 12x,
// linear); and the visible items painted with QWidget::render for 10,000 items against the
// same for 100 (target <= 1.5x). Listings reach the view as the page hands them over (sorted,
// with where each row stood before); an applied listing counts from that hand-over until the
// view has laid its items out again, without the sort; painting is the last figure's.

#include "BenchFolderPage.h"
#include "BenchReport.h"
#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/CollectionViewPageSteps.h"
#include "app/browser/ui/CollectionViewPageCollectionView.h"
#include "app/browser/ui/KQNSCollectionView.h"
#include "app/shared/IconDocumentBuilder.h"
#include "datalayer/KQProviderItem.h"

#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kFolderItems = 10'000;
constexpr int kFewItems = 1'000;
constexpr int kSmallFolderItems = 100;
const QSize kViewport(1200, 800);

struct IconFixture : BenchAccount {
    IconFixture() : BenchAccount("iconview") {}

    QList<GData> listed;

    bool setUp()
    {
        const bool ready = BenchAccount::setUp([&](fakedrive::FakeDriveServer& drive) {
            for (int i = 0; i < kFolderItems; ++i) {
                // Listed out of name order. Kind, badges and a two-line name follow the name's
                // number, so any first screenful of the sorted rows mixes them alike.
                const int n = (i * 7919) % kFolderItems;
                const QString label = QStringLiteral("Item %1").arg(n, 5, 10, QLatin1Char('0'));
                drive.addFile(email, QJsonObject{{"name", n % 3 == 0 ? label + " of the quarterly figures" : label},
                                                 {"mimeType", kBenchFileTypes[n % 8]},
                                                 {"size", QString::number(1000 + n)},
                                                 {"starred", n % 7 == 0},
                                                 {"shared", n % 5 == 0},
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

IconFixture* fixture = nullptr;
int resetsDuringOneRowChanges = 0;  // over every run

// The icon view shown on a page model of the first `count` listed rows (none: an empty folder
// waiting for its listing).
struct AttachedIcons {
    explicit AttachedIcons(int count)
    {
        page.setSteps(&steps);
        view = std::make_unique<CollectionViewPageCollectionView>(&page);
        view->resize(kViewport);
        view->show();
        if (count > 0)
            listings.list(fixture->listing(count), [] {});
        settle();
    }

    KQNSCollectionView* icons() const { return view->collectionView(); }

    // Hands `listing` to the page as a listing of the folder does; seconds from its sorted rows
    // reaching the view until the view has laid its items out again.
    double show(const QList<KQProviderItem>& listing)
    {
        return listings.list(listing, [this] { layOut(); });
    }

    // The view's item layout brought up to date now, as its deferred layout would on the next
    // pass of the event loop.
    void layOut() const { icons()->doItemsLayout(); }
    // What else the event loop owes, painting above all: measured apart, not here.
    static void settle() { QCoreApplication::processEvents(); }

    FolderBelowRootSteps steps;
    CollectionViewPageModel page;
    PageListings listings{page};
    std::unique_ptr<CollectionViewPageCollectionView> view;
};

void BM_FirstListingApplied(benchmark::State& state)
{
    const QList<KQProviderItem> listing = fixture->listing(kFolderItems);
    std::unique_ptr<AttachedIcons> icons;
    for (auto _ : state) {
        icons.reset();
        icons = std::make_unique<AttachedIcons>(0);
        if (!timeLanding(state, icons->show(listing)))
            return;
    }
    if (icons->icons()->model()->rowCount() != kFolderItems)
        state.SkipWithError("rows lost");
}

void BM_OneRowChangedApplied(benchmark::State& state)
{
    AttachedIcons icons(kFolderItems);
    const QList<KQProviderItem> before = fixture->listing(kFolderItems);
    QList<KQProviderItem> after = before;
    GData renamed = after.at(kFolderItems / 2).data;
    renamed.filename += QStringLiteral(" (renamed)");
    after[kFolderItems / 2] = KQProviderItem(renamed);
    int resets = 0;
    QObject::connect(icons.icons()->model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (!timeLanding(state, icons.show(flip ? after : before)))
            return;
        AttachedIcons::settle();
    }
    resetsDuringOneRowChanges += resets;
    state.counters["resets"] = resets;
    if (icons.icons()->model()->rowCount() != kFolderItems)
        state.SkipWithError("rows lost");
}

void BM_SelectionRestored(benchmark::State& state)
{
    AttachedIcons icons(int(state.range(0)));
    const QList<KQProviderItem>& shown = icons.page.sortedItems;
    const QSet<KQProviderItem> all(shown.begin(), shown.end());
    QItemSelectionModel* selection = icons.icons()->selectionModel();
    for (auto _ : state) {
        state.PauseTiming();
        selection->clearSelection();
        icons.page.setSelectedItems(all);
        state.ResumeTiming();
        emit icons.page.selectedItemsDidChangeExternally(icons.page.selectedItems());
        state.PauseTiming();
        AttachedIcons::settle();
        state.ResumeTiming();
    }
    if (selection->selection().count() == 0 || !selection->isSelected(icons.icons()->model()->index(shown.size() - 1, 0)))
        state.SkipWithError("not all selected");
}

void BM_PaintViewport(benchmark::State& state)
{
    AttachedIcons icons(int(state.range(0)));
    QImage canvas(kViewport, QImage::Format_ARGB32_Premultiplied);
    KQNSCollectionView* view = icons.icons();
    for (auto _ : state) {
        QPainter painter(&canvas);
        view->render(&painter);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    IconFixture f;
    // The kinds are drawn before anything is painted.
    if (!setUpWithKindsDrawn(f))
        return 1;
    fixture = &f;

    benchmark::RegisterBenchmark("BM_FirstListingApplied", BM_FirstListingApplied)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5)->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_OneRowChangedApplied", BM_OneRowChangedApplied)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_SelectionRestored", BM_SelectionRestored)
        ->Arg(kFewItems)->Arg(kFolderItems)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)
        ->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_PaintViewport", BM_PaintViewport)
        ->Arg(kSmallFolderItems)->Arg(kFolderItems)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)
        ->Repetitions(5)->ReportAggregatesOnly(true);
    // Medians of the repetitions: the machine is shared and slows single runs unevenly.
    FigureReporter reporter(FigureReporter::Keep::medians);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double first = reporter.figure("BM_FirstListingApplied");
    std::printf("baseline: first listing of %d items applied to the shown icon view: %.2f ms\n", kFolderItems,
                first * 1e3);
    const double oneRow = reporter.figure("BM_OneRowChangedApplied");
    std::printf("listing differing in one row of %d applied: %.3f ms, ratio %.3f (target <= 0.05), "
                "model resets %d (target 0)\n",
                kFolderItems, oneRow * 1e3, first > 0 ? oneRow / first : 0.0, resetsDuringOneRowChanges);
    const double selectFew = reporter.figure("BM_SelectionRestored/" + std::to_string(kFewItems));
    const double selectAll = reporter.figure("BM_SelectionRestored/" + std::to_string(kFolderItems));
    std::printf("selection restored, all of %d: %.3f ms, all of %d: %.3f ms, ratio %.2f (target <= 12)\n", kFewItems,
                selectFew * 1e3, kFolderItems, selectAll * 1e3, selectFew > 0 ? selectAll / selectFew : 0.0);
    const double paintSmall = reporter.figure("BM_PaintViewport/" + std::to_string(kSmallFolderItems));
    const double paintLarge = reporter.figure("BM_PaintViewport/" + std::to_string(kFolderItems));
    std::printf("viewport painted, %d items: %.2f ms, %d items: %.2f ms, ratio %.2f (target <= 1.5)\n",
                kSmallFolderItems, paintSmall * 1e3, kFolderItems, paintLarge * 1e3,
                paintSmall > 0 ? paintLarge / paintSmall : 0.0);
    f.tearDown();
    benchmark::Shutdown();
    return 0;
}
