// The popover's list handed a large search answer. Baseline: the list showing a published
// search answer of 10 files. Against it, in the same run: the same with 10,000 files; each
// iteration shows Search (the held answer copied, rows made, the window painted) and then
// Starred. Rows exist only for the first ten, so the target is <= 2x. The answer comes from
// the fake Drive through the real model; the account is signed in with the desktop's keyring,
// so run it under scripts/test-env.sh. Offscreen. Prints both times and the ratio.

#include "BenchReport.h"
#include "app/shared/IconDocumentBuilder.h"
#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/GDatabaseManager.h"
#include "driveaccess/AuthStateCodable.h"
#include "driveaccess/KQAuthUsers.h"
#include "driveaccess/KQCoordinatorDriveInterface.h"
#include "driveaccess/KQKeychainManager.h"
#include "googleapi/EndpointSettings.h"
#include "menubar/ContentViewModel.h"
#include "menubar/GeneralModel.h"
#include "menubar/ui/ContentView.h"
#include "menubar/ui/MenuBarPopoverAttached.h"
#include "menubar/ui/MiniTovraSelectedListView.h"
#include "platform/BundleInfo.h"
#include "platform/ManualNetworkPathMonitor.h"
#include "platform/UserDefaults.h"
#include "tools/fakedrive/FakeDriveServer.h"
#include "tools/fakedrive/SignedInState.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kLarge = 10'000;
constexpr int kSmall = 10;

bool spinUntil(const std::function<bool()>& done, int timeoutMs = 120'000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

menubar::ContentViewModel* model = nullptr;
menubar::ContentView* view = nullptr;
QString email;

// Searches `term` through the model, as the field does, and waits for the published answer.
bool publish(const QString& term, int expected)
{
    model->searchTermMenubar = term;
    model->searchMenubar();
    return spinUntil([&] { return !model->searchIsUpdating() && model->dataSearched().size() == expected; });
}

void showSearchThenStarred()
{
    view->setSelection(3);
    view->window()->repaint();
    view->setSelection(1);
    view->window()->repaint();
}

// Fonts, icons and the paint engine's caches filled before timing.
void warmUp()
{
    for (int i = 0; i < 10; ++i)
        showSearchThenStarred();
}

void BM_ListOfSmallAnswer(benchmark::State& state)
{
    if (!publish("small", kSmall)) {
        state.SkipWithError("the small answer never came");
        return;
    }
    warmUp();
    for (auto _ : state)
        showSearchThenStarred();
}

void BM_ListOfLargeAnswer(benchmark::State& state)
{
    if (!publish("large", kLarge)) {
        state.SkipWithError("the large answer never came");
        return;
    }
    warmUp();
    for (auto _ : state)
        showSearchThenStarred();
}

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform says this at every resize of a shown window.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    });
    useOffscreenPlatform();
    platform::BundleInfo::setMainIdentifier(QString::fromLatin1(platform::programs::kMenuBarApplication));
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    auto monitor = std::make_unique<platform::ManualNetworkPathMonitor>();
    platform::ManualNetworkPathMonitor* network = monitor.get();
    GBackEndConnectivity::installSharedMonitor(std::move(monitor));
    network->setPath(platform::NetworkPath::Status::satisfied);
    network->waitUntilDelivered();

    fakedrive::FakeDriveServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "the fake Drive did not start\n");
        return 1;
    }
    auto& shared = platform::UserDefaults::shared();
    shared.setString(googleapi::endpointkeys::kApiRoot, server.apiRoot().toString());
    shared.setString(googleapi::endpointkeys::kUploadRoot, server.uploadRoot().toString());
    shared.setString(googleapi::endpointkeys::kBatchPath, server.batchUrl().toString());
    shared.setString(googleapi::endpointkeys::kIssuer, server.issuer().toString());

    email = "bench-" + QUuid::createUuid().toString(QUuid::Id128) + "@example.com";
    server.addAccount(email);
    for (int i = 0; i < kLarge; ++i)
        server.addFile(email, QJsonObject{{"name", QStringLiteral("large %1").arg(i)}, {"mimeType", "text/plain"},
                                          {"parents", QJsonArray{"root"}}});
    for (int i = 0; i < kSmall; ++i)
        server.addFile(email, QJsonObject{{"name", QStringLiteral("small %1").arg(i)}, {"mimeType", "text/plain"},
                                          {"parents", QJsonArray{"root"}}});
    const auto state = fakedrive::signedInState(server, email, 3600);
    bool stored = false;
    KQKeychainManager::shared().keychain().set(AuthStateCodable{state->toJson()}, email,
                                               [&stored](bool, KQKeychain::Status) { stored = true; });
    spinUntil([&] { return stored; });
    KQAuthUsers::shared().userDefaults().update(KQAuthUsers::kUsersKey,
                                                [&](const QVariant&) { return QVariant(QStringList{email}); });
    KQCoordinatorDriveInterface::shared().reloadListOfUsers();

    int status = 0;
    {
        menubar::GeneralModel general;
        menubar::ContentViewModel contentModel(&general);
        model = &contentModel;
        // The field's delay never ends during the run: the answers stay as published.
        contentModel.searchTimerToWaitBeforeCloudUpdate = 3600;
        menubar::MenuBarPopoverAttached attached;
        menubar::ContentView contentView(&contentModel, &attached);
        view = &contentView;
        contentView.show();
        if (!spinUntil([&] { return !contentModel.users().isEmpty() && contentView.list(); })) {
            std::fprintf(stderr, "the account never showed\n");
            status = 1;
        } else {
            // The document pages are drawn, one per turn, before anything is timed.
            IconDocumentBuilder& builder = IconDocumentBuilder::shared();
            spinUntil([&] { return builder.isRendered(IconDocumentBuilder::kinds().last()); }, 30'000);
            benchmark::RegisterBenchmark("BM_ListOfSmallAnswer", BM_ListOfSmallAnswer)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);
            benchmark::RegisterBenchmark("BM_ListOfLargeAnswer", BM_ListOfLargeAnswer)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.3)->Repetitions(5)->ReportAggregatesOnly(true);
            FigureReporter reporter(FigureReporter::Keep::medians);
            benchmark::RunSpecifiedBenchmarks(&reporter);
            const double small = reporter.figure("BM_ListOfSmallAnswer");
            const double large = reporter.figure("BM_ListOfLargeAnswer");
            std::printf("list of %d results: %.1f us\n", kSmall, small * 1e6);
            std::printf("list of %d results: %.1f us, ratio %.2f (target <= 2)\n", kLarge, large * 1e6,
                        small > 0 ? large / small : 0.0);
        }
        view = nullptr;
        model = nullptr;
    }
    bool removed = false;
    KQKeychainManager::shared().keychain().removeObject(email, [&removed](bool, KQKeychain::Status) { removed = true; });
    spinUntil([&] { return removed; }, 10'000);
    benchmark::Shutdown();
    return status;
}
