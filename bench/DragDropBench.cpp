// Drag and drop at scale, no network in the measured parts. Baseline: sorting the 10,000 rows
// of a folder by name as the page does (locale-aware). Against it, in the same run: the drag
// data of 1,000 selected rows (target <= 1/10 of the baseline, and <= 12x the same for 100
// rows, nothing made on disk); and one validation of our own drag over a folder row, with
// 10,000 rows shown against 1,000 (target <= 1.5x).

#include "BenchReport.h"
#include "BenchSupport.h"
#include "app/browser/ui/DragDropCommon.h"
#include "app/browser/ui/FilePromiseProvider.h"
#include "app/core/GeneralModel.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/UserModel.h"
#include "platform/TemporaryRoot.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMimeData>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int kFolderItems = 10'000;

struct DragFixture : BenchAccount {
    DragFixture() : BenchAccount("dragdrop") {}

    QList<KQProviderItem> rows;

    bool setUp()
    {
        const bool ready = BenchAccount::setUp([&](fakedrive::FakeDriveServer& drive) {
            // Every fourth item is a folder, so folder rows are spread through the listing and one
            // turns up near the top.
            static const char* const types[] = {"application/pdf", "application/vnd.google-apps.folder",
                                                "application/vnd.google-apps.document", "text/plain"};
            for (int i = 0; i < kFolderItems; ++i) {
                // 7919 shares no factor with 10,000, so `(i * 7919) % 10000` gives each name from
                // "Item 0" to "Item 9999" once, out of order: i = 1 gives "Item 7919" and i = 2
                // gives "Item 5838". The sort therefore has real work to do.
                drive.addFile(email, QJsonObject{{"name", QStringLiteral("Item %1").arg((i * 7919) % kFolderItems)},
                                                 {"mimeType", types[i % 4]},
                                                 {"size", QString::number(1000 + i)},
                                                 {"parents", QJsonArray{"root"}}});
            }
        });
        if (!ready)
            return false;
        for (const GData& data : listRoot())
            rows << KQProviderItem(data);
        // A listing with fewer rows than items added goes through `failed()` with its reason
        // instead of returning true.
        return rows.size() == kFolderItems ? true : failed("first listing incomplete");
    }
};

// The rows a view shows, by index.
class Rows final : public KQDataSource {
public:
    explicit Rows(QList<KQProviderItem> rows) : m_rows(std::move(rows)) {}
    // An index outside the rows yields no item rather than reading past the list.
    const KQProviderItem* item(int index) const override
    {
        return index >= 0 && index < m_rows.size() ? &m_rows.at(index) : nullptr;
    }
    // There is no view to give feedback or a focus ring, so these do nothing.
    void setDestinationFeedbackActive(bool) override {}
    void setFocusRingVisible(bool) override {}

private:
    QList<KQProviderItem> m_rows;
};

DragFixture* fixture = nullptr;

// Counts files, hidden ones included, in every subfolder. `main` counts the temporary area before
// and after the runs to check that starting a drag writes nothing to disk.
int filesUnder(const QString& folder)
{
    int count = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++count;
    return count;
}

void BM_SortRows(benchmark::State& state)
{
    for (auto _ : state) {
        // The rows are copied again each iteration, so every sort starts from listing order. The
        // copy's cost is part of the baseline.
        QList<KQProviderItem> rows = fixture->rows;
        std::sort(rows.begin(), rows.end(), [](const KQProviderItem& a, const KQProviderItem& b) {
            return QString::localeAwareCompare(a.filename, b.filename) < 0;
        });
        benchmark::DoNotOptimize(rows.constData());
    }
}

void BM_DragStart(benchmark::State& state)
{
    Rows source(fixture->rows);
    DragDropCommon common;
    common.dataSourceDelegate = &source;
    QList<int> selected;
    // Selects the first 100 or 1,000 rows, as set by the `Arg` values.
    for (int row = 0; row < int(state.range(0)); ++row)
        selected << row;
    for (auto _ : state) {
        // The provider is deleted at the end of each iteration, so building and destroying it are
        // both timed.
        std::unique_ptr<FilePromiseProvider> data(common.dragData(selected));
        benchmark::DoNotOptimize(data.get());
    }
}

void BM_ValidateOwnDrag(benchmark::State& state)
{
    // The view shows only the first 1,000 or 10,000 rows. The folder row and the dragged row are
    // taken from the full list, so both must fall within the first 1,000 rows.
    Rows source(fixture->rows.mid(0, int(state.range(0))));
    DragDropCommon common;
    common.dataSourceDelegate = &source;
    int folderRow = 0;
    while (fixture->rows.at(folderRow).contentType() != platform::ContentType::folder())
        ++folderRow;
    QMimeData data;
    // The payload is the run token, a newline, then the identifier of the row after the folder.
    // That row is dragged as our own item onto the folder.
    data.setData(QString(FilePromiseProvider::internalType),
                 FilePromiseProvider::runToken() + '\n' + fixture->rows.at(folderRow + 1).itemIdentifier.toUtf8());
    for (auto _ : state)
        benchmark::DoNotOptimize(common.validateDrop(&data, nullptr, folderRow));
}

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is chosen before the application is built, so no display is needed.
    useOffscreenPlatform();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    DragFixture f;
    if (!f.setUp()) {
        std::fprintf(stderr, "could not set up the fake Drive account\n");
        return 1;
    }
    fixture = &f;
    // Sets up a coordinator for this account at the root, then registers and selects it in the
    // shared user model, as the window would have it during a drag.
    auto coordinator = std::make_shared<CoordinatorModel>(f.email);
    coordinator->databaseManager = f.manager;
    coordinator->currentNavigationStack = QStringList{"root"};
    coordinator->currentStack = QStringLiteral("root");
    GeneralModel::shared().userModel()->coordinators.append(coordinator);
    GeneralModel::shared().userModel()->setSelectedUser(User{QUuid::createUuid(), f.email});
    const QString area = platform::TemporaryRoot::path();
    const int filesBefore = filesUnder(area);

    // The figures come back in seconds, as the scaling to ms, us and ns below shows. Arguments
    // become name suffixes, such as "BM_DragStart/1000".
    benchmark::RegisterBenchmark("BM_SortRows", BM_SortRows)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("BM_DragStart", BM_DragStart)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ValidateOwnDrag", BM_ValidateOwnDrag)
        ->Arg(1000)->Arg(kFolderItems)->Unit(benchmark::kNanosecond);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double sort = reporter.figure("BM_SortRows");
    const double few = reporter.figure("BM_DragStart/100");
    const double many = reporter.figure("BM_DragStart/1000");
    const double small = reporter.figure("BM_ValidateOwnDrag/1000");
    const double large = reporter.figure("BM_ValidateOwnDrag/10000");
    std::printf("baseline: sorting %d rows by name: %.2f ms\n", kFolderItems, sort * 1e3);
    // Each ratio prints 0 when its divisor is zero, instead of dividing by zero.
    std::printf("drag start, 100 rows: %.1f us; 1,000 rows: %.1f us, ratio %.2f (target <= 12); "
                "against the sort %.3f (target <= 0.1); files made: %d (target 0)\n",
                few * 1e6, many * 1e6, few > 0 ? many / few : 0.0, sort > 0 ? many / sort : 0.0,
                filesUnder(area) - filesBefore);
    std::printf("validation of a move, 1,000 rows: %.0f ns; 10,000 rows: %.0f ns, ratio %.2f (target <= 1.5)\n",
                small * 1e9, large * 1e9, small > 0 ? large / small : 0.0);
    // The coordinator is removed from the shared model before the account it refers to is torn
    // down.
    GeneralModel::shared().userModel()->coordinators.removeAll(coordinator);
    f.tearDown();
    benchmark::Shutdown();
    return 0;
}
