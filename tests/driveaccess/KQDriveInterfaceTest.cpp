// The per-account facade against the fake Drive and the real account store: each request
// carries its own account's token even when accounts overlap, accounts without a usable
// authorisation get -100 without a request, renewed tokens reach the store.

#include "driveaccess/KQDriveInterface.h"

#include "tests/driveaccess/KQDriveInterfaceFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using dt::test::waitUntil;

namespace {

struct Listing {
    std::atomic<int> calls{0};
    // Listing keeps what one completion delivered. calls counts deliveries and is atomic because
    // waitUntil polls it. items and error hold the last delivery, and onMainThread records whether
    // it ran on the application's thread.
    QList<KQItemDictionary> items;
    std::optional<platform::Error> error;
    bool onMainThread = false;

    // The closure captures this, so the Listing must outlive the request. The tests keep them in
    // unique_ptr vectors, or on the stack, until calls has moved.
    KQDriveInterface::ItemsCompletion completion()
    {
        return [this](QList<KQItemDictionary> i, std::optional<platform::Error> e) {
            items = std::move(i);
            error = std::move(e);
            onMainThread = QThread::currentThread() == qApp->thread();
            ++calls;
        };
    }
};

// Sorting makes the comparison independent of the order the fake Drive lists files in. An item
// without a filename adds an empty string instead of being skipped, so a missing name still shows
// up as a mismatch.
QStringList namesOf(const QList<KQItemDictionary>& items)
{
    QStringList names;
    for (const auto& item : items)
        names << item.filename.value_or(QString());
    names.sort();
    return names;
}

class KQDriveInterfaceTest : public dt::test::drive::DriveAccountsTest {
protected:
    void SetUp() override
    {
        DriveAccountsTest::SetUp();
        // The facade is built over the fixture's store and endpoints after the base SetUp, so each
        // test starts with a facade that has no accounts installed.
        facade = KQDriveInterface::create(store(), endpoints());
    }

    std::shared_ptr<KQDriveInterface> facade;
    const QString ann = QStringLiteral("ann@example.com");
    const QString bob = QStringLiteral("bob@example.com");
};

TEST_F(KQDriveInterfaceTest, OverlappingAccountsEachSendTheirOwnToken)
{
    seedAccount(ann);
    seedAccount(bob);
    addFile(ann, "ann-1.txt");
    addFile(ann, "ann-2.txt");
    addFile(bob, "bob-1.txt");

    // Interleaved, all in flight at once on one facade.
    constexpr int rounds = 4;
    // Each Listing sits behind a unique_ptr so its address stays fixed while the vector grows; the
    // completions hold that address.
    std::vector<std::unique_ptr<Listing>> annListings, bobListings;
    for (int i = 0; i < rounds; ++i) {
        annListings.push_back(std::make_unique<Listing>());
        bobListings.push_back(std::make_unique<Listing>());
        // Requests for ann and bob alternate and none waits for the one before. With rounds=4,
        // eight listings over two accounts are in flight on one facade at once.
        facade->listFile(ann, std::nullopt, annListings.back()->completion());
        facade->listFile(bob, std::nullopt, bobListings.back()->completion());
    }
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < rounds; ++i) {
            if (annListings[i]->calls == 0 || bobListings[i]->calls == 0)
                return false;
        }
        return true;
    }));
    // Spinning after every completion has fired gives a duplicate delivery time to arrive, so the
    // calls==1 checks below catch a completion invoked twice.
    dt::test::spinFor(30);
    for (int i = 0; i < rounds; ++i) {
        EXPECT_EQ(annListings[i]->calls, 1);
        EXPECT_EQ(annListings[i]->error, std::nullopt);
        EXPECT_EQ(namesOf(annListings[i]->items), (QStringList{"ann-1.txt", "ann-2.txt"}));
        EXPECT_TRUE(annListings[i]->onMainThread);
        EXPECT_EQ(bobListings[i]->calls, 1);
        EXPECT_EQ(namesOf(bobListings[i]->items), (QStringList{"bob-1.txt"}));
    }

    int annRequests = 0, bobRequests = 0;
    // Only file listing requests are counted. With rounds=4, each account must show exactly 4
    // authorised listings, one per call, so no request went out under the other account's token.
    for (const auto& entry : server.requestLog()) {
        if (!entry.path.endsWith("/drive/v3/files"))
            continue;
        ASSERT_TRUE(entry.authorized);
        annRequests += entry.account == ann;
        bobRequests += entry.account == bob;
    }
    EXPECT_EQ(annRequests, rounds);
    EXPECT_EQ(bobRequests, rounds);
    // Each account is served by its own drive object.
    EXPECT_NE(facade->driveForUser(ann), facade->driveForUser(bob));
}

TEST_F(KQDriveInterfaceTest, AccountIsInstalledOnceAndAnsweredOnlyForItself)
{
    seedAccount(ann);
    Listing first, second;
    // The first listing installs ann's session from the store. The second must reuse it, which the
    // pointer comparison on serviceAuth then checks.
    facade->listFile(ann, std::nullopt, first.completion());
    ASSERT_TRUE(waitUntil([&] { return first.calls == 1; }));
    const auto session = facade->driveForUser(ann)->serviceAuth();
    ASSERT_NE(session, nullptr);
    facade->listFile(ann, std::nullopt, second.completion());
    ASSERT_TRUE(waitUntil([&] { return second.calls == 1; }));
    // The same session: the store was not asked again.
    EXPECT_EQ(facade->driveForUser(ann)->serviceAuth(), session);

    // ann was the account last used. bob was never seeded or used, so both the token and the
    // expiry queries answer nullopt.
    EXPECT_EQ(facade->lastGoo()->email, ann);
    EXPECT_EQ(facade->getTokenForUser(ann), session->lastAccessToken());
    EXPECT_EQ(facade->getTokenForUser(bob), std::nullopt);
    EXPECT_EQ(facade->isTokenExpired(bob), std::nullopt);
}

TEST_F(KQDriveInterfaceTest, AccountWithoutUsableAuthorisationGetsMinus100AndNoRequest)
{
    // nobody is never seeded, so every call below must end in the facade before any request
    // leaves.
    const QString nobody = QStringLiteral("nobody@example.com");
    // The streamed transfers aim at a file inside this real directory. The final isEmpty check
    // shows that neither of them created it.
    QTemporaryDir unwritten;
    struct Row {
        const char* name;
        // Each row runs one facade method. It then reports through done whether the value received
        // is the expected empty one, together with the error it got.
        std::function<void(std::function<void(bool presentValue, std::optional<platform::Error>)>)> call;
    };
    const std::vector<Row> rows{
        {"listing gives an empty list",
         [&](auto done) { facade->listFile(nobody, std::nullopt, [done](auto items, auto e) { done(items.isEmpty(), e); }); }},
        {"about gives an empty dictionary",
         [&](auto done) { facade->getAboutInfo(nobody, [done](auto about, auto e) { done(about.isEmpty(), e); }); }},
        {"folder creation gives an empty dictionary, present",
         [&](auto done) {
             // For createFolder and makeAlias the optional item must be present and empty, not
             // absent; item && item->isEmpty() demands both.
             facade->createFolder("x", "root", nobody, [done](auto item, auto e) { done(item && item->isEmpty(), e); });
         }},
        {"alias gives an empty dictionary, present",
         [&](auto done) {
             facade->makeAlias("f", "x", "root", nobody, [done](auto item, auto e) { done(item && item->isEmpty(), e); });
         }},
        {"download gives absent bytes",
         [&](auto done) {
             facade->downloadFileID("f", 1, platform::Progress::create(), nobody,
                                    [done](auto data, auto e) { done(!data.has_value(), e); });
         }},
        {"streamed download gives no file",
         [&](auto done) {
             facade->downloadFileID("f", 1, platform::Progress::create(), nobody, unwritten.filePath("f"),
                                    [done](auto path, auto e) { done(!path.has_value(), e); });
         }},
        {"streamed export gives no file",
         [&](auto done) {
             facade->exportFileID("f", "application/pdf", platform::Progress::create(), nobody,
                                  unwritten.filePath("f"), [done](auto path, auto e) { done(!path.has_value(), e); });
         }},
        {"batch gives false",
         [&](auto done) {
             facade->performBatchActions({}, std::nullopt, nobody, [done](bool sent, auto e, auto) { done(!sent, e); });
         }},
        {"upload gives an empty map and an empty dictionary",
         [&](auto done) {
             // A null source is passed, since the upload must fail before any transfer starts.
             facade->uploadFile(nullptr, "text/plain", platform::Progress::create(), nobody,
                                [done](auto map, auto item, auto e) {
                                    done(map && map->isEmpty() && item && item->isEmpty(), e);
                                });
         }},
    };
    // Each row waits for its own completion before the next starts, so the error checked always
    // belongs to that row.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<bool> called{false};
        bool expected = false;
        std::optional<platform::Error> error;
        row.call([&](bool presentValue, std::optional<platform::Error> e) {
            expected = presentValue;
            error = e;
            called = true;
        });
        ASSERT_TRUE(waitUntil([&] { return called.load(); }));
        EXPECT_TRUE(expected);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain, "AuthenticationError");
        EXPECT_EQ(error->code, -100);
    }
    // After all nine rows, an empty request log shows none reached the fake server. lastGoo stays
    // unset because no account was ever used.
    EXPECT_TRUE(server.requestLog().isEmpty());
    EXPECT_FALSE(facade->lastGoo().has_value());
    EXPECT_TRUE(QDir(unwritten.path()).isEmpty());
}

TEST_F(KQDriveInterfaceTest, RenewedTokenIsStoredBeforeTheCallerHears)
{
    // 30 s left is inside the session's minute: the request renews it first.
    auto state = seedAccount(ann, 30);
    // oldToken is read before the request, so the inequality after completion proves a renewal
    // happened.
    const QString oldToken = state->lastTokenResponse().accessToken;
    std::optional<QString> facadeTokenAtCompletion;
    Listing listing;
    auto inner = listing.completion();
    // The wrapper reads the facade's token first thing inside the completion. This shows the
    // renewed token was already recorded when the caller was told.
    facade->listFile(ann, std::nullopt, [&, inner](QList<KQItemDictionary> items, std::optional<platform::Error> e) {
        facadeTokenAtCompletion = facade->lastGooAccessToken();
        inner(std::move(items), std::move(e));
    });
    ASSERT_TRUE(waitUntil([&] { return listing.calls == 1; }));
    EXPECT_EQ(listing.error, std::nullopt);
    ASSERT_TRUE(facadeTokenAtCompletion.has_value());
    EXPECT_NE(*facadeTokenAtCompletion, oldToken);
    // getTokenForUser and lastGooAccessToken must agree on the renewed value.
    EXPECT_EQ(facadeTokenAtCompletion, facade->getTokenForUser(ann));

    // The store writes the keychain and makes the account active.
    ASSERT_TRUE(waitUntil([&] {
        // The store writes asynchronously, so the stored state is polled until its access token
        // equals the renewed one.
        auto stored = storedState(ann);
        return stored && stored->lastTokenResponse().accessToken == *facadeTokenAtCompletion;
    }));
    // The active account is a separate asynchronous effect and is polled on its own before its
    // email is checked.
    ASSERT_TRUE(waitUntil([&] { return users->activeUser().has_value(); }));
    EXPECT_EQ(users->activeUser()->email, ann);
}

TEST_F(KQDriveInterfaceTest, StreamedTransfersRenewTheTokenBeforeTheCallerHears)
{
    // Each row gives the account, the Drive file's type, how to start the transfer and how to
    // judge the bytes written.
    struct Row {
        const char* name;
        QString email;
        QString mimeType;  // of the Drive file
        std::function<void(const QString& fileID, const QString& toFile, KQDriveInterface::FileCompletion)> start;
        std::function<bool(const QByteArray&)> written;
    };
    const std::vector<Row> rows{
        {"download", ann, "text/plain",
         [&](const QString& fileID, const QString& toFile, auto done) {
             facade->downloadFileID(fileID, 7, platform::Progress::create(), ann, toFile, done);
         },
         [](const QByteArray& bytes) { return bytes == "payload"; }},
        {"export", bob, "application/vnd.google-apps.document",
         [&](const QString& fileID, const QString& toFile, auto done) {
             // bob's file is a Google Docs document exported as PDF, so the written bytes must
             // begin with "%PDF".
             facade->exportFileID(fileID, "application/pdf", platform::Progress::create(), bob, toFile, done);
         },
         [](const QByteArray& bytes) { return bytes.startsWith("%PDF"); }},
    };
    QTemporaryDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // 30 s left is inside the session's minute: the request renews it first.
        const QString oldToken = seedAccount(row.email, 30)->lastTokenResponse().accessToken;
        const QString fileID = server.addFile(
            row.email, QJsonObject{{"name", "a"}, {"mimeType", row.mimeType}, {"parents", QJsonArray{"root"}}});
        // Only the plain-text file gets stored content. The exported document has none set here,
        // and its check relies on the export output alone.
        if (row.mimeType == "text/plain")
            server.setContent(row.email, fileID, "payload");
        const QString toFile = dir.filePath(row.name);
        std::atomic<bool> done{false};
        std::optional<QString> path, tokenAtCompletion;
        std::optional<platform::Error> error;
        row.start(fileID, toFile, [&](std::optional<QString> p, std::optional<platform::Error> e) {
            // As in the listing test, the token is read inside the completion, before the caller's
            // own work, so it must already be the renewed one.
            tokenAtCompletion = facade->lastGooAccessToken();
            path = std::move(p);
            error = std::move(e);
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done.load(); }));
        EXPECT_EQ(error, std::nullopt);
        // The path handed back must be the requested destination itself.
        EXPECT_EQ(path, toFile);
        QFile file(toFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(row.written(file.readAll()));
        ASSERT_TRUE(tokenAtCompletion.has_value());
        EXPECT_NE(*tokenAtCompletion, oldToken);
        EXPECT_EQ(tokenAtCompletion, facade->getTokenForUser(row.email));
    }
}

TEST_F(KQDriveInterfaceTest, UnchangedTokenLeavesTheStoreAlone)
{
    seedAccount(ann);
    Listing listing;
    facade->listFile(ann, std::nullopt, listing.completion());
    ASSERT_TRUE(waitUntil([&] { return listing.calls == 1; }));
    // The 50 ms wait leaves room for any asynchronous store write. No account becoming active
    // shows that a token that was not renewed was not written back.
    dt::test::spinFor(50);
    EXPECT_FALSE(users->activeUser().has_value());
}

TEST_F(KQDriveInterfaceTest, TokenExpiryIsJudgedWithAMinuteToSpare)
{
    struct Row {
        const char* name;
        qint64 lifetime;
        bool withExpiry;
        bool expired;
    };
    // 59 s left counts as expired and 75 s does not, so expiry is judged with a minute to spare. A
    // token with no recorded expiry is expired even with a 3600 s lifetime.
    const std::vector<Row> rows{
        {"59 seconds left is expired", 59, true, true},
        {"75 seconds left is not", 75, true, false},
        {"an unknown expiry counts as expired", 3600, false, true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row uses a fresh account, expiry0@, expiry1@ and so on, so a session installed in
        // an earlier row cannot answer for a later one.
        const QString email = QStringLiteral("expiry%1@example.com").arg(n++);
        seedAccount(email, row.lifetime, row.withExpiry);
        // Until setAuthorization installs the session, the facade knows nothing of the account and
        // answers nullopt, not false.
        EXPECT_EQ(facade->isTokenExpired(email), std::nullopt);
        std::atomic<bool> installed{false};
        facade->setAuthorization(email, [&] { installed = true; });
        ASSERT_TRUE(waitUntil([&] { return installed.load(); }));
        EXPECT_EQ(facade->isTokenExpired(email), row.expired);
    }
}

TEST_F(KQDriveInterfaceTest, RefreshOnlyTakesTheFacadesOwnAccount)
{
    seedAccount(ann);
    // Nothing installed here and no active account in the store: two absent accounts agree.
    std::optional<bool> result;
    // With nothing installed and no active account, refreshToken reports true.
    facade->refreshToken([&](bool ok) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);

    // The store's active account is one this facade does not serve.
    auto other = KQDriveInterface::create(store(), endpoints());
    std::atomic<bool> installed{false};
    other->setAuthorization(ann, [&] { installed = true; });
    ASSERT_TRUE(waitUntil([&] { return installed.load(); }));
    users->changeActiveUser(ann);
    ASSERT_TRUE(waitUntil([&] { return users->activeUser().has_value(); }));

    seedAccount(bob);
    installed = false;
    facade->setAuthorization(bob, [&] { installed = true; });
    ASSERT_TRUE(waitUntil([&] { return installed.load(); }));
    const auto bobSession = facade->driveForUser(bob)->serviceAuth();
    result.reset();
    // This facade serves only bob, not the store's active account ann. So refresh reports false
    // and bob's installed session is left as it was.
    facade->refreshToken([&](bool ok) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(facade->driveForUser(bob)->serviceAuth(), bobSession);

    // The one that serves it takes the renewed session.
    const auto annToken = other->getTokenForUser(ann);
    result.reset();
    other->refreshToken([&](bool ok) { result = ok; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_NE(other->getTokenForUser(ann), annToken);
    EXPECT_EQ(other->lastGooAccessToken(), other->getTokenForUser(ann));
}

}  // namespace
