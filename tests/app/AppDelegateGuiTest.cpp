// The quit flow with real accounts on the fake Drive: the diagnostic line, pending actions sent
// before the program ends (and never longer than the time-out), and the copy marker cleared
// from the clipboard at launch and at quit only while the clipboard holds it.

#include "app/core/AppDelegate.h"

#include "tests/app/core/AppCoreFixture.h"
#include "tests/app/core/HandOverLock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

const QString kMarker = QString::fromLatin1(AppStrings::kCopyMarkerPasteboardType);

class AppDelegateTest : public dt::test::app::AppCoreTest {
protected:
    // The account's manager, its root listed so that its items are in the mirror.
    std::shared_ptr<GDatabaseManager> startWithListedAccount()
    {
        startModel();
        auto coordinator = coordinatorOf(ann);
        EXPECT_TRUE(coordinator && waitForListing(*coordinator, "root"));
        return coordinator ? coordinator->databaseManager : nullptr;
    }

    // Runs the quit flow; answers the diagnostic line once the flow let the program end.
    QString quit(AppDelegate& delegate, std::function<void()> onTerminate = {}, int waitMs = 10000)
    {
        ::testing::internal::CaptureStdout();
        terminated = 0;
        const bool atOnce = delegate.applicationShouldTerminate([this, onTerminate] {
            ++terminated;
            if (onTerminate)
                onTerminate();
        });
        EXPECT_EQ(atOnce, terminated == 1) << "the answer tells whether the program could end at once";
        EXPECT_TRUE(waitUntil([&] { return terminated > 0; }, waitMs));
        return QString::fromStdString(::testing::internal::GetCapturedStdout());
    }

    // Launching and quitting remove the preview's record.
    dt::test::app::HandOverLock lock;
    const QString ann = uniqueEmail("ann");
    int terminated = 0;
};

TEST_F(AppDelegateTest, QuitWithoutAccountsEndsAtOnce)
{
    startModel();
    AppDelegate delegate;
    EXPECT_EQ(quit(delegate), "canWeLeave true\n");
}

TEST_F(AppDelegateTest, QuitSendsAPendingRenameBeforeTheProgramEnds)
{
    seedAccount(ann);
    const QString report = addFile(ann, "Report.txt");
    auto manager = startWithListedAccount();
    ASSERT_TRUE(manager);
    server.clearRequestLog();

    // Left in the account's five-second batch, as a rename in the window leaves it.
    manager->renameItem(report, "Summary.txt");
    ASSERT_FALSE(manager->areCachedActionsCompleted());

    AppDelegate delegate;
    QString nameOnDriveAtEnd;
    EXPECT_EQ(quit(delegate, [&] { nameOnDriveAtEnd = server.file(ann, report).value("name").toString(); }),
              "canWeLeave false\n");
    EXPECT_EQ(nameOnDriveAtEnd, "Summary.txt") << "Drive had the rename before the program ended";
    int patches = 0;
    for (const auto& entry : server.requestLog())
        patches += entry.method == "PATCH" && entry.path.endsWith(report);
    EXPECT_EQ(patches, 1);
    spinFor(100);
    EXPECT_EQ(terminated, 1);
}

TEST_F(AppDelegateTest, QuitEndsAfterTheTimeOutWhenDriveDoesNotAnswer)
{
    seedAccount(ann);
    const QString report = addFile(ann, "Report.txt");
    auto manager = startWithListedAccount();
    ASSERT_TRUE(manager);
    // Drive takes a minute over the batch.
    server.injectFault("POST", "^/batch/drive/v3$", fakedrive::Fault{200, "", 10, 60000});
    manager->renameItem(report, "Summary.txt");

    AppDelegate delegate;
    delegate.flushTimeoutMs = 300;
    ::testing::internal::CaptureStdout();
    bool ended = false;
    EXPECT_FALSE(delegate.applicationShouldTerminate([&] { ended = true; }));
    // A second request (Ctrl+Q again, a signal) while the flush runs changes nothing.
    bool secondEnded = false;
    EXPECT_FALSE(delegate.applicationShouldTerminate([&] { secondEnded = true; }));
    EXPECT_TRUE(waitUntil([&] { return ended; }, 15000)) << "the time-out lets the program end";
    EXPECT_EQ(QString::fromStdString(::testing::internal::GetCapturedStdout()), "canWeLeave false\n");
    spinFor(400);
    EXPECT_FALSE(secondEnded);
}

// The clipboard as another program or an earlier copy of ours left it.
void fillClipboard(bool marker, bool text)
{
    auto* mime = new QMimeData;
    if (marker)
        mime->setData(kMarker, QByteArray());
    if (text)
        mime->setText("the user's own text");
    QGuiApplication::clipboard()->setMimeData(mime);
}

TEST(AppDelegateClipboardTest, CopyMarkerIsClearedOnlyWhileTheClipboardHoldsIt)
{
    const dt::test::app::HandOverLock lock;
    struct Row {
        const char* name;
        bool marker, text;
        bool atQuit;
    };
    const std::vector<Row> rows = {
        {"marker left by an earlier run is gone at launch", true, false, false},
        {"a copy of ours with text is gone at launch", true, true, false},
        {"the user's text stays at launch", false, true, false},
        {"marker is gone at quit", true, false, true},
        {"the user's text stays at quit", false, true, true},
    };
    for (const Row& row : rows) {
        fillClipboard(row.marker, row.text);
        AppDelegate delegate;
        if (row.atQuit) {
            ::testing::internal::CaptureStdout();
            bool ended = false;
            delegate.applicationShouldTerminate({}, [&] { ended = true; });
            ::testing::internal::GetCapturedStdout();
            EXPECT_TRUE(ended) << row.name;
        } else {
            delegate.applicationDidFinishLaunching();
        }
        const QMimeData* now = QGuiApplication::clipboard()->mimeData();
        EXPECT_FALSE(now && now->hasFormat(kMarker)) << row.name;
        EXPECT_EQ(now ? now->text() : QString(), row.marker ? QString() : "the user's own text") << row.name;
    }
}

}  // namespace
