// The quick-search panel with many results, offscreen: (1) a search completion with 10,000
// results until the panel has been painted once, against the same with 100; (2) 1,000 Down
// presses over 10,000 results against 100. Both ratios should stay near 1: the list paints
// only the rows on screen, and a key finds the selection through an id table.

#include "menubar/quicksearch/DTQuickSearchContentView.h"
#include "menubar/quicksearch/DTQuickSearchContentViewModel.h"
#include "menubar/quicksearch/DTQuickSearchContentViewSearchTextField.h"
#include "menubar/quicksearch/DTQuickSearchContentViewSearchView.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFew = 100;
constexpr int kMany = 10'000;
constexpr int kPresses = 1'000;
// With 100 results Down would stop at the last row; every round starts again at the first.
constexpr int kPressesPerRound = 50;

QList<QuickSearchItem> results(int count)
{
    QList<QuickSearchItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.append({QString("id-%1").arg(i), QString("Quarterly report %1").arg(i), QIcon(), QVariant()});
    return items;
}

// One panel's content on screen (offscreen), with a host that keeps the completion it gets.
struct Panel {
    Panel()
    {
        model.setSearchFunction([this](std::optional<QString>, DTQuickSearchContentViewModel::SearchCompletion c) {
            done = std::move(c);
        });
        view = std::make_unique<DTQuickSearchContentView>(model);
        view->show();
        canvas = QImage(view->size() * view->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    }

    // Clears the list, then starts a search whose completion the caller delivers.
    void startSearch()
    {
        model.setSearchTerm(QString());
        model.performSearch();
        model.setSearchTerm("Quarterly");
        model.performSearch();
    }

    void paint()
    {
        if (canvas.size() != view->size() * view->devicePixelRatioF())
            canvas = QImage(view->size() * view->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        view->render(&canvas);
    }

    DTQuickSearchContentViewModel model;
    std::unique_ptr<DTQuickSearchContentView> view;
    DTQuickSearchContentViewModel::SearchCompletion done;
    QImage canvas;
};

double secondsOf(const std::function<void()>& work)
{
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each iteration delivers both result lists, in turn, and paints the panel after each.
void BM_CompletionUntilPainted(benchmark::State& state)
{
    Panel panel;
    const QList<QuickSearchItem> few = results(kFew);
    const QList<QuickSearchItem> many = results(kMany);
    double fewSeconds = 0;
    double manySeconds = 0;
    for (auto _ : state) {
        panel.startSearch();
        fewSeconds += secondsOf([&] {
            panel.done(few, QuickSearchErrorType::none);
            panel.paint();
        });
        panel.startSearch();
        const double seconds = secondsOf([&] {
            panel.done(many, QuickSearchErrorType::none);
            panel.paint();
        });
        manySeconds += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["few_ms"] = 1000 * fewSeconds / double(state.iterations());
    state.counters["many_ms"] = 1000 * manySeconds / double(state.iterations());
    state.counters["ratio_many_to_few"] = fewSeconds > 0 ? manySeconds / fewSeconds : 0;
}
BENCHMARK(BM_CompletionUntilPainted)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

double pressDown(Panel& panel, const QList<QuickSearchItem>& items)
{
    panel.startSearch();
    panel.done(items, QuickSearchErrorType::none);
    panel.paint();
    QWidget* field = panel.view->searchView()->textField();
    return secondsOf([&] {
        for (int press = 0; press < kPresses; ++press) {
            if (press % kPressesPerRound == 0) panel.model.selectFirstItem();
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(field, &down);
        }
        panel.paint();
    });
}

void BM_DownPresses(benchmark::State& state)
{
    Panel panel;
    const QList<QuickSearchItem> few = results(kFew);
    const QList<QuickSearchItem> many = results(kMany);
    double fewSeconds = 0;
    double manySeconds = 0;
    for (auto _ : state) {
        fewSeconds += pressDown(panel, few);
        const double seconds = pressDown(panel, many);
        manySeconds += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["few_ms"] = 1000 * fewSeconds / double(state.iterations());
    state.counters["many_ms"] = 1000 * manySeconds / double(state.iterations());
    state.counters["ratio_many_to_few"] = fewSeconds > 0 ? manySeconds / fewSeconds : 0;
}
BENCHMARK(BM_DownPresses)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform says so on every resize of the panel.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (!message.contains("propagateSizeHints")) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    // Figures of the panel's own work, not of a display server.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
