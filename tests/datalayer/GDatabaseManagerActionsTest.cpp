// The manager's item actions on the fake Drive: the mirror changes at once, Drive after the
// batch; new folders, aliases and copies as placeholders that Drive's items replace, with
// the actions asked of a placeholder held until then. Short timings.

#include "tests/datalayer/PostedNotifications.h"
#include "tests/datalayer/GDatabaseManagerFixture.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/Notifications.h"
#include "platform/NotificationCenter.h"

#include <QJsonArray>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// The mime types the tests give items so Drive treats them as a folder or a native document.
constexpr auto kFolderMimeType = "application/vnd.google-apps.folder";
constexpr auto kDocumentMimeType = "application/vnd.google-apps.document";

using dt::test::Posted;

// Each test runs the manager against the fake Drive with one signed-in account, short timings and
// the network on.
class GDatabaseManagerActionsTest : public dt::test::datalayer::ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        useShortTimings();
        // New-folder creation waits 30 here; one test raises it to 60000 so a placeholder stays
        // pending.
        manager->setNewFolderDelay(30);
        setOnline(true);
    }

    // Creates an item directly on the fake Drive for the account, under root unless told
    // otherwise, and returns Drive's identifier.
    QString addItem(const QString& name, const QString& mimeType, const QString& parent = "root")
    {
        return server.addFile(ann, QJsonObject{{"name", name}, {"mimeType", mimeType}, {"parents", QJsonArray{parent}}});
    }

    // Fills the mirror with the root folder's items, as a view would.
    void listRoot()
    {
        // The listing's callback sets the flag, and the helper fails the test if it never arrives.
        bool done = false;
        manager->listDataParentIdentifier(std::nullopt, false, [&](QList<GData>) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // Passes once the manager reports every cached action done, with 15000 as the wait's limit.
    void waitForDrive() { ASSERT_TRUE(waitUntil([&] { return manager->areCachedActionsCompleted(); }, 15000)); }

    // The fake server's JSON for the item; tests read an empty object as "not on Drive".
    QJsonObject onDrive(const QString& id) const { return server.file(ann, id); }

    bool hasParent(const QString& id, const QString& parent) const
    {
        return onDrive(id).value("parents").toArray().contains(parent);
    }
};

TEST_F(GDatabaseManagerActionsTest, SimpleActionsShowAtOnceAndReachDriveInOneBatch)
{
    const QString report = addItem("Report.pdf", "application/pdf");
    const QString plan = addItem("Plan", kDocumentMimeType);
    const QString notes = addItem("notes.txt", "text/plain");
    const QString old = addItem("old.txt", "text/plain");
    const QString target = addItem("Target", kFolderMimeType);
    listRoot();
    server.clearRequestLog();

    manager->renameItem(report, "Summary.pdf");
    // Views show a native document's name with ".gdoc"; the mirror and Drive keep it without the
    // suffix, as 401 and 411 check.
    manager->renameItem(plan, "Roadmap.gdoc");  // as the views show it
    manager->starItem(notes);
    manager->moveItem(notes, target);
    manager->trashItem(old);
    // The unknown identifier must neither appear in the mirror nor add an action.
    manager->trashItem("not-in-the-mirror");

    // Optimistic: the mirror already holds every change.
    EXPECT_EQ(manager->data(report)->filename, "Summary.pdf");
    EXPECT_EQ(manager->data(plan)->filename, "Roadmap");
    EXPECT_TRUE(manager->data(notes)->isStarred);
    EXPECT_EQ(manager->data(notes)->parentFolderID, target);
    EXPECT_TRUE(manager->data(old)->trashed);
    EXPECT_FALSE(manager->data("not-in-the-mirror"));
    // Four actions for five changes on four items: the test expects notes' star and move to travel
    // as one action.
    EXPECT_EQ(batcher()->actionsToPerform().size(), 4);
    EXPECT_TRUE(batcher()->actionsOnHold().isEmpty());

    waitForDrive();
    EXPECT_EQ(onDrive(report).value("name").toString(), "Summary.pdf");
    EXPECT_EQ(onDrive(plan).value("name").toString(), "Roadmap");
    EXPECT_TRUE(onDrive(notes).value("starred").toBool());
    EXPECT_TRUE(hasParent(notes, target));
    EXPECT_TRUE(onDrive(old).value("trashed").toBool());
    // The fake server reports its own inconsistencies as a string, and an empty one passes.
    EXPECT_TRUE(server.checkConsistency().isEmpty()) << server.checkConsistency().toStdString();
}

TEST_F(GDatabaseManagerActionsTest, RateLimitedChangesReachDriveInALaterBatchAndStayInTheMirror)
{
    const QString report = addItem("Report.pdf", "application/pdf");
    const QString notes = addItem("notes.txt", "text/plain");
    const QString plan = addItem("plan.txt", "text/plain");
    listRoot();
    // Retries as usual, in milliseconds.
    auto drive = manager->backEnd()->driveInterface()->driveForUser(ann);
    ASSERT_TRUE(drive && drive->service());
    // Retries with delays of a few milliseconds, so the retry happens well inside the test's wait.
    drive->service()->setRetryPolicy(googleapi::RetryPolicy{4, std::chrono::milliseconds(5),
                                                            std::chrono::milliseconds(20)});
    server.clearRequestLog();
    for (const QString& id : {report, notes})
        server.injectFault("PATCH", "^/drive/v3/files/" + id + "$", fakedrive::Fault{403, "userRateLimitExceeded", 1});
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);

    manager->renameItem(report, "Summary.pdf");
    manager->renameItem(notes, "todo.txt");
    manager->starItem(plan);
    waitForDrive();
    // Gives late notifications or requests time to arrive before the checks.
    spinFor(50);

    EXPECT_EQ(onDrive(report).value("name").toString(), "Summary.pdf");
    EXPECT_EQ(onDrive(notes).value("name").toString(), "todo.txt");
    EXPECT_TRUE(onDrive(plan).value("starred").toBool());
    // Maps the last path segment (the file's identifier) to the batch of each batched request that
    // touched it.
    QMap<QString, QStringList> batchesOf;
    for (const auto& entry : server.requestLog()) {
        if (!entry.batchId.isEmpty())
            batchesOf[entry.path.section('/', -1)].append(entry.batchId);
    }
    EXPECT_EQ(batchesOf.value(plan).size(), 1);
    for (const QString& id : {report, notes}) {
        ASSERT_EQ(batchesOf.value(id).size(), 2) << id.toStdString();
        EXPECT_NE(batchesOf.value(id)[0], batchesOf.value(id)[1]);
    }
    EXPECT_EQ(manager->data(report)->filename, "Summary.pdf");
    EXPECT_EQ(manager->data(notes)->filename, "todo.txt");
    EXPECT_TRUE(manager->data(plan)->isStarred);
    // A retried rate limit must not reach the user as an error.
    EXPECT_TRUE(errors.notifications.isEmpty());
}

TEST_F(GDatabaseManagerActionsTest, ChangesThatCancelOutAndSameNameRenamesSendNothing)
{
    const QString report = addItem("Report.pdf", "application/pdf");
    const QString plan = addItem("Plan", kDocumentMimeType);
    listRoot();
    server.clearRequestLog();

    // Each pair cancels out and the rename gives the same name, so none of these must reach Drive.
    manager->trashItem(report);
    manager->untrashItem(report);
    manager->starItem(report);
    manager->unStarItem(report);
    manager->renameItem(report, "Report.pdf");
    // A document named "Plan" renamed to "Plan.gdoc" is the same name once the suffix is dropped.
    manager->renameItem(plan, "Plan.gdoc");
    EXPECT_EQ(manager->data(plan)->filename, "Plan");

    waitForDrive();
    spinFor(50);
    // The log was cleared after listing, so any request at all means a change was sent.
    EXPECT_TRUE(server.requestLog().isEmpty());
}

TEST_F(GDatabaseManagerActionsTest, DeleteAndEmptyTrashRemoveFromMirrorAndDrive)
{
    const QString gone = addItem("gone.txt", "text/plain");
    const QString a = addItem("a.txt", "text/plain");
    const QString b = addItem("b.txt", "text/plain");
    const QString kept = addItem("kept.txt", "text/plain");
    listRoot();

    // A delete leaves the mirror at once, before Drive has the batch.
    manager->deleteItem(gone);
    manager->trashItem(a);
    manager->trashItem(b);
    EXPECT_FALSE(manager->data(gone));
    waitForDrive();
    EXPECT_TRUE(onDrive(gone).isEmpty());
    EXPECT_TRUE(onDrive(a).value("trashed").toBool());

    // A trashed placeholder: its delete waits for an item Drive has not made yet.
    manager->setNewFolderDelay(60000);
    const QString draft = manager->createNewFolder("Draft", "root");
    manager->trashItem(draft);

    // Emptying the trash removes every trashed record from the mirror, the placeholder included,
    // and leaves untrashed ones.
    manager->emptyTrash();
    EXPECT_FALSE(manager->data(a));
    EXPECT_FALSE(manager->data(b));
    EXPECT_FALSE(manager->data(draft));
    EXPECT_TRUE(manager->data(kept));
    EXPECT_TRUE(manager->filterData(true).isEmpty());
    // Only the two real items' deletes can be sent; the placeholder's delete is the last held
    // action.
    EXPECT_EQ(batcher()->actionsToPerform().size(), 2);
    const auto held = batcher()->actionsOnHold();
    ASSERT_EQ(held.size(), 2);
    EXPECT_EQ(held.last().currentdata.identifier, draft);
    EXPECT_EQ(held.last().action, Actions::delete_);
    // Waits only for the sent actions; the held ones keep waiting for a folder Drive will not make
    // in this test.
    ASSERT_TRUE(waitUntil([&] {
        return batcher()->actionsToPerform().isEmpty() && batcher()->actionsOngoing().isEmpty();
    }, 5000));
    EXPECT_TRUE(onDrive(a).isEmpty());
    EXPECT_TRUE(onDrive(b).isEmpty());
    EXPECT_FALSE(onDrive(kept).isEmpty());
}

TEST_F(GDatabaseManagerActionsTest, ActionsOnANewFolderWaitForDriveAndKeepTheUsersChanges)
{
    const QString file = addItem("file.txt", "text/plain");
    listRoot();
    Posted folders(Notifications::KQSignalProviderDidChangeFolders);

    // The returned identifier is a placeholder: listed as newly created and marked uploading until
    // Drive answers.
    const QString placeholder = manager->createNewFolder("New Folder", "root");
    EXPECT_TRUE(manager->dummyNewCreatedItem().contains(placeholder));
    EXPECT_TRUE(manager->data(placeholder)->isUploading);
    manager->moveItem(file, placeholder);
    manager->renameItem(placeholder, "Projects");
    manager->starItem(placeholder);
    EXPECT_EQ(manager->data(file)->parentFolderID, placeholder);
    EXPECT_EQ(manager->data(placeholder)->filename, "Projects");
    // The move, rename and star all target the placeholder, so all three are held and none can be
    // sent yet.
    EXPECT_TRUE(batcher()->actionsToPerform().isEmpty());
    EXPECT_EQ(batcher()->actionsOnHold().size(), 3);

    ASSERT_TRUE(waitUntil([&] { return !folders.notifications.isEmpty(); }, 15000));
    // The notification carries a map from each placeholder to the identifier Drive gave it.
    const auto map = folders.notifications.first().object.value<QMap<QString, QString>>();
    ASSERT_EQ(map.keys(), QStringList{placeholder});
    const QString folder = map.value(placeholder);
    EXPECT_FALSE(manager->data(placeholder));
    EXPECT_FALSE(manager->dummyNewCreatedItem().contains(placeholder));
    // Drive's record, with what the user did while it was being made.
    ASSERT_TRUE(manager->data(folder));
    EXPECT_EQ(manager->data(folder)->filename, "Projects");
    EXPECT_TRUE(manager->data(folder)->isStarred);
    EXPECT_FALSE(manager->data(folder)->isUploading);
    // The file moved into the placeholder now names Drive's folder as its parent.
    EXPECT_EQ(manager->data(file)->parentFolderID, folder);

    waitForDrive();
    EXPECT_EQ(onDrive(folder).value("name").toString(), "Projects");
    EXPECT_TRUE(onDrive(folder).value("starred").toBool());
    EXPECT_TRUE(hasParent(file, folder));
    EXPECT_TRUE(manager->database().checkConsistency().isEmpty());
}

TEST_F(GDatabaseManagerActionsTest, NewFolderDeletedBeforeDriveAnswersIsDeletedOnDriveToo)
{
    Posted folders(Notifications::KQSignalProviderDidChangeFolders);
    const QString placeholder = manager->createNewFolder("Mistake", "root");
    // Deleted before Drive answers: the delete is held and sent once the folder exists.
    manager->deleteItem(placeholder);
    EXPECT_FALSE(manager->data(placeholder));

    ASSERT_TRUE(waitUntil([&] { return !folders.notifications.isEmpty(); }, 15000));
    const QString folder = folders.notifications.first().object.value<QMap<QString, QString>>().value(placeholder);
    ASSERT_FALSE(folder.isEmpty());
    // Drive's folder must not show up in the mirror on its way to being deleted.
    EXPECT_FALSE(manager->data(folder)) << "a folder being deleted is not shown again";
    waitForDrive();
    EXPECT_TRUE(onDrive(folder).isEmpty());
}

TEST_F(GDatabaseManagerActionsTest, NewFolderOfflineOrRefusedIsRemovedAndItsContentGoesBack)
{
    const QString file = addItem("file.txt", "text/plain");
    listRoot();

    setOnline(false);
    // Offline, a non-empty identifier comes back but nothing is kept in the mirror or among the
    // new items.
    const QString offline = manager->createNewFolder("Offline", "root");
    EXPECT_FALSE(offline.isEmpty());
    EXPECT_FALSE(manager->data(offline));
    EXPECT_FALSE(manager->dummyNewCreatedItem().contains(offline));

    setOnline(true);
    // Drive refuses one creation, so the folder created next fails.
    server.injectFault("POST", "/drive/v3/files$", fakedrive::Fault{403, "insufficientPermissions", 1});
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    const QString refused = manager->createNewFolder("Refused", "root");
    manager->moveItem(file, refused);
    EXPECT_EQ(manager->data(file)->parentFolderID, refused);

    ASSERT_TRUE(waitUntil([&] { return !errors.notifications.isEmpty(); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return !manager->dummyNewCreatedItem().contains(refused); }));
    EXPECT_FALSE(manager->data(refused));
    // When the folder is refused, the placeholder goes and the file moved into it returns to root.
    EXPECT_EQ(manager->data(file)->parentFolderID, "root");
    EXPECT_TRUE(manager->database().checkConsistency().isEmpty());
    // The move into the folder Drive never made can never be sent: nothing stays held.
    EXPECT_TRUE(manager->backEnd()->backendCachingActions()->actionsOnHold().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return manager->areCachedActionsCompleted(); }, 15000));
}

TEST_F(GDatabaseManagerActionsTest, AliasAndDuplicateArePlaceholdersUntilDriveAnswers)
{
    const QString report = addItem("Report.pdf", "application/pdf");
    const QString folder = addItem("F", kFolderMimeType);
    listRoot();
    manager->starItem(report);
    Posted folders(Notifications::KQSignalProviderDidChangeFolders);
    Posted needUpdate(Notifications::KQSignalProviderUserInfoNeedUpdate);

    // An unknown target gives no alias and no placeholder.
    EXPECT_FALSE(manager->makeAliasFile("not-in-the-mirror", folder));
    EXPECT_TRUE(manager->dummyNewCreatedItem().isEmpty());

    const auto alias = manager->makeAliasFile(report, folder);
    ASSERT_TRUE(alias);
    const GData placeholder = *manager->data(*alias);
    // The alias placeholder is named after its target, points at it, sits in the chosen folder and
    // is owned by the account; the target's star is not copied.
    EXPECT_EQ(placeholder.filename, "Report.pdf alias");
    EXPECT_EQ(placeholder.mimeType, "application/vnd.google-apps.shortcut");
    EXPECT_EQ(placeholder.shortcut_targetID, report);
    EXPECT_EQ(placeholder.shortcut_targetMimeType, "application/pdf");
    EXPECT_EQ(placeholder.parentFolderID, folder);
    EXPECT_EQ(placeholder.owner, ann);
    EXPECT_FALSE(placeholder.isStarred);
    EXPECT_TRUE(placeholder.isUploading);

    ASSERT_TRUE(waitUntil([&] { return !folders.notifications.isEmpty() && !needUpdate.notifications.isEmpty(); }, 15000));
    const QString shortcut = folders.notifications.first().object.value<QMap<QString, QString>>().value(*alias);
    ASSERT_TRUE(manager->data(shortcut));
    EXPECT_EQ(manager->data(shortcut)->shortcut_targetID, report);
    EXPECT_EQ(onDrive(shortcut).value("name").toString(), "Report.pdf alias");
    // Once Drive answers, the placeholder leaves the mirror and Drive's shortcut takes its place.
    EXPECT_FALSE(manager->data(*alias));

    const auto copy = manager->duplicateFile(report, folder);
    ASSERT_TRUE(copy);
    EXPECT_EQ(manager->data(*copy)->filename, "Report.pdf copy");
    EXPECT_EQ(manager->data(*copy)->mimeType, "application/pdf");
    // The copy's answer is the second folders notification, after the alias's.
    ASSERT_TRUE(waitUntil([&] { return folders.notifications.size() == 2; }, 15000));
    const QString duplicate = folders.notifications.last().object.value<QMap<QString, QString>>().value(*copy);
    EXPECT_EQ(onDrive(duplicate).value("name").toString(), "Report.pdf copy");
    EXPECT_TRUE(hasParent(duplicate, folder));
}

TEST_F(GDatabaseManagerActionsTest, DuplicateOfflineRemovesThePlaceholderAndSaysWhy)
{
    const QString report = addItem("Report.pdf", "application/pdf");
    listRoot();
    setOnline(false);
    Posted needUpdate(Notifications::KQSignalProviderUserInfoNeedUpdate);
    Posted errors(Notifications::KQDatabaseBackendErrorRaised);

    // Offline, the duplicate still returns an identifier, but its placeholder is removed at once.
    const auto copy = manager->duplicateFile(report, "root");
    ASSERT_TRUE(copy);
    EXPECT_FALSE(manager->data(*copy));
    EXPECT_TRUE(manager->dummyNewCreatedItem().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !needUpdate.notifications.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !errors.notifications.isEmpty(); })) << "no error says why the copy went";
    ASSERT_EQ(errors.notifications.size(), 1);
    const auto posted = errors.notifications.first().object.value<platform::Error>();
    // Exactly one error explains the removal: the no-network code, with the account's address
    // under the email key.
    EXPECT_EQ(posted.code, DatabaseErrors::noNetwork().code);
    EXPECT_EQ(posted.userInfo.value(platform::kErrorEmailKey).toString(), ann);
}

}  // namespace

TEST_F(GDatabaseManagerActionsTest, RemovalWaitsForThePermissionIdentifierInsteadOfBeingDropped)
{
    // A file owned by another account and shared with this one, so removing it means deleting this
    // account's permission on it.
    const QString shared = server.addFile(
        ann, QJsonObject{{"name", "From Bob.txt"}, {"mimeType", "text/plain"},
                         {"owners", QJsonArray{QJsonObject{{"emailAddress", "bob@example.com"}}}}});
    bool listed = false;
    manager->listDataParentIdentifier(QStringLiteral("shared-with-me"), false, [&](QList<GData>) { listed = true; });
    ASSERT_TRUE(waitUntil([&] { return listed; }));
    // The account's permission identifier is unknown when the removal is asked for, so the action
    // has to wait for it.
    ASSERT_FALSE(manager->backEnd()->permissionID()) << "nothing has asked for the account's record yet";

    manager->removeItem(shared);
    waitForDrive();

    // The account's own permission went out in a batch once its identifier was known.
    bool permissionRemoved = false;
    // Looks for a DELETE under the file's permissions path, which can only be built once the
    // identifier is known.
    for (const auto& entry : server.requestLog())
        permissionRemoved |= entry.method == "DELETE" && entry.path.contains("/files/" + shared + "/permissions/");
    EXPECT_TRUE(permissionRemoved);
    EXPECT_TRUE(manager->backEnd()->permissionID());
}
