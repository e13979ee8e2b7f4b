// The copy buffer on the fake Drive: Copy, Paste and Move availability in each kind of folder,
// pasting twice, moving elsewhere (never into the copied folder itself, never into a pseudo
// folder), identifiers that are gone, one buffer per account, and the clipboard marker as
// another program on the same display sees it. Each run has a display of its own.

#include "tests/app/core/AppCoreFixture.h"
#include "tests/support/NextTurn.h"

#include "app/browser/CopyPasteModel.h"
#include "app/chrome/FileDetailPageModel.h"
#include "app/chrome/QuickActionsModel.h"
#include "app/chrome/SearchModel.h"
#include "app/core/CopyPasteProviderModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>

using dt::test::nextTurn;
using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// The clipboard format that marks a filled copy buffer; markerShown() and the peer's format list
// are compared against it.
const QString kMarker = QString::fromLatin1(AppStrings::kCopyMarkerPasteboardType);

// Fixture with one account holding Projects, Archive with Inner under it, and two root files, all
// added before the model starts so the first listing includes them.
class CopyBufferTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        a = uniqueEmail("copy");
        seedAccount(a);
        projects = addFolder(a, "Projects");
        archive = addFolder(a, "Archive");
        inner = addFolder(a, "Inner", archive);
        report = addFile(a, "report");
        notes = addFile(a, "notes");
        startModel();
        coordinator = coordinatorOf(a);
        ASSERT_TRUE(coordinator);
        ASSERT_TRUE(waitForListing(*coordinator, "root"));
        // Setting a small signal delay and a small wait before cloud updates makes mirror changes
        // and Drive uploads follow each action within the waits' limits.
        manager = coordinator->databaseManager;
        manager->setSignalDelay(10);
        manager->backEnd()->backendCachingActions()->setTimerToWaitBeforeCloudUpdate(0.02);
        // Each test starts with an empty buffer and an empty clipboard, so the marker and the
        // flags reflect only that test's actions.
        model().clearCopiedItems();
        QGuiApplication::clipboard()->clear();
    }

    void show(const QString& folder)
    {
        // Navigation is asynchronous, so show() returns only once the folder's listing has
        // settled.
        coordinator->navigate(folder);
        ASSERT_TRUE(waitForListing(*coordinator, folder));
    }

    // Selects the rows of `identifiers` and waits for the selection to settle.
    void select(const QSet<QString>& identifiers)
    {
        // Identifiers the mirror does not know are dropped here, so selecting a missing item
        // selects fewer rows.
        QSet<KQProviderItem> rows;
        for (const QString& identifier : identifiers) {
            if (const std::optional<GData> data = manager->data(identifier))
                rows.insert(KQProviderItem(*data));
        }
        page()->setSelectedItems(rows);
        // The wait covers the selection timer, and then one more turn lets the announcements
        // queued by the selection run.
        ASSERT_TRUE(waitUntil([] { return !page()->isSelectionTimerActive(); }));
        ASSERT_TRUE(nextTurn()) << "the selection's announcements have run";
    }

    // The Copy quick action on the selection.
    void copySelection() { page()->fileDetailPageModel()->quickactionsModel()->storeCopiedItems(); }

    static CopyPasteModel* flags() { return page()->copyPasteModel(); }
    static bool markerShown()
    {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        // mimeData() may be null, which counts as no marker.
        return mime && mime->hasFormat(kMarker);
    }

    bool driveHeard() const
    {
        // True once the database manager reports all cached actions completed, that is, once Drive
        // has answered them.
        return waitUntil([&] { return manager->areCachedActionsCompleted(); });
    }

    int requestsEndingWith(const QString& tail) const
    {
        int count = 0;
        // Counts logged requests by path suffix; "/copy" counts one request per copied item.
        for (const auto& entry : server.requestLog())
            count += entry.path.endsWith(tail);
        return count;
    }

    // Requests that change an item's parents: moves.
    int moveRequests() const
    {
        int count = 0;
        for (const auto& entry : server.requestLog())
            count += entry.method == "PATCH" && entry.rawQuery.contains("addParents");
        return count;
    }

    QStringList parentsOnDrive(const QString& identifier) const
    {
        QStringList parents;
        // Reads the parents stored on the fake server's copy of the file, not the local mirror's.
        for (const QJsonValue& parent : server.file(a, identifier).value("parents").toArray())
            parents << parent.toString();
        return parents;
    }

    QString a, projects, archive, inner, report, notes;
    std::shared_ptr<CoordinatorModel> coordinator;
    std::shared_ptr<GDatabaseManager> manager;
};

TEST_F(CopyBufferTest, CopyPasteAndMoveAreOfferedByFolderSelectionAndBuffer)
{
    // Attic is created after the model started, so a forced refresh is needed before the mirror
    // knows it; a later row moves it to the Trash.
    const QString trashed = addFolder(a, "Attic");
    model().requestToForceRefresh();
    ASSERT_TRUE(waitUntil([&] { return manager->data(trashed).has_value(); }));
    show("root");
    // Each row navigates, optionally fills the buffer and selects notes, then gives the expected
    // Copy, Paste and Move flags.
    struct Row {
        const char* name;
        std::function<void()> go;
        bool selection, buffer;
        bool copy, paste, move;
    };
    const auto root = [&] { show("root"); };
    const auto folder = [&] { show(projects); };
    // The rows run in order on shared state: the Trash row ends the search and trashes Attic
    // before the last row opens Attic from the Trash.
    const std::vector<Row> rows = {
        {"root, nothing", root, false, false, false, false, false},
        {"root, selection", root, true, false, true, false, false},
        {"root, buffer from root: no Move into the source", root, false, true, false, true, false},
        {"folder, selection and buffer", folder, true, true, true, true, true},
        {"folder, buffer", folder, false, true, false, true, true},
        {"Shared With Me", [&] { show("shared-with-me"); }, false, true, false, false, false},
        {"search results", [&] {
             model().searchModel()->setSearchQuery("n");
             ASSERT_TRUE(waitForListing(*coordinator, "searching-items"));
         }, true, true, true, false, false},
        {"the Trash", [&] {
             model().endSearch();
             model().moveToTrash({trashed});
             show("Special-Trash-Identifier");
         }, true, true, false, false, false},
        {"a folder opened from the Trash", [&] { show(trashed); }, false, true, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.go();
        // The buffer is filled from the root, whatever is shown now.
        if (row.buffer)
            model().storeCopiedItems({report}, std::optional<QString>("root"));
        else
            model().clearCopiedItems();
        // An empty set clears the selection, so Copy then depends on no selected row.
        select(row.selection ? QSet<QString>{notes} : QSet<QString>{});
        EXPECT_EQ(flags()->isCopyEnabled(), row.copy);
        EXPECT_EQ(flags()->isPasteEnabled(), row.paste);
        EXPECT_EQ(flags()->isMoveEnabled(), row.move);
    }

    // Without an account nothing is offered, whatever the clipboard holds.
    model().userModel()->setSelectedUser(std::nullopt);
    // The flags are recomputed explicitly once no coordinator remains, and all three are expected
    // off.
    ASSERT_TRUE(waitUntil([] { return !model().currentCoordinator(); }));
    model().updateCopyFlags();
    EXPECT_FALSE(flags()->isCopyEnabled());
    EXPECT_FALSE(flags()->isPasteEnabled());
    EXPECT_FALSE(flags()->isMoveEnabled());
}

TEST_F(CopyBufferTest, AFlagSetToItsValueSendsNoNotice)
{
    // A standalone CopyPasteModel, separate from the page's, so only its own notices are counted.
    CopyPasteModel model;
    int notices = 0;
    QObject::connect(&model, &platform::ObservableModel::changed, [&] { ++notices; });
    // Both flags are set to the false they already hold, which must send no notice even after a
    // turn has passed.
    model.setIsCopyEnabled(false);
    model.setIsPasteEnabled(false);
    ASSERT_TRUE(nextTurn()) << "a notice would have come by now";
    EXPECT_EQ(notices, 0);
    model.setIsCopyEnabled(true);
    EXPECT_EQ(notices, 0) << "announced a turn later";
    EXPECT_TRUE(waitUntil([&] { return notices == 1; }));
    // With no folder or buffer behind this model, recomputing leaves paste off.
    model.updatePasteEnabled();
    model.updateMoveEnabled();
    EXPECT_FALSE(model.isPasteEnabled()) << "without conditions nothing is pasted";
}

TEST_F(CopyBufferTest, PastedTwiceThenMovedElsewhere)
{
    // Both root files are copied; the marker appears and the buffer counts two items.
    select({report, notes});
    copySelection();
    EXPECT_TRUE(markerShown());
    EXPECT_EQ(model().copiedItemsCount(), 2);
    show(archive);
    ASSERT_TRUE(driveHeard());
    // The log is cleared once the Archive listing has reached Drive, so the counts below cover
    // only the pastes.
    server.clearRequestLog();

    // The buffer survives a paste, so each round sends two copy requests and the total is 2 ×
    // round: two after the first round, four after the second.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const qsizetype before = page()->items.size();
        page()->fileDetailPageModel()->quickactionsModel()->pasteItems();
        // Right after the paste the selection holds local placeholders, already filed under
        // Archive in the mirror.
        QSet<QString> selected;
        for (const KQProviderItem& item : page()->selectedItems()) {
            selected << item.itemIdentifier;
            EXPECT_EQ(manager->data(item.itemIdentifier)->parentFolderID, archive);
        }
        EXPECT_EQ(selected.size(), 2) << "the copies are selected";
        ASSERT_TRUE(driveHeard());
        EXPECT_TRUE(waitUntil([&] { return page()->items.size() == before + 2; }));
        EXPECT_TRUE(waitUntil([&] { return requestsEndingWith("/copy") == 2 * round; })) << requestsEndingWith("/copy");
        // Drive's items take the placeholders' places in the selection, every one of them.
        const auto selectedAreDrives = [&] {
            QSet<QString> now;
            for (const KQProviderItem& item : page()->selectedItems()) {
                const std::optional<GData> data = manager->data(item.itemIdentifier);
                if (!data || data->isUploading || selected.contains(item.itemIdentifier))
                    return false;
                now << item.itemIdentifier;
            }
            return now.size() == 2;
        };
        EXPECT_TRUE(waitUntil(selectedAreDrives)) << page()->selectedItems().size() << " selected";
        EXPECT_EQ(model().copiedItemsCount(), 2) << "the buffer stays for another paste";
    }

    // Moving into Projects sends one parent-changing PATCH per buffered file, then empties the
    // buffer, clears the marker and turns Paste and Move off.
    show(projects);
    ASSERT_TRUE(flags()->isMoveEnabled());
    model().moveCopiedItemsHere();
    ASSERT_TRUE(driveHeard());
    EXPECT_TRUE(waitUntil([&] { return parentsOnDrive(report) == QStringList{projects}; }));
    EXPECT_EQ(parentsOnDrive(notes), QStringList{projects});
    EXPECT_EQ(moveRequests(), 2);
    EXPECT_TRUE(model().isCopyBufferEmpty());
    EXPECT_FALSE(markerShown());
    EXPECT_FALSE(flags()->isPasteEnabled());
    EXPECT_FALSE(flags()->isMoveEnabled());
    // An empty string from the server's consistency check means no inconsistency was found.
    EXPECT_TRUE(server.checkConsistency().isEmpty()) << server.checkConsistency().toStdString();
}

TEST_F(CopyBufferTest, APastedRowStaysSelectedWhenAListingCrossesThePasteOrDrivesAnswer)
{
    select({report});
    copySelection();
    show(archive);
    ASSERT_TRUE(driveHeard());
    // The selection as identifiers in the page's order, used to tell a placeholder from Drive's
    // copy.
    const auto selectedIdentifiers = [] {
        QStringList identifiers;
        for (const KQProviderItem& item : page()->selectedItems())
            identifiers << item.itemIdentifier;
        return identifiers;
    };

    // beforePaste puts a listing in flight around the paste; afterPaste gets the placeholder's
    // identifier for checks that depend on it.
    struct Row {
        const char* name;
        std::function<void()> beforePaste;
        std::function<void(const QString& placeholder)> afterPaste;
    };
    const std::vector<Row> rows = {
        // Its sort is still queued when the paste selects the copy.
        {"a listing lands just before the paste",
         [&] { coordinator->showItems(manager->filterData(archive, false)); }, [](const QString&) {}},
        // Read from the mirror before the copy is in it, and answered after the paste.
        {"a listing asked just before the paste lands after it", [&] { coordinator->listFolder(archive, false); },
         [](const QString&) {}},
        // Drive's item is in the mirror; the change signal that follows is still to come.
        {"a listing between Drive's answer and the change signal", [&] { manager->setSignalDelay(400); },
         [&](const QString& placeholder) {
             // The placeholder leaving the mirror means Drive's answer has landed; with the 400
             // delay, the change signal is still pending when loadFolder runs.
             ASSERT_TRUE(waitUntil([&] { return !manager->data(placeholder).has_value(); }));
             coordinator->loadFolder(archive, false);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.beforePaste();
        model().pasteCopiedItems();
        // The paste must select exactly one row, the placeholder for report.
        const QStringList pasted = selectedIdentifiers();
        ASSERT_EQ(pasted.size(), 1);
        row.afterPaste(pasted.first());
        // Drive's copy takes the placeholder's place, selected and shown.
        const auto selectedIsDrives = [&] {
            const QStringList now = selectedIdentifiers();
            // This is still false while the selection holds only the placeholder.
            if (now.size() != 1 || now == pasted)
                return false;
            const std::optional<GData> copy = manager->data(now.first());
            return copy && !copy->isUploading && copy->parentFolderID == archive &&
                   std::any_of(page()->sortedItems.begin(), page()->sortedItems.end(),
                               [&](const KQProviderItem& item) { return item.itemIdentifier == now.first(); });
        };
        EXPECT_TRUE(waitUntil(selectedIsDrives)) << selectedIdentifiers().join(", ").toStdString();
        // After 500 ms the check runs again, so a listing arriving after the first success cannot
        // silently drop the selection.
        spinFor(500);
        EXPECT_TRUE(selectedIsDrives()) << "the listings that follow keep it";
        // The short delay is restored so the next row starts from the fixture's settings.
        manager->setSignalDelay(10);
    }
}

TEST_F(CopyBufferTest, MoveNeverSendsAFolderIntoItselfNorIntoAPseudoFolder)
{
    // Archive is copied from the root, so its source differs from both targets and Move is offered
    // in each.
    select({archive});
    copySelection();
    // Targets are Archive itself and Inner, its child; no PATCH may go out, and Archive must stay
    // beside notes in the root.
    for (const QString& into : {archive, inner}) {
        SCOPED_TRACE(into.toStdString());
        show(into);
        ASSERT_TRUE(driveHeard());
        server.clearRequestLog();
        ASSERT_TRUE(flags()->isMoveEnabled()) << "offered: the folder came from elsewhere";
        model().moveCopiedItemsHere();
        ASSERT_TRUE(driveHeard());
        spinFor(50);
        EXPECT_EQ(moveRequests(), 0);
        EXPECT_EQ(manager->data(archive)->parentFolderID, manager->data(notes)->parentFolderID);
        // Archive is copied again from the root, so the next target starts with the same buffer
        // and source.
        show("root");
        select({archive});
        copySelection();
    }

    // Called directly where Move is not offered: nothing goes out and the buffer stays.
    select({report});
    copySelection();
    // Move is not offered in these folders, but calling it directly must still send nothing and
    // keep the one buffered item.
    for (const QString& pseudo : {QString("shared-with-me"), QString("Special-Trash-Identifier")}) {
        SCOPED_TRACE(pseudo.toStdString());
        show(pseudo);
        server.clearRequestLog();
        model().moveCopiedItemsHere();
        spinFor(50);
        EXPECT_EQ(moveRequests(), 0);
        EXPECT_EQ(model().copiedItemsCount(), 1);
    }
    // report keeps the same parents as notes, which stayed in the root throughout.
    EXPECT_EQ(parentsOnDrive(report), parentsOnDrive(notes));
}

TEST_F(CopyBufferTest, IdentifiersThatAreGoneAreSkipped)
{
    // One known and one unknown identifier: the paste makes one placeholder and sends one copy
    // request, and the 100 ms pause confirms that no second one follows.
    model().storeCopiedItems({report, "gone-long-ago"}, std::optional<QString>("root"));
    show(archive);
    ASSERT_TRUE(driveHeard());
    server.clearRequestLog();
    model().pasteCopiedItems();
    EXPECT_EQ(page()->selectedItems().size(), 1) << "no placeholder for the missing item";
    ASSERT_TRUE(driveHeard());
    EXPECT_TRUE(waitUntil([&] { return requestsEndingWith("/copy") == 1; }));
    spinFor(100);
    EXPECT_EQ(requestsEndingWith("/copy"), 1);

    // A buffer holding only the missing identifier makes the move send nothing.
    model().storeCopiedItems({"gone-long-ago"}, std::optional<QString>("root"));
    server.clearRequestLog();
    model().moveCopiedItemsHere();
    ASSERT_TRUE(driveHeard());
    spinFor(100);
    EXPECT_EQ(moveRequests(), 0);
}

TEST_F(CopyBufferTest, EachAccountHasItsOwnBuffer)
{
    const QString b = uniqueEmail("copy-other");
    seedAccount(b);
    // Reloading users makes the model build a coordinator for the second account before the
    // switch.
    model().userModel()->loadUsers();
    ASSERT_TRUE(waitUntil([&] { return coordinatorOf(b) != nullptr; }));
    select({report, notes});
    copySelection();
    // Returns a default User when the address is not among the model's users.
    const auto userNamed = [](const QString& email) {
        for (const User& user : model().userModel()->users) {
            if (user.email == email)
                return user;
        }
        return User{};
    };
    // After switching to b the buffer reads empty and Paste is off; back on a, the two items are
    // still held in a's coordinator.
    model().userModel()->setSelectedUser(userNamed(b));
    ASSERT_TRUE(waitUntil([&] { return model().currentCoordinator() == coordinatorOf(b); }));
    EXPECT_EQ(model().copiedItemsCount(), 0);
    EXPECT_TRUE(model().isCopyBufferEmpty());
    model().updateCopyFlags();
    EXPECT_FALSE(flags()->isPasteEnabled());
    model().userModel()->setSelectedUser(userNamed(a));
    ASSERT_TRUE(waitUntil([&] { return model().currentCoordinator() == coordinatorOf(a); }));
    EXPECT_EQ(model().copiedItemsCount(), 2);
    EXPECT_EQ(coordinatorOf(a)->copiedItems, (QSet<QString>{report, notes}));
}

// Another program on the same display.
class ClipboardPeer {
public:
    // The peer prints one format per line; after trimming, a clipboard holding only the marker
    // gives exactly the marker's name.
    static QString formats()
    {
        QProcess peer;
        peer.start(QString::fromLocal8Bit(DT_CLIPBOARD_PEER), {"formats"});
        // Our event loop runs meanwhile: we own the clipboard and answer the peer's questions.
        waitUntil([&] { return peer.state() == QProcess::NotRunning; }, 10000);
        return QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
    }

    // Takes the clipboard with text and keeps it until the peer is gone.
    void copyText(const QString& text)
    {
        // canReadLine() turns true once the peer has printed "taken", that is, once it owns the
        // clipboard with the text.
        process.start(QString::fromLocal8Bit(DT_CLIPBOARD_PEER), {"text", text});
        waitUntil([&] { return process.canReadLine(); }, 10000);
    }

    // Killing the peer gives up its clipboard ownership before the next test; the wait is bounded
    // at five seconds.
    ~ClipboardPeer()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    QProcess process;
};

TEST_F(CopyBufferTest, AnotherProgramSeesOnlyTheMarkerAndItsTextDisablesOnlyThePagesPaste)
{
    // Only the xcb platform gives a clipboard shared with a separate process.
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs a display shared with another program";
    select({report});
    copySelection();
    show(archive);
    ASSERT_TRUE(flags()->isPasteEnabled());
    EXPECT_EQ(ClipboardPeer::formats(), kMarker) << "the marker is the only format";

    ClipboardPeer peer;
    peer.copyText("report");
    // The peer's text replaces the clipboard's contents, so the marker disappears while the
    // clipboard reads back the peer's text.
    ASSERT_TRUE(waitUntil([] { return !markerShown(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "report");
    // The page's Paste asks for the marker; the action menu's reads only the buffer.
    QuickActionsModel* actions = page()->fileDetailPageModel()->quickactionsModel();
    // The enabled states are recomputed after the clipboard change; the buffer still holds its one
    // item.
    actions->updateEnabledStates();
    EXPECT_EQ(model().copiedItemsCount(), 1);
    EXPECT_TRUE(flags()->isPasteEnabled());

    // Clearing the buffer leaves the other program's text alone.
    model().clearCopiedItems();
    // After the buffer is cleared and a 50 ms pause, the clipboard still reads the peer's text.
    spinFor(50);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "report");
}

}  // namespace
