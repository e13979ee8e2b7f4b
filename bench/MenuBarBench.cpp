// The menu-bar model's handling of a large search answer. Baseline: building the 10,000
// KQProviderItem rows of 10,000 Drive records alone. Against it, in the same run: the same
// records answered to the popover search (rows built and sorted Z to A, stable) and to the
// quick-search panel (the same, then its items with icons from the per-type cache); target
// <= 2x each. Prints rows per second and the ratios.

#include "BenchReport.h"
#include "app/shared/IconDocumentBuilder.h"
#include "datalayer/GData.h"
#include "datalayer/KQProviderItem.h"
#include "menubar/ContentViewModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kRecords = 10'000;

QList<GData> records()
{
    static const char* const types[] = {"application/pdf", "image/jpeg", "application/vnd.google-apps.folder",
                                        "application/vnd.google-apps.document",
                                        "application/vnd.google-apps.spreadsheet", "text/plain",
                                        "application/zip", "application/vnd.google-apps.presentation"};
    static const char* const words[] = {"Report", "budget", "Zebra", "notes", "\u00c9t\u00e9", "plan", "Alpha", "draft"};
    QList<GData> list;
    list.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        GData data;
        data.identifier = QStringLiteral("id-%1").arg(i);
        // Many names tie once lower-cased, as real searches for a common word do.
        data.filename = QStringLiteral("%1 %2 %3").arg(words[i % 8], words[(i / 8) % 8]).arg((i * 7919) % 1000);
        data.mimeType = QString::fromLatin1(types[i % 8]);
        data.lastOpened = QDateTime::currentDateTimeUtc().addSecs(-i);
        list.append(data);
    }
    return list;
}

const QList<GData>& answer()
{
    static const QList<GData> list = records();
    return list;
}

void BM_BuildRows(benchmark::State& state)
{
    for (auto _ : state) {
        QList<KQProviderItem> rows;
        rows.reserve(kRecords);
        for (const GData& data : answer())
            rows.append(KQProviderItem(data));
        benchmark::DoNotOptimize(rows);
    }
}

void BM_PopoverSearch(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(menubar::ContentViewModel::rowsByNameDescending(answer()));
}

void BM_QuickSearch(benchmark::State& state)
{
    for (auto _ : state) {
        // As the quick search does: rows and order on Drive's thread, the items on the main one.
        menubar::ContentViewModel::SearchAnswer sorted = menubar::ContentViewModel::searchAnswer(answer());
        benchmark::DoNotOptimize(menubar::ContentViewModel::quickSearchItems(std::move(sorted)));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    useOffscreenPlatform();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // The kinds are drawn before lookups are timed, as at any moment after start-up.
    IconDocumentBuilder& builder = IconDocumentBuilder::shared();
    QDeadlineTimer deadline(30000);
    while (!builder.isRendered(IconDocumentBuilder::kinds().last()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    answer();

    benchmark::RegisterBenchmark("BM_BuildRows", BM_BuildRows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(7)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_PopoverSearch", BM_PopoverSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(7)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_QuickSearch", BM_QuickSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(7)->ReportAggregatesOnly(true);
    FigureReporter reporter(FigureReporter::Keep::medians);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double baseline = reporter.figure("BM_BuildRows");
    auto rate = [](double s) { return s > 0 ? kRecords / s : 0.0; };
    std::printf("baseline: %d rows built: %.2f ms, %.0f rows/s\n", kRecords, baseline * 1e3, rate(baseline));
    for (const char* name : {"BM_PopoverSearch", "BM_QuickSearch"}) {
        const double s = reporter.figure(name);
        std::printf("%s: %.2f ms, %.0f rows/s, ratio %.2f (target <= 2)\n", name, s * 1e3, rate(s),
                    baseline > 0 ? s / baseline : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
