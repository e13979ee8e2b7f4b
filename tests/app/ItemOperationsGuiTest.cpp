// The item operations' window parts as a user meets them: the Empty Trash alert answered by
// the test, Undo and Redo on their keys in the main window, a name or a shortcut typed right
// after New Folder, and files and a folder chosen together in the real upload panel reaching
// the fake Drive while the indicator shows.

#include "app/browser/ui/KQNSCollectionView.h"
#include "app/core/SystemSound.h"
#include "app/core/ui/EmptyTrashAlert.h"
#include "app/core/ui/UploadPanel.h"
#include "app/core/ui/VantrelApp.h"
#include "app/core/ui/WindowUndoActions.h"
#include "platform/UndoManager.h"
#include "settings/SettingsKeys.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTimer>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// Each test starts with account a holding two root files, a running model, every played sound
// recorded, and the app's main window active.
class ItemOperationsGuiTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        // The base fixture's setup runs first, because the helpers below use its server and model.
        AppCoreTest::SetUp();
        a = uniqueEmail("window");
        seedAccount(a);
        report = addFile(a, "report");
        notes = addFile(a, "notes");
        startModel();
        // The root must be listed before the coordinator's database manager is taken and tuned.
        ASSERT_TRUE(waitForListing(*coordinatorOf(a), "root"));
        manager = coordinatorOf(a)->databaseManager;
        // A small signal delay and a small wait before the cloud update let the waits below see
        // changes on the fake Drive soon.
        manager->setSignalDelay(10);
        manager->backEnd()->backendCachingActions()->setTimerToWaitBeforeCloudUpdate(0.02);
        // The lambda captures this, so it is tied to the watching object and is disconnected when
        // the fixture is destroyed.
        QObject::connect(&SystemSound::shared(), &SystemSound::played, &watching,
                         [this](int id) { sounds.push_back(id); });
        app = std::make_unique<VantrelApp>();
        app->openURL(QUrl("com.quandelmorrix.gtovra:action?open"));
        // Opening the app through its URL action is what creates the main window read here.
        window = app->mainWindow();
        ASSERT_TRUE(window);
        window->activateWindow();
        // An active window is required because the keys sent later go to whichever window is in
        // front.
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    }

    void TearDown() override
    {
        // The app and its window are destroyed before the base teardown, and any whenShown timer
        // still pending goes with the window.
        app.reset();
        AppCoreTest::TearDown();
    }

    // Runs `answer` on the modal dialog of type T once it shows.
    template <class T>
    void whenShown(std::function<void(T*)> answer)
    {
        // The timer is parented to the window, so a poll that never finds its dialog cannot
        // outlive the app.
        auto* timer = new QTimer(window);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            // The poll runs every 20 ms and returns until a visible modal of type T is present; it
            // keeps running while the call that opened the dialog waits.
            if (!dialog || !dialog->isVisible())
                return;
            // The timer is stopped and scheduled for deletion before answer runs, so answer is
            // called at most once.
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        });
        timer->start();
    }

    static void keys(const char* combination)
    {
        // The keys go through an external command, so they arrive as real system input rather than
        // synthetic Qt events, and execute blocks until that command exits.
        QProcess::execute("xdotool", {"key", combination});
    }

    // A default GData stands in when the manager holds no record for the identifier.
    GData record(const QString& identifier) const { return manager->data(identifier).value_or(GData{}); }

    QString a, report, notes;
    std::shared_ptr<GDatabaseManager> manager;
    std::unique_ptr<VantrelApp> app;
    QMainWindow* window = nullptr;
    // The sound ids are stored in the order they were played.
    std::vector<int> sounds;

    QObject watching;  // observations end with the fixture
};

TEST_F(ItemOperationsGuiTest, TheEmptyTrashAlertAsksAndOnlyEmptyTrashEmptiesIt)
{
    // The report is trashed only once, so the rows share it, and their order matters.
    model().moveToTrash({report});
    struct Row {
        const char* name;
        bool emptyTrash;
        bool trashStays;
        std::vector<int> sounds;
    };
    // Cancel comes first; after the Empty Trash row the report no longer exists for a second try.
    const std::vector<Row> rows = {
        {"Cancel leaves the Trash untouched", false, true, {}},
        {"Empty Trash empties it", true, false, {13}},
    };
    for (const Row& row : rows) {
        sounds.clear();
        bool asked = false;
        // The answer is armed before emptyTrash, which shows the alert modally and returns only
        // after a button is clicked.
        whenShown<EmptyTrashAlert>([&](EmptyTrashAlert* alert) {
            asked = true;
            EXPECT_EQ(alert->text(), EmptyTrashAlert::kMessage);
            EXPECT_EQ(alert->informativeText(), EmptyTrashAlert::kInformativeText);
            EXPECT_EQ(alert->defaultButton(), alert->emptyTrashButton());
            EXPECT_EQ(alert->emptyTrashButton()->text(), "Empty Trash");
            EXPECT_EQ(alert->cancelButton()->text(), "Cancel");
            EXPECT_FALSE(alert->iconPixmap().isNull()) << "the full bin";
            (row.emptyTrash ? alert->emptyTrashButton() : alert->cancelButton())->click();
        });
        model().emptyTrash();
        EXPECT_TRUE(asked) << row.name;
        // A record that is still present means the report survived in the Trash.
        EXPECT_EQ(manager->data(report).has_value(), row.trashStays) << row.name;
        // Cancel must play nothing, and emptying must play exactly the listed sound.
        EXPECT_EQ(sounds, row.sounds) << row.name;
    }
    ASSERT_TRUE(waitUntil([&] { return manager->areCachedActionsCompleted(); }));
    // Emptying happens locally first, and the fake Drive loses the file only after the cached
    // actions have been sent.
    EXPECT_TRUE(waitUntil([&] { return server.file(a, report).isEmpty(); }));
}

TEST_F(ItemOperationsGuiTest, UndoAndRedoAreTheWindowsKeysAndFollowTheStacks)
{
    auto* actions = window->findChild<WindowUndoActions*>();
    ASSERT_TRUE(actions);
    // The window's actions must be bound to the first undo manager.
    EXPECT_EQ(platform::UndoManager::first(), actions->undoManager());
    // Both stacks are empty at the start, so both actions begin disabled.
    EXPECT_FALSE(actions->undoAction()->isEnabled());
    EXPECT_FALSE(actions->redoAction()->isEnabled());

    // Trashing both files in one call makes a single undo step.
    model().moveToTrash({report, notes});
    EXPECT_TRUE(actions->undoAction()->isEnabled());
    keys("ctrl+z");
    // One undo restores both files, which proves the trash was recorded as one step.
    ASSERT_TRUE(waitUntil([&] { return !record(report).trashed && !record(notes).trashed; }));
    EXPECT_FALSE(actions->undoAction()->isEnabled());
    EXPECT_TRUE(actions->redoAction()->isEnabled());
    // Ctrl+Shift+Z is the redo key, and it trashes both files again.
    keys("ctrl+shift+z");
    ASSERT_TRUE(waitUntil([&] { return record(report).trashed && record(notes).trashed; }));
    EXPECT_TRUE(actions->undoAction()->isEnabled());
    EXPECT_FALSE(actions->redoAction()->isEnabled());
    // Exactly three sounds are expected, in this order, across the trash, the undo and the redo.
    EXPECT_EQ(sounds, (std::vector<int>{16, 1, 16}));
}

TEST_F(ItemOperationsGuiTest, ANameTypedRightAfterNewFolderGoesIntoItsEditor)
{
    // Long enough that every key below comes before the folder is selected.
    model().setNewFolderSelectionDelay(1500);
    // The server maps root to the folder whose real id childrenOf takes.
    const QString root = server.file(a, "root").value("id").toString();
    // Names are read afresh from the fake Drive each time, and duplicate names are counted.
    const auto namesOnDrive = [&] {
        QStringList names;
        for (const QString& id : server.childrenOf(a, root))
            names << server.file(a, id).value("name").toString();
        return names;
    };
    struct Row {
        const char* name;
        int viewType;  // 0 icons, 1 list
        const char* typed;
        const char* ending;
        QString kept;
    };
    // The rows run in order on one account, so folders made by earlier rows stay on Drive.
    const std::vector<Row> rows = {
        {"among the icons, the letters and Return name it", 0, "Plans", "Return", "Plans"},
        {"Escape gives the typed name up", 0, "Drafts", "Escape", "Untitled"},
        {"in the list, the letters and Return name it", 1, "Budget", "Return", "Budget"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        toolbar()->setSelectedViewType(row.viewType);
        // Counting before each row allows for the Untitled folder that the Escape row leaves
        // behind.
        const qsizetype before = namesOnDrive().count(row.kept);
        // Drive answers the create after the selection, so the folder is still the one selected.
        server.injectFault("POST", "^/drive/v3/files$", {200, {}, 1, 3000});
        keys("ctrl+shift+f");
        // The letters are typed one by one during the selection delay, before the new folder's
        // editor can exist.
        QProcess::execute("xdotool", {"type", row.typed});
        keys(row.ending);
        // The wait of up to 20 s covers the held create answer plus the rename reaching Drive.
        ASSERT_TRUE(waitUntil([&] { return namesOnDrive().count(row.kept) == before + 1; }, 20000))
            << namesOnDrive().join(", ").toStdString();
        // The count is final only once the placeholder item is gone and every cached action is
        // done.
        ASSERT_TRUE(waitUntil([&] { return manager->dummyNewCreatedItem().isEmpty() && manager->areCachedActionsCompleted(); }));
        EXPECT_EQ(namesOnDrive().count(row.kept), before + 1) << namesOnDrive().join(", ").toStdString();
        if (row.kept == row.typed) {
            // In the icon row no Untitled exists yet. The single Untitled seen in the list row is
            // the folder the Escape row left behind, so no second folder was made.
            EXPECT_EQ(namesOnDrive().count("Untitled"), row.viewType == 0 ? 0 : 1) << "renamed, not made twice";
        } else {
            // After Escape, the typed name must never reach Drive.
            EXPECT_FALSE(namesOnDrive().contains(row.typed));
        }
    }
}

TEST_F(ItemOperationsGuiTest, AShortcutPressedWhileANewFolderWaitsForItsNameActsOnTheWindow)
{
    model().setNewFolderSelectionDelay(1500);
    auto* icons = window->findChild<KQNSCollectionView*>();
    ASSERT_TRUE(icons);
    icons->setFocus();
    // With focus on the icons and the report selected, Move to Trash acts on the report.
    model().selectItem(record(report));
    const QString root = server.file(a, "root").value("id").toString();
    const auto untitledOnDrive = [&] {
        int count = 0;
        for (const QString& id : server.childrenOf(a, root))
            count += server.file(a, id).value("name").toString() == "Untitled";
        return count;
    };
    const int before = untitledOnDrive();
    // The create answer is held, so the folder stays unselected while the next key arrives.
    server.injectFault("POST", "^/drive/v3/files$", {200, {}, 1, 3000});
    // Move to Trash on the selection, pressed before the new folder is selected.
    keys("ctrl+shift+f");
    keys("ctrl+BackSpace");
    ASSERT_TRUE(waitUntil([&] { return record(report).trashed; })) << "the shortcut reached the window";
    // The new folder is still created exactly once, and its placeholder is cleared.
    ASSERT_TRUE(waitUntil([&] { return untitledOnDrive() == before + 1 && manager->dummyNewCreatedItem().isEmpty(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return manager->areCachedActionsCompleted(); }));
    // If a name editor had taken the key, it would hold the focus.
    EXPECT_FALSE(qobject_cast<QLineEdit*>(QApplication::focusWidget())) << "no name editor took the key";
    // The trash reached the fake Drive as well as the local record.
    EXPECT_TRUE(server.file(a, report).value("trashed").toBool());
}

TEST_F(ItemOperationsGuiTest, AFileAndAFolderChosenTogetherAreUploaded)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Pointing HOME at the temporary directory makes the panel open there, which is checked below.
    qputenv("HOME", home.path().toUtf8());
    ASSERT_TRUE(QDir(home.path()).mkpath("pictures"));
    // Each file gets 4096 bytes, and unchosen.txt is there to prove that only the selected entries
    // upload.
    for (const QString& name : {QString("letter.txt"), QString("pictures/beach.txt"), QString("unchosen.txt")}) {
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    bool indicatorShown = false;
    QObject indicatorWatch;  // the observation ends with the test
    // The flag stays true once set, because the indicator may hide before the test looks.
    QObject::connect(toolbar(), &ToolbarModel::changed, &indicatorWatch,
                     [&] { indicatorShown = indicatorShown || toolbar()->isDownloadProgressVisisble; });

    whenShown<UploadPanel>([&](UploadPanel* panel) {
        EXPECT_EQ(panel->selectButton()->text(), "Select");
        EXPECT_EQ(QDir(panel->directory()).canonicalPath(), QDir(home.path()).canonicalPath());
        // The list's model may be a sort proxy over the file model, so indices are mapped before
        // selecting.
        QAbstractItemView* list = panel->findChild<QAbstractItemView*>("listView");
        ASSERT_TRUE(list);
        auto* proxy = qobject_cast<QSortFilterProxyModel*>(list->model());
        auto* files = panel->findChild<QFileSystemModel*>();
        ASSERT_TRUE(files);
        // The folder's entries arrive from the file model's worker.
        ASSERT_TRUE(waitUntil([&] { return files->rowCount(files->index(home.path())) == 3; }));
        for (const QString& name : {QString("letter.txt"), QString("pictures")}) {
            QModelIndex index = files->index(home.filePath(name));
            if (proxy)
                index = proxy->mapFromSource(index);
            // Select adds each row to the selection, so both end up chosen together.
            list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        panel->selectButton()->click();
    });
    // This opens the panel modally; the answer armed above makes the choice.
    model().requestUploadDocuments();

    // named returns the first child with that name, or an empty string when none exists.
    const auto named = [&](const QString& parent, const QString& name) {
        for (const QString& id : server.childrenOf(a, parent)) {
            if (server.file(a, id).value("name").toString() == name)
                return id;
        }
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !named("root", "letter.txt").isEmpty(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return !named("root", "pictures").isEmpty(); }, 20000));
    // The folder's own file must arrive under the uploaded pictures folder.
    ASSERT_TRUE(waitUntil([&] { return !named(named("root", "pictures"), "beach.txt").isEmpty(); }, 20000));
    EXPECT_TRUE(named("root", "unchosen.txt").isEmpty());
    EXPECT_TRUE(indicatorShown) << "the indicator showed";
    EXPECT_TRUE(waitUntil([&] { return !toolbar()->isDownloadProgressVisisble; }, 20000)) << "and hid again";
    // An empty report from checkConsistency means the fake Drive is consistent.
    EXPECT_TRUE(server.checkConsistency().isEmpty()) << server.checkConsistency().toStdString();
}

TEST_F(ItemOperationsGuiTest, CancellingTheUploadPanelUploadsNothing)
{
    // Clearing the log first means only requests made after the cancel are checked.
    server.clearRequestLog();
    bool cancelled = false;
    whenShown<UploadPanel>([&](UploadPanel* panel) {
        // Rejecting the panel is the same as pressing Cancel.
        panel->reject();
        cancelled = true;
    });
    model().requestUploadDocuments();
    ASSERT_TRUE(waitUntil([&] { return cancelled; })) << "the panel came and was cancelled";
    spinFor(300);  // an upload would start now
    // No request path may start with /upload.
    for (const auto& entry : server.requestLog())
        EXPECT_FALSE(entry.path.startsWith("/upload")) << entry.path.toStdString();
}

}  // namespace
