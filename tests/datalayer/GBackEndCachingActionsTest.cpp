// The batcher over a real back end, facade and fake Drive: what reaches Drive (the fake's
// request log and its files), when, and what the batcher reports back. Short timings.

#include "tests/datalayer/ManualNetwork.h"
#include "datalayer/GBackEndCachingActions.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEnd.h"
#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/Notifications.h"
#include "platform/ManualNetworkPathMonitor.h"
#include "platform/NotificationCenter.h"
#include "tests/driveaccess/KQDriveInterfaceFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <thread>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// addFolder gives files this type so that Drive treats them as folders, which a move can then
// target.
constexpr auto kFolderMimeType = "application/vnd.google-apps.folder";
// The quiet period is 50 ms. The offline test waits four of these (200 ms) to show that nothing
// goes out.
constexpr double kWait = 0.05;  // seconds

class GBackEndCachingActionsTest : public dt::test::drive::DriveAccountsTest {
protected:
    // The manual network is installed before the base setup and before the back end is made.
    // setOnline asserts that GBackEndConnectivity::shared() follows this network.
    void SetUp() override
    {
        network = installManualNetwork();
        DriveAccountsTest::SetUp();
        seedAccount(ann);
        backEnd = GBackEnd::create(store(), endpoints());
        backEnd->setUser(ann);
        batcher = GBackEndCachingActions::create();
        // The batcher's delegate is the back end, and the back end holds the batcher in turn, so
        // each side reaches the other.
        batcher->setDelegate(backEnd);
        batcher->setTimerToWaitBeforeCloudUpdate(kWait);
        batcher->setUserInfoUpdateDelay(0.01);
        backEnd->setBackendCachingActions(batcher);
        // Each call records one failed batch: the actions Drive refused and the error. The tests
        // count these entries to check that failures are reported once per batch.
        batcher->setFailureHandler([this](QList<std::shared_ptr<ItemAction>> failed, platform::Error error) {
            failures.append({failed, error});
        });
        // Counts the follow-up requests for a user info update, delivered on the main thread. A
        // batch that is sent produces two of them, and a batch that is dropped produces none.
        followUpToken = platform::NotificationCenter::defaultCenter().addObserver(
            Notifications::KQSignalProviderUserInfoNeedUpdate, nullptr,
            [this](const platform::Notification&) { ++followUps; }, platform::NotificationCenter::Delivery::MainThread);
        setOnline(true);
    }

    void TearDown() override
    {
        // The observer is removed first because its lambda writes into this fixture.
        platform::NotificationCenter::defaultCenter().removeObserver(followUpToken);
        DriveAccountsTest::TearDown();
    }

    void setOnline(bool online)
    {
        using Status = platform::NetworkPath::Status;
        network->setPath(online ? Status::satisfied : Status::unsatisfied);
        // Blocks until the monitor has delivered the path, so the assert below reads the new flag
        // rather than the old one.
        network->waitUntilDelivered();
        ASSERT_EQ(GBackEndConnectivity::shared().areWeConnected(), online);
    }

    QString addFolder(const QString& name, const QString& parent = "root")
    {
        return server.addFile(ann, QJsonObject{{"name", name}, {"mimeType", kFolderMimeType},
                                               {"parents", QJsonArray{parent}}});
    }

    // The item's record as the mirror would hold it now.
    GData record(const QString& id) const
    {
        // Builds the record from the fake's current file, taking only the first parent. The tests
        // pass it to add as the item's starting values.
        const QJsonObject file = server.file(ann, id);
        GData data;
        data.identifier = id;
        data.filename = file.value("name").toString();
        data.parentFolderID = file.value("parents").toArray().first().toString();
        data.trashed = file.value("trashed").toBool();
        data.isStarred = file.value("starred").toBool();
        return data;
    }

    // Returns every parent, so a move that adds a parent instead of replacing one shows up as a
    // longer list.
    QStringList parentsOf(const QString& id) const
    {
        QStringList parents;
        for (const auto& parent : server.file(ann, id).value("parents").toArray())
            parents << parent.toString();
        return parents;
    }

    // Each batch the batcher sends is exactly one request to this endpoint.
    int batchRequests() const { return requestsTo("/batch/drive/v3"); }

    // Waits out the quiet period and the follow-ups of whatever it sent.
    void settle()
    {
        // Waits until nothing is queued or in flight, then spins 100 ms so the follow-ups of the
        // last batch can arrive.
        ASSERT_TRUE(waitUntil([&] { return batcher->actionsToPerform().isEmpty() && batcher->actionsOngoing().isEmpty(); }));
        spinFor(100);
    }

    platform::ManualNetworkPathMonitor* network = nullptr;
    std::shared_ptr<GBackEnd> backEnd;
    std::shared_ptr<GBackEndCachingActions> batcher;
    QList<std::pair<QList<std::shared_ptr<ItemAction>>, platform::Error>> failures;
    platform::NotificationCenter::Token followUpToken = 0;
    int followUps = 0;
    // A fresh account per test keeps the fake's files and the store's records from mixing between
    // tests.
    const QString ann = "ann-" + QUuid::createUuid().toString(QUuid::Id128) + "@example.com";
};

// The quiet period of one second restarts on every add, so two gaps of 300 ms send nothing. The
// actions merge per item. a ends as "final.txt" and starred. b goes trash, untrash, trash, and
// ends trashed. c's move stays, and its star then unstar cancel out. The rename of c to 42 is
// dropped because it is not a string. That leaves three item actions and a single batch.
TEST_F(GBackEndCachingActionsTest, ActionsOnAFewItemsMergeIntoOneBatchAfterTheLastOne)
{
    batcher->setTimerToWaitBeforeCloudUpdate(1.0);
    const QString folder = addFolder("Target");
    const QString a = addFile(ann, "a.txt");
    const QString b = addFile(ann, "b.txt");
    const QString c = addFile(ann, "c.txt");
    const GData ra = record(a), rb = record(b), rc = record(c);

    batcher->add(ra, Actions::rename, QString("first.txt"), false);
    batcher->add(ra, Actions::starred, true, false);
    batcher->add(rb, Actions::trash, true, false);
    batcher->add(rc, Actions::move, folder, false);
    spinFor(300);  // each action pushes the batch back
    batcher->add(rc, Actions::starred, true, false);
    batcher->add(rc, Actions::starred, false, false);
    batcher->add(ra, Actions::rename, QString("final.txt"), false);
    batcher->add(rb, Actions::trash, false, false);
    spinFor(300);
    EXPECT_EQ(batchRequests(), 0);
    batcher->add(rb, Actions::trash, true, false);
    batcher->add(rc, Actions::rename, 42, false);  // wrong type: ignored
    EXPECT_EQ(batcher->actionsToPerform().size(), 3);
    EXPECT_FALSE(batcher->areCachedActionsCompleted());

    // Waits for the batch to land on Drive before settle checks that the queues are empty.
    ASSERT_TRUE(waitUntil([&] { return server.file(ann, b).value("trashed").toBool(); }));
    settle();
    EXPECT_EQ(batchRequests(), 1);
    EXPECT_EQ(server.file(ann, a).value("name").toString(), "final.txt");
    EXPECT_TRUE(server.file(ann, a).value("starred").toBool());
    EXPECT_EQ(parentsOf(c), QStringList{folder});
    EXPECT_FALSE(server.file(ann, c).value("starred").toBool());
    EXPECT_EQ(server.file(ann, c).value("name").toString(), "c.txt");
    EXPECT_TRUE(batcher->areCachedActionsCompleted());
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(followUps, 2);  // one per flow of the batch
    // An empty string means the fake found nothing inconsistent in its files.
    EXPECT_EQ(server.checkConsistency(), "");
}

// Each row adds its actions to one new file and checks what reaches Drive. Sequences that end at
// the starting values send no batch and post no follow-ups. The other rows send one batch and post
// two follow-ups.
TEST_F(GBackEndCachingActionsTest, ChangesThatRestoreTheStartAreNotSent)
{
    const QString other = addFolder("Other");
    const QString third = addFolder("Third");
    using File = QJsonObject;
    // The file is still there; the field comparison below checks that its values did not change.
    const auto unchanged = [](const File& f) { return !f.isEmpty(); };
    struct Row {
        const char* name;
        QString filename;
        std::vector<std::pair<Actions, QVariant>> actions;
        bool sent;
        std::function<bool(const File&)> onDrive;
    };
    const std::vector<Row> rows{
        {"trash then put back", "t.txt", {{Actions::trash, true}, {Actions::trash, false}}, false, unchanged},
        {"star then unstar", "s.txt", {{Actions::starred, true}, {Actions::starred, false}}, false, unchanged},
        {"move there and back", "m.txt", {{Actions::move, other}, {Actions::move, QString()}}, false, unchanged},
        {"rename without extension and back", "Notes",
         {{Actions::rename, QString("Plans")}, {Actions::rename, QString("Notes")}}, false, unchanged},
        {"rename with extension and back", "Report.pdf",
         {{Actions::rename, QString("Summary.pdf")}, {Actions::rename, QString("Report.pdf")}}, false, unchanged},
        {"star, unstar, star", "sss.txt",
         {{Actions::starred, true}, {Actions::starred, false}, {Actions::starred, true}}, true,
         [](const File& f) { return f.value("starred").toBool(); }},
        {"move on twice lands in the last folder", "mm.txt", {{Actions::move, other}, {Actions::move, third}}, true,
         [&](const File& f) { return f.value("parents").toArray() == QJsonArray{third}; }},
        {"rename keeps the extension on Drive", "Report.pdf", {{Actions::rename, QString("Summary.pdf")}}, true,
         [](const File& f) { return f.value("name").toString() == "Summary.pdf"; }},
        {"trash and delete only deletes", "gone.txt", {{Actions::trash, true}, {Actions::delete_, true}}, true,
         [](const File& f) { return f.isEmpty(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The request log and the follow-up count are reset so that each row's counts are its own.
        server.clearRequestLog();
        followUps = 0;
        const QString id = addFile(ann, row.filename);
        const GData start = record(id);
        // Bound by copy, so that an empty move value can be replaced with the starting parent.
        for (auto [action, value] : row.actions) {
            // A move back names the starting parent.
            if (action == Actions::move && value.toString().isEmpty())
                value = start.parentFolderID;
            batcher->add(start, action, value, false);
        }
        settle();
        EXPECT_EQ(batchRequests(), row.sent ? 1 : 0);
        EXPECT_EQ(followUps, row.sent ? 2 : 0);
        EXPECT_TRUE(batcher->areCachedActionsCompleted());
        const File file = server.file(ann, id);
        EXPECT_TRUE(row.onDrive(file)) << QJsonDocument(file).toJson().toStdString();
        // Rows that send nothing must leave all four fields as they started.
        if (!row.sent) {
            const GData now = record(id);
            EXPECT_EQ(std::tie(now.filename, now.parentFolderID, now.trashed, now.isStarred),
                      std::tie(start.filename, start.parentFolderID, start.trashed, start.isStarred));
        }
    }
}

// Actions added with the last argument true are held while they name a placeholder. Three held
// actions name two placeholders. Releasing one placeholder sends only the actions that name no
// other placeholder.
TEST_F(GBackEndCachingActionsTest, HeldActionsWaitForEveryPlaceholderTheyName)
{
    // An uppercase UUID and the "fab#" prefix are the two placeholder shapes checked at the end of
    // this file.
    const QString placeholderItem = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString placeholderFolder = "fab#" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString existing = addFile(ann, "real.txt");
    const QString root = record(existing).parentFolderID;
    GData newItem = GData::newFolder(placeholderItem, "New Folder", ann, root);

    batcher->add(record(existing), Actions::move, placeholderFolder, true);
    batcher->add(newItem, Actions::move, placeholderFolder, true);
    batcher->add(newItem, Actions::starred, true, true);
    spinFor(150);
    EXPECT_EQ(batcher->actionsOnHold().size(), 3);
    EXPECT_TRUE(batcher->actionsToPerform().isEmpty());
    EXPECT_FALSE(batcher->areCachedActionsCompleted());
    EXPECT_EQ(batchRequests(), 0);

    // The new item exists; its move still names the folder Drive has not made.
    const QString item = addFolder("New Folder", root);
    // Swaps the real identifier for the placeholder. The star of the new item then goes, but both
    // moves still name placeholderFolder and stay on hold.
    batcher->releaseActionsOnHold(placeholderItem, item);
    settle();
    EXPECT_TRUE(server.file(ann, item).value("starred").toBool());
    ASSERT_EQ(batcher->actionsOnHold().size(), 2);
    for (const auto& held : batcher->actionsOnHold())
        EXPECT_EQ(held.newvalue.toString(), placeholderFolder);
    // The new item is still in root, because its move has not been sent yet.
    EXPECT_EQ(parentsOf(item), QStringList{root});

    const QString folder = addFolder("Uploaded", root);
    // Once the folder's placeholder is released, no held action names any placeholder, so the hold
    // list empties straight away.
    batcher->releaseActionsOnHold(placeholderFolder, folder);
    EXPECT_TRUE(batcher->actionsOnHold().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return parentsOf(item) == QStringList{folder}; }));
    settle();
    EXPECT_EQ(parentsOf(existing), QStringList{folder});
    EXPECT_TRUE(batcher->areCachedActionsCompleted());
    EXPECT_TRUE(failures.isEmpty());
}

// One 404 on the PATCH for bad fails that item alone. Its star and rename merged into one item
// action, so the single failure carries the starting values (not starred, "bad.txt") and the
// requested name. good is still starred in the same batch.
TEST_F(GBackEndCachingActionsTest, ItemsDriveRefusesAreReportedOncePerBatchWithTheirStartingValues)
{
    const QString good = addFile(ann, "good.txt");
    const QString bad = addFile(ann, "bad.txt");
    server.injectFault("PATCH", bad, fakedrive::Fault{404, "notFound", 1});
    batcher->add(record(good), Actions::starred, true, false);
    batcher->add(record(bad), Actions::starred, true, false);
    batcher->add(record(bad), Actions::rename, QString("worse.txt"), false);

    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    settle();
    ASSERT_EQ(failures.size(), 1);
    const auto& [failed, error] = failures.first();
    // A 404 from Drive is reported as the general error, not as an authorisation problem.
    EXPECT_EQ(error, DatabaseErrors::otherErrors());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first()->identifier(), bad);
    EXPECT_EQ(failed.first()->original_starred(), false);
    EXPECT_EQ(failed.first()->original_name(), "bad.txt");
    EXPECT_EQ(failed.first()->newname(), "worse.txt");
    EXPECT_TRUE(failed.first()->error().has_value());
    EXPECT_TRUE(server.file(ann, good).value("starred").toBool());
    EXPECT_EQ(server.file(ann, bad).value("name").toString(), "bad.txt");
    EXPECT_TRUE(batcher->areCachedActionsCompleted());
}

// With a user the store has no authorisation for, nothing reaches Drive item by item. One failure
// carries both items, with authProblem.
TEST_F(GBackEndCachingActionsTest, AccountWithoutAuthorisationFailsTheWholeBatch)
{
    backEnd->setUser("nobody-" + ann);
    const QString a = addFile(ann, "a.txt");
    const QString b = addFile(ann, "b.txt");
    batcher->add(record(a), Actions::trash, true, false);
    batcher->add(record(b), Actions::starred, true, false);
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    settle();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().first.size(), 2);
    EXPECT_EQ(failures.first().second, DatabaseErrors::authProblem());
    EXPECT_TRUE(batcher->areCachedActionsCompleted());
}

// While offline, the quiet period passes without sending. The star merges into a's pending action,
// so one action stays queued until the network returns, and then a single batch carries both
// changes.
TEST_F(GBackEndCachingActionsTest, ActionsQueuedOfflineAreSentWhenTheNetworkReturns)
{
    const QString a = addFile(ann, "a.txt");
    setOnline(false);
    batcher->add(record(a), Actions::trash, true, false);
    spinFor(int(kWait * 1000) * 4);
    EXPECT_EQ(batcher->actionsToPerform().size(), 1);
    EXPECT_FALSE(batcher->areCachedActionsCompleted());
    batcher->add(record(a), Actions::starred, true, false);
    spinFor(int(kWait * 1000) * 4);
    EXPECT_EQ(batchRequests(), 0);

    setOnline(true);
    ASSERT_TRUE(waitUntil([&] { return server.file(ann, a).value("trashed").toBool(); }));
    settle();
    EXPECT_TRUE(server.file(ann, a).value("starred").toBool());
    EXPECT_EQ(batchRequests(), 1);
    EXPECT_TRUE(batcher->areCachedActionsCompleted());
}

// 250 trashes split into batches of at most 100, which makes three batches (for example 100, 100
// and 50). The log groups the calls by batch id, and the last segment of each path is the file id.
TEST_F(GBackEndCachingActionsTest, ManyTrashesGoInBatchesOfAtMostAHundred)
{
    QStringList ids;
    for (int i = 0; i < 250; ++i)
        ids << addFile(ann, QString("file-%1.txt").arg(i));
    for (const QString& id : std::as_const(ids))
        batcher->add(record(id), Actions::trash, true, false);
    // The timeout is raised to 20 s for 250 files.
    ASSERT_TRUE(waitUntil([&] { return batcher->areCachedActionsCompleted(); }, 20000));

    QMap<QString, int> callsPerBatch;
    QSet<QString> trashed;
    for (const auto& entry : server.requestLog()) {
        if (entry.batchId.isEmpty())
            continue;
        ++callsPerBatch[entry.batchId];
        trashed.insert(entry.path.section('/', -1));
    }
    EXPECT_EQ(batchRequests(), 3);
    EXPECT_EQ(callsPerBatch.size(), 3);
    for (int calls : callsPerBatch)
        EXPECT_LE(calls, 100);
    EXPECT_EQ(trashed, QSet<QString>(ids.cbegin(), ids.cend()));
    for (const QString& id : std::as_const(ids))
        EXPECT_TRUE(server.file(ann, id).value("trashed").toBool());
}

// The fault on the first batch POST keeps it in flight. The second item's batch is sent and
// answered meanwhile. Completion stays false until the slow batch answers too.
TEST_F(GBackEndCachingActionsTest, CompletionIsAwaitedForEveryBatchInFlight)
{
    const QString slow = addFile(ann, "slow.txt");
    const QString fast = addFile(ann, "fast.txt");
    server.injectFault("POST", "^/batch/drive/v3$", fakedrive::Fault{200, "", 1, 1500});
    batcher->add(record(slow), Actions::starred, true, false);
    // The slow batch has reached Drive, so the delay is surely its own.
    ASSERT_TRUE(waitUntil([&] { return batchRequests() == 1; }));
    ASSERT_EQ(batcher->actionsOngoing().size(), 1);
    batcher->add(record(fast), Actions::starred, true, false);
    ASSERT_TRUE(waitUntil([&] { return server.file(ann, fast).value("starred").toBool(); }));
    // The finished fast batch leaves actionsOngoing, so only the slow item remains there.
    ASSERT_TRUE(waitUntil([&] { return batcher->actionsOngoing().size() == 1; }));
    EXPECT_EQ(batcher->actionsOngoing().first()->identifier(), slow);
    EXPECT_FALSE(batcher->areCachedActionsCompleted());

    ASSERT_TRUE(waitUntil([&] { return batcher->areCachedActionsCompleted(); }));
    EXPECT_TRUE(server.file(ann, slow).value("starred").toBool());
}

// A rename is refused late. Meanwhile another change is added against the shown name "b.txt". A
// newer rename supersedes the refused one, so there is no name to put back (nullopt). A newer star
// is sent, and the refused rename's failure carries the starting name "a.txt" for the mirror to go
// back to.
TEST_F(GBackEndCachingActionsTest, ChangeMadeWhileARefusedRenameWasOutKeepsItsValue)
{
    struct Row {
        const char* what;
        Actions action;
        QVariant value;
        std::optional<QString> putBack;  // the name the mirror goes back to
        QString nameOnDrive;
        bool starredOnDrive;
    };
    const std::vector<Row> rows{
        {"a newer rename is sent and stays", Actions::rename, QString("c.txt"), std::nullopt, "c.txt", false},
        {"a newer star is sent, the refused name goes back", Actions::starred, true, QString("a.txt"), "a.txt", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString id = addFile(ann, "a.txt");
        failures.clear();
        server.clearRequestLog();
        // The rename is refused, and its answer comes late: the user goes on meanwhile.
        server.injectFault("POST", "^/batch/drive/v3$", fakedrive::Fault{200, "", 1, 500});
        server.injectFault("PATCH", id, fakedrive::Fault{404, "notFound", 1});
        batcher->add(record(id), Actions::rename, QString("b.txt"), false);
        ASSERT_TRUE(waitUntil([&] { return batchRequests() == 1; }));
        GData shown = record(id);
        shown.filename = "b.txt";
        batcher->add(shown, row.action, row.value, false);

        ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty() && batcher->areCachedActionsCompleted(); }));
        settle();
        ASSERT_EQ(failures.size(), 1);
        ASSERT_EQ(failures.first().first.size(), 1);
        EXPECT_EQ(failures.first().first.first()->original_name(), row.putBack);
        EXPECT_EQ(server.file(ann, id).value("name").toString(), row.nameOnDrive);
        EXPECT_EQ(server.file(ann, id).value("starred").toBool(), row.starredOnDrive);
    }
}

// The first move's answer is lost, so the batcher must ask Drive where the item is before it sends
// the second move. asked counts every GET for the item. For the stalled GET, one try stalls and
// one is answered, giving 2. For the busy case, five 503s plus the answered try give 6. In the
// POST row, the GET is asked once and then asked once more after the move that stalled, giving 2.
TEST_F(GBackEndCachingActionsTest, AMoveWhoseStartDriveCannotTellYetWaitsAndGoesOnceItCan)
{
    struct Row {
        const char* what;
        QString method;
        fakedrive::Fault fault;
        int asked;  // how often Drive is asked where the item is, its own tries included
    };
    fakedrive::Fault stalled;
    stalled.holdConnection = true;
    const std::vector<Row> rows{
        {"the question of where it is stalls", "GET", stalled, 2},
        {"Drive is busy past the question's own tries", "GET", fakedrive::Fault{503, "backendError", 5}, 6},
        {"the move itself stalls once the question is answered", "POST", stalled, 2},
    };
    const QString projects = addFolder("Projects");
    const QString archive = addFolder("Archive");
    // Requests give up after half a second without a byte, not a minute.
    batcher->add(record(addFile(ann, "first.txt")), Actions::starred, true, false);
    settle();
    const auto drive = backEnd->driveInterface()->driveForUser(ann);
    ASSERT_TRUE(drive && drive->service());
    drive->service()->setIdleTimeout(std::chrono::milliseconds(500));
    // Short retry delays keep the five 503s within the test's timeout.
    drive->service()->setRetryPolicy({4, std::chrono::milliseconds(5), std::chrono::milliseconds(20)});
    batcher->setRetryPolicy({4, std::chrono::milliseconds(20), std::chrono::milliseconds(100)});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString id = addFile(ann, "photo.jpg");
        failures.clear();
        server.clearRequestLog();
        // The first move is taken at once and answered after the client gave up.
        server.injectFault("POST", "^/batch/drive/v3$", fakedrive::Fault{200, "", 1, 60000});
        batcher->add(record(id), Actions::move, projects, false);
        ASSERT_TRUE(waitUntil([&] { return batchRequests() == 1; }));
        // The row's fault targets either the GET for this file or the next batch POST.
        server.injectFault(row.method, row.method == "GET" ? "/files/" + id + "$" : "^/batch/drive/v3$", row.fault);
        GData shown = record(id);
        // The shown record already has the first move's folder as parent, which is the start the
        // batcher cannot confirm.
        shown.parentFolderID = projects;
        batcher->add(shown, Actions::move, archive, false);

        ASSERT_TRUE(waitUntil([&] { return batcher->areCachedActionsCompleted(); }, 20000));
        settle();
        // The item must end with Archive as its only parent.
        EXPECT_EQ(parentsOf(id).join(", ").toStdString(), archive.toStdString());
        EXPECT_TRUE(failures.isEmpty()) << failures.first().second.message.toStdString();
        int asked = 0;
        for (const auto& entry : server.requestLog())
            asked += entry.method == "GET" && entry.path.endsWith("/files/" + id);
        EXPECT_EQ(asked, row.asked) << "asked again after the try that failed";
    }
    EXPECT_EQ(server.checkConsistency(), QString());
}

// Four threads each take every fourth record: 80 records, 20 per thread. The star and trash of
// each record merge into one item action, so 80 actions go out in one batch.
TEST_F(GBackEndCachingActionsTest, ActionsAddedFromSeveralThreadsAllArrive)
{
    QStringList ids;
    for (int i = 0; i < 80; ++i)
        ids << addFile(ann, QString("t-%1.txt").arg(i));
    QList<GData> records;
    for (const QString& id : std::as_const(ids))
        records << record(id);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t; i < records.size(); i += 4) {
                batcher->add(records.at(i), Actions::starred, true, false);
                batcher->add(records.at(i), Actions::trash, true, false);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(batcher->actionsToPerform().size(), records.size());
    ASSERT_TRUE(waitUntil([&] { return batcher->areCachedActionsCompleted(); }));
    EXPECT_EQ(batchRequests(), 1);
    for (const QString& id : std::as_const(ids)) {
        EXPECT_TRUE(server.file(ann, id).value("trashed").toBool());
        EXPECT_TRUE(server.file(ann, id).value("starred").toBool());
    }
}

// Dropping both references before the 50 ms quiet period ends means nothing is sent, even after
// four quiet periods.
TEST_F(GBackEndCachingActionsTest, ABatcherReleasedWithItsBackEndNeverFires)
{
    const QString a = addFile(ann, "a.txt");
    batcher->add(record(a), Actions::trash, true, false);
    backEnd->setBackendCachingActions(nullptr);
    batcher.reset();
    spinFor(int(kWait * 1000) * 4);
    EXPECT_EQ(batchRequests(), 0);
    EXPECT_FALSE(server.file(ann, a).value("trashed").toBool());
}

// Only an uppercase UUID, or the same UUID after "fab#", counts as a placeholder. A Drive
// identifier of UUID length with dashes, a lowercase UUID, root and the empty string do not.
TEST(GBackEndCachingActionsPlaceholderTest, OnlyTheDataLayersPlaceholderShapesAreHeldBack)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    struct Row {
        const char* name;
        QString identifier;
        bool placeholder;
    };
    const std::vector<Row> rows{
        {"new folder, alias or copy", uuid, true},
        {"upload", "fab#" + uuid, true},
        {"Drive identifier", "1aB2cD3eF4gH5iJ6kL7mN8oP9qR0sT-_", false},
        {"Drive identifier of UUID length", "1aB2cD3e-F4gH-5iJ6-kL7m-N8oP9qR0sT-_", false},
        {"lowercase UUID is not the platform's text", uuid.toLower(), false},
        {"root", "root", false},
        {"empty", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GBackEndCachingActions::looksLikePlaceholder(row.identifier), row.placeholder);
    }
}

}  // namespace
