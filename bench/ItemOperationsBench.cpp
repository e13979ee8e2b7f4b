// Item operations and transfer progress at scale. Baseline: a 10,000-item folder listed with a
// forced refresh through the GDatabaseManager of a signed-in account on the loopback fake
// Drive. Against it, in the same run: the main thread's time per progress update of 1,000
// registered transfers, each advanced 100 times from worker threads, against the same with
// 100 transfers (target <= 2x: the reports are coalesced, so more transfers cost the main
// thread no more per update). And moving the 10,000 items to the Trash through the application
// model, then undoing it (target: each at most the baseline, as one undo step).

#include "BenchReport.h"
#include "BenchSupport.h"
#include "app/core/DownloadProgessViewModel.h"
#include "app/core/DownloaderUploaderModel.h"
#include "app/core/GeneralModel.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/UserModel.h"
#include "datalayer/GBackEndCachingActions.h"
#include "platform/UndoManager.h"
#include "platform/Progress.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFolderItems = 10'000;
constexpr int kTransferSteps = 100;
constexpr int kTransferThreads = 8;

struct OperationsFixture : BenchAccount {
    OperationsFixture() : BenchAccount("itemoperations") {}

    bool setUp()
    {
        const bool ready = BenchAccount::setUp([&](fakedrive::FakeDriveServer& drive) {
            for (int i = 0; i < kFolderItems; ++i) {
                drive.addFile(email, QJsonObject{{"name", QStringLiteral("Item %1").arg(i)},
                                                 {"mimeType", "text/plain"},
                                                 {"size", QString::number(1000 + i)},
                                                 {"parents", QJsonArray{"root"}}});
            }
        });
        if (!ready)
            return false;
        return listRoot().size() == kFolderItems ? true : failed("first listing incomplete");
    }
};

OperationsFixture* fixture = nullptr;
QSet<QString> folderItems;
platform::UndoManager* undoManager = nullptr;

double mainThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_ListingThroughGDatabaseManager(benchmark::State& state)
{
    for (auto _ : state) {
        if (fixture->listRoot().size() != kFolderItems) {
            state.SkipWithError("listing failed");
            return;
        }
    }
}

// Each iteration: `transfers` progresses registered as the transfer commands do, advanced to
// their end from worker threads while the main thread runs its event loop until the indicator
// has reset. The time counted is the main thread's own, per update.
void BM_TransferProgressUpdates(benchmark::State& state)
{
    const int transfers = int(state.range(0));
    DownloadProgessViewModel* model = GeneralModel::shared().downloadProgressModel();
    for (auto _ : state) {
        std::vector<std::shared_ptr<platform::Progress>> progresses;
        progresses.reserve(transfers);
        for (int i = 0; i < transfers; ++i) {
            progresses.push_back(platform::Progress::create(kTransferSteps));
            DownloaderUploaderModel::registerProgress(progresses.back());
        }
        // Starting a thread costs the main thread a fixed time, which per update would weigh ten
        // times more with 100 transfers than with 1,000: the workers start before the clock and
        // wait to be let go.
        std::latch go(1);
        std::vector<std::thread> workers;
        for (int t = 0; t < kTransferThreads; ++t) {
            workers.emplace_back([&progresses, &go, t] {
                go.wait();
                for (int step = 1; step <= kTransferSteps; ++step) {
                    for (std::size_t i = t; i < progresses.size(); i += kTransferThreads)
                        progresses[i]->setCompletedUnitCount(step);
                }
            });
        }
        const double start = mainThreadCpuSeconds();
        go.count_down();
        const bool reset = spinUntil([&] { return model->transferCount() == 0; });
        const double spent = mainThreadCpuSeconds() - start;
        for (auto& worker : workers)
            worker.join();
        if (!reset) {
            state.SkipWithError("the indicator never reset");
            return;
        }
        state.SetIterationTime(spent / double(transfers * kTransferSteps));
    }
}

// The application model's operation on the whole folder, and the undo of it, timed apart. Drive
// never hears of them: the batch waits longer than the run.
enum class TrashPhase { trash, undo };

void BM_TrashAndUndo(benchmark::State& state)
{
    const auto phase = TrashPhase(state.range(0));
    GeneralModel& model = GeneralModel::shared();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        model.moveToTrash(folderItems);
        const qint64 trashed = clock.nsecsElapsed();
        const int steps = undoManager->undoCount();
        clock.restart();
        undoManager->undo();
        const qint64 undone = clock.nsecsElapsed();
        if (steps != 1 || undoManager->undoCount() != 0 || undoManager->redoCount() != 1
            || fixture->manager->filterData(true).size() != 0) {
            state.SkipWithError("not one undo step, or items left in the Trash");
            return;
        }
        undoManager->removeAllActions();
        state.SetIterationTime(double(phase == TrashPhase::trash ? trashed : undone) * 1e-9);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    useOffscreenPlatform();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    OperationsFixture f;
    if (!f.setUp()) {
        std::fprintf(stderr, "could not set up the fake Drive account\n");
        return 1;
    }
    fixture = &f;
    for (const GData& data : f.manager->filterData(false))
        folderItems.insert(data.identifier);
    f.manager->backEnd()->backendCachingActions()->setTimerToWaitBeforeCloudUpdate(24 * 3600);
    // The application model works on the selected account's coordinator, here the bench's own
    // account showing its root.
    auto coordinator = std::make_shared<CoordinatorModel>(f.email);
    coordinator->databaseManager = f.manager;
    coordinator->currentNavigationStack = QStringList{"root"};
    coordinator->currentStack = QStringLiteral("root");
    GeneralModel::shared().userModel()->coordinators.append(coordinator);
    GeneralModel::shared().userModel()->setSelectedUser(User{QUuid::createUuid(), f.email});
    platform::UndoManager windowUndo;
    undoManager = &windowUndo;

    benchmark::RegisterBenchmark("BM_ListingThroughGDatabaseManager", BM_ListingThroughGDatabaseManager)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
    benchmark::RegisterBenchmark("BM_TransferProgressUpdates", BM_TransferProgressUpdates)
        ->Arg(100)->Arg(1000)->Unit(benchmark::kNanosecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("BM_TrashAndUndo", BM_TrashAndUndo)
        ->ArgName("undo")->Arg(int(TrashPhase::trash))->Arg(int(TrashPhase::undo))
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double listing = reporter.figure("BM_ListingThroughGDatabaseManager");
    std::printf("baseline: listing %d items through GDatabaseManager: %.1f ms\n", kFolderItems, listing * 1e3);
    const double few = reporter.figure("BM_TransferProgressUpdates/100");
    const double many = reporter.figure("BM_TransferProgressUpdates/1000");
    std::printf("main-thread time per progress update, 100 transfers: %.1f ns; 1,000 transfers: %.1f ns, "
                "ratio %.2f (target <= 2)\n",
                few * 1e9, many * 1e9, few > 0 ? many / few : 0.0);
    const double trash = reporter.figure("BM_TrashAndUndo/undo:0");
    const double undo = reporter.figure("BM_TrashAndUndo/undo:1");
    std::printf("moving the %d items to the Trash: %.1f ms, ratio %.2f; its undo, one step: %.1f ms, ratio %.2f "
                "(targets <= 1)\n",
                kFolderItems, trash * 1e3, listing > 0 ? trash / listing : 0.0, undo * 1e3,
                listing > 0 ? undo / listing : 0.0);
    GeneralModel::shared().userModel()->coordinators.removeAll(coordinator);
    undoManager = nullptr;
    f.tearDown();
    benchmark::Shutdown();
    return 0;
}
