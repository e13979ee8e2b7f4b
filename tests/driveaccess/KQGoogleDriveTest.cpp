// KQGoogleDrive's listings against the loopback fake Drive: the queries and masks it
// sends, paging, a failed page, search escaping, the short lists and scope coverage.

#include "driveaccess/KQGoogleDrive.h"
#include "googleapi/DriveError.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include "TestSupport.h"

#include <QJsonArray>
#include <algorithm>
#include <QThread>
#include <QUrlQuery>

#include <thread>

#include <gtest/gtest.h>

#include "tests/googleapi/FixedAuthorizer.h"

using namespace std::chrono_literals;

namespace {

// Each test gets a new loopback fake Drive from SetUp, holding one account and a token issued by
// that server, plus a KQGoogleDrive that reaches the server through a static session granting both
// requested scopes. Tests add folders and files straight on the server, call a drive method, and
// capture the answer in a Listing. They then read the server's request log back and check the
// exact query parameters that were sent. Faults injected on the server delay or fail chosen
// requests to exercise paging errors, empty failure answers and a drive released mid-listing.
const QString kDriveScope = QStringLiteral("https://www.googleapis.com/auth/drive");

using dt::test::StaticSession;

// Counts completion calls and keeps only the last items and error, so a test can check that a
// request was answered exactly once.
struct Listing {
    int calls = 0;
    QList<KQItemDictionary> items;
    std::optional<platform::Error> error;

    KQGoogleDrive::ItemsCompletion completion()
    {
        // The completion captures this, so the Listing must stay at the same address until the
        // request answers.
        return [this](QList<KQItemDictionary> i, std::optional<platform::Error> e) {
            ++calls;
            items = std::move(i);
            error = std::move(e);
        };
    }
};

class KQGoogleDriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp makes gtest skip the test body, so no test runs against a
        // server that is not listening.
        ASSERT_TRUE(server.listen());
        server.addAccount(email);
        token = server.issueAccessToken(email);
        // The drive requests the drive scope plus the bare word email, and the session below
        // grants both as one space-separated string; the scope test shows what grants are
        // accepted.
        drive = KQGoogleDrive::create({kDriveScope, "email"}, googleapi::Endpoints::loopback(server.baseUrl()));
        drive->setAuthorization(std::make_shared<StaticSession>(token, kDriveScope + " email"));
        ASSERT_TRUE(drive->isServiceActive());
        // A small retry policy with millisecond delays keeps the tests that hit injected faults
        // quick.
        drive->service()->setRetryPolicy(googleapi::RetryPolicy{2, 5ms, 10ms});
    }

    QString addFolder(const QString& name, const QString& parent = "root")
    {
        return server.addFile(email, QJsonObject{{"name", name},
                                                 {"mimeType", "application/vnd.google-apps.folder"},
                                                 {"parents", QJsonArray{parent}}});
    }
    QString addFile(const QString& name, const QString& parent, QJsonObject extra = {})
    {
        // Extra fields such as trashed or starred pass through unchanged. The mime type defaults
        // to text/plain unless the caller set one, and name and parents are always overwritten.
        extra.insert("name", name);
        extra.insert("mimeType", extra.value("mimeType").toString("text/plain"));
        extra.insert("parents", QJsonArray{parent});
        return server.addFile(email, extra);
    }

    // Only GET requests whose path ends with the files collection count, so about and root
    // requests such as /drive/v3/files/root are left out.
    QList<QUrlQuery> listRequests() const
    {
        QList<QUrlQuery> requests;
        for (const auto& entry : server.requestLog()) {
            if (entry.method == "GET" && entry.path.endsWith("/drive/v3/files"))
                requests.append(QUrlQuery(entry.rawQuery));
        }
        return requests;
    }

    static QString param(const QUrlQuery& query, const QString& name)
    {
        // Full decoding lets a percent-encoded value, such as a search term containing + or &,
        // compare equal to its plain text.
        return query.queryItemValue(name, QUrl::FullyDecoded);
    }

    // Generous: a loaded machine under the sanitizers is slow, and this only guards a hang.
    void wait(const Listing& listing, int timeoutMs = 120000)
    {
        // After the first answer the event loop runs a little longer, so a second, duplicate
        // completion would be caught by the check of exactly one call.
        ASSERT_TRUE(dt::test::waitUntil([&] { return listing.calls > 0; }, timeoutMs));
        dt::test::spinFor(30);
        EXPECT_EQ(listing.calls, 1);
    }

    const QString email = QStringLiteral("ann@example.com");
    fakedrive::FakeDriveServer server;
    QString token;
    std::shared_ptr<KQGoogleDrive> drive;
};

TEST_F(KQGoogleDriveTest, FolderListingsSendTheirQueryAndGiveTheirParent)
{
    const QString folder = addFolder("Projects");
    addFile("in-folder.txt", folder);
    addFile("at-root.txt", "root");

    struct Row {
        const char* name;
        std::optional<QString> folder;
        QString q;
        QString parent;
    };
    // Both root forms include trashed items in their query, while the other listings exclude them.
    // The shared-with-me pseudo-folder is sent as a query of its own but still comes back as the
    // parent.
    const std::vector<Row> rows{
        {"no folder is the root", std::nullopt, "'root' in parents or trashed=true", "root"},
        {"root", QString("root"), "'root' in parents or trashed=true", "root"},
        {"shared with me", QString("shared-with-me"), "sharedWithMe and trashed=false", "shared-with-me"},
        {"a folder", folder, "'" + folder + "' in parents and trashed=false", folder},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The log is shared across rows, so it is cleared before each row to leave only that row's
        // request.
        server.clearRequestLog();
        Listing listing;
        drive->fetchFileList(row.folder, listing.completion());
        wait(listing);
        EXPECT_FALSE(listing.error);
        const auto requests = listRequests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(param(requests[0], "q"), row.q);
        EXPECT_EQ(param(requests[0], "pageSize"), "1000");
        EXPECT_EQ(param(requests[0], "supportsAllDrives"), "true");
        EXPECT_EQ(param(requests[0], "includeItemsFromAllDrives"), "true");
        // Root listings ask for the field mask that includes parents; other listings do not, since
        // the folder asked for is given as every item's parent.
        const bool rootListing = !row.folder || *row.folder == "root";
        EXPECT_EQ(param(requests[0], "fields"),
                  QString(rootListing ? KQGoogleDrive::listingFieldsWithParents : KQGoogleDrive::listingFields));
        // Two files fit in one page, so no continuation token is ever sent.
        EXPECT_FALSE(requests[0].hasQueryItem("pageToken"));
        for (const auto& item : listing.items)
            EXPECT_EQ(item.parentFolderID, row.parent);
    }
}

TEST_F(KQGoogleDriveTest, TrashedItemsOfTheRootListingKeepTheirOwnParentOnceTheRootIsKnown)
{
    // Reads the server's own identifier behind the root alias, to hand to setRootID below.
    const QString rootID = server.file(email, "root").value("id").toString();
    const QString folder = addFolder("Projects");
    const QString inFolder = addFile("old.txt", folder, QJsonObject{{"trashed", true}});
    const QString atRoot = addFile("gone.txt", "root", QJsonObject{{"trashed", true}});
    const QString live = addFile("live.txt", "root");

    struct Row {
        const char* name;
        std::optional<QString> knownRoot;
        QMap<QString, QString> parents;
    };
    // With the root known, items report their own parent and the real root identifier reads back
    // as root; without it, every item in the root listing reports root.
    const std::vector<Row> rows{
        {"root known: trashed items keep their folder, the root's own read as root", rootID,
         {{inFolder, folder}, {atRoot, "root"}, {live, "root"}, {folder, "root"}}},
        {"root unknown: everything files under root, as before", std::nullopt,
         {{inFolder, "root"}, {atRoot, "root"}, {live, "root"}, {folder, "root"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same drive serves both rows, so the known root set here carries into the listing
        // that follows.
        drive->setRootID(row.knownRoot);
        Listing listing;
        drive->fetchFileList(std::nullopt, listing.completion());
        wait(listing);
        ASSERT_FALSE(listing.error);
        QMap<QString, QString> parents;
        for (const auto& item : listing.items)
            parents.insert(item.identifier.value_or(QString()), item.parentFolderID.value_or(QString()));
        EXPECT_EQ(parents, row.parents);
    }
}

TEST_F(KQGoogleDriveTest, LargeFolderComesInOrderedPagesOfAThousand)
{
    const QString folder = addFolder("Big");
    // Names are zero-padded to four digits so name order matches number order, e.g. file-0009
    // sorts before file-0010. At 1000 per page, 2500 files take three requests of 1000, 1000 and
    // 500.
    for (int i = 0; i < 2500; ++i)
        addFile(QStringLiteral("file-%1.txt").arg(i, 4, 10, QChar('0')), folder);

    Listing listing;
    drive->fetchFileList(folder, listing.completion());
    wait(listing, 240000);
    EXPECT_FALSE(listing.error);
    ASSERT_EQ(listing.items.size(), 2500);

    const auto requests = listRequests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_FALSE(requests[0].hasQueryItem("pageToken"));
    EXPECT_TRUE(requests[1].hasQueryItem("pageToken"));
    EXPECT_TRUE(requests[2].hasQueryItem("pageToken"));
    // Drive's default order here is by name: pages in order, each page in the answer's order.
    for (int i = 0; i < 2500; ++i)
        ASSERT_EQ(listing.items[i].filename, QStringLiteral("file-%1.txt").arg(i, 4, 10, QChar('0'))) << i;
}

TEST_F(KQGoogleDriveTest, FailedSecondPageEndsWithTheFirstPageAndTheError)
{
    const QString folder = addFolder("Big");
    // Names are left unpadded here because only counts are checked.
    for (int i = 0; i < 2500; ++i)
        addFile(QStringLiteral("file-%1.txt").arg(i), folder);

    // Hold the first page back long enough to arm a failure for the second.
    server.injectFault("GET", "/drive/v3/files", fakedrive::Fault{200, "", 1, 1000});
    Listing listing;
    drive->fetchFileList(folder, listing.completion());
    // Waiting until the first request is logged, while its answer is held back, makes the one-shot
    // 404 below land on the second page request rather than the first.
    ASSERT_TRUE(dt::test::waitUntil([&] { return listRequests().size() == 1; }, 60000));
    server.injectFault("GET", "/drive/v3/files", fakedrive::Fault{404, "notFound", 1});
    wait(listing, 240000);
    // The extra spin gives any retry or third page time to show up. Exactly two requests means the
    // 404 was not retried and paging stopped.
    dt::test::spinFor(100);

    ASSERT_TRUE(listing.error);
    EXPECT_EQ(listing.error->code, 404);
    // The items from the first page are delivered together with the error, not dropped.
    EXPECT_EQ(listing.items.size(), 1000);
    EXPECT_EQ(listRequests().size(), 2);
}

TEST_F(KQGoogleDriveTest, SearchEscapesQuotesAndBackslashes)
{
    const QString folder = addFolder("Inbox");
    addFile("Bob's notes.txt", folder);
    addFile("plain.txt", "root");

    struct Row {
        const char* name;
        QString term;
        QString escaped;
    };
    // Backslashes are doubled before quotes are escaped, so typing a\' yields a\\\' and the typed
    // backslash cannot escape the closing quote. Plus and ampersand must decode back unchanged, so
    // neither is lost or splits the query string.
    const std::vector<Row> rows{
        {"single quote", "Bob's", "Bob\\'s"},
        {"backslash cannot end the string", "a\\' or name contains '", "a\\\\\\' or name contains \\'"},
        {"plus and ampersand survive the address", "C++ & co", "C++ & co"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.clearRequestLog();
        Listing listing;
        drive->searchFile(row.term, listing.completion());
        wait(listing);
        const auto requests = listRequests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(param(requests[0], "q"),
                  "name contains '" + row.escaped + "' or fullText contains '" + row.escaped + "'");
        // Search results can come from any folder, so search asks for the mask with parents.
        EXPECT_EQ(param(requests[0], "fields"), QString(KQGoogleDrive::listingFieldsWithParents));
    }

    // The fake Drive reads the escaped term back as the user typed it.
    Listing listing;
    drive->searchFile("Bob's", listing.completion());
    wait(listing);
    EXPECT_FALSE(listing.error);
    ASSERT_EQ(listing.items.size(), 1);
    EXPECT_EQ(listing.items[0].filename, "Bob's notes.txt");
    // The parent comes from the item's own parents, not from the folder that was listed.
    EXPECT_EQ(listing.items[0].parentFolderID, folder);
}

TEST_F(KQGoogleDriveTest, ShortListsAskForOnePageOfTen)
{
    // With a fixed clock the recent query is predictable: its expected cut-off is fourteen days
    // before the clock, with minutes and seconds dropped.
    drive->setClock([] { return QDateTime(QDate(2024, 5, 20), QTime(13, 47, 12), Qt::UTC); });
    // Twelve starred files are more than the page size of ten, so the size check below shows the
    // cap holds.
    for (int i = 0; i < 12; ++i)
        addFile(QStringLiteral("starred-%1.txt").arg(i), "root", QJsonObject{{"starred", true}});

    using Call = void (KQGoogleDrive::*)(KQGoogleDrive::ItemsCompletion);
    struct Row {
        const char* name;
        Call call;
        QString q;
    };
    // The recent list keeps folders, while the starred and shared lists exclude them by mime type.
    const std::vector<Row> rows{
        {"recent", &KQGoogleDrive::searchFileRecent, "viewedByMeTime > '2024-05-06T13:00:00' and trashed = false"},
        {"starred", &KQGoogleDrive::searchFileStarred,
         "starred = true and mimeType != 'application/vnd.google-apps.folder' and trashed = false"},
        {"shared", &KQGoogleDrive::searchFileShared,
         "(not 'me' in owners) and mimeType != 'application/vnd.google-apps.folder' and trashed = false"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.clearRequestLog();
        Listing listing;
        (drive.get()->*row.call)(listing.completion());
        wait(listing);
        EXPECT_FALSE(listing.error);
        const auto requests = listRequests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(param(requests[0], "q"), row.q);
        EXPECT_EQ(param(requests[0], "pageSize"), "10");
        EXPECT_EQ(param(requests[0], "orderBy"), "viewedByMeTime desc");
        EXPECT_EQ(param(requests[0], "fields"), QString(KQGoogleDrive::listingFieldsWithParents));
        // Only one request is sent, so at most ten items arrive and no follow-up page is fetched.
        EXPECT_LE(listing.items.size(), 10);
    }
}

TEST_F(KQGoogleDriveTest, ShortListFailureAnswersEmptyWithTheError)
{
    addFile("s.txt", "root", QJsonObject{{"starred", true}});
    // The one-shot 400 meets the only request. The short list then answers with an empty list and
    // the error, without any partial items.
    server.injectFault("GET", "/drive/v3/files", fakedrive::Fault{400, "badRequest", 1});
    Listing listing;
    drive->searchFileStarred(listing.completion());
    wait(listing);
    ASSERT_TRUE(listing.error);
    EXPECT_EQ(listing.error->code, 400);
    EXPECT_TRUE(listing.items.isEmpty());
}

TEST_F(KQGoogleDriveTest, SessionMustCoverTheRequestedGoogleScopes)
{
    // This drive is never given the fixture's session, and each row's setAuthorization replaces
    // the previous row's session.
    auto fresh = KQGoogleDrive::create({kDriveScope, "email"}, googleapi::Endpoints::loopback(server.baseUrl()));
    struct Row {
        const char* name;
        std::shared_ptr<googleapi::SignInSession> session;
        bool active;
    };
    // Only full scope addresses are checked against the grant: the bare word email may be missing,
    // and a longer scope that starts with the drive scope does not count as the drive scope.
    const std::vector<Row> rows{
        {"only email is refused", std::make_shared<StaticSession>(token, "email"), false},
        {"drive and email are accepted", std::make_shared<StaticSession>(token, "email " + kDriveScope), true},
        {"no session drops the service", nullptr, false},
        {"drive alone suffices: bare words are not checked", std::make_shared<StaticSession>(token, kDriveScope), true},
        {"a prefix of the drive scope is not the scope",
         std::make_shared<StaticSession>(token, kDriveScope + ".readonly email"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh->setAuthorization(row.session);
        EXPECT_EQ(fresh->isServiceActive(), row.active);
        // An access token is exposed exactly when the service is active.
        EXPECT_EQ(fresh->accessToken().has_value(), row.active);
    }

    // Without a service nothing is sent, and every request still answers, with the error:
    // a listing left unanswered would keep its loading page up for good.
    fresh->setAuthorization(nullptr);
    server.clearRequestLog();
    // The vector is sized before any completion is made, so no reallocation moves a Listing that a
    // completion points at.
    std::vector<Listing> listings(4);
    fresh->fetchFileList(std::nullopt, listings[0].completion());
    fresh->searchFile("x", listings[1].completion());
    fresh->searchFileRecent(listings[2].completion());
    fresh->searchFileStarred(listings[3].completion());
    std::vector<std::optional<platform::Error>> others;
    fresh->getAboutInfo([&](QVariantMap, std::optional<platform::Error> e) { others.push_back(e); });
    fresh->getRootID([&](QMap<QString, std::optional<QString>>, std::optional<platform::Error> e) { others.push_back(e); });
    // Each call must answer even though no request leaves the drive.
    ASSERT_TRUE(dt::test::waitUntil([&] {
        return others.size() == 2 && std::all_of(listings.begin(), listings.end(), [](const Listing& l) { return l.calls > 0; });
    })) << "every request answers without a service";
    for (const Listing& listing : listings) {
        EXPECT_EQ(listing.calls, 1);
        EXPECT_EQ(listing.error, KQGoogleDrive::errorNotAuthorizedProperly());
    }
    ASSERT_EQ(others.size(), 2u);
    for (const auto& error : others)
        EXPECT_EQ(error, KQGoogleDrive::errorNotAuthorizedProperly());
    // None of the six calls reached the server.
    EXPECT_TRUE(server.requestLog().isEmpty());
    // Pins the exact error value, so callers can compare against it.
    EXPECT_EQ(KQGoogleDrive::errorNotAuthorizedProperly(),
              (platform::Error{"AuthenticationError", -100, QString(), {}}));
}

TEST_F(KQGoogleDriveTest, AboutRootIdentifierAndStartPageToken)
{
    QVariantMap about;
    bool aboutDone = false;
    // The about, root and start-token requests run at the same time, and the wait below covers all
    // three.
    drive->getAboutInfo([&](QVariantMap a, std::optional<platform::Error> error) {
        aboutDone = true;
        EXPECT_FALSE(error);
        about = a;
    });
    QMap<QString, std::optional<QString>> root;
    bool rootDone = false;
    drive->getRootID([&](auto r, auto error) {
        rootDone = true;
        EXPECT_FALSE(error);
        root = r;
    });
    drive->fetchStartPageToken();
    ASSERT_TRUE(dt::test::waitUntil([&] { return aboutDone && rootDone && drive->lastToken().has_value(); }, 60000));

    // The storage limit is asserted to arrive as a 64-bit integer.
    EXPECT_EQ(about.value("limit").typeId(), QMetaType::LongLong);
    EXPECT_TRUE(about.contains("usage"));
    EXPECT_FALSE(about.value("permissionId").toString().isEmpty());
    ASSERT_TRUE(root.contains("rootID"));
    EXPECT_EQ(root.value("rootID"), server.file(email, "root").value("id").toString());
    EXPECT_FALSE(drive->rootID());  // the answer is not kept

    // A failed root request answers an empty map with the error.
    server.injectFault("GET", "/drive/v3/files/root", fakedrive::Fault{404, "notFound", 1});
    rootDone = false;
    std::optional<platform::Error> rootError;
    drive->getRootID([&](auto r, auto error) {
        rootDone = true;
        root = r;
        rootError = error;
    });
    ASSERT_TRUE(dt::test::waitUntil([&] { return rootDone; }, 60000));
    EXPECT_TRUE(root.isEmpty());
    ASSERT_TRUE(rootError);
    EXPECT_EQ(rootError->code, 404);
}

TEST_F(KQGoogleDriveTest, WorkerThreadCallsCompleteOnTheMainThread)
{
    const QString folder = addFolder("Big");
    for (int i = 0; i < 1200; ++i)
        addFile(QStringLiteral("f%1").arg(i), folder);

    // As the facade does: authorise and list from a worker, on a drive with no service yet.
    auto fresh = KQGoogleDrive::create({kDriveScope, "email"}, googleapi::Endpoints::loopback(server.baseUrl()));
    Listing listing;
    QThread* completionThread = nullptr;
    // The worker sets the session and starts the listing, then exits. Joining it before waiting
    // means the completion cannot run on the worker. With 1200 files the second page is requested
    // after the worker is gone.
    std::thread worker([&] {
        fresh->setAuthorization(std::make_shared<StaticSession>(token, kDriveScope + " email"));
        fresh->fetchFileList(folder, [&](QList<KQItemDictionary> items, std::optional<platform::Error> error) {
            completionThread = QThread::currentThread();
            listing.completion()(std::move(items), std::move(error));
        });
    });
    worker.join();
    wait(listing);
    EXPECT_FALSE(listing.error);
    EXPECT_EQ(listing.items.size(), 1200);
    // The completion is delivered on the application's main thread.
    EXPECT_EQ(completionThread, QCoreApplication::instance()->thread());
}

TEST_F(KQGoogleDriveTest, ReleasedDriveStopsItsListingSilently)
{
    const QString folder = addFolder("Big");
    for (int i = 0; i < 1500; ++i)
        addFile(QStringLiteral("f%1").arg(i), folder);
    // The first page is held back briefly, so the drive is released while that request is still
    // pending.
    server.injectFault("GET", "/drive/v3/files", fakedrive::Fault{200, "", 1, 200});
    Listing listing;
    drive->fetchFileList(folder, listing.completion());
    // Releases the fixture's reference to the drive right after the listing starts.
    drive.reset();
    ASSERT_TRUE(dt::test::waitUntil([&] { return listRequests().size() == 1; }, 60000));
    // 1500 files need two pages. No completion and no second request means the listing stopped
    // after the first page without answering.
    dt::test::spinFor(1000);
    EXPECT_EQ(listing.calls, 0);
    EXPECT_EQ(listRequests().size(), 1);
}

}  // namespace
