// A folder of 100,000 items opened in the real main window, against the fake Drive serving a
// generated folder from its own thread. Baseline: a bare fetch of the same pages the window's
// listing asked for, in the same run. Against it: the opening, from the navigation until the
// list view has painted its rows with every item in it and the loading bar is gone (target
// <= 2x); the longest lateness of a 10 ms main-thread timer over the whole opening (target
// <= 50 ms); the resident memory the opening added, per item (target <= 2 KiB). Then, on those
// rows: a sort order change (stall <= 50 ms, time <= 0.1 of the opening), a search and its
// end, and a switch to the icons and back, each until painted (stall <= 50 ms).
//
// Offscreen by default (painting happens there as on a display); under Xvfb with
// QT_QPA_PLATFORM=xcb the same. Needs a Secret Service: run it inside scripts/test-env.sh.

#include "BenchReport.h"
#include "BenchSupport.h"
#include "BenchWatch.h"
#include "RawPageFetch.h"
#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/LoadingPageModel.h"
#include "app/browser/PageContainerModel.h"
#include "app/browser/ui/KQNSCollectionView.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/chrome/SearchModel.h"
#include "app/chrome/ToolbarModel.h"
#include "app/core/GeneralModel.h"
#include "app/core/ui/VantrelApp.h"
#include "app/shared/CoordinatorModel.h"
#include "app/shared/UserModel.h"
#include "driveaccess/AuthStateCodable.h"
#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQCoordinatorDriveInterface.h"
#include "driveaccess/KQKeychainManager.h"
#include "googleapi/EndpointSettings.h"
#include "platform/BundleInfo.h"
#include "settings/ShortcutRecorderStorageModel.h"
#include "tools/fakedrive/SeedGenerator.h"
#include "tools/fakedrive/SignedInState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QPaintEvent>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>

namespace {

constexpr int kItems = 100'000;
constexpr int kTimeoutMs = 300'000;

// Paints of a view's viewport: how many, and how many rows the last one covered.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QAbstractItemView* view) : view_(view) { view->viewport()->installEventFilter(this); }

    int paints = 0;  // since the counter was made or last marked
    int rowsPainted = 0;
    int modelRowsAtPaint = 0;
    qint64 paintedAtNs = 0;  // on `clock`, just after the last paint ended
    QElapsedTimer* clock = nullptr;

    // Paints before this do not count: what they showed was older.
    void mark() { paints = 0; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view_->viewport() && event->type() == QEvent::Paint) {
            const QRect area = static_cast<QPaintEvent*>(event)->rect();
            rowsPainted = rowsIn(area);
            modelRowsAtPaint = view_->model() ? view_->model()->rowCount() : 0;
            // Stamped on the next turn, after this paint has run.
            QTimer::singleShot(0, this, [this] {
                ++paints;
                paintedAtNs = clock ? clock->nsecsElapsed() : 0;
            });
        }
        return false;
    }

private:
    // The table's rows the paint covered; the icon flow's are not counted.
    int rowsIn(const QRect& area) const
    {
        auto* table = qobject_cast<QTableView*>(view_);
        if (!table || !table->model() || table->model()->rowCount() == 0)
            return 0;
        const int first = table->rowAt(area.top());
        int last = table->rowAt(area.bottom());
        if (first < 0)
            return 0;
        if (last < 0)
            last = table->model()->rowCount() - 1;
        return last - first + 1;
    }

    QAbstractItemView* view_;
};

struct Figures {
    double openSeconds = 0;
    double rawSeconds = 0;
    qsizetype pages = 0;
    qint64 openStallMs = 0;
    double bytesPerItem = 0;
    int rowsPainted = 0;
    double sortSeconds = 0;
    qint64 sortStallMs = 0;
    qint64 searchStallMs = 0;
    int searchRows = 0;
    qint64 viewStallMs = 0;
};

// The account as the programs find it: endpoints in the shared suite, its sign-in state in
// the keychain, listed among the users. The fake Drive serves from a thread of its own.
struct LargeFolderDrive : BenchAccount {
    LargeFolderDrive() : BenchAccount("largefolder") {}

    QString folder;

    bool setUp()
    {
        if (!config.isValid())
            return failed("no private config folder");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        auto monitor = std::make_unique<platform::ManualNetworkPathMonitor>();
        network = monitor.get();
        if (!GBackEndConnectivity::installSharedMonitor(std::move(monitor)))
            return failed("connectivity monitor already installed");
        serverThread.start();
        serverContext = new QObject;
        serverContext->moveToThread(&serverThread);
        std::shared_ptr<googleapi::OAuthState> state;
        QUrl apiRoot, uploadRoot, batchUrl, issuer;
        onServer([&] {
            server = new fakedrive::FakeDriveServer;
            if (!server->listen())
                return;
            server->addAccount(email);
            folder = fakedrive::SeedGenerator::addFlatFolder(server->model(), email, "root",
                                                             QStringLiteral("%1 items").arg(kItems), kItems);
            baseUrl = server->baseUrl();
            apiRoot = server->apiRoot();
            uploadRoot = server->uploadRoot();
            batchUrl = server->batchUrl();
            issuer = server->issuer();
            state = fakedrive::signedInState(*server, email, 24 * 3600);
        });
        if (!state)
            return failed("fake Drive did not listen");
        token = state->lastTokenResponse().accessToken;
        auto& shared = platform::UserDefaults::shared();
        shared.setString(googleapi::endpointkeys::kApiRoot, apiRoot.toString());
        shared.setString(googleapi::endpointkeys::kUploadRoot, uploadRoot.toString());
        shared.setString(googleapi::endpointkeys::kBatchPath, batchUrl.toString());
        shared.setString(googleapi::endpointkeys::kIssuer, issuer.toString());
        // Past the first start: the welcome sheet would cover the window.
        platform::UserDefaults::standard().setString(QStringLiteral("lastsavedversion"), QStringLiteral("0"));

        std::atomic<bool> stored = false;
        std::atomic<bool> storedOk = false;
        KQKeychainManager::shared().keychain().set(AuthStateCodable{state->toJson()}, email,
                                                   [&](bool done, KQKeychain::Status) {
                                                       storedOk = done;
                                                       stored = true;
                                                   });
        if (!spinUntil([&] { return stored.load(); }) || !storedOk)
            return failed("no Secret Service to sign in with");
        KQAuthUsers::shared().userDefaults().setStringList(KQAuthUsers::kUsersKey, QStringList{email});
        KQCoordinatorDriveInterface::shared().reloadListOfUsers();

        GBackEndConnectivity::shared();
        network->setPath(platform::NetworkPath::Status::satisfied);
        network->waitUntilDelivered();
        return GDatabaseManager::areWeConnected() ? true : failed("still offline");
    }

    void tearDownAccount()
    {
        std::atomic<bool> done = false;
        KQKeychainManager::shared().keychain().removeObject(email, [&](bool, KQKeychain::Status) { done = true; });
        spinUntil([&] { return done.load(); });
        if (serverContext) {
            onServer([&] { delete server; });
            serverContext->deleteLater();
        }
        serverThread.quit();
        serverThread.wait();
    }

    // The addresses of the folder's listing pages asked for since the log was cleared.
    QList<QUrl> listingPages()
    {
        QList<QUrl> pages;
        onServer([&] {
            for (const auto& entry : server->requestLog()) {
                if (entry.method != "GET" || !entry.path.endsWith("/drive/v3/files") || !entry.rawQuery.contains(folder))
                    continue;
                QUrl url = baseUrl;
                url.setPath(entry.path);
                url.setQuery(entry.rawQuery, QUrl::StrictMode);
                pages.append(url);
            }
        });
        return pages;
    }
};

LargeFolderDrive* drive = nullptr;
PaintCounter* watchedPaints = nullptr;  // the paints untilPainted() waits for
QMainWindow* window = nullptr;
Figures figures;

GeneralModel& model()
{
    return GeneralModel::shared();
}

CollectionViewPageModel* page()
{
    return model().pageContainerModel()->collectionViewPageModel();
}

std::shared_ptr<CoordinatorModel> coordinator()
{
    const auto& all = model().userModel()->coordinators;
    return all.isEmpty() ? nullptr : all.first();
}

template <typename View>
View* shownView()
{
    for (View* view : window->findChildren<View*>()) {
        if (view->isVisible())
            return view;
    }
    return nullptr;
}

qint64 residentBytes()
{
    return statusKiB("VmRSS") * 1024;
}

// Runs `change`, then the event loop until `done` answers true after a paint of `view` that
// showed at least `rows` rows in its model. Answers the seconds; the stall watch covers it.
double untilPainted(QAbstractItemView* view, int rows, StallWatch& stalls, const std::function<void()>& change,
                    const std::function<bool()>& done = [] { return true; })
{
    QElapsedTimer clock;
    PaintCounter counter(view);
    counter.clock = &clock;
    watchedPaints = &counter;
    clock.start();
    stalls.start();
    change();
    const bool finished = spinUntil(
        [&] {
            return counter.paints > 0 && counter.modelRowsAtPaint >= rows && !page()->sortedItems.isEmpty() &&
                   !model().pageContainerModel()->loadingPageModel()->isLoading && done();
        },
        kTimeoutMs);
    if (!finished)
        std::fprintf(stderr, "waited in vain: %d paints, %d model rows at the last, %lld rows on the page, %s\n",
                     counter.paints, counter.modelRowsAtPaint, static_cast<long long>(page()->sortedItems.size()),
                     model().pageContainerModel()->loadingPageModel()->isLoading ? "loading" : "not loading");
    const double seconds = double(counter.paintedAtNs) / 1e9;
    stalls.stop();
    watchedPaints = nullptr;
    figures.rowsPainted = counter.rowsPainted;
    return finished ? seconds : -1;
}

void BM_OpenLargeFolder(benchmark::State& state)
{
    auto listed = coordinator();
    KQNSTableView* table = shownView<KQNSTableView>();
    if (!listed || !table) {
        state.SkipWithError("no coordinator or no list view");
        return;
    }
    for (auto _ : state) {
        drive->onServer([&] { drive->server->clearRequestLog(); });
        malloc_trim(0);
        const qint64 before = residentBytes();
        StallWatch stalls;
        const double seconds = untilPainted(
            table, kItems, stalls, [&] { listed->navigate(drive->folder); },
            [&] { return listed->currentStack == drive->folder && page()->sortedItems.size() >= kItems; });
        if (seconds < 0) {
            state.SkipWithError("the folder's rows were not painted");
            return;
        }
        const qint64 after = residentBytes();
        figures.openSeconds = seconds;
        figures.openStallMs = stalls.longestMs();
        figures.bytesPerItem = double(after - before) / kItems;
        state.SetIterationTime(seconds);
    }
}

void BM_RawFetchOfTheSamePages(benchmark::State& state)
{
    const QList<QUrl> pages = drive->listingPages();
    figures.pages = pages.size();
    if (pages.isEmpty()) {
        state.SkipWithError("the opening asked for no pages");
        return;
    }
    QNetworkAccessManager access;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (fetchPagesRaw(access, pages, drive->token) < 0) {
            state.SkipWithError("a page did not answer");
            return;
        }
        figures.rawSeconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(figures.rawSeconds);
    }
}

void BM_SortOrderChange(benchmark::State& state)
{
    KQNSTableView* table = shownView<KQNSTableView>();
    for (auto _ : state) {
        StallWatch stalls;
        const int order = page()->sortingType() == CollectionViewPageModel::byDateModified
                              ? CollectionViewPageModel::byName
                              : CollectionViewPageModel::byDateModified;
        bool sorted = false;
        auto connection = QObject::connect(page(), &CollectionViewPageModel::sourceItemsDidChange, [&] {
            sorted = true;
            if (watchedPaints)
                watchedPaints->mark();
        });
        const double seconds = untilPainted(
            table, kItems, stalls, [&] { page()->setSortingType(order); }, [&] { return sorted; });
        QObject::disconnect(connection);
        figures.sortSeconds = seconds;
        figures.sortStallMs = stalls.longestMs();
        state.SetIterationTime(std::max(seconds, 0.0));
    }
}

void BM_SearchAndItsEnd(benchmark::State& state)
{
    KQNSTableView* table = shownView<KQNSTableView>();
    auto listed = coordinator();
    for (auto _ : state) {
        StallWatch stalls;
        // The generated documents, a twentieth of the items, are named "Document 0…".
        const double found = untilPainted(
            table, 1, stalls, [] { model().searchModel()->setSearchQuery(QStringLiteral("Document 0")); },
            [&] { return listed->currentStack != drive->folder; });
        figures.searchRows = int(page()->sortedItems.size());
        const double ended = untilPainted(
            table, kItems, stalls, [] { model().searchModel()->setSearchQuery(QString()); },
            [&] { return listed->currentStack == drive->folder && page()->sortedItems.size() >= kItems; });
        figures.searchStallMs = stalls.longestMs();
        state.SetIterationTime(std::max(found, 0.0) + std::max(ended, 0.0));
    }
}

// Shows the view of `viewType`, then runs the event loop until it has painted with every row
// in its model. The switch may have painted already: one more paint shows the rows are there.
template <typename View>
bool switchTo(int viewType)
{
    model().toolbarModel()->setSelectedViewType(viewType);
    if (!spinUntil([] { return shownView<View>() != nullptr; }, kTimeoutMs))
        return false;
    View* view = shownView<View>();
    PaintCounter counter(view);
    view->viewport()->update();
    return spinUntil([&] { return counter.paints > 0 && counter.modelRowsAtPaint >= kItems; }, kTimeoutMs);
}

void BM_SwitchToIconsAndBack(benchmark::State& state)
{
    for (auto _ : state) {
        StallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        stalls.start();
        const bool shown = switchTo<KQNSCollectionView>(0) && switchTo<KQNSTableView>(1);
        stalls.stop();
        figures.viewStallMs = stalls.longestMs();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!shown)
            state.SkipWithError("a view did not paint its rows");
    }
}

void printFigures()
{
    const Figures& f = figures;
    if (f.openSeconds <= 0 || f.rawSeconds <= 0)
        return;
    std::printf("large folder of %d: open ratio %.2f (<= 2), longest stall %lld ms (<= 50), %.0f bytes per item "
                "(<= 2048)\n",
                kItems, f.openSeconds / f.rawSeconds, static_cast<long long>(f.openStallMs), f.bytesPerItem);
    std::printf("  opening until painted: %.2f s; raw fetch of the same %lld pages: %.2f s; rows painted: %d\n",
                f.openSeconds, static_cast<long long>(f.pages), f.rawSeconds, f.rowsPainted);
    if (f.sortSeconds > 0)
        std::printf("sort order change: %.1f ms, ratio %.3f of the opening (<= 0.1), longest stall %lld ms (<= 50)\n",
                    f.sortSeconds * 1e3, f.sortSeconds / f.openSeconds, static_cast<long long>(f.sortStallMs));
    std::printf("search (%d rows) and its end: longest stall %lld ms (<= 50)\n", f.searchRows,
                static_cast<long long>(f.searchStallMs));
    std::printf("switch to icons and back: longest stall %lld ms (<= 50)\n", static_cast<long long>(f.viewStallMs));
}

}  // namespace

int main(int argc, char** argv)
{
    useOffscreenPlatform();
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kMainApplication));
    ShortcutRecorderStorageModel::setRegistersHotKeys(false);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    LargeFolderDrive account;
    if (!account.setUp()) {
        account.tearDownAccount();
        return 1;
    }
    drive = &account;

    // The window as a user opens it, on the list view, at the root.
    model().toolbarModel()->setSelectedViewType(1);
    if (!spinUntil([] { return model().userModel()->selectedUser().has_value() && coordinator(); })) {
        account.failed("no account selected");
        account.tearDownAccount();
        return 1;
    }
    VantrelApp vantrel;
    vantrel.openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
    window = vantrel.mainWindow();
    if (!window) {
        account.failed("no main window");
        account.tearDownAccount();
        return 1;
    }
    window->resize(1000, 700);
    window->show();
    spinUntil([] {
        return coordinator()->currentStack == QStringLiteral("root") && page()->isSoftReload &&
               !page()->sortedItems.isEmpty() && shownView<KQNSTableView>();
    });

    for (auto [name, function] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"BM_OpenLargeFolder", BM_OpenLargeFolder},
             {"BM_RawFetchOfTheSamePages", BM_RawFetchOfTheSamePages},
             {"BM_SortOrderChange", BM_SortOrderChange},
             {"BM_SearchAndItsEnd", BM_SearchAndItsEnd},
             {"BM_SwitchToIconsAndBack", BM_SwitchToIconsAndBack}})
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printFigures();
    std::fflush(stdout);

    window = nullptr;
    account.tearDownAccount();
    benchmark::Shutdown();
    return 0;
}
