// Drag and drop of the list view on the running application with an account on the fake
// Drive: synthetic drag events on the table's viewport for validation and drops, and direct
// requests for "text/uri-list" for the files a drag hands to another program.

#include "tests/app/browser/ui/StalledDownload.h"
#include "tests/app/chrome/ui/ChromeViewsFixture.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/ui/CollectionViewPage.h"
#include "app/browser/ui/CollectionViewPageListView.h"
#include "app/browser/ui/CoordinatorTVS.h"
#include "app/browser/ui/DragDropCommon.h"
#include "app/browser/ui/FilePromiseProvider.h"
#include "app/browser/ui/KQNSTableView.h"
#include "app/browser/ui/KQTableViewDiffableDataSource.h"
#include "app/chrome/SearchModel.h"
#include "app/chrome/ui/PageContainerContent.h"
#include "platform/NotificationCenter.h"
#include "platform/TemporaryRoot.h"
#include "platform/UndoManager.h"

#include <QDir>
#include <QDrag>
#include <QDragMoveEvent>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

// Fixture for the list view's drag and drop tests. Each test seeds an account on the fake server
// and shows it. It then either sends synthetic drag events to the table's viewport or asks drag
// data directly for its URI list. Results are read back from both the page model and the server's
// model.
class DragDropTest : public dt::test::views::ChromeViewsTest {
protected:
    void SetUp() override
    {
        ChromeViewsTest::SetUp();
        // Kept files belong to the whole process, so one left by an earlier test's download could
        // otherwise be handed back here instead of a fresh one.
        FilePromiseProvider::forgetKeptFiles();
        // waitBoundMs is static and two tests change it (to 300 and 5000), so every test starts
        // from the same bound.
        FilePromiseProvider::waitBoundMs = 4000;
    }

    void showAccount()
    {
        // The rows are the list's.
        toolbar()->setSelectedViewType(1);
        // The view type is set first so that the shown content is the list.
        showContentView();
        // The coordinator must exist and have listed "root" before the list view is fetched.
        coordinatorModel = coordinatorOf(email);
        ASSERT_TRUE(coordinatorModel);
        ASSERT_TRUE(waitForListing(*coordinatorModel, "root"));
        listView = contentView()->pageContainer()->pageContainerContent()->collectionViewPage()->listView();
        ASSERT_TRUE(listView);
        // Row indexes from rowOf only match table rows once the data source holds the same rows as
        // the page.
        ASSERT_TRUE(waitForRows());
    }

    KQNSTableView* table() const { return listView->tableView(); }
    KQTableViewDiffableDataSource* source() const { return listView->coordinator()->dataSource(); }
    DragDropCommon* common() const { return source()->draganddropCommon(); }

    bool waitForRows() const
    {
        // The condition needs at least one item, so a folder with no children never satisfies it
        // and the wait times out.
        return waitUntil([&] { return !page()->sortedItems.isEmpty() && source()->rows() == page()->sortedItems; });
    }
    bool waitForFolder(const QString& folder) const
    {
        return waitForListing(*coordinatorModel, folder) && waitForRows();
    }

    int rowOf(const QString& name) const
    {
        // The first match wins, by full filename or by the name without its extension, so "Notes"
        // finds a row whether or not the name has an extension; an absent name gives -1.
        for (int row = 0; row < page()->sortedItems.size(); ++row) {
            if (page()->sortedItems.at(row).filename == name || page()->sortedItems.at(row).filenameNoExt == name)
                return row;
        }
        return -1;
    }
    QPoint rowPoint(const QString& name) const
    {
        return table()->visualRect(source()->index(rowOf(name), 1)).center();
    }
    // The point sits 20 px in and 5 px above the viewport's bottom edge, below the last row only
    // while the rows don't fill the viewport.
    QPoint emptyPoint() const { return QPoint(20, table()->viewport()->height() - 5); }

    // A drag entering the viewport and moving to `at`: the answered operation (none when refused).
    Qt::DropAction dragTo(const QMimeData& data, const QPoint& at)
    {
        // Both events offer copy and move, so the view's answer picks the operation.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table()->viewport(), &move);
        QCoreApplication::processEvents();
        // The answer is read from the move event, which carries the target position; processEvents
        // lets posted events run before the caller checks the highlight and the focus ring.
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    }
    bool dropAt(const QMimeData& data, const QPoint& at)
    {
        // The drop follows an enter and a move at the same point, as in a real drag; only the drop
        // event's acceptance is returned.
        dragTo(data, at);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table()->viewport(), &drop);
        return drop.isAccepted();
    }
    void leave()
    {
        // The validation test expects this to clear both the highlight and the focus ring.
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(table()->viewport(), &event);
    }

    // Our own drag of `identifiers`, as a synthetic event carries it: the token and the names.
    static std::unique_ptr<QMimeData> ownDrag(const QStringList& identifiers)
    {
        auto data = std::make_unique<QMimeData>();
        // The payload is the run token, then one identifier per line: token T with ids {a, b}
        // gives "T\na\nb". A payload whose first line is another token is refused.
        data->setData(QString(FilePromiseProvider::internalType),
                      FilePromiseProvider::runToken() + '\n' + identifiers.join('\n').toUtf8());
        return data;
    }
    std::unique_ptr<QMimeData> filesDrag(const QList<QUrl>& urls) const
    {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }
    QUrl localFile(const QString& name, const QByteArray& bytes = "local bytes")
    {
        QFile file(local.filePath(name));
        // A failed open is only reported; the URL is returned anyway, so a later upload may find
        // no file.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    }

    QStringList parentsOf(const QString& id) const
    {
        const fakedrive::FakeFile* file = server.model().findFile(email, id);
        // An id the server doesn't know gives an empty list.
        return file ? file->parents : QStringList{};
    }
    // Parent lists hold the root's id as stored by the server, so comparisons go through this
    // lookup rather than the literal "root".
    QString rootId() const { return server.model().findFile(email, "root")->id; }
    QStringList childNames(const QString& folder) const
    {
        QStringList names;
        for (const QString& id : server.model().childrenOf(email, folder)) {
            // Trashed children are left out, so a file moved to the Trash no longer counts as a
            // child.
            if (const fakedrive::FakeFile* file = server.model().findFile(email, id); file && !file->trashed)
                names << file->name;
        }
        // Sorting makes the result independent of server order: One, Two, Three become One, Three,
        // Two.
        names.sort();
        return names;
    }
    // Pushes the database manager's cached actions to the server now, so waits on server state
    // after a drop or an undo don't depend on when the cache would flush.
    void flush() { coordinatorModel->databaseManager->performCachedActions(); }

    // The drag data of the named rows, as the table's drag start makes it.
    std::unique_ptr<FilePromiseProvider> dragOf(const QStringList& names) const
    {
        QList<int> rows;
        for (const QString& name : names)
            rows << rowOf(name);
        return std::unique_ptr<FilePromiseProvider>(common()->dragData(rows));
    }
    static QList<QUrl> urlsOf(const QMimeData& data)
    {
        QList<QUrl> urls;
        // For a FilePromiseProvider, this read is the request that makes the promised files appear
        // on disk.
        for (const QByteArray& line : data.data(QString(FilePromiseProvider::uriListType)).split('\n')) {
            // Trimming drops a trailing carriage return from CRLF lines, and blank lines,
            // including the one after the final newline, are skipped.
            if (!line.trimmed().isEmpty())
                urls << QUrl::fromEncoded(line.trimmed());
        }
        return urls;
    }
    static QByteArray bytesAt(const QUrl& url)
    {
        QFile file(url.toLocalFile());
        // An unreadable file gives empty bytes, so it never equals expected content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString email = uniqueEmail("dragdrop");
    std::shared_ptr<CoordinatorModel> coordinatorModel;
    CollectionViewPageListView* listView = nullptr;
    // Holds the local files that are dragged in from outside.
    QTemporaryDir local;
};

TEST_F(DragDropTest, ValidationAnswersHighlightsAndFocusRingPerCase)
{
    seedAccount(email);
    const QString alpha = addFolder(email, "Alpha");
    const QString inner = addFolder(email, "Inner", alpha);
    const QString notes = addFile(email, "Notes");
    addFile(email, "Plan");
    showAccount();
    const QString trash(KQProviderItem::trashItemIdentifier);
    const QUrl file = localFile("a.txt");

    struct Case {
        const char* what;
        std::function<std::unique_ptr<QMimeData>()> data;
        std::function<QPoint()> at;
        // The operation the move event should answer, IgnoreAction when refused.
        Qt::DropAction action;
        // The identifier that should be highlighted, or none.
        std::optional<QString> highlight;
        bool ring;
    };
    // Points and data are built only when each case runs, so row positions come from the current
    // layout and each case gets its own mime data.
    const auto row = [this](const char* name) { return [this, name] { return rowPoint(name); }; };
    const auto between = [this](const char* name) {
        return [this, name] {
            // One pixel below a row's top edge sits on its border with the row above, which an
            // outside drag is expected to be refused at.
            return table()->visualRect(source()->index(rowOf(name), 1)).topLeft() + QPoint(30, 1);
        };
    };
    const auto empty = [this] { return emptyPoint(); };
    const auto own = [&](QStringList ids) { return [ids] { return ownDrag(ids); }; };
    const auto files = [&](QList<QUrl> urls) { return [this, urls] { return filesDrag(urls); }; };
    const std::vector<Case> cases = {
        {"own onto a folder", own({notes}), row("Alpha"), Qt::MoveAction, alpha, false},
        {"own onto the Trash", own({notes}), [this] { return rowPoint(QString(KQProviderItem::trashItem().filename)); },
         Qt::MoveAction, trash, false},
        {"own onto a file", own({notes}), row("Plan"), Qt::IgnoreAction, std::nullopt, false},
        {"own onto nothing", own({notes}), empty, Qt::IgnoreAction, std::nullopt, false},
        {"own onto itself", own({alpha}), row("Alpha"), Qt::IgnoreAction, std::nullopt, false},
        {"outside onto a folder", files({file}), row("Alpha"), Qt::CopyAction, alpha, false},
        {"outside onto a file", files({file}), row("Plan"), Qt::CopyAction, std::nullopt, true},
        {"outside onto nothing", files({file}), empty, Qt::CopyAction, std::nullopt, true},
        {"outside between rows", files({file}), between("Plan"), Qt::IgnoreAction, std::nullopt, false},
        {"outside, web address only", files({QUrl("https://example.com/a.txt")}), row("Alpha"), Qt::IgnoreAction,
         std::nullopt, false},
        {"outside, promises only",
         [] {
             auto data = std::make_unique<QMimeData>();
             data->setData("XdndDirectSave0", "a.txt");
             return data;
         },
         row("Alpha"), Qt::IgnoreAction, std::nullopt, false},
        {"internal type without the token",
         [notes] {
             auto data = std::make_unique<QMimeData>();
             data->setData(QString(FilePromiseProvider::internalType), "not-our-token\n" + notes.toUtf8());
             return data;
         },
         row("Alpha"), Qt::IgnoreAction, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto data = c.data();
        EXPECT_EQ(dragTo(*data, c.at()), c.action);
        EXPECT_EQ(table()->highlightedIdentifier(), c.highlight);
        EXPECT_EQ(page()->isFocusRingVisible, c.ring);
        // Each case's drag is left before the next one, so the highlight and the ring start off
        // for every case.
        leave();
        EXPECT_FALSE(table()->highlightedIdentifier());
        EXPECT_FALSE(page()->isFocusRingVisible);
    }

    // Offline, outside files are refused.
    setOnline(false);
    EXPECT_EQ(dragTo(*filesDrag({file}), rowPoint("Alpha")), Qt::IgnoreAction);
    leave();
    setOnline(true);

    // In the Trash and in Shared With Me, outside files are refused and the ring stays off.
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, table()->visualRect(source()->index(0, 0)).center());
    ASSERT_TRUE(waitForListing(*coordinatorModel, trash));
    EXPECT_EQ(dragTo(*filesDrag({file}), emptyPoint()), Qt::IgnoreAction);
    EXPECT_FALSE(page()->isFocusRingVisible);
    leave();
    // Control-Up goes back to the parent folder, here "root".
    QTest::keyClick(table(), Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(waitForFolder("root"));
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {},
                       rowPoint(QString(KQProviderItem::sharedWithMeItem().filename)));
    ASSERT_TRUE(waitForListing(*coordinatorModel, QString(KQProviderItem::sharedWithMeItemIdentifier)));
    EXPECT_EQ(dragTo(*filesDrag({file}), emptyPoint()), Qt::IgnoreAction);
    EXPECT_FALSE(page()->isFocusRingVisible);
    leave();
    QTest::keyClick(table(), Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(waitForFolder("root"));

    // In search results too, even onto a folder row.
    model().searchModel()->setSearchQuery("Alpha");
    ASSERT_TRUE(waitForListing(*coordinatorModel, QString(KQProviderItem::searchItemIdentifier)));
    ASSERT_TRUE(waitForRows());
    ASSERT_GE(rowOf("Alpha"), 0);
    EXPECT_EQ(dragTo(*filesDrag({file}), rowPoint("Alpha")), Qt::IgnoreAction);
    EXPECT_FALSE(table()->highlightedIdentifier());
    EXPECT_FALSE(page()->isFocusRingVisible);
    EXPECT_EQ(dragTo(*filesDrag({file}), emptyPoint()), Qt::IgnoreAction);
    EXPECT_FALSE(page()->isFocusRingVisible);
    leave();
    model().endSearch();
    ASSERT_TRUE(waitForFolder("root"));

    // A folder never goes into a folder inside it.
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, rowPoint("Alpha"));
    ASSERT_TRUE(waitForFolder(alpha));
    // Alpha is dragged onto Inner, its own child; Notes onto the same row is accepted, which shows
    // the refusal comes from the nesting.
    EXPECT_EQ(dragTo(*ownDrag({alpha}), rowPoint("Inner")), Qt::IgnoreAction);
    EXPECT_EQ(dragTo(*ownDrag({notes}), rowPoint("Inner")), Qt::MoveAction);
    leave();
    EXPECT_FALSE(dropAt(*ownDrag({alpha}), rowPoint("Inner")));
    // After the refused drop, Alpha still has root as its only parent; Inner's id is printed only
    // if the check fails.
    EXPECT_EQ(parentsOf(alpha), QStringList{rootId()}) << qPrintable(inner);
}

TEST_F(DragDropTest, OwnRowsMoveOntoAFolderAndToTheTrashWithUndo)
{
    seedAccount(email);
    const QString target = addFolder(email, "Target");
    const QString a = addFile(email, "One");
    const QString b = addFile(email, "Two");
    const QString c = addFile(email, "Three");
    const QString d = addFile(email, "Four");
    showAccount();
    // The window's own undo manager, as the main window keeps one.
    platform::UndoManager undo;

    // One drag carries the three rows, so a single drop moves them all.
    const auto three = dragOf({"One", "Two", "Three"});
    ASSERT_TRUE(three);
    EXPECT_TRUE(dropAt(*three, rowPoint("Target")));
    flush();
    EXPECT_TRUE(waitUntil([&] { return childNames(target) == QStringList({"One", "Three", "Two"}); }));
    EXPECT_EQ(parentsOf(d), QStringList{rootId()});
    EXPECT_FALSE(table()->highlightedIdentifier());

    // The list must show the move before the Trash row's position is read, since rows shift once
    // One, Two and Three leave the listing.
    ASSERT_TRUE(waitUntil([&] { return rowOf("Four") >= 0 && rowOf("One") < 0; }));
    ASSERT_TRUE(waitForRows());
    EXPECT_TRUE(dropAt(*ownDrag({d}), rowPoint(QString(KQProviderItem::trashItem().filename))));
    flush();
    EXPECT_TRUE(waitUntil([&] { return server.model().findFile(email, d)->trashed; }));
    // The undo step is registered asynchronously, so the test waits for it before undoing; the
    // flush then sends the restore.
    ASSERT_TRUE(waitUntil([&] { return undo.canUndo(); }));
    undo.undo();
    flush();
    EXPECT_TRUE(waitUntil([&] { return !server.model().findFile(email, d)->trashed; }));
    // The ids of the moved files are needed only to seed them.
    Q_UNUSED(a);
    Q_UNUSED(b);
    Q_UNUSED(c);
}

TEST_F(DragDropTest, OutsideFilesUploadIntoTheFolderRowOrTheCurrentFolderAndOnlyLocalFiles)
{
    seedAccount(email);
    const QString target = addFolder(email, "Target");
    addFile(email, "Plan");
    showAccount();
    // A folder with a nested file checks that folders upload along with plain files.
    QDir(local.path()).mkpath("Album/inner");
    QFile inside(local.filePath("Album/inner/photo.jpg"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("jpeg");
    inside.close();
    const QList<QUrl> two = {localFile("first.txt"), localFile("second.txt"),
                             QUrl::fromLocalFile(local.filePath("Album"))};

    EXPECT_TRUE(dropAt(*filesDrag(two), rowPoint("Target")));
    // The upload may take a while, hence the 20 second bound.
    EXPECT_TRUE(waitUntil([&] { return childNames(target) == QStringList({"Album", "first.txt", "second.txt"}); },
                          20'000));
    EXPECT_FALSE(table()->highlightedIdentifier());

    // On a file row: into the current folder; a web address beside a file is left out.
    EXPECT_TRUE(dropAt(*filesDrag({localFile("third.txt"), QUrl("https://example.com/page.html")}), rowPoint("Plan")));
    EXPECT_TRUE(waitUntil([&] { return childNames("root").contains("third.txt"); }, 20'000));
    // A short spin gives a wrongly accepted web address time to show up before its absence is
    // checked.
    spinFor(500);
    EXPECT_FALSE(childNames("root").contains("page.html"));
    EXPECT_FALSE(page()->isFocusRingVisible);
}

TEST_F(DragDropTest, PromisedFilesArriveWholeUnderSafeNamesOrNotAtAll)
{
    seedAccount(email);
    addFile(email, "Budget", "root", "application/vnd.google-apps.document");
    server.addFile(email, QJsonObject{{"name", "notes.txt"}, {"mimeType", "text/plain"}, {"content", "plain bytes"},
                                      {"parents", QJsonArray{"root"}}});
    for (const char* hostile : {"../x", "a/b", ".", "two\nlines"})
        server.addFile(email, QJsonObject{{"name", hostile}, {"mimeType", "text/plain"}, {"content", hostile},
                                          {"parents", QJsonArray{"root"}}});
    const QString locked = server.addFile(email, QJsonObject{{"name", "Locked.txt"}, {"mimeType", "text/plain"},
                                                            {"parents", QJsonArray{"root"}}});
    // This file cannot be downloaded, so dragging it must start no drag.
    server.model().findFile(email, locked)->capabilities["canDownload"] = false;
    server.model().touch(email);
    showAccount();
    ASSERT_TRUE(waitUntil([&] { return rowOf("Locked.txt") >= 0; }));

    // Nothing is made on disk when a drag starts.
    const QString area = platform::TemporaryRoot::location();
    const auto budget = dragOf({"Budget", "notes.txt"});
    ASSERT_TRUE(budget);
    // The promised name is known when the drag starts, before anything is downloaded.
    EXPECT_EQ(budget->promises().at(0).filename, "Budget.pdf");
    const QList<QUrl> urls = urlsOf(*budget);
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls.at(0).fileName(), "Budget.pdf");
    // A document of the native type arrives as a PDF file named with the extension ".pdf".
    EXPECT_TRUE(bytesAt(urls.at(0)).startsWith("%PDF"));
    EXPECT_EQ(bytesAt(urls.at(1)), "plain bytes");
    // Asked again: the same files, no second download.
    EXPECT_EQ(urlsOf(*budget), urls);

    // Hostile names: one file each, inside the private area.
    QStringList hostileNames;
    for (const char* hostile : {"../x", "a/b", ".", "two\nlines"})
        hostileNames << hostile;
    const auto hostile = dragOf(hostileNames);
    ASSERT_TRUE(hostile);
    const QList<QUrl> safe = urlsOf(*hostile);
    ASSERT_EQ(safe.size(), 4);
    // Four distinct URLs, so no two hostile names collapse onto one file.
    EXPECT_EQ(QSet<QUrl>(safe.begin(), safe.end()).size(), 4);
    const QString root = QFileInfo(area).canonicalFilePath();
    for (int i = 0; i < safe.size(); ++i) {
        // Canonical paths resolve any ".." or links, so a name cannot lead outside the area.
        EXPECT_TRUE(QFileInfo(safe.at(i).toLocalFile()).canonicalFilePath().startsWith(root + "/"));
        // The promises come in the order of the names, so file i holds the bytes of name i.
        EXPECT_EQ(bytesAt(safe.at(i)), hostileNames.at(i).toUtf8());
        const QString name = safe.at(i).fileName();
        EXPECT_TRUE(!name.contains('/') && name != "." && name != "..") << qPrintable(name);
    }

    // Pseudo items and rows that cannot be downloaded start no drag.
    EXPECT_FALSE(dragOf({QString(KQProviderItem::trashItem().filename)}));
    EXPECT_FALSE(dragOf({"Locked.txt"}));
}

TEST_F(DragDropTest, AFailedOrSlowDownloadGivesNoUrlAndTheKeptFileComesNextTime)
{
    seedAccount(email);
    const QString broken = addFile(email, "Broken.txt");
    const QString slow = server.addFile(email, QJsonObject{{"name", "Slow.txt"}, {"mimeType", "text/plain"},
                                                          {"content", "slow bytes"}, {"parents", QJsonArray{"root"}}});
    showAccount();
    int banners = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Counts error banners raised on the main thread; the counter is reset before each case that
    // expects one.
    const auto token = center.addObserver(
        "KQDatabaseBackendErrorRaised", nullptr, [&banners](const platform::Notification&) { ++banners; },
        platform::NotificationCenter::Delivery::MainThread);

    server.injectFault("GET", "files/" + broken, fakedrive::Fault{500, "backendError", 10});
    const auto failed = dragOf({"Broken.txt"});
    ASSERT_TRUE(failed);
    // A failed download yields no URL, and it raises a banner.
    EXPECT_TRUE(urlsOf(*failed).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return banners > 0; }));
    server.clearFaults();

    // The bound is lowered so that the wait for Slow.txt gives up while its delayed download is
    // still running.
    FilePromiseProvider::waitBoundMs = 300;
    server.injectFault("GET", "files/" + slow, fakedrive::Fault{200, {}, 1, 2'000});
    const auto late = dragOf({"Slow.txt"});
    ASSERT_TRUE(late);
    banners = 0;
    EXPECT_TRUE(urlsOf(*late).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return banners > 0; }));
    // The download goes on; the next drag of the same item answers with its file at once.
    EXPECT_TRUE(waitUntil([&] { return coordinatorModel->databaseManager->downloadOperationQueue().operationCount() == 0; },
                          20'000))
        << "the slow download has landed";
    const auto again = dragOf({"Slow.txt"});
    const QList<QUrl> kept = urlsOf(*again);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(bytesAt(kept.at(0)), "slow bytes");

    // A drag whose account is no longer the current one: no file, and a banner.
    banners = 0;
    // Forgetting kept files makes sure the stale provider can't answer from a kept file and must
    // go through its account.
    FilePromiseProvider::forgetKeptFiles();
    FilePromiseProvider stale(QStringLiteral("someone-else@example.com"), again->promises());
    EXPECT_TRUE(urlsOf(stale).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return banners > 0; }));

    center.removeObserver(token);
    server.clearFaults();
}

TEST_F(DragDropTest, ADropEndedWhileTheFilesAreAwaitedDeletesTheDragSafely)
{
    seedAccount(email);
    dt::test::app::StalledDownload stalled(server, email);
    showAccount();
    // The download is held until the test lets it go, so the request for the files has to wait.
    stalled.hold();
    // The bound is raised so the wait outlasts the time until the drag is deleted.
    FilePromiseProvider::waitBoundMs = 5000;

    // The drag owns its data. X11's drag deletes itself once the target says it is finished,
    // which may come while the target's request for the files waits for them: here, once the
    // download the wait is for has reached Drive.
    auto* drag = new QDrag(window.get());
    // The drag takes the mime data, so deleting the drag deletes the data.
    drag->setMimeData(dragOf({"Stalled.txt"}).release());
    // The guarded pointer becomes null when the data is deleted, which is how the test sees the
    // deletion.
    const QPointer<QMimeData> data = drag->mimeData();
    QTimer poll;
    // The drag is the connection's context, so the connection goes away once the drag is deleted.
    QObject::connect(&poll, &QTimer::timeout, drag, [&poll, &stalled, drag] {
        if (!stalled.asked())
            return;
        poll.stop();
        // deleteLater runs inside the event loop that the wait in urlsOf keeps turning.
        drag->deleteLater();
    });
    poll.start(10);
    // The read runs while the timer deletes its own provider; the test requires that the read
    // returns empty, with no crash.
    const QList<QUrl> urls = urlsOf(*data);
    EXPECT_FALSE(data) << "deleted during the wait";
    EXPECT_TRUE(urls.isEmpty()) << "nothing complete";
    ASSERT_TRUE(waitUntil([&] { return !stalled.banners.isEmpty(); }));
    // The banner names the file whose download did not complete.
    EXPECT_TRUE(stalled.banners.first().contains("Stalled.txt")) << stalled.banners.first().toStdString();
}

}  // namespace
