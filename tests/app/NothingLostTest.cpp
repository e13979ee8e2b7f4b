// Nothing lost, nothing shown wrong when Drive fails: a fake Drive that refuses connections
// (through its control endpoint, as a trial does it) keeps every edit queued until it answers
// again, and a sign-in Drive no longer takes keeps the rows on show and asks to sign in again.

#include "datalayer/DatabaseErrors.h"
#include "datalayer/Notifications.h"
#include "app/shared/ErrorPageModel.h"
#include "tests/app/core/AppCoreFixture.h"
#include "tests/datalayer/PostedNotifications.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace nothinglost_drive {

using dt::test::waitUntil;

constexpr const char* kControlKey = "nothing-lost";

// Sends a control request to the fake as a trial does with curl; answers the HTTP status.
int control(const fakedrive::FakeDriveServer& server, const QString& what, const QJsonObject& body)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.controlUrl().toString() + what));
    request.setRawHeader("X-Fakedrive-Control", kControlKey);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson());
    const bool finished = waitUntil([&] { return reply->isFinished(); });
    const int status = finished ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    reply->deleteLater();
    return status;
}

// The account's timings in milliseconds instead of seconds.
void quick(GDatabaseManager& manager)
{
    const auto batcher = manager.backEnd()->backendCachingActions();
    batcher->setTimerToWaitBeforeCloudUpdate(0.02);
    batcher->setUserInfoUpdateDelay(0.01);
    batcher->setRetryPolicy({4, std::chrono::milliseconds(20), std::chrono::milliseconds(100)});
    manager.setNewFolderDelay(0);
}

// The codes of the errors posted for the user, in order.
QList<qint64> codesOf(const dt::test::Posted& posted)
{
    QList<qint64> codes;
    for (const auto& notification : posted.notifications)
        codes << notification.object.value<platform::Error>().code;
    return codes;
}

}  // namespace nothinglost_drive

class NothingLostDrive : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        server.enableControl(nothinglost_drive::kControlKey);
    }

    // The account's root as the window shows it.
    std::shared_ptr<CoordinatorModel> showRoot()
    {
        startModel();
        auto coordinator = coordinatorOf(ann);
        EXPECT_TRUE(coordinator && waitForListing(*coordinator, "root"));
        return coordinator;
    }

    const QString ann = uniqueEmail("ann");
};

TEST_F(NothingLostDrive, ConnectionRefusedThenBackEveryEditReachesDrive)
{
    seedAccount(ann);
    const QString report = addFile(ann, "Report.txt");
    const QString draft = addFile(ann, "Old draft.txt");
    const auto coordinator = showRoot();
    ASSERT_TRUE(coordinator);
    const auto manager = coordinator->databaseManager;
    nothinglost_drive::quick(*manager);
    dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);

    ASSERT_EQ(nothinglost_drive::control(server, "refuse", {{"seconds", 600}}), 200);
    ASSERT_TRUE(dt::test::waitUntil([&] { return server.isRefusingConnections(); }));

    const QString folder = manager->createNewFolder("Plans", "root");
    ASSERT_TRUE(dt::test::waitUntil([&] { return !errors.notifications.isEmpty(); })) << "the folder's request was refused";
    manager->renameItem(report, "Summary.txt");
    manager->trashItem(draft);
    const auto batcher = manager->backEnd()->backendCachingActions();
    ASSERT_TRUE(dt::test::waitUntil([&] { return batcher->retriesInARow() >= 2; })) << "the batch was refused, and again";

    // Nothing undone while Drive is away, and the user told once, as when offline.
    EXPECT_EQ(manager->dataFilename(report), "Summary.txt");
    EXPECT_TRUE(manager->data(draft) && manager->data(draft)->trashed);
    EXPECT_TRUE(manager->data(folder).has_value()) << "the new folder stays shown";
    EXPECT_EQ(manager->pendingChangeCount(), 3);
    EXPECT_FALSE(manager->areCachedActionsCompleted());
    EXPECT_EQ(nothinglost_drive::codesOf(errors), QList<qint64>{DatabaseErrors::noNetwork().code});

    server.refuseConnections(0);  // Drive answers again
    ASSERT_TRUE(dt::test::waitUntil([&] {
        return manager->areCachedActionsCompleted() && server.file(ann, report).value("name") == "Summary.txt";
    }));
    EXPECT_TRUE(server.file(ann, draft).value("trashed").toBool());
    QStringList rootNames;
    for (const QString& id : server.childrenOf(ann, server.file(ann, "root").value("id").toString()))
        rootNames << server.file(ann, id).value("name").toString();
    EXPECT_EQ(rootNames.count("Plans"), 1) << "made once";
    EXPECT_FALSE(manager->data(folder).has_value()) << "the placeholder gave way to Drive's folder";
    EXPECT_EQ(manager->dataFilename(report), "Summary.txt");
    EXPECT_EQ(nothinglost_drive::codesOf(errors), QList<qint64>{DatabaseErrors::noNetwork().code});
    EXPECT_EQ(server.checkConsistency(), QString());
}

TEST_F(NothingLostDrive, DriveRefusingTheActionItselfStillUndoesIt)
{
    seedAccount(ann);
    const QString report = addFile(ann, "Report.txt");
    const auto coordinator = showRoot();
    ASSERT_TRUE(coordinator);
    const auto manager = coordinator->databaseManager;
    nothinglost_drive::quick(*manager);
    ASSERT_EQ(nothinglost_drive::control(server, "faults",
                                         {{"method", "PATCH"}, {"path", report}, {"status", 404}, {"reason", "notFound"}}),
              200);
    manager->renameItem(report, "Summary.txt");
    ASSERT_TRUE(dt::test::waitUntil([&] { return manager->areCachedActionsCompleted() && manager->dataFilename(report) == "Report.txt"; }));
    EXPECT_EQ(server.file(ann, report).value("name"), "Report.txt");
}

TEST_F(NothingLostDrive, RevokedSignInKeepsTheRowsAndAsksToSignInAgain)
{
    seedAccount(ann);
    addFile(ann, "Report.txt");
    addFolder(ann, "Projects");
    const auto coordinator = showRoot();
    ASSERT_TRUE(coordinator);
    const auto manager = coordinator->databaseManager;
    ASSERT_EQ(namesShown().size(), 2);

    // An empty page while the account is still on show is the fault.
    bool emptyShown = false;
    QObject::connect(page(), &platform::ObservableModel::changed, page(), [&] {
        const auto current = model().currentCoordinator();
        emptyShown = emptyShown || (current && current->user == ann && namesShown().isEmpty());
    });
    dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);
    ASSERT_EQ(nothinglost_drive::control(server, "revoke", {{"email", ann}}), 200);

    std::optional<QList<GData>> listed;
    std::optional<platform::Error> listingError;
    manager->listFolder(QString("root"), true, [&](QList<GData> items, std::optional<platform::Error> error) {
        listed = items;
        listingError = error;
    });
    coordinator->loadFolder("root", true);  // the window's own refresh

    ASSERT_TRUE(dt::test::waitUntil([&] { return listed.has_value(); }));
    EXPECT_EQ(listed->size(), 2) << "the listing keeps what was listed";
    EXPECT_EQ(listingError, DatabaseErrors::noAccess());
    // Signed out: the account must sign in again, and the banner says why.
    ASSERT_TRUE(dt::test::waitUntil([&] { return model().userModel()->users.isEmpty(); }));
    EXPECT_FALSE(GDatabaseManager::availableUsers().contains(ann));
    EXPECT_TRUE(coordinatorOf(ann) == nullptr);
    ErrorPageModel* banner = model().pageContainerModel()->errorPageModel();
    EXPECT_TRUE(dt::test::waitUntil([&] { return banner->showingOtherError; }));
    EXPECT_EQ(banner->errorMessage, DatabaseErrors::noAccess().message);
    EXPECT_FALSE(emptyShown);
    const QList<qint64> posted = nothinglost_drive::codesOf(errors);
    EXPECT_TRUE(posted.contains(DatabaseErrors::noAccess().code));
    EXPECT_FALSE(posted.contains(DatabaseErrors::otherErrors().code)) << "no bare \"An error occured\"";
}

TEST_F(NothingLostDrive, AccessTokenDriveNoLongerTakesIsRenewedOnceAndTheListingGoesOn)
{
    seedAccount(ann);
    addFile(ann, "Report.txt");
    const auto coordinator = showRoot();
    ASSERT_TRUE(coordinator);
    addFile(ann, "Later.txt");
    server.dropAccessTokens(ann);
    server.clearRequestLog();
    dt::test::Posted errors(Notifications::KQDatabaseBackendErrorRaised);

    std::optional<QList<GData>> listed;
    std::optional<platform::Error> listingError;
    coordinator->databaseManager->listFolder(QString("root"), true,
                                             [&](QList<GData> items, std::optional<platform::Error> error) {
                                                 listed = items;
                                                 listingError = error;
                                             });
    ASSERT_TRUE(dt::test::waitUntil([&] { return listed.has_value(); }));
    EXPECT_EQ(listingError, std::nullopt);
    EXPECT_EQ(listed->size(), 2);
    int renewals = 0;
    QList<bool> listingsAuthorised;
    for (const auto& entry : server.requestLog()) {
        renewals += entry.path == "/token";
        if (entry.method == "GET" && entry.path == "/drive/v3/files")
            listingsAuthorised << !entry.account.isEmpty();
    }
    EXPECT_EQ(renewals, 1);
    EXPECT_EQ(listingsAuthorised, (QList<bool>{false, true})) << "refused once, then sent with the new token";
    EXPECT_TRUE(errors.notifications.isEmpty());
    EXPECT_TRUE(GDatabaseManager::availableUsers().contains(ann)) << "still signed in";
}
