// The quick actions of a large selection. Baseline: the page model sorting the same 10,000
// rows by name. Against it, in the same run: the enabling rules over all 10,000 rows selected,
// followed by building the action menu from them, each iteration with a selection of its own
// (target <= 1/4 of the sort).

#include "BenchReport.h"
#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/PageContainerModel.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/chrome/ui/QuickActionsModelMenus.h"
#include "app/core/GeneralModel.h"
#include "datalayer/KQProviderItem.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kRows = 10'000;

QList<KQProviderItem> rows;

QList<KQProviderItem> makeRows()
{
    // Mixed kinds, as a real Drive holds them.
    static const char* const types[] = {"application/pdf", "image/jpeg", "application/vnd.google-apps.folder",
                                        "application/vnd.google-apps.document",
                                        "application/vnd.google-apps.spreadsheet", "text/plain", "application/zip",
                                        "application/vnd.google-apps.presentation"};
    QList<KQProviderItem> made;
    for (int i = 0; i < kRows; ++i) {
        GData data;
        data.identifier = QStringLiteral("id%1").arg(i);
        data.filename = QStringLiteral("Item %1 \u00e9t\u00e9").arg((i * 7919) % kRows);
        data.mimeType = QString::fromLatin1(types[i % 8]);
        data.parentFolderID = QStringLiteral("root");
        data.size = 1000 + i;
        data.isStarred = i % 7 == 0;
        made.append(KQProviderItem(data));
    }
    return made;
}

bool spinUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(60'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void BM_SortByName(benchmark::State& state)
{
    CollectionViewPageModel page;
    page.items = rows;
    page.setSortingType(CollectionViewPageModel::byName);
    int sorted = 0;
    QObject::connect(&page, &CollectionViewPageModel::sourceItemsDidChange, [&] { ++sorted; });
    spinUntil([&] { return sorted > 0; });
    for (auto _ : state) {
        const int before = sorted;
        page.reloadSortedItems();
        spinUntil([&] { return sorted > before; });
    }
    if (page.sortedItems.size() != kRows)
        state.SkipWithError("sort lost rows");
}

void BM_EnablingRulesAndMenu(benchmark::State& state)
{
    FileDetailPageModel* detail =
        GeneralModel::shared().pageContainerModel()->collectionViewPageModel()->fileDetailPageModel();
    QuickActionsModel* actions = detail->quickactionsModel();
    qsizetype entries = 0;
    const qint64 walksBefore = detail->selectionWalks();
    for (auto _ : state) {
        // A fresh selection, as a selection change hands over: the facts of the last one
        // must not answer for it.
        state.PauseTiming();
        detail->items = QSet<KQProviderItem>(rows.begin(), rows.end());
        state.ResumeTiming();
        actions->updateEnabledStates();
        QMenu menu;
        QuickActionsModelMenus::fillMenu(actions, &menu, false);
        entries = menu.actions().size();
    }
    if (entries != 14 || !actions->isDownloadPDFEnabled || actions->isRenameEnabled)
        state.SkipWithError("the menu of 10,000 rows is not the item block");
    if (detail->selectionWalks() - walksBefore != state.iterations())
        state.SkipWithError("not every iteration walked its selection");
}

}  // namespace

int main(int argc, char** argv)
{
    useOffscreenPlatform();
    // The application model reads no one's accounts: its defaults live here.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    rows = makeRows();

    benchmark::RegisterBenchmark("BM_SortByName", BM_SortByName)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("BM_EnablingRulesAndMenu", BM_EnablingRulesAndMenu)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double sort = reporter.figure("BM_SortByName");
    const double rules = reporter.figure("BM_EnablingRulesAndMenu");
    std::printf("baseline: page model sorting %d rows by name: %.2f ms\n", kRows, sort * 1e3);
    std::printf("enabling rules and action menu for %d selected rows: %.2f ms, ratio %.3f (target <= 0.25)\n", kRows,
                rules * 1e3, sort > 0 ? rules / sort : 0.0);
    benchmark::Shutdown();
    return 0;
}
