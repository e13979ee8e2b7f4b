// The quick-search panel with many results, offscreen: (1) a search completion with 10,000
// results until the panel has been painted once, against the same with 100; (2) Down pressed
// from the first row to the last of 10,000 results, per press, against walks of 100. Both
// ratios should stay near 1: the list paints only the rows on screen, and a key finds the
// selection through an id table.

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

// The last run's figures of each benchmark, printed after the run.
struct Figures {
    double few = 0;
    double many = 0;
};
Figures completion;
Figures presses;

constexpr int kFew = 100;
constexpr int kMany = 10'000;
// Every row of the large list is visited once; the small list is walked to its last row
// again and again, from the first, for as many presses.
constexpr int kPresses = kMany - 1;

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
    completion = {fewSeconds / double(state.iterations()), manySeconds / double(state.iterations())};
}
BENCHMARK(BM_CompletionUntilPainted)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// Seconds per Down press; false in `walked` unless every walk reached the last row.
double pressDown(Panel& panel, const QList<QuickSearchItem>& items, bool& walked)
{
    panel.startSearch();
    panel.done(items, QuickSearchErrorType::none);
    panel.paint();
    QWidget* field = panel.view->searchView()->textField();
    const int walk = int(items.size()) - 1;
    const double seconds = secondsOf([&] {
        for (int press = 0; press < kPresses; ++press) {
            if (press % walk == 0) {
                if (press > 0 && panel.model.selectedItem() != items.last().id)
                    walked = false;
                panel.model.selectFirstItem();
            }
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(field, &down);
        }
        panel.paint();
    });
    if (panel.model.selectedItem() != items.last().id)
        walked = false;
    return seconds / kPresses;
}

void BM_DownPresses(benchmark::State& state)
{
    Panel panel;
    const QList<QuickSearchItem> few = results(kFew);
    const QList<QuickSearchItem> many = results(kMany);
    double fewSeconds = 0;
    double manySeconds = 0;
    bool walked = true;
    for (auto _ : state) {
        fewSeconds += pressDown(panel, few, walked);
        const double seconds = pressDown(panel, many, walked);
        manySeconds += seconds;
        state.SetIterationTime(seconds * kPresses);
    }
    if (!walked)
        state.SkipWithError("Down did not reach the last row");
    state.counters["few_us_per_press"] = 1e6 * fewSeconds / double(state.iterations());
    state.counters["many_us_per_press"] = 1e6 * manySeconds / double(state.iterations());
    state.counters["ratio_many_to_few"] = fewSeconds > 0 ? manySeconds / fewSeconds : 0;
    presses = {fewSeconds / double(state.iterations()), manySeconds / double(state.iterations())};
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
    if (completion.few > 0)
        std::printf("search completion until painted, %d results: %.2f ms, %d results: %.2f ms, ratio %.2f "
                    "(target <= 1.5)\n",
                    kFew, completion.few * 1e3, kMany, completion.many * 1e3, completion.many / completion.few);
    if (presses.few > 0)
        std::printf("Down press over the whole list, %d results: %.2f us, %d results: %.2f us, ratio %.2f "
                    "(target <= 1.5)\n",
                    kFew, presses.few * 1e6, kMany, presses.many * 1e6, presses.many / presses.few);
    benchmark::Shutdown();
    return 0;
}
