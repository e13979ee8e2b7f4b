// The window toolbar at scale, on 10,000 rows listed from a signed-in account on the
// loopback fake Drive. Baseline: opening the actions pop-up and building the overflow's
// "Action" submenu with one row selected. Against it, in the same run: the same with all
// 10,000 rows selected (target <= 2x: the menus read the quick-action model's states and never
// walk the selection again). Then a width sweep of the real window (offscreen) from 1,400 to
// 400 points and back, one point per layout pass: the time per pass, and the number of
// toolbar items shown or hidden, which must equal the folds the width model announced.

#include "BenchReport.h"
#include "BenchSupport.h"
#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/PageContainerModel.h"
#include "app/chrome/ButtonVisibiliy.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/chrome/ToolbarWindowWidthModel.h"
#include "app/chrome/ui/ContentView.h"
#include "app/chrome/ui/ToolbarChevronButton.h"
#include "app/chrome/ui/ToolbarChevronButtonMenuContent.h"
#include "app/chrome/ui/ToolbarModifier.h"
#include "app/chrome/ui/ToolbarMoreButton.h"
#include "app/core/GeneralModel.h"
#include "datalayer/KQProviderItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kFolderItems = 10'000;

struct ToolbarFixture : BenchAccount {
    ToolbarFixture() : BenchAccount("toolbar") {}

    QList<KQProviderItem> rows;

    bool setUp()
    {
        const bool ready = BenchAccount::setUp([&](fakedrive::FakeDriveServer& drive) {
            static const char* const types[] = {"application/pdf", "image/jpeg", "application/vnd.google-apps.folder",
                                                "application/vnd.google-apps.document",
                                                "application/vnd.google-apps.spreadsheet", "text/plain"};
            for (int i = 0; i < kFolderItems; ++i) {
                drive.addFile(email, QJsonObject{{"name", QStringLiteral("Item %1").arg(i)},
                                                 {"mimeType", types[i % 6]},
                                                 {"parents", QJsonArray{"root"}}});
            }
        });
        if (!ready)
            return false;
        for (const GData& item : listRoot())
            rows.append(KQProviderItem(item));
        return rows.size() == kFolderItems ? true : failed("listing incomplete");
    }
};

ToolbarFixture* fixture = nullptr;
QMainWindow* window = nullptr;

// Opens and closes the actions pop-up, then builds the overflow menu as its opening does.
void openActionMenus(benchmark::State& state, qsizetype selected)
{
    FileDetailPageModel* detail =
        GeneralModel::shared().pageContainerModel()->collectionViewPageModel()->fileDetailPageModel();
    detail->items = QSet<KQProviderItem>(fixture->rows.begin(), fixture->rows.begin() + selected);
    detail->quickactionsModel()->updateEnabledStates();
    auto* more = window->findChild<ToolbarMoreButton*>();
    auto* chevron = window->findChild<ToolbarChevronButton*>();
    qsizetype entries = 0;
    for (auto _ : state) {
        more->popUpMenu()->popup(QPoint(0, 0));
        more->popUpMenu()->hide();
        chevron->content()->rebuild();
        entries = chevron->content()->actionMenu()->actions().size();
    }
    if (entries == 0)
        state.SkipWithError("the action menu stayed empty");
}

void BM_ActionMenusOneSelected(benchmark::State& state)
{
    openActionMenus(state, 1);
}

void BM_ActionMenusAllSelected(benchmark::State& state)
{
    openActionMenus(state, kFolderItems);
}

// Counts the shows and hides of the toolbar's items themselves.
class VisibilityCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

void widthSweep()
{
    ToolbarWindowWidthModel* widths = GeneralModel::shared().pageContainerModel()->toolbarWindowWidthModel();
    int announced = 0;
    for (ButtonVisibiliy* fold : {widths->viewOptionButton, widths->sortOptionButton, widths->moreOptionButton,
                                  widths->infoOptionButton, widths->sidebarOptionButton, widths->signoutOptionButton,
                                  widths->navigationOptionButton, widths->searchOptionButton, widths->chevronButton})
        QObject::connect(fold, &platform::ObservableModel::changed, [&announced] { ++announced; });
    VisibilityCounter counter;
    QWidget* row = window->findChild<QWidget*>(QStringLiteral("toolbarRow"));
    for (QObject* child : row->children()) {
        auto* item = qobject_cast<QWidget*>(child);
        if (item && item->objectName() != QLatin1String("sidebarToolbarItems"))
            item->installEventFilter(&counter);
    }

    QList<int> sweep;
    for (int width = 1400; width >= 400; --width)
        sweep << width;
    for (int width = 401; width <= 1400; ++width)
        sweep << width;
    QElapsedTimer timer;
    timer.start();
    for (int width : sweep) {
        window->resize(width, 700);
        QCoreApplication::processEvents();  // the layout pass, then the folds' announcements
        QCoreApplication::processEvents();
    }
    const double perPass = double(timer.nsecsElapsed()) / 1e6 / sweep.size();
    std::printf("width sweep 1400 -> 400 -> 1400 points, %lld layout passes: %.3f ms per pass\n",
                static_cast<long long>(sweep.size()), perPass);
    std::printf("toolbar items shown or hidden: %d; fold changes announced by the width model: %d (%s)\n",
                counter.count, announced, counter.count == announced ? "equal" : "NOT EQUAL");
}

}  // namespace

int main(int argc, char** argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ToolbarFixture account;
    if (!account.setUp()) {
        account.tearDown();
        return 1;
    }
    fixture = &account;

    window = new QMainWindow;
    auto* content = new ContentView;
    window->setCentralWidget(content);
    ToolbarModifier::apply(window, content, nullptr, nullptr);
    // Narrow, so that the actions fold into the overflow menu and its "Action" submenu is built.
    window->resize(600, 700);
    window->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    benchmark::RegisterBenchmark("BM_ActionMenusOneSelected", BM_ActionMenusOneSelected)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("BM_ActionMenusAllSelected", BM_ActionMenusAllSelected)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double one = reporter.figure("BM_ActionMenusOneSelected");
    const double all = reporter.figure("BM_ActionMenusAllSelected");
    std::printf("baseline: action pop-up and overflow \"Action\" with 1 row selected: %.3f ms\n", one * 1e3);
    std::printf("the same with %d rows selected: %.3f ms, ratio %.2f (target <= 2)\n", kFolderItems, all * 1e3,
                one > 0 ? all / one : 0.0);
    std::fflush(stdout);
    widthSweep();
    std::fflush(stdout);
    delete window;
    account.tearDown();
    benchmark::Shutdown();
    return 0;
}
