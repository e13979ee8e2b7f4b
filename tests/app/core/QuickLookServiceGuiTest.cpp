/*
 * Drives the Quick Look preview end to end against a real helper process. Each fixture seeds
 * accounts and files on the fake server, selects an account, and shows and focuses a main window;
 * each test then calls the model's quickLook and updateQuickLook and watches the outcome from
 * outside. The helper's visible windows are read from the X server through xdotool, and the
 * hand-over record through the keychain, where the helper deletes a record once it has read it.
 * The banner is read through the error notifications. SetUp empties the record slot before each
 * test, and TearDown ends the service and checks that the slot is empty again.
 * QuickLookHelperByHandTest skips the service, starts the helper binary itself and writes to its
 * standard input.
 */
#include "app/core/KQQuickLookService.h"
#include "app/core/handover/QuickLookChannel.h"
#include "app/core/handover/QuickLookKeychainManager.h"
#include "app/core/handover/QuickLookMessages.h"
#include "app/shared/ErrorPageModel.h"
#include "datalayer/Notifications.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/SealedBox.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/app/core/HandOverLock.h"
#include "tests/quicklook/WebEngineTestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>
#include <QTemporaryDir>

#include <csignal>

namespace dt::test::app {
namespace {

using namespace quicklookmessages;

// Visible windows of a process, from the X server.
QStringList windowsOf(qint64 pid)
{
    // Zero stands for no process here: the pid-file lambda further down returns it until the file
    // exists. In that case xdotool is not asked at all.
    if (pid == 0)
        return {};
    QProcess search;
    // --onlyvisible leaves hidden and unmapped windows out, so a helper that runs but shows
    // nothing gives an empty list. The output has one window id per line.
    search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    // If xdotool hangs, the wait gives up after 5 s and whatever output exists, possibly none, is
    // parsed.
    search.waitForFinished(5000);
    return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The title xdotool reports for one window id, with the trailing newline trimmed; tests compare it
// with the name of the file shown.
QString windowName(const QString& window)
{
    QProcess name;
    name.start("xdotool", {"getwindowname", window});
    name.waitForFinished(5000);
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

// The helper's one panel and its title, when it shows one.
std::optional<std::pair<QString, QString>> panelOfHelper()
{
    // Exactly one visible window counts as the panel. None, or more than one, gives nullopt, so a
    // waitUntil on this keeps polling.
    const QStringList windows = windowsOf(KQQuickLookService::helperProcessId());
    if (windows.size() != 1)
        return std::nullopt;
    return std::pair(windows.first(), windowName(windows.first()));
}

// The stored value of a hand-over item, or nothing.
std::optional<QJsonValue> storedItem(const QString& account)
{
    std::optional<QJsonValue> stored;
    bool done = false;
    // The keychain answers through a callback, and waitUntil below spins the event loop until it
    // has run. The status is not looked at.
    QuickLookKeychainManager::shared().keychain().object(account, [&](std::optional<QJsonValue> value, KQKeychain::Status) {
        stored = value;
        done = true;
    });
    // EXPECT rather than ASSERT, because gtest's fatal assertions compile only in functions
    // returning void; on timeout the empty optional is returned.
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return stored;
}

void store(const QString& account, const QJsonValue& value)
{
    bool done = false;
    QuickLookKeychainManager::shared().keychain().set(value, account, [&](bool, KQKeychain::Status) { done = true; });
    // ASSERT is allowed here because the function returns void, but a failure only leaves this
    // helper, and the caller carries on.
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

void postFromAnotherConnection(const QString& name)
{
    // A second, named session-bus connection, so the signal carries a unique sender that differs
    // from the application's own connection.
    QDBusConnection foreign = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "foreign");
    QDBusMessage signal = QDBusMessage::createSignal(platform::DistributedNotificationCenter::kObjectPath,
                                                     platform::DistributedNotificationCenter::kInterface,
                                                     platform::DistributedNotificationCenter::kSignal);
    // The notification name is the signal's only argument.
    signal << name;
    foreign.send(signal);
}

class QuickLookServiceTest : public AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        // A string-literal macro holding the helper's path. Tests that wrap or replace the helper
        // call setHelperProgram again.
        KQQuickLookService::setHelperProgram(DT_QUICKLOOK_HELPER);
        // The slot and any leftover the service knows of are both cleared before accounts are
        // seeded, so a record from an earlier test cannot pass for this one's.
        store(kRecordAccount, QJsonValue::Null);
        KQQuickLookService::removeLeftoverRecord();
        email = uniqueEmail("quicklook");
        // lateTokens is set by the derived fixture's constructor, which runs before SetUp. That
        // variant also seeds a second account, with the single file Gamma, to switch to.
        if (lateTokens) {
            seedShortLivedAccount(email);
            otherEmail = uniqueEmail("quicklook-other");
            seedAccount(otherEmail);
            addFile(otherEmail, "Gamma");
        } else {
            seedAccount(email);
        }
        // Three rows in all, two files and a folder, which is the 3 the wait below counts on.
        alpha = addFile(email, "Alpha");
        beta = addFile(email, "Beta");
        addFolder(email, "Folder");
        startModel();
        selectAccount(email);
        ASSERT_TRUE(waitUntil([&] { return namesShown().size() == 3; }));
        // The main window must hold the focus before each test: one test checks that the panel
        // leaves the focus here, and others close this window to end the helper.
        main.resize(300, 200);
        main.show();
        main.requestActivate();
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == &main; }));
    }

    void TearDown() override
    {
        // Ends the helper the way the program does on quit. The record slot must then be empty,
        // whatever the test did.
        KQQuickLookService::applicationWillTerminate();
        EXPECT_FALSE(storedItem(kRecordAccount)) << "no record after quit";
        AppCoreTest::TearDown();
    }

    KQProviderItem row(const QString& name) const
    {
        // Looks the row up by its name without extension among the current page's sorted items. A
        // missing name fails the test but still returns an item built from empty data, so the
        // caller can go on.
        for (const KQProviderItem& item : std::as_const(page()->sortedItems)) {
            if (item.filenameNoExt == name)
                return item;
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        return KQProviderItem(GData());
    }

    // Signs `email` in with tokens of 30 s, which the program counts as run out (it renews them
    // a minute ahead) while the fake still takes them: every preview waits for a fresh token.
    void seedShortLivedAccount(const QString& address)
    {
        server.setTokenLifetime(30);
        server.addAccount(address);
        // The signed-in state is built with the same 30 s lifetime and written to the auth
        // keychain under the address.
        const auto state = fakedrive::signedInState(server, address, 30);
        bool done = false;
        KQKeychainManager::shared().keychain().set(AuthStateCodable{state->toJson()}, address,
                                                   [&done](bool, KQKeychain::Status) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        seeded << address;
        // The address is appended to the stored users list, and the coordinator then reloads that
        // list so the model sees the new account.
        KQAuthUsers::shared().userDefaults().update(KQAuthUsers::kUsersKey, [&](const QVariant& current) {
            return QVariant(current.toStringList() << address);
        });
        KQCoordinatorDriveInterface::shared().reloadListOfUsers();
    }

    static void selectAccount(const QString& address)
    {
        // Every user whose address matches is selected in turn. With no match the selection stays
        // as it was.
        for (const User& user : std::as_const(model().userModel()->users)) {
            if (user.email == address)
                model().userModel()->setSelectedUser(user);
        }
    }

    int tokenRequests() const
    {
        int count = 0;
        // Counts the requests to /token in the fake server's log. Tests compare the count before
        // and after a step to learn that a renewal was asked for.
        for (const fakedrive::RequestLogEntry& entry : server.requestLog())
            count += entry.path == "/token" ? 1 : 0;
        return count;
    }

    static bool helperEnded() { return !KQQuickLookService::isHelperRunning(); }
    static constexpr int kHelperEndMs = 30000;

    static bool handedOver()
    {
        // An empty slot means the helper has taken the record. The slot is also empty before any
        // hand-over, so callers check this only after asking for a preview.
        return !storedItem(kRecordAccount).has_value();
    }

    HandOverLock lock;
    bool lateTokens = false;
    QString email, otherEmail, alpha, beta;
    // The program's own window, whose focus and closing the tests watch.
    QRasterWindow main;
};

// The selected account's token must be renewed before each preview.
class QuickLookLateTokenTest : public QuickLookServiceTest {
protected:
    QuickLookLateTokenTest() { lateTokens = true; }
};

TEST_F(QuickLookServiceTest, ThePanelFollowsTheSelectionAndClosesOnTheSameFile)
{
    // The helper's first start brings up its web engine, so the waits for a panel allow 60 s.
    model().quickLook({row("Alpha"), row("Beta")});
    std::optional<std::pair<QString, QString>> panel;
    // panel is assigned inside the predicate, so the window id that was found is kept for later
    // comparison.
    ASSERT_TRUE(waitUntil([&] { return (panel = panelOfHelper()).has_value(); }, 60000));
    EXPECT_EQ(panel->second, "Alpha") << "several rows show the first";
    EXPECT_TRUE(waitUntil([] { return handedOver(); })) << "the helper removes the record it read";
    // Nothing may be stored under the service suffix: the sealing key reaches the helper in the
    // hello on its input, as the by-hand tests show.
    EXPECT_FALSE(storedItem(QuickLookKeychainManager::serviceSuffix)) << "the key is never stored";
    // Gives the panel 200 ms to take the focus, in case it would, before the check.
    spinFor(200);
    EXPECT_EQ(QGuiApplication::focusWindow(), &main) << "the panel does not take the focus";

    model().updateQuickLook({row("Beta")});
    ASSERT_TRUE(waitUntil([&] { return panelOfHelper() == std::pair(panel->first, QString("Beta")); }))
        << "another file replaces the content in the same window";
    EXPECT_TRUE(waitUntil([] { return handedOver(); }));

    // Nobody else may steer the helper.
    postFromAnotherConnection(QString::fromLatin1(kClose));
    postFromAnotherConnection(QString::fromLatin1(kNewSelection));
    // Half a second for either foreign signal to act if it were going to. The helper must still
    // run and still show Beta in the same window.
    spinFor(500);
    EXPECT_TRUE(KQQuickLookService::isHelperRunning());
    EXPECT_EQ(panelOfHelper(), std::pair(panel->first, QString("Beta")));

    model().updateQuickLook({row("Beta")});
    EXPECT_TRUE(waitUntil(helperEnded, kHelperEndMs)) << "the same file fades the panel out and the helper ends";
}

TEST_F(QuickLookServiceTest, AnEmptySelectionOrTheProgramsCloseEndTheHelper)
{
    model().quickLook({row("Alpha")});
    ASSERT_TRUE(waitUntil([&] { return panelOfHelper().has_value(); }, 60000));
    model().updateQuickLook({});
    // A helper that ran a web page takes its web engine down first (about 3 s under the sanitizers).
    EXPECT_TRUE(waitUntil(helperEnded, kHelperEndMs));

    model().quickLook({row("Beta")});
    ASSERT_TRUE(waitUntil([&] { return panelOfHelper().has_value(); }, 60000));
    QRasterWindow tip;
    tip.setFlags(Qt::ToolTip);
    tip.show();
    tip.close();
    // The tool tip's close gets 500 ms to reach the service before the helper is checked.
    spinFor(500);
    EXPECT_TRUE(KQQuickLookService::isHelperRunning()) << "a tool tip is no window of the program's";
    main.close();
    EXPECT_TRUE(waitUntil(helperEnded, kHelperEndMs)) << "closing a window of the program closes the preview";
}

TEST_F(QuickLookServiceTest, AWindowClosedRightAfterQuickLookTakesThePreviewAlong)
{
    // The helper, through a script that writes down its process id first.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile wrapper(folder.filePath("helper"));
    ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
    // The script writes its own pid, then exec replaces the shell with the helper, so the recorded
    // pid is the helper's. The helper path is spliced in between single quotes.
    wrapper.write("#!/bin/sh\necho $$ > '" + folder.filePath("pid").toUtf8() + "'\nexec '" DT_QUICKLOOK_HELPER "' \"$@\"\n");
    wrapper.close();
    // Owner-only read and execute is enough for the service to run the script.
    wrapper.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    KQQuickLookService::setHelperProgram(wrapper.fileName());
    const auto helperPid = [&] {
        QFile file(folder.filePath("pid"));
        // Zero until the script has written the file.
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    };

    // Closed before the helper can hear the close: it ends all the same, and shows nothing.
    model().quickLook({row("Alpha")});
    // Closed in the same turn of the event loop as quickLook, before the helper is up.
    main.close();
    bool shown = false;
    EXPECT_TRUE(waitUntil([&] {
        const qint64 pid = helperPid();
        // shown latches: a visible window seen during any poll, however briefly, fails the test.
        shown = shown || (pid != 0 && !windowsOf(pid).isEmpty());
        // kill with signal 0 sends nothing and fails once no such process exists, so the loop ends
        // when the helper has exited.
        return pid != 0 && ::kill(pid_t(pid), 0) != 0;
    }, kHelperEndMs)) << "the helper ended";
    EXPECT_FALSE(shown);
}

TEST_F(QuickLookServiceTest, TwoQuickHandOversEndOnTheSecondFile)
{
    model().quickLook({row("Alpha")});
    // Issued straight after quickLook without waiting, so the second hand-over overtakes the
    // first.
    model().updateQuickLook({row("Beta")});
    ASSERT_TRUE(waitUntil([&] {
        const auto panel = panelOfHelper();
        return panel && panel->second == "Beta";
    }, 60000));
    // Another half second to catch a late switch back to Alpha.
    spinFor(500);
    EXPECT_EQ(panelOfHelper()->second, "Beta");
    EXPECT_TRUE(waitUntil([] { return handedOver(); }));
}

TEST_F(QuickLookServiceTest, RowsThatCannotBePreviewedStartNothing)
{
    GData undownloadable = row("Alpha").data;
    // Only the download capability differs from Alpha's row, so this row tests that rule alone.
    undownloadable.capabilities.insert("canDownload", false);
    GData root;
    // An item carrying the root identifier, built from otherwise empty data.
    root.identifier = QString(KQProviderItem::rootItemIdentifier);
    struct Row {
        const char* name;
        KQProviderItem item;
        bool previewed;
    };
    const std::vector<Row> rows = {
        {"a file", row("Alpha"), true},
        {"a folder", row("Folder"), false},
        {"the root", KQProviderItem(root), false},
        {"the Trash", KQProviderItem::trashItem(), false},
        {"Shared With Me", KQProviderItem::sharedWithMeItem(), false},
        {"a file that cannot be downloaded", KQProviderItem(undownloadable), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(GeneralModel::isQuickLookable(row.item), row.previewed) << row.name;

    // A folder first in the selection is enough to start nothing, even with Alpha after it. The
    // following updateQuickLook then has no preview to steer.
    model().quickLook({row("Folder"), row("Alpha")});
    model().updateQuickLook({row("Beta")});
    spinFor(500);
    EXPECT_FALSE(KQQuickLookService::isHelperRunning()) << "only the Quick Look command starts the helper";
    EXPECT_FALSE(storedItem(kRecordAccount)) << "and a selection without it writes nothing";
}

TEST_F(QuickLookLateTokenTest, APreviewWaitingForItsTokenGoesWithItsAccountOrForANewerRequest)
{
    // The seeded 30 s token already counts as run out, and every step below depends on that;
    // value_or(false) makes an unknown state fail too.
    ASSERT_TRUE(model().isCurrentAccessTokenExpired().value_or(false));

    // Another account is selected before the fresh token came: its token and the first
    // account's file never meet in one record.
    int asked = tokenRequests();
    model().quickLook({row("Alpha")});
    // The account is switched while the renewal for Alpha's preview is still pending.
    selectAccount(otherEmail);
    ASSERT_TRUE(waitUntil([&] { return tokenRequests() > asked; }));
    // Waits until the page shows the other account's only file.
    ASSERT_TRUE(waitUntil([&] { return namesShown() == QStringList{"Gamma"}; }));
    spinFor(500);
    EXPECT_FALSE(KQQuickLookService::isHelperRunning()) << "the late preview is dropped";
    EXPECT_FALSE(storedItem(kRecordAccount)) << "and writes nothing";

    // The selection emptied before the token came: the close is not overtaken by the preview.
    selectAccount(email);
    ASSERT_TRUE(waitUntil([&] { return namesShown().size() == 3; }));
    asked = tokenRequests();
    model().quickLook({row("Alpha")});
    model().updateQuickLook({});
    // The wait for the renewal to start, plus 500 ms more, gives the waiting preview time to open
    // if the close had been overtaken.
    ASSERT_TRUE(waitUntil([&] { return tokenRequests() > asked; }));
    spinFor(500);
    EXPECT_FALSE(KQQuickLookService::isHelperRunning()) << "nothing opens after the close";

    // A newer selection replaces a waiting Quick Look and still opens the preview.
    model().quickLook({row("Alpha")});
    // Replaces the still-waiting Quick Look at once; the panel must open on Beta, not Alpha.
    model().updateQuickLook({row("Beta")});
    std::optional<std::pair<QString, QString>> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = panelOfHelper()).has_value(); }, 60000));
    EXPECT_EQ(panel->second, "Beta");
    EXPECT_TRUE(waitUntil([] { return handedOver(); }));
}

TEST_F(QuickLookServiceTest, AHelperThatCannotStartOrEndsOnAFailureIsToldInTheBanner)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile crashing(folder.filePath("crashing"));
    ASSERT_TRUE(crashing.open(QIODevice::WriteOnly));
    // The script signals itself with SIGSEGV, so the process ends by signal 11, which the banner
    // must report.
    crashing.write("#!/bin/sh\nkill -SEGV $$\n");
    crashing.close();
    crashing.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

    enum class Then { nothing, kill };
    struct Row {
        const char* name;
        QString program;
        QByteArray webProcess;  // QTWEBENGINEPROCESS_PATH for the helper, when set
        Then then;
        QString says;
        // Chromium may abort its own process before the helper has said why (its zygote
        // failing under load): the banner then says the helper quit, which is as true.
        QString orSays = {};
    };
    // The missing program lies in the temporary folder, where no such file exists. The last two
    // rows keep the real helper but point its web process at a program that fails or does not
    // exist.
    const std::vector<Row> rows = {
        {"a missing helper", folder.filePath("kqquicklookhelper"), {}, Then::nothing, "could not be started"},
        {"a helper that crashes", folder.filePath("crashing"), {}, Then::nothing, "quit unexpectedly (signal 11)"},
        {"a helper killed while it shows a file", DT_QUICKLOOK_HELPER, {}, Then::kill, "quit unexpectedly (signal 9)"},
        {"Qt WebEngine whose web process cannot start", DT_QUICKLOOK_HELPER, "/bin/false", Then::nothing,
         "Qt WebEngine could not start", "quit unexpectedly"},
        {"Qt WebEngine without its web process", DT_QUICKLOOK_HELPER, "/nonexistent/QtWebEngineProcess", Then::nothing,
         "QtWebEngineProcess", "quit unexpectedly"},
    };
    // Collects every posted backend-error notification. The count taken before each row picks out
    // that row's own banner.
    dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    for (const Row& failure : rows) {
        KQQuickLookService::setHelperProgram(failure.program);
        // Set in this process's environment before quickLook, so the helper inherits it. It is
        // unset after each row, so later rows run without it.
        if (!failure.webProcess.isEmpty())
            qputenv("QTWEBENGINEPROCESS_PATH", failure.webProcess);
        const qsizetype before = errors.notifications.size();
        model().quickLook({row("Alpha")});
        // For the kill row, the test waits for the panel, then sends SIGKILL so that the helper
        // dies by signal 9 while it shows the file.
        if (failure.then == Then::kill) {
            ASSERT_TRUE(waitUntil([&] { return panelOfHelper().has_value(); }, 60000)) << failure.name;
            ::kill(pid_t(KQQuickLookService::helperProcessId()), SIGKILL);
        }
        ASSERT_TRUE(waitUntil([&] { return errors.notifications.size() > before; }, 60000)) << failure.name;
        qunsetenv("QTWEBENGINEPROCESS_PATH");
        // The last notification carries a platform::Error as its object, and its message is what
        // the banner must show.
        const platform::Error error = errors.notifications.last().object.value<platform::Error>();
        EXPECT_EQ(error.domain, KQQuickLookService::kErrorDomain) << failure.name;
        // orSays is tried only when the row gives one, because an empty string is contained in
        // every message.
        const bool said = error.message.contains(failure.says) ||
                          (!failure.orSays.isEmpty() && error.message.contains(failure.orSays));
        EXPECT_TRUE(said) << failure.name << ": " << error.message.toStdString();
        EXPECT_TRUE(waitUntil([&] { return model().pageContainerModel()->errorPageModel()->errorMessage == error.message; }))
            << failure.name << ": the banner shows it";
        EXPECT_TRUE(waitUntil([] { return handedOver(); })) << failure.name << ": the record is gone";
        EXPECT_TRUE(waitUntil(helperEnded, kHelperEndMs)) << failure.name;
    }
    // Exactly one notification per row, so no failure is reported twice.
    EXPECT_EQ(errors.notifications.size(), qsizetype(rows.size())) << "one banner for each";
}

// The helper started without the main application's help.
class QuickLookHelperByHandTest : public ::testing::Test {
protected:
    // Starts the helper with the open argument and writes input to its stdin. Closing the write
    // channel gives the helper end of input; leaving it open lets the helper wait for more. The
    // helper's stderr goes to the test's.
    QProcess& start(const QByteArray& input, bool closeInput)
    {
        helper.setProgram(DT_QUICKLOOK_HELPER);
        helper.setArguments({QString::fromLatin1(kOpen)});
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start();
        EXPECT_TRUE(helper.waitForStarted(5000));
        helper.write(input);
        if (closeInput)
            helper.closeWriteChannel();
        return helper;
    }

    // Up to 30 s for the process to reach NotRunning.
    bool ended() { return waitUntil([&] { return helper.state() == QProcess::NotRunning; }, 30000); }
    bool ready()
    {
        // Each poll consumes a line, so any output before the line equal to kReady is dropped.
        return waitUntil([&] { return helper.canReadLine() && helper.readLine().trimmed() == kReady; }, 10000);
    }

    HandOverLock lock;
    QProcess helper;
};

TEST_F(QuickLookHelperByHandTest, WithoutAWellFormedFirstMessageItEndsAtOnce)
{
    struct Row {
        const char* name;
        QByteArray input;
    };
    // None of these is a usable hello: empty input, the open URL itself, and a well-formed hello
    // naming a unique name that is not on the bus.
    const std::vector<Row> rows = {
        {"nothing", ""},
        {"a URL first", QByteArray(kOpen) + "\n"},
        {"a hello naming nobody on the bus",
         QuickLookChannel::helloMessage(platform::SealedBox::makeKey(), ":1.999999")},
    };
    for (const Row& row : rows) {
        start(row.input, true);
        EXPECT_TRUE(ended()) << row.name;
        // A refused start is a normal exit, not a crash.
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << row.name;
    }
}

TEST_F(QuickLookHelperByHandTest, ItEndsWhenTheProgramThatStartedItGoes)
{
    // A planted record does not open without the key; it is removed and nothing shows.
    store(kRecordAccount, QString::fromLatin1(QByteArray(64, 'x').toBase64()));
    // Held only by its name, so that disconnecting ends it.
    const QString owner = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "owner").baseService();
    // baseService is the new connection's unique name, which the helper is told to watch; it is
    // empty when the bus could not be reached.
    ASSERT_FALSE(owner.isEmpty());
    start(QuickLookChannel::helloMessage(platform::SealedBox::makeKey(), owner), false);
    // The hello with a fresh key is sent and stdin is left open. After kReady, the planted record,
    // which that key cannot open, must be removed while no window shows.
    ASSERT_TRUE(ready());
    EXPECT_TRUE(waitUntil([] { return !storedItem(kRecordAccount).has_value(); }));
    EXPECT_TRUE(windowsOf(helper.processId()).isEmpty());

    helper.write("not a url at all \x01\n");
    EXPECT_TRUE(ended()) << "a malformed message ends the helper";

    // A second helper with the same owner, so its end below can only come from the owner's
    // connection going away.
    start(QuickLookChannel::helloMessage(platform::SealedBox::makeKey(), owner), false);
    ASSERT_TRUE(ready());
    // Disconnecting the named connection takes its unique name off the bus.
    QDBusConnection::disconnectFromBus("owner");
    EXPECT_TRUE(ended()) << "its owner's connection went";
}

}  // namespace
}  // namespace dt::test::app
