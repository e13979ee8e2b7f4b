// The database manager of one signed-in account on the fake Drive: its wiring, its change
// signal, a failed batch, and folder listings and search as seen in the fake's request log.
// Short timings.

#include "tests/datalayer/PostedNotifications.h"
#include "tests/datalayer/GDatabaseManagerFixture.h"

#include "datalayer/BackEndChanges.h"
#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEndMonitoring.h"
#include "datalayer/Notifications.h"
#include "platform/NotificationCenter.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QScopeGuard>
#include <QThread>
#include <QUuid>

#include <atomic>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

constexpr auto kFolderMimeType = "application/vnd.google-apps.folder";

// Sorted, so comparisons ignore the order in which Drive or the mirror gave the records.
QStringList ids(const QList<GData>& records)
{
    QStringList out;
    for (const GData& record : records)
        out << record.identifier;
    out.sort();
    return out;
}

// Takes the list by value and returns a sorted copy, for expected lists written inline.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

using dt::test::Posted;

class GDatabaseManagerTest : public dt::test::datalayer::ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // Signals are delayed by kSignalMs; several tests spin for multiples of it to see whether
        // a notification came.
        useShortTimings(kSignalMs);
        setOnline(true);
    }

    int listRequests() const
    {
        int count = 0;
        for (const auto& entry : server.requestLog())
            count += entry.method == "GET" && entry.path.endsWith("/drive/v3/files");
        return count;
    }

    QString addFolder(const QString& name, const QString& parent = "root")
    {
        return server.addFile(ann, QJsonObject{{"name", name}, {"mimeType", kFolderMimeType},
                                               {"parents", QJsonArray{parent}}});
    }

    QString addTrashed(const QString& name, const QString& parent)
    {
        // Added on Drive only, already in the Trash; the mirror has not seen it.
        return server.addFile(ann, QJsonObject{{"name", name}, {"mimeType", "text/plain"},
                                               {"parents", QJsonArray{parent}}, {"trashed", true}});
    }

    // Lists and waits for Drive's answer; the result is what the completion received.
    QList<GData> list(const std::optional<QString>& parent, bool forced = false, bool* started = nullptr)
    {
        std::optional<QList<GData>> answer;
        // The return value goes to *started; the tests expect true when Drive is asked and false
        // when the mirror answers.
        const bool didStart = manager->listDataParentIdentifier(parent, forced, [&](QList<GData> items) {
            answer = items;
        });
        if (started)
            *started = didStart;
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        // After each answer, the mirror must report no consistency problem.
        EXPECT_TRUE(manager->database().checkConsistency().isEmpty());
        // With no answer within the wait, the caller gets an empty list after the failed
        // expectation.
        return answer.value_or(QList<GData>{});
    }

    static constexpr int kSignalMs = 60;
};

TEST_F(GDatabaseManagerTest, NewManagerIsWiredAndEmpty)
{
    auto backEnd = manager->backEnd();
    EXPECT_EQ(backEnd->user(), ann);
    EXPECT_EQ(backEnd->storageManager(), manager->storageManager());
    ASSERT_TRUE(backEnd->backendMonitoring());
    // The monitoring object holds its delegate weakly, so it is locked to compare with the back
    // end.
    EXPECT_EQ(backEnd->backendMonitoring()->delegate.lock(), backEnd);
    EXPECT_EQ(backEnd->backendMonitoring()->timerPeriodicity, 60.0);
    ASSERT_TRUE(backEnd->backendCachingActions());
    EXPECT_EQ(backEnd->backendCachingActions()->delegate(), backEnd);

    EXPECT_TRUE(manager->areCachedActionsCompleted());
    EXPECT_FALSE(manager->data("anything"));
    EXPECT_TRUE(manager->filterData("root", false).isEmpty());
    EXPECT_TRUE(manager->filterData(true).isEmpty());
    EXPECT_TRUE(manager->changeToEnumerateRemove().isEmpty());
    EXPECT_TRUE(manager->changeToEnumerateUpdate().isEmpty());
    EXPECT_FALSE(manager->ongoingSearchTerm());

    platform::OperationQueue& uploads = manager->uploadOperationQueue();
    // Both queues run at most ten operations, and each is one object returned by reference on
    // every call.
    EXPECT_EQ(uploads.maxConcurrentOperationCount(), 10);
    EXPECT_EQ(&manager->uploadOperationQueue(), &uploads);
    EXPECT_EQ(manager->downloadOperationQueue().maxConcurrentOperationCount(), 10);
    EXPECT_NE(&manager->downloadOperationQueue(), &uploads);
    // Nothing was asked of Drive.
    EXPECT_EQ(listRequests(), 0);
}

TEST_F(GDatabaseManagerTest, TokensAndUserInfoAreAbsentOffline)
{
    bool installed = false;
    // A token is installed for the account first, so the online state below has one.
    manager->backEnd()->driveInterface()->setAuthorization(ann, [&] { installed = true; });
    ASSERT_TRUE(waitUntil([&] { return installed; }));
    EXPECT_TRUE(manager->userAccessToken().has_value());
    EXPECT_EQ(manager->isTokenExpired(), std::optional<bool>(false));

    std::optional<std::optional<GDataUserInfo>> info;
    manager->getUserInfo([&](std::optional<GDataUserInfo> answer) { info = answer; });
    ASSERT_TRUE(waitUntil([&] { return info.has_value(); }));
    ASSERT_TRUE(info->has_value());
    EXPECT_TRUE(manager->userInfo().has_value());
    EXPECT_EQ(manager->backEnd()->permissionID(), (*info)->permisionID);

    setOnline(false);
    // Going offline hides the token and the expiry state instead of reporting stale ones.
    EXPECT_FALSE(manager->userAccessToken());
    EXPECT_FALSE(manager->isTokenExpired());
    std::optional<std::optional<bool>> refreshed;
    manager->refreshToken([&](std::optional<bool> ok) { refreshed = ok; });
    // Offline, refreshToken answers before returning, with no result at all.
    ASSERT_TRUE(refreshed.has_value());
    EXPECT_FALSE(refreshed->has_value());

    info.reset();
    manager->getUserInfo([&](std::optional<GDataUserInfo> answer) { info = answer; });
    ASSERT_TRUE(info.has_value()) << "offline answers before returning";
    // Offline, the user info is dropped too, along with the permission ID taken from it.
    EXPECT_FALSE(info->has_value());
    EXPECT_FALSE(manager->userInfo());
    EXPECT_FALSE(manager->backEnd()->permissionID());
}

TEST_F(GDatabaseManagerTest, NotifyErrorPostsTheErrorOnlyWhenThereIsOne)
{
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    // An absent error posts nothing; only the network error may show up.
    GDatabaseManager::notifyError(std::nullopt);
    GDatabaseManager::notifyError(DatabaseErrors::noNetwork());
    // Both go out in order: once the second is in, the first would have been too.
    ASSERT_TRUE(waitUntil([&] { return !errors.notifications.isEmpty(); })) << "the network error was not posted";
    ASSERT_EQ(errors.notifications.size(), 1);
    EXPECT_EQ(errors.notifications.first().object.value<platform::Error>(), DatabaseErrors::noNetwork());
}

TEST_F(GDatabaseManagerTest, SignalsCoalesceIntoOneNotificationAfterTheBurst)
{
    // A delay no stall of a loaded machine within the burst reaches, where the fixture's 60 ms
    // would leave none.
    const int signalMs = 1000;
    manager->setSignalDelay(signalMs);
    Posted changed(Notifications::KQSignalProviderDidChange);
    // Posted on the main thread, so heard as it is posted: the time since the burst's last
    // change tells whether it waited for the burst to go quiet, however slow the machine.
    QElapsedTimer sinceLastChange;
    // -1 marks "not heard yet", so only the first notification's timing is kept.
    qint64 heardAfterMs = -1;
    const platform::NotificationCenter::Token timing = platform::NotificationCenter::defaultCenter().addObserver(
        Notifications::KQSignalProviderDidChange, nullptr,
        [&](const platform::Notification&) {
            if (heardAfterMs < 0)
                heardAfterMs = sinceLastChange.elapsed();
        },
        platform::NotificationCenter::Delivery::MainThread);
    // Removes the observer even when an ASSERT ends the test early, since the callback captures
    // this frame.
    const auto stopTiming = qScopeGuard([&] { platform::NotificationCenter::defaultCenter().removeObserver(timing); });
    QStringList expected;
    for (int i = 0; i < 5; ++i) {
        GData record;
        record.identifier = QString("r%1").arg(i);
        expected << record.identifier;
        // Restarted before each change, so when heard the timer measures from the burst's last
        // change.
        sinceLastChange.start();
        manager->addChangesToEnumerate({}, {record});
        // Gaps of about 5 ms, far below the 1000 ms delay, so the five changes form one burst.
        spinFor(5);
    }
    ASSERT_TRUE(waitUntil([&] { return !changed.notifications.isEmpty(); }));
    EXPECT_GE(heardAfterMs, signalMs) << "posted before the burst went quiet";
    spinFor(signalMs * 3 / 2);  // a second notification would come by now
    EXPECT_EQ(changed.notifications.size(), 1);
    QStringList updated;
    for (const GData& record : manager->changeToEnumerateUpdate())
        updated << record.identifier;
    // The updates are kept in the order added, r0 to r4.
    EXPECT_EQ(updated, expected);

    // A state change of an unknown item adds nothing and still signals; cleared lists start over.
    manager->clearChangesToEnumerate();
    // An unknown id leaves the update list empty but still schedules the change signal.
    manager->signalDownloadingStateChange("nowhere");
    ASSERT_TRUE(waitUntil([&] { return changed.notifications.size() == 2; }));
    EXPECT_TRUE(manager->changeToEnumerateUpdate().isEmpty());
    EXPECT_TRUE(manager->changeToEnumerateRemove().isEmpty());
}

TEST_F(GDatabaseManagerTest, BackEndChangesApplyOnlyToTheirOwnAccount)
{
    GData gone, kept, changed;
    gone.identifier = "gone";
    gone.filename = "gone.txt";
    kept.identifier = "kept";
    kept.filename = "old.txt";
    manager->database().setData(gone.identifier, gone);
    manager->database().setData(kept.identifier, kept);
    changed = kept;
    changed.filename = "new.txt";

    Posted signalled(Notifications::KQSignalProviderDidChange);
    auto postChanges = [](BackEndChanges changes) {
        platform::NotificationCenter::defaultCenter().post(Notifications::KQBackEndDidChange,
                                                           QVariant::fromValue(changes));
    };
    // Three postings that must be ignored: another account, this account with an error, and no
    // account at all.
    postChanges({"someone-else@example.com", {changed}, {"gone"}, std::nullopt});
    postChanges({ann, {changed}, {"gone"}, DatabaseErrors::otherErrors()});
    postChanges({std::nullopt, {changed}, {"gone"}, std::nullopt});
    // Three signal delays, 180 ms, is time enough for a notification to have been posted if any
    // change had been applied.
    spinFor(kSignalMs * 3);
    EXPECT_TRUE(signalled.notifications.isEmpty());
    EXPECT_TRUE(manager->data("gone"));
    EXPECT_EQ(manager->data("kept")->filename, "old.txt");

    postChanges({ann, {changed}, {"gone"}, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !signalled.notifications.isEmpty(); }));
    EXPECT_FALSE(manager->data("gone"));
    EXPECT_EQ(manager->data("kept")->filename, "new.txt");
    ASSERT_EQ(manager->changeToEnumerateRemove().size(), 1);
    // The removed record is reported as it was, still named "gone.txt".
    EXPECT_EQ(manager->changeToEnumerateRemove().first().filename, "gone.txt");
    ASSERT_EQ(manager->changeToEnumerateUpdate().size(), 1);
    EXPECT_EQ(manager->changeToEnumerateUpdate().first().filename, "new.txt");
    spinFor(kSignalMs * 2);
    // The removal and the rename together give one notification.
    EXPECT_EQ(signalled.notifications.size(), 1);
}

TEST_F(GDatabaseManagerTest, FailedBatchRestoresTheMirrorAndPostsOneError)
{
    const QString good = addFile(ann, "good.txt");
    const QString bad = addFile(ann, "bad.txt");
    const QString worse = addFile(ann, "worse.txt");
    // A first listing puts the three files into the mirror, which the batch changes below start
    // from.
    list(std::nullopt);
    // PATCH requests for "bad" and "worse" fail with 404 notFound; "good" goes through.
    server.injectFault("PATCH", bad, fakedrive::Fault{404, "notFound", 1});
    server.injectFault("PATCH", worse, fakedrive::Fault{404, "notFound", 1});

    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    auto batcher = manager->backEnd()->backendCachingActions();
    for (const QString& id : {good, bad, worse}) {
        // The record is copied before the local star, so the batch has the state to restore if
        // Drive refuses.
        const GData before = *manager->data(id);
        manager->database().starData(id, true);
        batcher->add(before, Actions::starred, true, false);
    }
    manager->database().renameData(bad, "renamed.txt");
    // A rename of "bad" joins the same batch, so one failed item carries two actions to undo.
    batcher->add(*manager->data(bad), Actions::rename, QString("renamed.txt"), false);
    EXPECT_FALSE(manager->areCachedActionsCompleted());

    ASSERT_TRUE(waitUntil([&] { return !errors.notifications.isEmpty() && manager->areCachedActionsCompleted(); }));
    // Time for a second error to appear, which the count below rules out.
    spinFor(50);
    ASSERT_EQ(errors.notifications.size(), 1);
    // The error carries the account's email, so the views can tell which account failed.
    EXPECT_EQ(errors.notifications.first().object.value<platform::Error>().userInfo.value(platform::kErrorEmailKey),
              ann);
    // Only the items Drive refused are restored: "good" keeps its star, "bad" loses both its star
    // and its new name.
    EXPECT_TRUE(manager->data(good)->isStarred);
    EXPECT_FALSE(manager->data(bad)->isStarred);
    EXPECT_EQ(manager->data(bad)->filename, "bad.txt");
    EXPECT_FALSE(manager->data(worse)->isStarred);
    EXPECT_TRUE(manager->database().checkConsistency().isEmpty());
}

// An account without a drive answers from a pool thread; a completion holding the last
// reference to its manager must not take the manager's main-thread objects down there.
TEST_F(GDatabaseManagerTest, ManagerReleasedByAPoolThreadCompletionIsDeletedOnTheMainThread)
{
    // This account was never seeded on the fake Drive.
    auto unknown = GDatabaseManager::create("nobody-" + QUuid::createUuid().toString(QUuid::Id128) + "@example.com",
                                            store(), endpoints());
    // Atomic, since the callbacks may run on a thread other than the test's.
    std::atomic<QThread*> queueDeletedOn{nullptr};
    QObject::connect(&unknown->uploadOperationQueue(), &QObject::destroyed, [&] {
        queueDeletedOn = QThread::currentThread();
    });
    std::atomic<QThread*> answeredOn{nullptr};
    // A forced listing, so the request goes out even though nothing is known.
    unknown->listDataParentIdentifier(std::nullopt, true, [&](QList<GData>) { answeredOn = QThread::currentThread(); });
    std::weak_ptr<GDatabaseManager> weak = unknown;
    unknown.reset();  // the request's completion holds the last reference

    // The queue's destruction shows the manager is gone; ten seconds guard against a hang.
    ASSERT_TRUE(waitUntil([&] { return queueDeletedOn.load() != nullptr; }, 10000));
    EXPECT_EQ(answeredOn.load(), QThread::currentThread()) << "the failure is answered on the main thread";
    EXPECT_EQ(queueDeletedOn.load(), QThread::currentThread());
    EXPECT_TRUE(weak.expired());
}

TEST_F(GDatabaseManagerTest, RootListingFetchesOnceAndFillsTheTrash)
{
    const QString folder = addFolder("Folder");
    const QString top = addFile(ann, "top.txt");
    const QString trashedTop = addTrashed("old.txt", "root");
    const QString trashedInFolder = addTrashed("deep.txt", folder);
    // Known from an earlier listing of its folder, before it went to the Trash elsewhere.
    GData known;
    known.identifier = trashedInFolder;
    known.parentFolderID = folder;
    manager->database().setData(known.identifier, known);

    bool started = false;
    // Trashed items are left out of the root listing, including the one in the root.
    EXPECT_EQ(ids(list(std::nullopt, false, &started)), sorted({folder, top}));
    EXPECT_TRUE(started);
    // The listing took exactly one request to Drive.
    EXPECT_EQ(listRequests(), 1);

    std::optional<QList<GData>> trash;
    manager->listTrashedDataParentIdentifier(std::nullopt, [&](QList<GData> items) { trash = items; });
    ASSERT_TRUE(waitUntil([&] { return trash.has_value(); }));
    // The Trash holds items from every folder, the one trashed inside "Folder" too.
    EXPECT_EQ(ids(*trash), sorted({trashedTop, trashedInFolder}));
    EXPECT_EQ(manager->data(trashedInFolder)->parentFolderID, folder) << "trashed item keeps its parent";
    EXPECT_EQ(manager->data(trashedTop)->parentFolderID, "root");

    // "root" and the absent folder are one key: answered from the mirror, on the main thread.
    std::optional<QList<GData>> cached;
    QThread* cachedOn = nullptr;
    // A false return means no request went to Drive; the answer still comes through the
    // completion.
    EXPECT_FALSE(manager->listDataParentIdentifier("root", false, [&](QList<GData> items) {
        cached = items;
        cachedOn = QThread::currentThread();
    }));
    ASSERT_TRUE(waitUntil([&] { return cached.has_value(); }));
    EXPECT_EQ(cachedOn, QThread::currentThread());
    EXPECT_EQ(ids(*cached), sorted({folder, top}));
    EXPECT_EQ(listRequests(), 1);

    // Answers from the mirror come in the order asked, the Trash's among the folders'.
    QList<int> order;
    manager->listDataParentIdentifier("root", false, [&](QList<GData>) { order << 1; });
    manager->listTrashedDataParentIdentifier(folder, [&](QList<GData>) { order << 2; });
    manager->listDataParentIdentifier(std::nullopt, false, [&](QList<GData>) { order << 3; });
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
    // Completions are delivered in the order of the calls, including the Trash's.
    EXPECT_EQ(order, QList<int>({1, 2, 3}));
    EXPECT_EQ(listRequests(), 1);
}

TEST_F(GDatabaseManagerTest, FolderAndSharedWithMeListingsGiveTheirOwnChildren)
{
    const QString folder = addFolder("Projects");
    const QString inFolder = addFile(ann, "plan.txt", folder);
    const QString shared = server.addFile(
        ann, QJsonObject{{"name", "From Bob.txt"}, {"mimeType", "text/plain"},
                         {"owners", QJsonArray{QJsonObject{{"emailAddress", "bob@example.com"}}}}});
    // A file in the root, which neither listing below may return.
    addFile(ann, "top.txt");

    struct Row {
        const char* name;
        QString parent;
        QStringList children;
    };
    const std::vector<Row> rows{
        {"a folder lists only its own children", folder, {inFolder}},
        {"shared with me lists what others shared", "shared-with-me", {shared}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QList<GData> items = list(row.parent);
        EXPECT_EQ(ids(items), sorted(row.children));
        for (const GData& item : items)
            EXPECT_EQ(item.parentFolderID, row.parent);
    }
}

TEST_F(GDatabaseManagerTest, ForcedRefreshDropsWhatDriveDeletedButKeepsPendingWork)
{
    const QString folder = addFolder("Folder");
    const QString stays = addFile(ann, "stays.txt", folder);
    const QString deleted = addFile(ann, "deleted.txt", folder);
    const QString starredThenDeleted = addFile(ann, "pending.txt", folder);
    EXPECT_EQ(ids(list(folder)), sorted({stays, deleted, starredThenDeleted}));

    GData placeholder;
    // An upper-case UUID as id, kept as a newly created item that Drive does not yet know.
    placeholder.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    placeholder.parentFolderID = folder;
    placeholder.filename = "New Folder";
    manager->database().setData(placeholder.identifier, placeholder);
    manager->addDummyNewCreatedItem(placeholder.identifier);
    // An action waiting for the quiet period keeps its item until Drive has heard of it.
    manager->backEnd()->backendCachingActions()->setTimerToWaitBeforeCloudUpdate(60);
    manager->backEnd()->backendCachingActions()->add(*manager->data(starredThenDeleted), Actions::starred, true,
                                                     false);

    server.deleteFile(ann, deleted);
    server.deleteFile(ann, starredThenDeleted);
    bool started = false;
    const QList<GData> refreshed = list(folder, true, &started);
    EXPECT_TRUE(started);
    // The forced refresh sends a second request even though the folder was fetched before.
    EXPECT_EQ(listRequests(), 2);
    // Drive's deletion of the starred item does not drop it from the answer while its action is
    // pending, and the placeholder stays too.
    EXPECT_EQ(ids(refreshed), sorted({stays, placeholder.identifier, starredThenDeleted}));
    EXPECT_FALSE(manager->data(deleted));
}

// Listings are turned into records off the main thread; two forced listings of one folder
// still land in the order they were asked for, so the newer one is what the mirror keeps.
TEST_F(GDatabaseManagerTest, ANewerListingOfAFolderLandsAfterTheOlderOne)
{
    const QString folder = addFolder("Folder");
    QStringList before;
    // 1500 files, so the listing takes more than one request; the second request shows a later
    // page was asked for.
    for (int i = 0; i < 1500; ++i)
        before << addFile(ann, QStringLiteral("file-%1.txt").arg(i), folder);
    const QString deleted = before.last();

    // Held by the completions, which may outlive a failed test.
    struct Landed {
        QList<int> order;
        QList<GData> older;
        QList<GData> newer;
    };
    // Shared, so a completion that comes after a failed test writes into live memory.
    auto landed = std::make_shared<Landed>();
    const auto landing = [landed](int which) {
        return [landed, which](QList<GData> items, std::optional<platform::Error> error) {
            EXPECT_FALSE(error) << (error ? error->message.toStdString() : std::string());
            landed->order << which;
            (which == 1 ? landed->older : landed->newer) = items;
        };
    };
    manager->listFolder(folder, true, landing(1));
    // The older listing's last page is on its way before Drive loses an item and the newer
    // listing is asked for.
    // Generous bounds: a loaded machine under the sanitizers is slow, and they only guard a hang.
    ASSERT_TRUE(waitUntil([&] { return listRequests() == 2; }, 240000));
    // Deleted only after the older listing's later page went out, so the older listing can still
    // hold the file while the newer one must not.
    server.deleteFile(ann, deleted);
    manager->listFolder(folder, true, landing(2));
    ASSERT_TRUE(waitUntil([&] { return landed->order.size() == 2; }, 240000));
    // The older listing lands first even though both are built off the main thread.
    EXPECT_EQ(landed->order, QList<int>({1, 2}));
    EXPECT_EQ(ids(landed->older), sorted(before));
    QStringList after = before;
    after.removeLast();
    EXPECT_EQ(ids(landed->newer), sorted(after));
    // The mirror ends with the newer listing, without the deleted file.
    EXPECT_EQ(ids(manager->database().filterData(folder, false)), sorted(after));
    EXPECT_FALSE(manager->data(deleted));
    EXPECT_TRUE(manager->database().checkConsistency().isEmpty());
}

TEST_F(GDatabaseManagerTest, SearchRunsOneRequestAndServesTheSecondCallerFromTheCache)
{
    const QString hit = addFile(ann, "report-2026.txt");
    addFile(ann, "other.txt");
    // Already in the mirror under another name: the mirror's record wins.
    const QString renamed = addFile(ann, "report-old.txt");
    GData local;
    local.identifier = renamed;
    local.filename = "local name";
    local.parentFolderID = "root";
    manager->database().setData(renamed, local);

    std::optional<std::pair<QList<GData>, bool>> first, second, tooShort;
    // A two-letter term is answered before returning, empty and not busy, and starts no search.
    EXPECT_FALSE(manager->listDataSearch("re", [&](QList<GData> items, bool busy) { tooShort = {items, busy}; }));
    ASSERT_TRUE(tooShort && tooShort->first.isEmpty() && !tooShort->second);

    EXPECT_TRUE(manager->listDataSearch("report", [&](QList<GData> items, bool busy) { first = {items, busy}; }));
    EXPECT_EQ(manager->ongoingSearchTerm(), "report");
    // The same term while its search runs is refused at once, with busy set.
    EXPECT_FALSE(manager->listDataSearch("report", [&](QList<GData> items, bool busy) { second = {items, busy}; }));
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->second) << "refused while the first runs";

    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(first->second);
    // Drive's name matches "report", so the renamed file is found, but the mirror keeps its own
    // name.
    EXPECT_EQ(ids(first->first), sorted({hit, renamed}));
    EXPECT_EQ(manager->data(renamed)->filename, "local name");
    EXPECT_FALSE(manager->ongoingSearchTerm());

    second.reset();
    // The finished term is answered from the cache before returning, and no second request goes
    // out.
    EXPECT_FALSE(manager->listDataSearch("report", [&](QList<GData> items, bool busy) { second = {items, busy}; }));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(ids(second->first), sorted({hit, renamed}));
    EXPECT_EQ(listRequests(), 1);
    EXPECT_TRUE(manager->isSearchedAlready("report", false));
    EXPECT_FALSE(manager->isSearchedAlready("report", true));
}

TEST_F(GDatabaseManagerTest, CachedTermWhileAnotherSearchRunsDropsTheRunningOne)
{
    const QString alpha = addFile(ann, "alpha.txt");
    const QString beta = addFile(ann, "beta.txt");
    std::optional<QList<GData>> cached;
    manager->listDataSearch("alpha", [&](QList<GData> items, bool) { cached = items; });
    ASSERT_TRUE(waitUntil([&] { return cached.has_value(); }));

    // The single files-collection request is held, keeping the "beta" search running while "alpha"
    // is asked for.
    server.injectFault("GET", "^/drive/v3/files$", fakedrive::Fault{200, "", 1, 300});
    std::optional<std::pair<QList<GData>, bool>> slow, hit;
    EXPECT_TRUE(manager->listDataSearch("beta", [&](QList<GData> items, bool busy) { slow = {items, busy}; }));
    // A cached term answers at once and clears the running search term.
    EXPECT_FALSE(manager->listDataSearch("alpha", [&](QList<GData> items, bool busy) { hit = {items, busy}; }));
    ASSERT_TRUE(hit.has_value()) << "a cached answer comes at once";
    EXPECT_EQ(ids(hit->first), QStringList{alpha});
    EXPECT_FALSE(manager->ongoingSearchTerm());

    ASSERT_TRUE(waitUntil([&] { return slow.has_value(); }));
    EXPECT_TRUE(slow->first.isEmpty());
    // The dropped search still answers its caller, empty and not busy.
    EXPECT_FALSE(slow->second);
    EXPECT_TRUE(manager->isSearchedAlready("alpha", false));
    EXPECT_FALSE(manager->isSearchedAlready("beta", false));
    EXPECT_FALSE(manager->data(beta)) << "the dropped result is not stored";
}

TEST_F(GDatabaseManagerTest, OfflineAnswersEmptyAndAsksNothing)
{
    addFile(ann, "file.txt");
    setOnline(false);

    std::optional<QList<GData>> listed, recent;
    // Offline, the call still returns true and answers with an empty list.
    EXPECT_TRUE(manager->listDataParentIdentifier(std::nullopt, false, [&](QList<GData> items) { listed = items; }));
    ASSERT_TRUE(waitUntil([&] { return listed.has_value(); }));
    EXPECT_TRUE(listed->isEmpty());
    // The recent list answers before returning, empty.
    manager->widgetListForRecent([&](QList<GData> items) { recent = items; });
    ASSERT_TRUE(recent && recent->isEmpty());
    std::optional<std::pair<QList<GData>, bool>> searched;
    EXPECT_TRUE(manager->listDataSearch("file", [&](QList<GData> items, bool busy) { searched = {items, busy}; }));
    ASSERT_TRUE(searched && searched->first.isEmpty() && !searched->second);
    EXPECT_FALSE(manager->ongoingSearchTerm());
    // The empty offline answer does not mark the root as fetched.
    EXPECT_FALSE(manager->wasFetched("root"));
    // Nothing at all was asked of Drive while offline.
    EXPECT_TRUE(server.requestLog().isEmpty());

    setOnline(true);
    bool started = false;
    EXPECT_EQ(list(std::nullopt, false, &started).size(), 1);
    EXPECT_TRUE(started) << "the offline answer did not mark the folder fetched";
}

TEST_F(GDatabaseManagerTest, ClearingWidgetDataForgetsFetchedFoldersAndSearches)
{
    const QString file = addFile(ann, "notes-file.txt");
    list(std::nullopt);
    std::optional<QList<GData>> found;
    manager->listDataSearch("notes", [&](QList<GData> items, bool) { found = items; });
    ASSERT_TRUE(waitUntil([&] { return found.has_value(); }));
    ASSERT_TRUE(manager->isSearchedAlready("notes", false));

    // Clears the mirror's records and the cached searches together.
    manager->widgetListClearData();
    EXPECT_FALSE(manager->data(file));
    EXPECT_FALSE(manager->isSearchedAlready("notes", false));
    bool started = false;
    EXPECT_EQ(ids(list(std::nullopt, false, &started)), QStringList{file});
    // After clearing, the root is listed from Drive again.
    EXPECT_TRUE(started) << "an emptied mirror is not answered as fetched";
}

TEST_F(GDatabaseManagerTest, WidgetListsStoreAndKeepDrivesOrder)
{
    const QString starred = server.addFile(ann, QJsonObject{{"name", "star.txt"}, {"mimeType", "text/plain"},
                                                            {"parents", QJsonArray{"root"}}, {"starred", true}});
    addFile(ann, "plain.txt");
    std::optional<QList<GData>> answer;
    manager->widgetListForStarred([&](QList<GData> items) { answer = items; });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(ids(*answer), QStringList{starred});
    // The starred list stores its items in the mirror but does not count as a fetch of their
    // folder.
    EXPECT_TRUE(manager->data(starred));
    EXPECT_FALSE(manager->wasFetched("root"));
}

}  // namespace
