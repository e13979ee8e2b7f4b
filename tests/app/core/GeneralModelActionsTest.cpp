// The item operations of the application model on the fake Drive: each changes the mirror at
// once, plays its sound, posts its notice, registers its undo step, lists the folder again and
// reaches Drive in a batch; undo and redo through a window's undo manager, across an account
// switch and for items that are gone; where copies and new folders go; new folders, renames
// and opening rows.

#include "tests/app/core/AppCoreFixture.h"

#include "app/browser/StatusBarModel.h"
#include "app/chrome/SearchModel.h"
#include "app/core/OperationPrompts.h"
#include "app/core/SystemSound.h"
#include "datalayer/Notifications.h"
#include "datalayer/TextHelpers.h"
#include "platform/UndoManager.h"
#include "settings/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using dt::test::Posted;
using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// MIME type of Drive shortcuts. Items with it carry shortcutDetails.targetId naming the item they
// point to.
constexpr const char* kShortcutMimeType = "application/vnd.google-apps.shortcut";

// Fixture for account a, with folders Projects and Archive, files report and notes, and plan
// inside Projects. The model is started with the root listed, and the fixture records each sound
// played and each listing started.
class GeneralModelActionsTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        ASSERT_TRUE(home.isValid());
        // Points XDG_DATA_HOME into the temporary home, so the desktop entry written by
        // OpenRowsTest is looked up under home/data/applications.
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        a = uniqueEmail("ops");
        seedAccount(a);
        projects = addFolder(a, "Projects");
        archive = addFolder(a, "Archive");
        report = addFile(a, "report");
        notes = addFile(a, "notes");
        plan = addFile(a, "plan", projects);
        startModel();
        coordinator = coordinatorOf(a);
        ASSERT_TRUE(coordinator);
        ASSERT_TRUE(waitForListing(*coordinator, "root"));
        manager = coordinator->databaseManager;
        // Shortens the manager's delays so that batched changes reach Drive within the tests'
        // waits.
        quicken(manager);
        QObject::connect(&SystemSound::shared(), &SystemSound::played, &watching,
                         [this](int id) { sounds.push_back(id); });
        // A listing starts by making the toolbar busy.
        QObject::connect(toolbar(), &ToolbarModel::changed, &watching,
                         [this] { listings += toolbar()->isSortingButtonDisabled; });
    }

    static void quicken(const std::shared_ptr<GDatabaseManager>& databaseManager)
    {
        databaseManager->setSignalDelay(10);
        databaseManager->setNewFolderDelay(20);
        // The wait before cached actions are sent to Drive is set here, separately from the
        // manager's own delays.
        databaseManager->backEnd()->backendCachingActions()->setTimerToWaitBeforeCloudUpdate(0.02);
    }

    // Lists `folder` in the mirror and shows it.
    void show(const QString& folder)
    {
        // Navigates and waits for the listing, then clears sounds and listings. The next
        // operation's checks then count only what that operation caused.
        coordinator->navigate(folder);
        ASSERT_TRUE(waitForListing(*coordinator, folder));
        sounds.clear();
        listings = 0;
    }

    bool driveHeard(const QString& email = QString()) const
    {
        // An empty email means the fixture's account; any other email must already have a
        // coordinator, or the dereference fails.
        const auto databaseManager = email.isEmpty() ? manager : coordinatorOf(email)->databaseManager;
        // True once every cached action of that manager has been sent to Drive, within waitUntil's
        // timeout.
        return waitUntil([&] { return databaseManager->areCachedActionsCompleted(); });
    }

    // The identifiers of batched requests, each with the account its token belongs to.
    QMap<QString, QString> batchedItems() const
    {
        QMap<QString, QString> items;
        for (const auto& entry : server.requestLog()) {
            // Only requests sent inside a batch carry a batchId. The key is the path's last
            // segment, so a path ending in /abc gives abc. A later request for the same item
            // overwrites the earlier entry.
            if (!entry.batchId.isEmpty())
                items.insert(entry.path.section('/', -1), entry.account);
        }
        return items;
    }

    // A record missing from the mirror comes back as a default GData, so its fields read as
    // defaults (trashed false, no parent).
    GData record(const QString& identifier) const { return manager->data(identifier).value_or(GData{}); }
    QJsonObject onDrive(const QString& identifier) const { return server.file(a, identifier); }

    QTemporaryDir home;
    QString a, projects, archive, report, notes, plan;
    std::shared_ptr<CoordinatorModel> coordinator;
    std::shared_ptr<GDatabaseManager> manager;
    std::vector<int> sounds;
    int listings = 0;

    // Used as the context of the connections, so they are cut when the fixture is destroyed and
    // the lambdas never run on a dead `this`.
    QObject watching;  // observations end with the fixture
};

TEST_F(GeneralModelActionsTest, EachOperationChangesTheMirrorAtOnceAndDriveInABatch)
{
    // Making an UndoManager stands for an open window, and the operations register their steps on
    // it. Without one, no step is registered (see OnlyRealChangesOfAnAccountRegisterAStep).
    platform::UndoManager undo;
    // Built before any row runs, because the delete row at the end needs report's row.
    const KQProviderItem reportRow = [&] {
        return KQProviderItem(record(report));
    }();
    struct Row {
        const char* name;
        std::function<void()> operation;
        std::function<bool()> mirror;
        std::function<bool()> drive;
        std::vector<int> sounds;
        bool trashNotice;
        int undoSteps;
        QString batched;  // the item a batched request must name
    };
    // The rows run in order and depend on each other. Put back restores what the first row
    // trashed. The move onto the Trash expects notes to be in Archive already, from the row before
    // it. Delete registers no undo step, and the unknown-record move sends no batch.
    const std::vector<Row> rows = {
        {"move to the Trash", [&] { model().moveToTrash({report}); }, [&] { return record(report).trashed; },
         [&] { return onDrive(report).value("trashed").toBool(); }, {16}, true, 1, report},
        {"put back", [&] { model().putBack({report}); }, [&] { return !record(report).trashed; },
         [&] { return !onDrive(report).value("trashed").toBool(); }, {1}, true, 1, report},
        {"star", [&] { model().star({notes}); }, [&] { return record(notes).isStarred; },
         [&] { return onDrive(notes).value("starred").toBool(); }, {}, false, 1, notes},
        {"unstar", [&] { model().unstar({notes}); }, [&] { return !record(notes).isStarred; },
         [&] { return !onDrive(notes).value("starred").toBool(); }, {}, false, 1, notes},
        {"move", [&] { model().move({notes}, archive); }, [&] { return record(notes).parentFolderID == archive; },
         [&] { return onDrive(notes).value("parents").toArray().contains(archive); }, {1}, false, 1, notes},
        {"a move onto the Trash is a trash", [&] { model().move({notes}, "Special-Trash-Identifier"); },
         [&] { return record(notes).trashed && record(notes).parentFolderID == archive; },
         [&] { return onDrive(notes).value("trashed").toBool(); }, {16}, true, 1, notes},
        {"a move of unknown records registers no undo", [&] { model().move({"no-such-item"}, archive); },
         [] { return true; }, [] { return true; }, {1}, false, 0, QString()},
        {"delete", [&] { model().deleteItems({reportRow}); }, [&] { return !manager->data(report); },
         [&] { return onDrive(report).isEmpty(); }, {13}, false, 0, report},
    };
    for (const Row& row : rows) {
        sounds.clear();
        listings = 0;
        // Clearing the log per row means batchedItems only sees this row's requests.
        server.clearRequestLog();
        // Listening starts before the operation, so a notice posted for it cannot be missed.
        Posted trashNotices(AppStrings::KQNotificationForceReloadTrashItem);
        const int stepsBefore = undo.undoCount();
        row.operation();
        EXPECT_TRUE(row.mirror()) << row.name << ": the mirror changes at once";
        EXPECT_EQ(sounds, row.sounds) << row.name;
        EXPECT_EQ(undo.undoCount() - stepsBefore, row.undoSteps) << row.name;
        EXPECT_FALSE(undo.canRedo()) << row.name;
        EXPECT_TRUE(waitUntil([&] { return listings > 0; })) << row.name << ": the folder is listed again";
        ASSERT_TRUE(driveHeard()) << row.name;
        // Counted only after Drive heard the change, because the notice comes with Drive's answer,
        // not with the mirror's change.
        EXPECT_EQ(trashNotices.notifications.size(), row.trashNotice ? 1 : 0) << row.name << ", once Drive heard";
        EXPECT_TRUE(waitUntil(row.drive)) << row.name;
        if (!row.batched.isEmpty()) {
            // The item's batched request must carry account a's token.
            EXPECT_EQ(batchedItems().value(row.batched), a) << row.name << ": in a batch, with the account's token";
        }
    }
    // After all rows, the fake Drive's own state must still be consistent.
    EXPECT_TRUE(server.checkConsistency().isEmpty()) << server.checkConsistency().toStdString();
}

TEST_F(GeneralModelActionsTest, UndoAndRedoActAsOneStepOnEveryItemOfIt)
{
    platform::UndoManager undo;
    model().moveToTrash({report, notes});
    ASSERT_EQ(undo.undoCount(), 1);
    undo.undo();
    EXPECT_FALSE(record(report).trashed);
    EXPECT_FALSE(record(notes).trashed);
    EXPECT_EQ(undo.undoCount(), 0);
    ASSERT_EQ(undo.redoCount(), 1);
    undo.redo();
    EXPECT_TRUE(record(report).trashed);
    EXPECT_TRUE(record(notes).trashed);
    // Trash, undo (a put back), then redo (a trash again) give the three sounds in that order.
    EXPECT_EQ(sounds, (std::vector<int>{16, 1, 16}));
    undo.undo();
    ASSERT_TRUE(driveHeard());
    EXPECT_TRUE(waitUntil([&] { return !onDrive(report).value("trashed").toBool(); }));

    // Clears the history, so the star below is the only step.
    undo.removeAllActions();
    model().star({report});
    undo.undo();
    EXPECT_FALSE(record(report).isStarred);
    undo.redo();
    EXPECT_TRUE(record(report).isStarred);
    // After undo and redo of the star there is still just one undo step, now an unstar.
    ASSERT_EQ(undo.undoCount(), 1) << "one step left, which unstars";
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_FALSE(record(report).isStarred);
}

TEST_F(GeneralModelActionsTest, AMoveFromTwoFoldersIsUndoneEachToItsOwn)
{
    // Plan lives in Projects, so showing Projects first is what puts plan's record in the mirror.
    show(projects);  // lists the plan into the mirror
    show("root");
    platform::UndoManager undo;
    // Report comes from the root and plan from Projects. The one step must send each back to its
    // own parent.
    model().move({report, plan}, archive);
    ASSERT_EQ(record(plan).parentFolderID, archive);
    ASSERT_EQ(undo.undoCount(), 1);
    undo.undo();
    EXPECT_EQ(record(plan).parentFolderID, projects);
    // Notes never moved, so its parent is the root's identifier in the mirror.
    EXPECT_EQ(record(report).parentFolderID, record(notes).parentFolderID) << "back in the root";
    EXPECT_EQ(undo.redoCount(), 1) << "both groups' moves are one redo step";
    ASSERT_TRUE(driveHeard());
    EXPECT_TRUE(waitUntil([&] { return onDrive(plan).value("parents").toArray().contains(projects); }));
    undo.redo();
    EXPECT_EQ(record(plan).parentFolderID, archive);
    EXPECT_EQ(record(report).parentFolderID, archive);
    EXPECT_EQ(undo.undoCount(), 1);
}

TEST_F(GeneralModelActionsTest, AFolderIsNeverMovedIntoItselfNorBelowIt)
{
    // Archive is first moved into Projects. Moving Projects into Archive afterwards would then put
    // it below itself.
    model().move({archive}, projects);
    ASSERT_EQ(record(archive).parentFolderID, projects);
    platform::UndoManager undo;
    sounds.clear();
    model().move({projects, report}, archive);
    EXPECT_EQ(record(projects).parentFolderID, record(notes).parentFolderID) << "Projects stays where it was";
    EXPECT_EQ(record(report).parentFolderID, archive) << "the other item moves";
    // A move into itself also leaves the folder where it was.
    model().move({projects}, projects);
    EXPECT_EQ(record(projects).parentFolderID, record(notes).parentFolderID);
    // The single step comes from report's move above. The moves that moved nothing registered
    // none.
    ASSERT_EQ(undo.undoCount(), 1) << "a move that moved nothing registers nothing";
    undo.undo();
    EXPECT_EQ(record(report).parentFolderID, record(notes).parentFolderID);
    ASSERT_TRUE(driveHeard());
    EXPECT_TRUE(server.checkConsistency().isEmpty()) << server.checkConsistency().toStdString();
}

TEST_F(GeneralModelActionsTest, UndoAfterAnAccountSwitchActsOnTheFirstAccount)
{
    const QString b = uniqueEmail("other");
    seedAccount(b);
    const QString theirs = addFile(b, "theirs");
    model().userModel()->loadUsers();
    // loadUsers picks up account b; its coordinator appears asynchronously.
    ASSERT_TRUE(waitUntil([&] { return coordinatorOf(b) != nullptr; }));
    platform::UndoManager undo;
    model().moveToTrash({report});
    ASSERT_TRUE(driveHeard());

    const QList<User> users = model().userModel()->users;
    const auto other = std::find_if(users.begin(), users.end(), [&](const User& user) { return user.email == b; });
    ASSERT_NE(other, users.end());
    // Switches the selected account to b. The undo step registered earlier still belongs to a.
    model().userModel()->setSelectedUser(*other);
    ASSERT_TRUE(waitUntil([&] { return model().currentCoordinator() == coordinatorOf(b); }));
    ASSERT_TRUE(waitForListing(*coordinatorOf(b), "root"));
    // b's manager is shortened too, in case the undo were wrongly sent through it.
    quicken(coordinatorOf(b)->databaseManager);
    server.clearRequestLog();
    sounds.clear();
    undo.undo();
    EXPECT_FALSE(record(report).trashed) << "account A's mirror";
    EXPECT_EQ(sounds, std::vector<int>{1});
    ASSERT_TRUE(driveHeard());
    EXPECT_TRUE(waitUntil([&] { return !onDrive(report).value("trashed").toBool(); }));
    EXPECT_EQ(batchedItems().value(report), a) << "with A's token";
    EXPECT_FALSE(server.file(b, theirs).value("trashed").toBool());
    // report exists only on a's Drive, so b's Drive has no such file.
    EXPECT_TRUE(server.file(b, report).isEmpty());
    EXPECT_EQ(undo.redoCount(), 1);
}

TEST_F(GeneralModelActionsTest, UndoOfItemsThatAreGoneDoesNothing)
{
    platform::UndoManager undo;
    model().moveToTrash({report});
    platform::UserDefaults::shared().setBool(SettingsKeys::kWarnBeforeTrash, true);  // no question
    model().emptyTrash();
    ASSERT_FALSE(manager->data(report));
    ASSERT_TRUE(driveHeard());
    server.clearRequestLog();
    sounds.clear();
    listings = 0;
    // The trashed item was deleted by emptying the Trash. Its undo step is dropped without
    // running, so no sound, no listing, no batch and no redo step follow.
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo()) << "nothing to redo either";
    EXPECT_TRUE(sounds.empty());
    spinFor(100);
    EXPECT_EQ(listings, 0);
    EXPECT_TRUE(batchedItems().isEmpty()) << "nothing sent to Drive";

    // A signed-out account's steps do nothing.
    model().moveToTrash({notes});
    // An email with no signed-in account: the put back does nothing, and notes stays trashed.
    model().performOnAccount("nobody@example.com", GeneralModel::ItemOperation::putBack, {notes});
    EXPECT_TRUE(record(notes).trashed);
}

TEST_F(GeneralModelActionsTest, OnlyRealChangesOfAnAccountRegisterAStep)
{
    struct Row {
        const char* name;
        bool withWindow;
        std::function<void()> operation;
        int steps;
    };
    // Without a window, the trash still runs but no step is counted. Trash of an empty selection
    // and a star of nothing register nothing. The last two rows trash report and then put it back.
    const std::vector<Row> rows = {
        {"trash with nothing selected", true, [] { model().trashOrPutBack({}); }, 0},
        {"star of nothing", true, [] { model().star({}); }, 0},
        {"trash without a browser window", false, [&] { model().moveToTrash({notes}); }, 0},
        {"trash of the selection", true, [&] { model().trashOrPutBack({KQProviderItem(record(report))}); }, 1},
        {"the delete key in the Trash puts back", true,
         [&] { model().trashOrPutBack({KQProviderItem(record(report))}); }, 1},
    };
    for (const Row& row : rows) {
        std::optional<platform::UndoManager> undo;
        // A window exists only while the optional holds a manager, and each row gets a fresh one.
        if (row.withWindow)
            undo.emplace();
        row.operation();
        // With no window, the count is taken as 0.
        EXPECT_EQ(undo ? undo->undoCount() : 0, row.steps) << row.name;
    }
    EXPECT_FALSE(record(report).trashed) << "trashed, then put back by the delete key";
    EXPECT_TRUE(record(notes).trashed) << "the operation ran without a window";
}

TEST_F(GeneralModelActionsTest, TheFirstMadeWindowGetsTheSteps)
{
    // Two windows at once: only the one made first receives the step.
    platform::UndoManager first;
    platform::UndoManager second;
    model().moveToTrash({report});
    EXPECT_EQ(first.undoCount(), 1);
    EXPECT_EQ(second.undoCount(), 0);
}

TEST_F(GeneralModelActionsTest, CopiesGoBesideTheirSourceFromSearchAndNowhereInTheTrash)
{
    // Opened only from the Trash: a folder already in the history would be its old entry.
    const QString attic = addFolder(a, "Attic");
    // Attic was added after the model started, so a forced refresh is what lists it into the
    // mirror.
    model().requestToForceRefresh();
    ASSERT_TRUE(waitUntil([&] { return manager->data(attic).has_value(); }));
    show(projects);
    show("root");
    struct Row {
        const char* name;
        std::function<void()> go;
        std::function<void(const QSet<QString>&)> operation;
        QSet<QString> sources;
        QMap<QString, QString> parentOfCopyNamed;  // empty: nothing made
    };
    const auto duplicate = [](const QSet<QString>& ids) { model().duplicate(ids); };
    const auto alias = [](const QSet<QString>& ids) { model().makeAlias(ids); };
    // The rows run in order, and each row's go step sets the place the operation runs from. The
    // query "p" matches report and plan. Copies made from search go beside their sources: report's
    // into the root, plan's into Projects. Nothing is made in the Trash or in a folder opened from
    // it.
    const std::vector<Row> rows = {
        {"duplicate in a folder", [&] { show(archive); }, duplicate, {report}, {{"report", archive}}},
        {"duplicate from search results", [&] {
             model().searchModel()->setSearchQuery("p");
             ASSERT_TRUE(waitUntil([&] { return coordinator->currentStack == "searching-items"; }));
         }, duplicate, {report, plan}, {{"report", "root"}, {"plan", projects}}},
        {"alias from search results", [] {}, alias, {plan}, {{"plan", projects}}},
        {"duplicate in Shared With Me", [&] {
             model().endSearch();
             show("shared-with-me");
         }, duplicate, {notes}, {{"notes", "root"}}},
        {"duplicate in the Trash", [&] {
             model().moveToTrash({attic});
             show("Special-Trash-Identifier");
         }, duplicate, {attic}, {}},
        {"alias in a folder opened from the Trash", [&] { show(attic); }, alias, {report}, {}},
    };
    for (const Row& row : rows) {
        row.go();
        sounds.clear();
        // Snapshot of trashed and untrashed records. Any identifier not in it afterwards counts as
        // a copy made by the operation.
        const QList<GData> before = manager->filterData(false) + manager->filterData(true);
        row.operation(row.sources);
        QList<GData> made;
        for (const GData& data : manager->filterData(false) + manager->filterData(true)) {
            if (!std::any_of(before.begin(), before.end(), [&](const GData& old) { return old.identifier == data.identifier; }))
                made << data;
        }
        ASSERT_EQ(made.size(), row.parentOfCopyNamed.size()) << row.name;
        for (const GData& copy : made) {
            const QString source = row.parentOfCopyNamed.firstKey();
            bool matched = false;
            for (auto expected = row.parentOfCopyNamed.begin(); expected != row.parentOfCopyNamed.end(); ++expected) {
                // "root" in the table stands for the root's identifier in the mirror, taken from
                // notes, which stays in the root.
                const QString parent = expected.value() == "root" ? record(notes).parentFolderID : expected.value();
                // A copy matches an expected entry when its name contains the source's name and it
                // sits in that entry's parent.
                matched = matched || (copy.filename.contains(expected.key()) && copy.parentFolderID == parent);
            }
            EXPECT_TRUE(matched) << row.name << ": " << copy.filename.toStdString() << " in "
                                 << copy.parentFolderID.toStdString();
        }
        // Sound 1 plays only when copies were made.
        EXPECT_EQ(sounds, made.isEmpty() ? std::vector<int>{} : std::vector<int>{1}) << row.name;
        if (!made.isEmpty()) {
            QSet<QString> selected;
            for (const KQProviderItem& item : page()->selectedItems())
                selected << item.itemIdentifier;
            QSet<QString> copies;
            for (const GData& copy : made)
                copies << copy.identifier;
            // The page's selection must be exactly the new copies.
            EXPECT_EQ(selected, copies) << row.name << ": the copies are selected";
        }
        ASSERT_TRUE(driveHeard()) << row.name;
        // A short pause between rows, so that one row's listing does not run into the next row's
        // checks.
        spinFor(50);
    }
    EXPECT_TRUE(server.checkConsistency().isEmpty()) << server.checkConsistency().toStdString();
}

TEST_F(GeneralModelActionsTest, ANewFolderIsListedAtOnceAnnouncedAndSelectedAMomentLater)
{
    // Drive takes seconds to make the folder: "at once" is before Drive has it, however slowly
    // a loaded machine shows the page.
    fakedrive::Fault slow;
    slow.status = 200;
    slow.latencyMs = 3000;
    // Only the folder-creating POST is slowed, for 3000 ms.
    server.injectFault("POST", "/drive/v3/files$", slow);
    Posted announced(AppStrings::KQNotificationNewFolderCreated);
    model().createNewFolder();
    const auto shownUntitled = [] {
        for (const KQProviderItem& item : std::as_const(page()->sortedItems)) {
            if (item.filenameNoExt == "Untitled")
                return std::optional<QString>(item.itemIdentifier);
        }
        return std::optional<QString>();
    };
    // The long timeout of 15000 ms is for slow machines; the placeholder check below is what shows
    // the row was listed before Drive answered.
    ASSERT_TRUE(waitUntil([&] { return shownUntitled().has_value(); }, 15000));
    EXPECT_TRUE(GBackEndCachingActions::looksLikePlaceholder(*shownUntitled())) << "listed before Drive made it";
    ASSERT_TRUE(waitUntil([&] { return announced.notifications.size() == 1; }));
    const QVariant object = announced.notifications.first().object;
    // The notice's object must hold a KQProviderItem before it is read through constData.
    ASSERT_EQ(object.metaType(), QMetaType::fromType<KQProviderItem>());
    const KQProviderItem row = *static_cast<const KQProviderItem*>(object.constData());
    EXPECT_EQ(row.filenameNoExt, "Untitled");
    EXPECT_EQ(row.mimeType(), dt::test::app::kFolderMimeType);
    // The selection follows the announcement later, once the folder is made.
    EXPECT_TRUE(page()->selectedItems().isEmpty()) << "not yet";
    ASSERT_TRUE(waitUntil([&] { return page()->selectedItems().size() == 1; }, 15000));
    EXPECT_EQ(page()->selectedItems().begin()->filenameNoExt, "Untitled");
    // Making a folder plays no sound.
    EXPECT_TRUE(sounds.empty());
    ASSERT_TRUE(driveHeard());
    EXPECT_TRUE(waitUntil([&] {
        const QStringList children = server.childrenOf(a, "root");
        return std::any_of(children.begin(), children.end(),
                           [&](const QString& id) { return server.file(a, id).value("name") == "Untitled"; });
    }));
}

TEST_F(GeneralModelActionsTest, NoFolderIsMadeAndNothingAskedWhereNothingCanBeMade)
{
    // Counts every question asked and declines each one: false for emptying the Trash, nullopt for
    // choosing files.
    struct CountingPrompts : OperationPrompts {
        int asked = 0;
        bool confirmEmptyTrash() override { return ++asked, false; }
        std::optional<QList<QUrl>> chooseFilesToUpload() override { return ++asked, std::nullopt; }
    } prompts;
    // Installed for the test and uninstalled at its end, because prompts is a local that dies with
    // the test.
    OperationPrompts::install(&prompts);
    model().moveToTrash({archive});
    // The Trash, Archive (now in the Trash) and Shared With Me: in each, no folder is made and no
    // upload question is asked.
    for (const QString& place : {QString("Special-Trash-Identifier"), archive, QString("shared-with-me")}) {
        show(place);
        const int before = int(manager->filterData(false).size() + manager->filterData(true).size());
        model().createNewFolder();
        model().requestUploadDocuments();
        spinFor(50);
        EXPECT_EQ(int(manager->filterData(false).size() + manager->filterData(true).size()), before) << place.toStdString();
    }
    EXPECT_EQ(prompts.asked, 0);
    show("root");
    // In the root an upload is possible, so the file chooser is asked for exactly once.
    model().requestUploadDocuments();
    EXPECT_EQ(prompts.asked, 1) << "asked where files can go";
    OperationPrompts::install(nullptr);
}

TEST_F(GeneralModelActionsTest, RenamesReachDriveUnlessTheNameIsBlankOrUnchanged)
{
    struct Row {
        const char* name;
        QString newName;
        QString expected;
        bool lists;
        bool told;  // the banner says why the name stays
    };
    // Blank names and names with control characters are refused. Only the control characters raise
    // a banner. The same name is no change, so only a new name is listed again and sent to Drive.
    const std::vector<Row> rows = {
        {"an empty name is refused", "", "report", false, false},
        {"an all-space name is refused", "   ", "report", false, false},
        {"a pasted line break is refused, and told", "two\nlines", "report", false, true},
        {"a tab is refused, and told", "a\tb", "report", false, true},
        {"the same name changes nothing", "report", "report", false, false},
        {"a new name", "summary", "summary", true, false},
    };
    for (const Row& row : rows) {
        listings = 0;
        server.clearRequestLog();
        Posted errors(Notifications::KQDatabaseBackendErrorRaised);
        model().rename(report, row.newName);
        EXPECT_EQ(record(report).filename, row.expected) << row.name;
        if (row.lists)
            EXPECT_TRUE(waitUntil([&] { return listings > 0; })) << row.name << ": the folder is listed again";
        else
            spinFor(60);  // a listing would start by now
        EXPECT_EQ(listings > 0, row.lists) << row.name;
        ASSERT_TRUE(driveHeard()) << row.name;
        // Drive's name must match the expected one, which proves that refused names never reached
        // it.
        EXPECT_EQ(onDrive(report).value("name").toString(), row.expected) << row.name;
        // Only the real rename sends a batched request for report.
        EXPECT_EQ(batchedItems().contains(report), row.lists) << row.name;
        if (row.told) {
            EXPECT_TRUE(waitUntil([&] { return !errors.notifications.isEmpty(); })) << row.name;
        }
        QStringList said;
        for (const auto& notification : errors.notifications)
            said << notification.object.value<platform::Error>().message;
        // Exactly one message, kNameWithControlCharacters, for the rows that are told, and none
        // for the others.
        EXPECT_EQ(said, row.told ? QStringList{AppStrings::kNameWithControlCharacters} : QStringList()) << row.name;
    }
}

TEST_F(GeneralModelActionsTest, EmptyingTheTrashAsksOnlyWhenTheSettingSaysSo)
{
    model().moveToTrash({report});
    sounds.clear();
    // No question can be asked without the window's prompts: the Trash stays.
    model().emptyTrash();
    EXPECT_TRUE(manager->data(report));
    EXPECT_TRUE(sounds.empty());
    platform::UserDefaults::shared().setBool(SettingsKeys::kWarnBeforeTrash, true);
    Posted trashNotices(AppStrings::KQNotificationForceReloadTrashItem);
    model().emptyTrash();
    EXPECT_FALSE(manager->data(report));
    // Emptying the Trash plays sound 13 once.
    EXPECT_EQ(sounds, std::vector<int>{13});
    ASSERT_TRUE(driveHeard());
    EXPECT_TRUE(waitUntil([&] { return onDrive(report).isEmpty(); }));
    // One notice to reload the Trash, posted once Drive has the deletion.
    EXPECT_EQ(trashNotices.notifications.size(), 1);
}

// The storage figures of the status line follow Drive after the Trash is emptied, with no
// refresh by the user: the Trash counts towards the usage until Drive deletes it.
TEST_F(GeneralModelActionsTest, EmptyingTheTrashBringsDrivesNewStorageFiguresToTheStatusLine)
{
    // 50 MiB, which is large enough to show in the usage figure.
    constexpr qint64 size = 50 * 1024 * 1024;
    const QString photo = server.addFile(
        a, QJsonObject{{"name", "photo.jpg"}, {"mimeType", "image/jpeg"}, {"parents", QJsonArray{"root"}},
                       {"size", QString::number(size)}});
    model().requestToForceRefresh();
    ASSERT_TRUE(waitUntil([&] { return manager->data(photo).has_value(); }));
    model().moveToTrash({photo});
    ASSERT_TRUE(driveHeard());
    ASSERT_TRUE(waitUntil([&] { return onDrive(photo).value("trashed").toBool(); }));

    // Builds the expected status line: the page's item count, the usage and the storage limit, in
    // that format.
    const auto statusFor = [&](qint64 usage) {
        return QString::number(page()->sortedItems.size()) + " items, " + TextHelpers::toString(usage) + " used | " +
               model().storageLimitText() + " capacity";
    };
    // The figures Drive gives once the trashed photo is counted.
    coordinator->updateUserInfo();
    ASSERT_TRUE(waitUntil([&] { return coordinator->userInfo && coordinator->userInfo->usage >= size; }));
    const qint64 usage = coordinator->userInfo->usage;
    ASSERT_EQ(page()->statusBarModel()->statusText(), statusFor(usage));

    platform::UserDefaults::shared().setBool(SettingsKeys::kWarnBeforeTrash, true);  // no question
    model().emptyTrash();
    ASSERT_TRUE(driveHeard());
    ASSERT_TRUE(waitUntil([&] { return onDrive(photo).isEmpty(); }));
    // With no refresh, the status line must show the usage down by exactly the photo's size.
    EXPECT_TRUE(waitUntil([&] { return page()->statusBarModel()->statusText() == statusFor(usage - size); }))
        << page()->statusBarModel()->statusText().toStdString();
}

class OpenRowsTest : public GeneralModelActionsTest {
protected:
    void SetUp() override
    {
        GeneralModelActionsTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(home.filePath("data/applications")));
        // A browser whose program appends each address it is given to its log.
        const QString script = home.filePath("browser.sh");
        QFile program(script);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        // The script appends its first argument to browser.log, one line per address opened.
        program.write(QString("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(home.filePath("browser.log")).toUtf8());
        program.close();
        // Owner-only permissions, including execute, so the desktop entry can run the script.
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile entry(home.filePath("data/applications/dt-test-browser.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // %u in Exec passes the address to the script as its one argument.
        entry.write(QString("[Desktop Entry]\nType=Application\nName=Browser\nExec=%1 %u\n").arg(script).toUtf8());
        entry.close();
        platform::UserDefaults::shared().setString(SettingsKeys::kWebBrowser, "dt-test-browser.desktop");
    }

    QStringList opened() const
    {
        QFile log(home.filePath("browser.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // Empty lines are dropped, so each entry is one opened address. A missing log means
        // nothing was opened yet.
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(OpenRowsTest, FoldersAreEnteredAndDocumentsOpenedInTheBrowser)
{
    const QString pdf = addFile(a, "manual.pdf", "root", "application/pdf");
    const QString odd = addFile(a, "odd", "root", "text/plain");
    const QString toFolder = server.addFile(a, QJsonObject{{"name", "to projects"}, {"mimeType", kShortcutMimeType},
                                                           {"parents", QJsonArray{"root"}},
                                                           {"shortcutDetails", QJsonObject{{"targetId", projects}}}});
    const QString toFile = server.addFile(a, QJsonObject{{"name", "to report"}, {"mimeType", kShortcutMimeType},
                                                         {"parents", QJsonArray{"root"}},
                                                         {"shortcutDetails", QJsonObject{{"targetId", report}}}});
    model().requestToForceRefresh();
    ASSERT_TRUE(waitUntil([&] { return manager->data(toFile).has_value() && manager->data(pdf).has_value(); }));
    const auto row = [&](const QString& id) { return KQProviderItem(record(id)); };

    struct Row {
        const char* name;
        QList<KQProviderItem> rows;
        QString entered;  // the folder shown after, or empty when a browser opens
        QString address;
    };
    const QString docs = "https://docs.google.com/open?id=";
    // With several rows, only the first decides. Projects before report enters Projects, and the
    // PDF before Projects opens the PDF. Shortcuts act as their targets. Folders are entered;
    // documents open in the browser with the docs address.
    const std::vector<Row> rows = {
        {"a folder", {row(projects), row(report)}, projects, {}},
        {"the Trash", {KQProviderItem::trashItem()}, "Special-Trash-Identifier", {}},
        {"Shared With Me", {KQProviderItem::sharedWithMeItem()}, "shared-with-me", {}},
        {"a shortcut to a folder", {row(toFolder)}, projects, {}},
        {"a shortcut to a document opens the target", {row(toFile)}, {}, docs + report},
        {"a PDF, the first of several", {row(pdf), row(projects)}, {}, docs + pdf},
    };
    for (const Row& r : rows) {
        show("root");
        const int before = int(opened().size());
        model().open(r.rows);
        if (!r.entered.isEmpty()) {
            EXPECT_TRUE(waitForListing(*coordinator, r.entered)) << r.name;
        } else {
            EXPECT_TRUE(waitUntil([&] { return opened().size() > before; }, 15000)) << r.name;
            // value(before) is the first address logged by this row.
            EXPECT_EQ(opened().value(before), r.address) << r.name;
            // Opening a document leaves the page in the root.
            EXPECT_EQ(coordinator->currentStack, "root") << r.name;
        }
    }
    // An identifier that is not a plain word still makes one address, encoded.
    GData strange = record(odd);
    // Only the local copy's identifier is changed, to check the encoding of the address.
    strange.identifier = "a&b=c#d";
    model().open({KQProviderItem(strange)});
    // Three addresses: two from the rows and this one.
    ASSERT_TRUE(waitUntil([&] { return opened().size() == 3; }, 15000));
    EXPECT_EQ(opened().last(), docs + "a%26b%3Dc%23d");
    // An empty list opens nothing, and the spin leaves time for a late browser launch to show up.
    model().open({});
    spinFor(200);
    EXPECT_EQ(opened().size(), 3);
}

TEST_F(OpenRowsTest, AFileOpensOnTheConfiguredWebRootWhichShowsItsPage)
{
    const QString pdf = addFile(a, "manual.pdf", "root", "application/pdf");
    const QString minutes = addFile(a, "Minutes", "root", "application/vnd.google-apps.document");
    model().requestToForceRefresh();
    ASSERT_TRUE(waitUntil([&] { return manager->data(pdf).has_value() && manager->data(minutes).has_value(); }));
    // Points the web root at the fake server, so the opened addresses land on its pages.
    platform::UserDefaults::shared().setString(googleapi::endpointkeys::kDriveWebRoot, server.baseUrl().toString());

    struct Row {
        const char* name;
        QString identifier;
        QString title;
    };
    const std::vector<Row> rows = {
        {"a Google document", minutes, "Minutes"},
        {"a PDF", pdf, "manual.pdf"},
        {"a text file", report, "report"},
    };
    QNetworkAccessManager browser;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int before = int(opened().size());
        model().open({KQProviderItem(record(r.identifier))});
        ASSERT_TRUE(waitUntil([&] { return opened().size() > before; }, 15000));
        const QString address = opened().value(before);
        EXPECT_EQ(address, server.baseUrl().toString() + "/open?id=" + r.identifier);
        // Fetches the address the way the browser would.
        QNetworkReply* page = browser.get(QNetworkRequest(QUrl(address)));
        ASSERT_TRUE(waitUntil([&] { return page->isFinished(); }));
        EXPECT_EQ(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The fake server's page must show the item's name in its heading.
        EXPECT_TRUE(QString::fromUtf8(page->readAll()).contains("<h1 id='name'>" + r.title + "</h1>"));
        page->deleteLater();
    }
}

}  // namespace
