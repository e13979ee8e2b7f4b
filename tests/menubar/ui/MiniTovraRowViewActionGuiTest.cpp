// The "…" menu of popover rows on the real popover, models and fake Drive: its entries by
// kind of file, offline and when opened twice; Download and Export through the real folder
// dialog into a temporary folder, from the account whose list showed the row; a click on a
// row and its Open entry lead to the file's page on the configured web root; and a
// screenshot of a Google document's menu with its Export submenu open.

#include "tests/app/shared/ui/FolderDialogAnswer.h"
#include "tests/menubar/MenuBarFixture.h"

#include "app/shared/ErrorPageModel.h"
#include "googleapi/EndpointSettings.h"
#include "menubar/ContentViewModel.h"
#include "menubar/GeneralModel.h"
#include "menubar/ProgressViewModel.h"
#include "menubar/ui/ContentView.h"
#include "menubar/ui/MenuBarPopover.h"
#include "menubar/ui/MiniTovraRowView.h"
#include "menubar/ui/MiniTovraRowViewActionButton.h"
#include "menubar/ui/MiniTovraRowViewActionModelButton.h"
#include "settings/SettingsKeys.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScreen>
#include <QTest>
#include <QTimer>

using dt::test::spinFor;
using dt::test::waitUntil;
using namespace menubar;

namespace {

// Each test builds a popover over the shared ContentViewModel and finds its rows and "…" buttons
// by searching the popover window's widget tree.
class RowActionsTest : public dt::test::menubar::MenuBarTest {
protected:
    void TearDown() override
    {
        // The popover is destroyed before the base fixture's teardown, so its widgets are gone
        // before anything that teardown resets.
        popover.reset();
        MenuBarTest::TearDown();
    }

    // The popover over the shared models, its Recent list loaded.
    void openPopover()
    {
        ContentViewModel& model = ContentViewModel::shared();
        // Waits up to 20 s for Recent to finish updating with at least one file; an empty list
        // would give no rows, and the row wait below would fail.
        ASSERT_TRUE(waitUntil([&] { return !model.recentIsUpdating() && !model.dataRecent().isEmpty(); }, 20000));
        popover = std::make_unique<MenuBarPopover>(&model);
        popover->resizeToContent();
        // The fixed position matters to the first test's screenshot, which crops the screen from
        // (150, 50): 50 px left of and above the popover's corner at (200, 100).
        popover->popover()->move(200, 100);
        popover->popover()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover->popover()));
        ASSERT_TRUE(waitUntil([&] { return !rows().isEmpty(); }));
    }

    QList<MiniTovraRowView*> rows() const
    {
        // Without a popover, before openPopover or after TearDown, this returns an empty list
        // instead of searching.
        return popover ? popover->popover()->findChildren<MiniTovraRowView*>() : QList<MiniTovraRowView*>();
    }

    MiniTovraRowViewActionButton* button(const QString& name) const
    {
        // Matches by prefix of the name without extension, so "Minutes" finds "Minutes.pdf"; the
        // first match in widget-tree order wins, and nullptr means no row matched.
        for (MiniTovraRowView* row : rows()) {
            if (row->item().filenameNoExt.startsWith(name))
                return row->actionButton();
        }
        return nullptr;
    }

    // The menu as a click on the button opens it; closed again once read.
    static QList<QAction*> clickAndRead(MiniTovraRowViewActionButton* button)
    {
        QList<QAction*> shown;
        // Armed before the click so that it fires while the menu the click opened is up; it copies
        // the entries and closes the menu, and the copy is what this function returns.
        QTimer::singleShot(300, [&] {
            shown = button->actionsMenu()->actions();
            button->actionsMenu()->close();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        return shown;
    }

    std::unique_ptr<MenuBarPopover> popover;
};

TEST_F(RowActionsTest, TheMenuOffersWhatEachKindOfFileAllowsOnlyOnlineAndEntriesOnce)
{
    const QString email = uniqueEmail("rows");
    seedAccount(email);
    addFile(email, "Report", 1, {{"mimeType", "application/vnd.google-apps.document"}});
    addFile(email, "Survey", 2, {{"mimeType", "application/vnd.google-apps.form"}});
    addFile(email, "Minutes.pdf", 3, {{"mimeType", "application/pdf"}});
    addFile(email, "Locked.txt", 4, {{"capabilities", QJsonObject{{"canDownload", false}}}});
    openPopover();

    struct Row {
        const char* name;
        QString download;
        bool openEnabled;
        bool exportEnabled;
        int formats;
    };
    // The expected entries for each kind of file: a Google document downloads as PDF and exports
    // to 7 formats; a form allows nothing; a PDF downloads as itself; a file whose capabilities
    // forbid download has Open and Download disabled.
    const std::vector<Row> table = {
        {"Report", "Download as PDF", true, true, 7},
        {"Survey", "Download as PDF", false, false, 0},
        {"Minutes", "Download", true, false, 0},
        {"Locked", "Download", false, false, 0},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        MiniTovraRowViewActionButton* actions = button(row.name);
        ASSERT_TRUE(actions);
        EXPECT_EQ(actions->toolTip(), "Perform tasks with the selected item");
        EXPECT_EQ(actions->accessibleName(), "Perform tasks with the selected item");
        // Opened twice: the entries once.
        clickAndRead(actions);
        const QList<QAction*> menu = clickAndRead(actions);
        // Open, a separator, Download and Export, in that order; Export always carries a submenu,
        // empty and disabled when the file cannot be exported.
        ASSERT_EQ(menu.size(), 4);
        EXPECT_EQ(menu[0]->text(), "Open");
        EXPECT_EQ(menu[0]->isEnabled(), row.openEnabled);
        EXPECT_TRUE(menu[1]->isSeparator());
        EXPECT_EQ(menu[2]->text(), row.download);
        // Download is expected enabled exactly where Open is, so the same column serves both.
        EXPECT_EQ(menu[2]->isEnabled(), row.openEnabled);
        EXPECT_EQ(menu[3]->text(), "Export Document");
        EXPECT_EQ(menu[3]->isEnabled(), row.exportEnabled);
        ASSERT_TRUE(menu[3]->menu());
        EXPECT_EQ(menu[3]->menu()->actions().size(), row.formats);
        // Each format entry carries a MIME type as its data; only the slash is checked.
        for (QAction* format : menu[3]->menu()->actions())
            EXPECT_TRUE(format->data().toString().contains('/')) << "a MIME type";
    }

    // Offline the menu opens with no entries at all; back online it has its 4 again.
    setOnline(false);
    EXPECT_TRUE(clickAndRead(button("Report")).isEmpty()) << "offline: no entries";
    setOnline(true);
    EXPECT_EQ(clickAndRead(button("Report")).size(), 4);

    // The document's menu with its Export submenu open, to be looked at.
    MiniTovraRowViewActionButton* report = button("Report");
    // Three 400 ms steps run while the menu is open: mark Export as active, pop its submenu up
    // beside it, then grab the screen and close the menu.
    QTimer::singleShot(400, [&] {
        QMenu* menu = report->actionsMenu();
        QAction* exportEntry = menu->actions().value(3);
        menu->setActiveAction(exportEntry);
        // menu and exportEntry are captured by value because the outer lambda and its locals are
        // gone when this one runs.
        QTimer::singleShot(400, [&, menu, exportEntry] {
            // actionGeometry is in the menu's own coordinates; adding the menu's position gives
            // the entry's top-right corner on the screen, where the submenu opens.
            exportEntry->menu()->popup(menu->actionGeometry(exportEntry).topRight() + menu->pos());
            QTimer::singleShot(400, [&, menu] {
                // Grabs the whole screen rather than one window, so the menu and its submenu,
                // separate windows, both appear; the 800×500 crop starts 50 px above and left of
                // the popover.
                QGuiApplication::primaryScreen()->grabWindow(0).copy(150, 50, 800, 500).save(
                    DT_SCREENSHOT_DIR "/popover-row-actions.png");
                menu->close();
            });
        });
    });
    // The click opens the menu, and the timer chain above runs while it is open.
    QTest::mouseClick(report, Qt::LeftButton);
}

TEST_F(RowActionsTest, DownloadAndExportArriveFromTheRowsAccountInTheChosenFolder)
{
    // Two accounts with Ann selected, so the popover lists her files.
    const QString ann = uniqueEmail("a-ann"), bob = uniqueEmail("b-bob");
    seedAccount(ann);
    seedAccount(bob);
    const QString notes = addFile(ann, "notes.txt", 1);
    server.setContent(ann, notes, "ann's notes\n");
    addFile(ann, "Plan", 2, {{"mimeType", "application/vnd.google-apps.document"}});
    ContentViewModel& model = ContentViewModel::shared();
    // Waits until the model knows both accounts, so both users can be found below.
    ASSERT_TRUE(waitUntil([&] { return model.users().size() == 2; }));
    for (const User& user : model.users()) {
        if (user.email == ann)
            model.setSelectedUser(user);
    }
    openPopover();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    // Another account chosen while the dialog is open: the file still comes from Ann's Drive.
    std::optional<User> bobUser;
    for (const User& user : model.users()) {
        if (user.email == bob)
            bobUser = user;
    }
    // The status item's bar shows while the transfer runs and goes when it ended.
    ProgressViewModel* progress = GeneralModel::shared().progressViewModel();
    QList<bool> bar;
    // scope is the connection's context: the connection ends when scope is destroyed at the end of
    // the test, before the locals the lambda captures.
    QObject scope;
    QObject::connect(progress, &ProgressViewModel::isDownloadProgressVisisbleChanged, &scope,
                     [&] { bar << progress->isDownloadProgressVisisble(); });
    // Types the temporary folder into the real folder dialog; its callback selects Bob while the
    // dialog is up.
    const auto answer = dt::test::views::answerFolderDialog(folder.path(), [&] { model.setSelectedUser(bobUser); });
    // Queued, so the call returns at once and the download, with its dialog, starts from the event
    // loop while the waits below spin it.
    QMetaObject::invokeMethod(button("notes")->quickactionModel(), &MiniTovraRowViewActionModelButton::download,
                              Qt::QueuedConnection);
    const QString downloaded = folder.filePath("notes.txt");
    // answered means the dialog accepted the typed folder; gaveUp ends the wait early so the next
    // line can fail with its own message.
    ASSERT_TRUE(waitUntil([&] { return answer->answered || answer->gaveUp; }, 20000));
    ASSERT_TRUE(answer->answered) << "the dialog took the typing";
    // On failure the message lists what did land in the folder.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(downloaded); }, 20000)) << QDir(folder.path()).entryList().join(",").toStdString();
    QFile file(downloaded);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "ann's notes\n");
    // The bar must be hidden once the file is there, and the recorded changes must include a
    // moment when it showed.
    EXPECT_TRUE(waitUntil([&] { return !progress->isDownloadProgressVisisble(); }, 10000));
    EXPECT_TRUE(bar.contains(true)) << "the bar showed";

    // The list is Ann's again; the document goes out as plain text through its menu.
    model.setSelectedUser(std::optional<User>());
    for (const User& user : model.users()) {
        if (user.email == ann)
            model.setSelectedUser(user);
    }
    ASSERT_TRUE(waitUntil([&] { return button("Plan") != nullptr; }, 20000));

    // A destination that cannot be written, even by root: a file where the folder should be.
    // The error banner shows, and nothing lands anywhere.
    const QString notAFolder = folder.filePath("blocker");
    QFile blocker(notAFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The chooser is replaced by a function returning the blocking file's path, so no dialog opens
    // and the download is aimed at a path that is not a folder.
    MiniTovraRowViewActionModelButton::setFolderChooser([&](QWidget*) { return QUrl::fromLocalFile(notAFolder); });
    // A direct call is enough here, since no dialog blocks.
    button("notes")->quickactionModel()->download();
    EXPECT_TRUE(waitUntil([&] { return model.errorPageModel()->showingOtherError; }, 20000)) << "the banner";
    // The default chooser is restored before the export below, which uses the real dialog again.
    MiniTovraRowViewActionModelButton::setFolderChooser(nullptr);
    // The blocking file is still empty, and the folder still holds only it and the earlier
    // notes.txt, listed by name.
    EXPECT_EQ(QFileInfo(notAFolder).size(), 0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), (QStringList{"blocker", "notes.txt"}));

    MiniTovraRowViewActionButton* plan = button("Plan");
    // Called directly to fill the menu without clicking, so the Export submenu at index 3 can be
    // read and triggered.
    plan->menuWillOpen();
    QAction* asText = nullptr;
    for (QAction* format : plan->actionsMenu()->actions().value(3)->menu()->actions()) {
        if (format->data().toString() == "text/plain")
            asText = format;
    }
    ASSERT_TRUE(asText);
    const auto exportAnswer = dt::test::views::answerFolderDialog(folder.path());
    // Queued for the same reason as the download above: the folder dialog opens from the event
    // loop during the waits.
    QMetaObject::invokeMethod(asText, &QAction::trigger, Qt::QueuedConnection);
    // Named by the data layer after the document's local name.
    const auto exported = [&] { return QDir(folder.path()).entryInfoList({"Plan*.txt"}, QDir::Files); };
    ASSERT_TRUE(waitUntil([&] { return exportAnswer->answered || exportAnswer->gaveUp; }, 20000));
    ASSERT_TRUE(exportAnswer->answered) << "the dialog took the typing";
    // Exactly one such file, and it is not empty.
    ASSERT_TRUE(waitUntil([&] { return exported().size() == 1 && exported().first().size() > 0; }, 20000))
        << QDir(folder.path()).entryList().join(",").toStdString();
}

TEST_F(RowActionsTest, AClickOnARowAndItsOpenEntryLeadToTheFilesPageOnTheConfiguredWebRoot)
{
    // A browser whose program appends each address it is given to its log.
    const QString data = config.filePath("data");
    // The fake browser is found through XDG_DATA_HOME, which now points at a data folder with an
    // applications subfolder holding its desktop entry.
    ASSERT_TRUE(QDir().mkpath(data + "/applications"));
    qputenv("XDG_DATA_HOME", data.toUtf8());
    const QString log = config.filePath("browser.log");
    {
        QFile program(config.filePath("browser.sh"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        // The script appends its first argument to the log; %u in the entry's Exec line hands it
        // the address.
        program.write(QString("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(log).toUtf8());
        // The script must be executable for the desktop entry to run it.
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile entry(data + "/applications/dt-test-row-browser.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QString("[Desktop Entry]\nType=Application\nName=Browser\nExec=%1 %u\n")
                        .arg(program.fileName())
                        .toUtf8());
    }
    platform::UserDefaults::shared().setString(SettingsKeys::kWebBrowser, "dt-test-row-browser.desktop");
    // Written with a final slash, as a person may type it.
    platform::UserDefaults::shared().setString(googleapi::endpointkeys::kDriveWebRoot,
                                               server.baseUrl().toString() + "/");
    // Reads the log as one address per line, skipping empty lines; the list stays empty until the
    // browser has written.
    const auto received = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };

    const QString email = uniqueEmail("open");
    seedAccount(email);
    const QString plan = addFile(email, "Plan", 1, {{"mimeType", "application/vnd.google-apps.document"}});
    const QString minutes = addFile(email, "Minutes.pdf", 2, {{"mimeType", "application/pdf"}});
    openPopover();
    MiniTovraRowView* planRow = nullptr;
    for (MiniTovraRowView* row : rows()) {
        if (row->item().itemIdentifier == plan)
            planRow = row;
    }
    ASSERT_TRUE(planRow);
    // Clicks inside the row's left part, 20 px in and halfway down, on the row itself.
    QTest::mouseClick(planRow, Qt::LeftButton, {}, QPoint(20, planRow->height() / 2));
    // Each open appends one line, so the count tells when the browser has run.
    ASSERT_TRUE(waitUntil([&] { return received().size() == 1; }, 15000));
    button("Minutes")->quickactionModel()->openItem();
    ASSERT_TRUE(waitUntil([&] { return received().size() == 2; }, 15000));

    const QString root = server.baseUrl().toString();
    // The row click came first and the Open entry second, so the log holds Plan's address before
    // the PDF's.
    EXPECT_EQ(received(), QStringList({root + "/open?id=" + plan, root + "/open?id=" + minutes}));
    QNetworkAccessManager browser;
    const QStringList titles{"Plan", "Minutes.pdf"};
    // Each logged address is fetched from the fake server, which must answer 200 with a page
    // titled by that file's name; titles follow the log's order.
    for (int index = 0; index < titles.size(); ++index) {
        QNetworkReply* page = browser.get(QNetworkRequest(QUrl(received().value(index))));
        ASSERT_TRUE(waitUntil([&] { return page->isFinished(); }));
        EXPECT_EQ(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_TRUE(QString::fromUtf8(page->readAll()).contains("<h1 id='name'>" + titles[index] + "</h1>"))
            << titles[index].toStdString();
        page->deleteLater();
    }
}

}  // namespace
