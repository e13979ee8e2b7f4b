// The back end over the real facade, account store and fake Drive: Drive answers become
// records, errors become DatabaseErrors and only the reporting operations post them (with
// the account), downloads land in their own folder whatever the name, uploads need a network.

#include "tests/datalayer/ManualNetwork.h"
#include "datalayer/GBackEnd.h"

#include "datalayer/DatabaseErrors.h"
#include "datalayer/GBackEndConnectivity.h"
#include "datalayer/Notifications.h"
#include "datalayer/TransferFailure.h"
#include "platform/ManualNetworkPathMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/TemporaryRoot.h"
#include "tests/driveaccess/KQDriveInterfaceFixture.h"
#include "tests/support/NextTurn.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using dt::test::waitUntil;

namespace {

// Stars one item; the rest of an item's pending changes are absent.
class StarAction : public ItemActionProtocol {
public:
    // Holds only an identifier and an optional error. Every other getter returns a fixed value and
    // every other setter drops what it is given, so the back end sees exactly one pending change
    // for this item: its star.
    explicit StarAction(QString id) : id_(std::move(id)) {}
    QString identifier() const override { return id_; }
    void setIdentifier(const QString& v) override { id_ = v; }
    std::optional<bool> original_trashed() const override { return std::nullopt; }
    void setOriginal_trashed(std::optional<bool>) override {}
    std::optional<bool> trashed() const override { return std::nullopt; }
    void setTrashed(std::optional<bool>) override {}
    // Originally unstarred and now starred. The batch test checks that Drive's starred flag
    // becomes true after a batch that succeeds.
    std::optional<bool> original_starred() const override { return false; }
    void setOriginal_starred(std::optional<bool>) override {}
    std::optional<bool> starred() const override { return true; }
    void setStarred(std::optional<bool>) override {}
    std::optional<QString> original_parentIdentifier() const override { return std::nullopt; }
    void setOriginal_parentIdentifier(std::optional<QString>) override {}
    std::optional<QString> parentIdentifier() const override { return std::nullopt; }
    void setParentIdentifier(std::optional<QString>) override {}
    std::optional<QString> original_name() const override { return std::nullopt; }
    void setOriginal_name(std::optional<QString>) override {}
    std::optional<QString> newname() const override { return std::nullopt; }
    void setNewname(std::optional<QString>) override {}
    std::optional<qint64> toDelete() const override { return std::nullopt; }
    void setToDelete(std::optional<qint64>) override {}
    std::optional<qint64> toRemove() const override { return std::nullopt; }
    void setToRemove(std::optional<qint64>) override {}
    // The error is the one piece of state besides the identifier that the action keeps, so
    // whatever the back end stores with setError can be read back.
    std::optional<platform::Error> error() const override { return error_; }
    void setError(std::optional<platform::Error> v) override { error_ = std::move(v); }

private:
    QString id_;
    std::optional<platform::Error> error_;
};

// Collects every KQDatabaseBackendErrorRaised notification posted to the default center while it
// is alive. Each table row builds its own, so it counts only that row's posts. The handler
// captures this, so the object must stay where it was built until its destructor removes the
// observer.
struct Posted {
    QList<platform::Notification> notifications;
    platform::NotificationCenter::Token token;

    Posted()
    {
        // A null sender observes posts from any object. Main-thread delivery means a post made on
        // another thread arrives only after the main queue turns, which is why the tests spin or
        // wait after each completion.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            Notifications::KQDatabaseBackendErrorRaised, nullptr,
            [this](const platform::Notification& n) { notifications.append(n); },
            platform::NotificationCenter::Delivery::MainThread);
    }
    ~Posted() { platform::NotificationCenter::defaultCenter().removeObserver(token); }
};

// Each test gets a fresh back end over the base fixture's account store and fake Drive endpoints,
// bound to ann.
class GBackEndTest : public dt::test::drive::DriveAccountsTest {
protected:
    void SetUp() override
    {
        // The manual network is installed before anything else, so connectivity starts under the
        // test's control. Until goOnline runs, the back end reads as offline, and the upload test
        // relies on that.
        network = installManualNetwork();
        DriveAccountsTest::SetUp();
        backEnd = GBackEnd::create(store(), endpoints());
        backEnd->setUser(ann);
    }

    // Waiting for delivery makes the connectivity singleton see the satisfied path before the
    // assertion. Without the wait, the check could run before the change arrives.
    void goOnline()
    {
        network->setPath(platform::NetworkPath::Status::satisfied);
        network->waitUntilDelivered();
        ASSERT_TRUE(GBackEndConnectivity::shared().areWeConnected());
    }

    // The download folder of `identifier`, prepared as the manager prepares it.
    QString prepareDownloadFolder(const QString& user, const QString& identifier)
    {
        // The path is built as root/safe(user)/Download/safe(identifier), and each level is
        // created as a private folder in turn. The EXPECT fails on any level that reports an
        // error.
        QString folder = platform::TemporaryRoot::path();
        for (const QString& part : {platform::TemporaryRoot::safeComponent(user), QString("Download"),
                                    platform::TemporaryRoot::safeComponent(identifier)}) {
            folder += "/" + part;
            EXPECT_EQ(platform::TemporaryRoot::ensurePrivateFolder(folder), std::nullopt);
        }
        // The canonical form resolves any link in the temporary root, so it matches the canonical
        // paths the back end returns.
        return QFileInfo(folder).canonicalFilePath();
    }

    platform::ManualNetworkPathMonitor* network = nullptr;
    std::shared_ptr<GBackEnd> backEnd;
    // Unique per test process, so parallel tests keep to their own download folders.
    const QString ann = "ann-" + QUuid::createUuid().toString(QUuid::Id128) + "@example.com";
};

// An empty dictionary and an absent one give the same defaults. Texts and flags are empty or
// false, numbers are zero, and the created and modified dates fall back to the current time, hence
// the comparison with before.
TEST(GBackEndConversionTest, ItemDictionaryBecomesARecordWithDefaultsForWhatIsMissing)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const GData empty = GBackEnd::gData(KQItemDictionary{});
    const GData absent = GBackEnd::gData(std::nullopt);
    for (const GData& data : {empty, absent}) {
        EXPECT_TRUE(data.filename.isEmpty());
        EXPECT_TRUE(data.identifier.isEmpty());
        EXPECT_TRUE(data.capabilities.isEmpty());
        EXPECT_EQ(data.version, 0);
        EXPECT_EQ(data.size, 0);
        EXPECT_FALSE(data.trashed);
        EXPECT_FALSE(data.isStarred);
        EXPECT_TRUE(data.parentFolderID.isEmpty());
        for (const QDateTime& date : {data.createdTime, data.modifiedTime})
            EXPECT_GE(date, before);
    }
    EXPECT_FALSE(empty.lastOpened.isValid());  // never viewed: no date made up

    KQItemDictionary item;
    item.filename = "Report";
    item.identifier = "id-1";
    item.owner = "ann@example.com";
    item.version = 7;
    item.mimeType = "application/vnd.google-apps.document";  // no documentSize: a Google document
    item.createdTime = QDateTime(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC);
    item.modifiedTime = QDateTime(QDate(2021, 1, 2), QTime(3, 4), Qt::UTC);
    item.fileExtension = "gdoc";
    item.trashed = true;
    item.starred = true;
    item.shared = true;
    item.sharingUser = "bob@example.com";
    item.shortcutTargetID = "target";
    item.shortcutTargetMimeType = "text/plain";
    item.parentFolderID = "root";
    item.webViewLink = "https://docs.google.com/x";
    item.thumbnailLink = "https://thumb/x";
    KQItemCapabilities capabilities;
    // One capability is set so the map is not empty and the later comparison checks a real value
    // rather than two empty maps.
    capabilities.values[0] = true;
    item.capabilities = capabilities;

    const GData data = GBackEnd::gData(item);
    EXPECT_EQ(data.filename, "Report");
    EXPECT_EQ(data.identifier, "id-1");
    EXPECT_EQ(data.owner, "ann@example.com");
    EXPECT_EQ(data.version, 7);
    // Size stays 0 because the dictionary carries no document size.
    EXPECT_EQ(data.size, 0);
    EXPECT_EQ(data.createdTime, *item.createdTime);
    EXPECT_EQ(data.modifiedTime, *item.modifiedTime);
    EXPECT_FALSE(data.lastOpened.isValid());  // never viewed
    EXPECT_EQ(data.fileExtension, "gdoc");
    EXPECT_TRUE(data.trashed);
    EXPECT_TRUE(data.isStarred);
    EXPECT_TRUE(data.isShared);
    EXPECT_EQ(data.sharingUser, "bob@example.com");
    EXPECT_EQ(data.shortcut_targetID, "target");
    EXPECT_EQ(data.shortcut_targetMimeType, "text/plain");
    EXPECT_EQ(data.parentFolderID, "root");
    EXPECT_EQ(data.capabilities, capabilities.toMap());
    // Transfer state never comes from Drive: these flags stay false even for a fully filled
    // dictionary.
    EXPECT_FALSE(data.isDownloaded || data.isDownloading || data.isUploading);
}

// The expected tuple reads permission id, usage, usage in Drive, usage in trash, root id, limit,
// as the last row shows. A limit that is missing or of another type becomes -1, and every other
// missing value becomes 0 or empty.
TEST(GBackEndConversionTest, AboutDictionaryBecomesUserInfo)
{
    struct Row {
        const char* name;
        std::optional<QVariantMap> about;
        GDataUserInfo expected;
    };
    // In the third row the text "100" for limit gives -1, the double 1.5 for usage gives 0, and
    // the number 42 for permissionId gives an empty text, so only exact types are read.
    const std::vector<Row> rows{
        {"absent dictionary gives defaults and no limit", std::nullopt, {"", 0, 0, 0, "", -1}},
        {"no limit key gives -1, no permissionId an empty one",
         QVariantMap{{"usage", qint64(5)}},
         {"", 5, 0, 0, "", -1}},
        {"values of another type count as missing",
         QVariantMap{{"limit", "100"}, {"usage", 1.5}, {"permissionId", 42}},
         {"", 0, 0, 0, "", -1}},
        {"every key read",
         QVariantMap{{"limit", qint64(1) << 40},
                     {"usage", qint64(3)},
                     {"usageInDrive", qint64(2)},
                     {"usageInDriveTrash", qint64(1)},
                     {"permissionId", "perm"},
                     {"rootID", "root-id"},
                     {"unrelated", "ignored"}},
         {"perm", 3, 2, 1, "root-id", qint64(1) << 40}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GBackEnd::userInfo(row.about), row.expected);
    }
}

// Only a ContentType stored as a QVariant under "contentType", and having a MIME type, gives that
// MIME type. No attributes, a missing key, a plain text value or a type without a MIME type all
// give binary/octet-stream.
TEST(UploadFileTest, MimeTypeComesFromTheContentTypeOrFallsBack)
{
    struct Row {
        const char* name;
        std::optional<QVariantMap> otherInfo;
        QString expected;
    };
    const std::vector<Row> rows{
        {"no attributes", std::nullopt, "binary/octet-stream"},
        {"no content type", QVariantMap{{"size", 3}}, "binary/octet-stream"},
        {"a content type gives its MIME type",
         QVariantMap{{"contentType", QVariant::fromValue(platform::ContentType::plainText())}}, "text/plain"},
        {"a text is not a content type", QVariantMap{{"contentType", "public.plain-text"}}, "binary/octet-stream"},
        {"a type without a MIME type",
         QVariantMap{{"contentType", QVariant::fromValue(*platform::ContentType::fromFilenameExtension("zzqqx"))}},
         "binary/octet-stream"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The local URL points at no file, so the MIME type is found from the attributes alone,
        // without reading the file. The false here is true in the folder upload test, where the
        // URL is a directory.
        UploadFile file("root", "fab#x", "a.txt", QUrl::fromLocalFile("/nonexistent"), false, row.otherInfo);
        EXPECT_EQ(file.uploadMimeType(), row.expected);
    }
}

// Each row injects a 404 on one method and path pattern, runs one operation and waits for its
// completion. It then spins 50 ms so a second completion or a late notification would still be
// counted. Every failure maps to otherErrors, but only folder listing, main search, user
// information, folder creation, duplicate and make alias post it.
TEST_F(GBackEndTest, FailuresAreMappedAndOnlyReportingOperationsPostThem)
{
    seedAccount(ann);
    const QString fileID = addFile(ann, "a.txt");
    server.setContent(ann, fileID, "abc");
    using Done = std::function<void(std::optional<platform::Error>)>;
    struct Row {
        const char* name;
        QString method;
        QString path;
        bool reported;
        std::function<void(Done)> call;
    };
    // These adapters wrap Done so each failing call also checks that no partial result came back:
    // an empty list or no record.
    auto list = [](Done done) { return [done](QList<GData> items, auto e) { EXPECT_TRUE(items.isEmpty()); done(e); }; };
    auto item = [](Done done) { return [done](std::optional<GData> data, auto e) { EXPECT_FALSE(data); done(e); }; };
    const std::vector<Row> rows{
        {"folder listing", "GET", "/drive/v3/files$", true, [&](Done d) { backEnd->fetchFolder(std::nullopt, list(d)); }},
        {"main search", "GET", "/drive/v3/files$", true, [&](Done d) { backEnd->fetchSearch("a", list(d)); }},
        {"recent", "GET", "/drive/v3/files$", false, [&](Done d) { backEnd->fetchRecent(list(d)); }},
        {"starred", "GET", "/drive/v3/files$", false, [&](Done d) { backEnd->fetchStarred(list(d)); }},
        {"shared", "GET", "/drive/v3/files$", false, [&](Done d) { backEnd->fetchShared(list(d)); }},
        {"widget search", "GET", "/drive/v3/files$", false, [&](Done d) { backEnd->fetchWidgetSearch("a", list(d)); }},
        {"user information", "GET", "/about", true,
         [&](Done d) { backEnd->fetchUserInfo([d](auto info, auto e) { EXPECT_FALSE(info); d(e); }); }},
        {"folder creation", "POST", "/drive/v3/files$", true,
         [&](Done d) { backEnd->createFolder(GData::newFolder("tmp", "New", ann, "root"), item(d)); }},
        {"duplicate", "POST", "/copy$", true, [&](Done d) { backEnd->duplicate(fileID, "b.txt", "root", item(d)); }},
        {"make alias", "POST", "/drive/v3/files$", true,
         [&](Done d) { backEnd->makeAlias(fileID, "alias", "root", item(d)); }},
        {"download", "GET", "/drive/v3/files/", false,
         [&](Done d) {
             // The expected size 3 matches the "abc" content set on the server.
             backEnd->downloadFile(fileID, 3, "a.txt", platform::Progress::create(),
                                   [d](auto path, auto e) { EXPECT_FALSE(path); d(e); });
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The failure is injected per row and cleared after the row's checks, so no row's failure
        // reaches the next row.
        server.injectFault(row.method, row.path, fakedrive::Fault{404, "notFound", 100});
        Posted posted;
        std::atomic<int> calls{0};
        std::optional<platform::Error> error;
        row.call([&](std::optional<platform::Error> e) {
            error = e;
            ++calls;
        });
        // The counter is atomic because the completion may run off the main thread while the wait
        // reads it.
        ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
        dt::test::spinFor(50);
        server.clearFaults();
        // Exactly one completion per call: an operation must not answer twice for one failure.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(error, DatabaseErrors::otherErrors());
        ASSERT_EQ(posted.notifications.size(), row.reported ? 1 : 0);
        if (row.reported) {
            const auto& n = posted.notifications.first();
            // The account travels twice: in the notification's userInfo and inside the posted
            // error's own userInfo.
            EXPECT_EQ(n.object.value<platform::Error>().code, DatabaseErrors::otherErrors().code);
            // The account that failed travels with the error.
            EXPECT_EQ(n.userInfo.value(platform::kErrorEmailKey).toString(), ann);
            EXPECT_EQ(n.object.value<platform::Error>().userInfo.value(platform::kErrorEmailKey).toString(), ann);
        }
    }
}

// A 503 backendError is mapped in two ways. Folder creation gets error429, which isPassing accepts
// so the creation can be asked again. User information gets otherErrors. Neither case posts a
// notification.
TEST_F(GBackEndTest, BusyDrivePassesForANewFolderAndIsNotToldForTheStorageFigures)
{
    seedAccount(ann);
    // The account's Drive client is made by its first request; its tries then take milliseconds.
    bool answered = false;
    // The first request creates ann's Drive client, so the retry policy can only be set once this
    // answer has come.
    backEnd->fetchUserInfo([&](auto, auto) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    const auto drive = backEnd->driveInterface()->driveForUser(ann);
    ASSERT_TRUE(drive && drive->service());
    // The retry policy is shortened so that the 503 rows, which are retried, finish in
    // milliseconds instead of stretching the test.
    drive->service()->setRetryPolicy(googleapi::RetryPolicy{2, std::chrono::milliseconds(5), std::chrono::milliseconds(10)});
    using Done = std::function<void(std::optional<platform::Error>)>;
    struct Row {
        const char* name;
        QString method;
        QString path;
        platform::Error expected;
        std::function<void(Done)> call;
    };
    const std::vector<Row> rows{
        {"folder creation passes, to be asked again", "POST", "/drive/v3/files$", DatabaseErrors::error429(),
         [&](Done d) {
             backEnd->createFolder(GData::newFolder("tmp", "New", ann, "root"), [d](auto, auto e) { d(e); });
         }},
        {"user information", "GET", "/about", DatabaseErrors::otherErrors(),
         [&](Done d) { backEnd->fetchUserInfo([d](auto, auto e) { d(e); }); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.injectFault(row.method, row.path, fakedrive::Fault{503, "backendError", 100});
        Posted posted;
        std::optional<platform::Error> error;
        bool done = false;
        row.call([&](std::optional<platform::Error> e) {
            error = e;
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        dt::test::spinFor(50);
        server.clearFaults();
        EXPECT_EQ(error, row.expected);
        // isPassing holds exactly when the mapped error is error429: true for the folder row,
        // false for user information.
        EXPECT_EQ(GBackEnd::isPassing(*error), row.expected == DatabaseErrors::error429());
        EXPECT_TRUE(posted.notifications.isEmpty());
    }
}

// No seedAccount: ann has no authorisation in the store. Both the reporting listing and the
// non-reporting recent fetch fail with authProblem, yet only one notification is posted in all,
// and no request reaches the server.
TEST_F(GBackEndTest, AccountWithoutAuthorisationIsAnAuthProblem)
{
    Posted posted;
    std::optional<platform::Error> listError, recentError;
    std::atomic<int> calls{0};
    backEnd->fetchFolder(std::nullopt, [&](QList<GData> items, auto e) {
        EXPECT_TRUE(items.isEmpty());
        listError = e;
        ++calls;
    });
    backEnd->fetchRecent([&](QList<GData>, auto e) {
        recentError = e;
        ++calls;
    });
    // The wait needs both completions and the single notification. The spin that follows gives any
    // second post time to arrive before the count is checked again.
    ASSERT_TRUE(waitUntil([&] { return calls == 2 && posted.notifications.size() == 1; }));
    EXPECT_EQ(listError, DatabaseErrors::authProblem());
    EXPECT_EQ(recentError, DatabaseErrors::authProblem());
    dt::test::spinFor(30);
    ASSERT_EQ(posted.notifications.size(), 1);
    EXPECT_EQ(posted.notifications.first().userInfo.value(platform::kErrorEmailKey).toString(), ann);
    EXPECT_TRUE(server.requestLog().isEmpty());
}

// The first pass lets the root request succeed and the second injects a 404 on it. Either way the
// user information arrives without error and with a permission id. Only rootID goes empty when its
// own request fails, and nothing is posted.
TEST_F(GBackEndTest, UserInformationCarriesTheRootUnlessItsRequestFails)
{
    seedAccount(ann);
    for (const bool rootFails : {false, true}) {
        SCOPED_TRACE(rootFails ? "root request fails" : "root request succeeds");
        if (rootFails)
            server.injectFault("GET", "/files/root$", fakedrive::Fault{404, "notFound", 100});
        Posted posted;
        std::optional<GDataUserInfo> info;
        std::optional<platform::Error> error;
        bool done = false;
        backEnd->fetchUserInfo([&](auto i, auto e) {
            info = i;
            error = e;
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        server.clearFaults();
        EXPECT_EQ(error, std::nullopt);
        ASSERT_TRUE(info.has_value());
        EXPECT_FALSE(info->permisionID.isEmpty());
        EXPECT_EQ(info->rootID.isEmpty(), rootFails);
        dt::test::spinFor(20);
        EXPECT_TRUE(posted.notifications.isEmpty());
    }
}

// A listing of a folder returns only that folder's children, with the parent set. A created folder
// comes back under Drive's new identifier, not the placeholder's, and the server lists it among
// the parent's children.
TEST_F(GBackEndTest, ListingAndCreationGiveRecordsInDrivesOrder)
{
    seedAccount(ann);
    const QString folder = server.addFile(ann, QJsonObject{{"name", "Folder"},
                                                          {"mimeType", "application/vnd.google-apps.folder"},
                                                          {"parents", QJsonArray{"root"}}});
    addFile(ann, "inside.txt", folder);
    std::optional<QList<GData>> items;
    backEnd->fetchFolder(folder, [&](QList<GData> i, auto e) {
        EXPECT_EQ(e, std::nullopt);
        items = i;
    });
    ASSERT_TRUE(waitUntil([&] { return items.has_value(); }));
    ASSERT_EQ(items->size(), 1);
    EXPECT_EQ(items->first().filename, "inside.txt");
    EXPECT_EQ(items->first().parentFolderID, folder);

    std::optional<GData> created;
    backEnd->createFolder(GData::newFolder("placeholder", "Made", ann, folder), [&](auto data, auto e) {
        EXPECT_EQ(e, std::nullopt);
        // value_or sets created even if no record came, so the wait always ends and the later
        // checks fail instead of the test hanging.
        created = data.value_or(GData());
    });
    ASSERT_TRUE(waitUntil([&] { return created.has_value(); }));
    EXPECT_EQ(created->filename, "Made");
    EXPECT_NE(created->identifier, "placeholder");
    EXPECT_TRUE(server.childrenOf(ann, folder).contains(created->identifier));
}

// Drive names are made safe before writing. A slash becomes "_", and a name that is ".." or empty
// becomes "_". A link already standing at the target is refused with otherErrors and is left in
// place. Every file is written only inside the prepared folder, without read access for group or
// others.
TEST_F(GBackEndTest, HostileNamesAreWrittenInsideTheirDownloadFolderOnly)
{
    seedAccount(ann);
    const QString fileID = addFile(ann, "x");
    server.setContent(ann, fileID, "payload");
    const QString folder = prepareDownloadFolder(ann, fileID);
    const QString root = QFileInfo(platform::TemporaryRoot::path()).canonicalFilePath();

    // A symbolic link already standing where the file goes is refused, not written through.
    QTemporaryDir outside;
    // The victim lives outside the temporary root. If it still reads "keep" after the downloads,
    // nothing was written through the link.
    const QString victim = outside.filePath("victim");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    // The link is made inside the download folder under the name the "linked" row asks for.
    ASSERT_TRUE(QFile::link(victim, folder + "/linked"));

    struct Row {
        const char* name;
        QString filename;
        std::optional<QString> expectedName;  // absent: refused
    };
    const std::vector<Row> rows{
        {"parent steps stay in the folder", "../../.bashrc", ".._.._.bashrc"},
        {"a slash is not a folder", "a/b.txt", "a_b.txt"},
        {"dot-dot alone", "..", "_"},
        {"empty name", "", "_"},
        {"a link at the last component", "linked", std::nullopt},
        {"an ordinary name", "notes.txt", "notes.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<QString> path;
        std::optional<platform::Error> error;
        bool done = false;
        // The expected size 7 matches the length of "payload".
        backEnd->downloadFile(fileID, 7, row.filename, platform::Progress::create(), [&](auto p, auto e) {
            path = p;
            error = e;
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        if (!row.expectedName) {
            EXPECT_FALSE(path.has_value());
            EXPECT_EQ(error, DatabaseErrors::otherErrors());
            continue;
        }
        EXPECT_EQ(error, std::nullopt);
        ASSERT_TRUE(path.has_value());
        // For example "../../.bashrc" keeps its dots and loses its slashes, giving folder +
        // "/.._.._.bashrc".
        EXPECT_EQ(*path, folder + "/" + *row.expectedName);
        QFile written(*path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), "payload");
        EXPECT_EQ(written.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    }

    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep");
    EXPECT_TRUE(QFileInfo(folder + "/linked").isSymLink());
    // Nothing else anywhere under this account's part of the root, no temporary file left.
    QStringList files;
    // Hidden is needed to see names that start with a dot. The account's safe component is unique
    // to this run, so files of other tests running at the same time are skipped.
    for (QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (path.contains(platform::TemporaryRoot::safeComponent(ann)))
            files << path.mid(folder.size() + 1);
    }
    files.sort();
    // Two rows both write "_", so it appears once. These five names mean no temporary file or
    // stray copy was left anywhere under the account.
    EXPECT_EQ(files, (QStringList{".._.._.bashrc", "_", "a_b.txt", "linked", "notes.txt"}));
}

// downloadPath confines a hostile user or identifier to the root. Each result is
// root/user/Download/identifier/f, so it has exactly four more slashes than the root. For example
// ("../ann…", "id") still gives one user component, because the slash becomes part of the safe
// name.
TEST_F(GBackEndTest, DownloadPathKeepsHostileIdentifiersAndUsersInside)
{
    const QString root = QFileInfo(platform::TemporaryRoot::path()).canonicalFilePath();
    struct Row {
        const char* name;
        QString user;
        QString identifier;
    };
    const std::vector<Row> rows{
        {"identifier with parent steps", ann, "../../../etc"},
        {"user with a slash", "../" + ann, "id"},
        {"identifier dot-dot", ann, ".."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = GBackEnd::downloadPath(row.user, row.identifier, "f");
        ASSERT_TRUE(path.has_value());
        EXPECT_TRUE(path->startsWith(root + "/"));
        EXPECT_EQ(path->count('/') - root.count('/'), 4);
    }
}

// The download folder is not prepared here, so the download fails with otherErrors and gives no
// path.
TEST_F(GBackEndTest, DownloadIntoAMissingFolderFailsWithoutCreatingIt)
{
    seedAccount(ann);
    const QString fileID = addFile(ann, "x");
    server.setContent(ann, fileID, "payload");
    std::optional<QString> path;
    std::optional<platform::Error> error;
    bool done = false;
    backEnd->downloadFile(fileID, 7, "x", platform::Progress::create(), [&](auto p, auto e) {
        path = p;
        error = e;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(path.has_value());
    EXPECT_EQ(error, DatabaseErrors::otherErrors());
}

TEST_F(GBackEndTest, UploadNeedsTheNetworkAndPassesThePlaceholderMapOn)
{
    seedAccount(ann);
    QTemporaryDir local;
    const QString localFile = local.filePath("up.txt");
    {
        QFile file(localFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
    }
    // The "fab#" identifier with a fresh UUID is the placeholder the back end maps to Drive's
    // identifier on success. The same object is reused for both attempts.
    auto upload = std::make_shared<UploadFile>(
        "root", "fab#" + QUuid::createUuid().toString(QUuid::WithoutBraces), "up.txt", QUrl::fromLocalFile(localFile),
        false, QVariantMap{{"contentType", QVariant::fromValue(platform::ContentType::plainText())}});

    // Offline: answered inside the call, nothing sent, and marked to go again once online.
    bool offlineDone = false;
    // Offline, the completion runs before uploadFile returns. That is why offlineDone is checked
    // without waiting.
    backEnd->uploadFile(upload, platform::Progress::create(), [&](auto map, auto item, auto e) {
        EXPECT_FALSE(map);
        EXPECT_FALSE(item);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, DatabaseErrors::noNetwork().code);
        EXPECT_EQ(e->domain, DatabaseErrors::noNetwork().domain);
        // A no-network error counts as worth another try, so the upload can be sent again once the
        // network returns.
        EXPECT_TRUE(GBackEnd::isWorthAnotherTry(*e));
        offlineDone = true;
    });
    EXPECT_TRUE(offlineDone);
    EXPECT_TRUE(server.requestLog().isEmpty());

    goOnline();
    std::optional<QMap<QString, QString>> map;
    std::optional<GData> item;
    bool done = false;
    backEnd->uploadFile(upload, platform::Progress::create(), [&](auto m, auto i, auto e) {
        EXPECT_EQ(e, std::nullopt);
        map = m;
        item = i;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->filename, "up.txt");
    ASSERT_TRUE(map.has_value());
    // The returned map takes the placeholder identifier to the identifier Drive gave the new file.
    EXPECT_EQ(map->value(upload->identifier()), item->identifier);
    // The MIME type sent comes from the plain-text content type in the attributes.
    EXPECT_EQ(server.file(ann, item->identifier).value("mimeType").toString(), "text/plain");
    EXPECT_EQ(server.content(ann, item->identifier), "hello");
}

// A folder upload fails at the identifier request, which is failed for any method. A cancel gives
// userCancelUploadDownload and is not posted. A 403 insufficientPermissions gives authProblem and
// is posted. A 404 gives otherErrors and is not posted.
TEST_F(GBackEndTest, FolderUploadPostsFailuresButNotACancel)
{
    seedAccount(ann);
    QTemporaryDir local;
    struct Row {
        const char* name;
        bool cancelled;
        fakedrive::Fault fault;
        platform::Error expected;
        bool posted;
    };
    const std::vector<Row> rows{
        {"cancelled by the user", true, fakedrive::Fault{404, "notFound", 100},
         DatabaseErrors::userCancelUploadDownload(), false},
        {"refused by Drive for a reason the user can act on", false,
         fakedrive::Fault{403, "insufficientPermissions", 100}, DatabaseErrors::authProblem(), true},
        // The caller names what did not arrive instead of a bare "An error occurred".
        {"refused by Drive for no reason given", false, fakedrive::Fault{404, "notFound", 100},
         DatabaseErrors::otherErrors(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.injectFault("", "generateIds", row.fault);
        auto folder = std::make_shared<UploadFile>("root", "fab#" + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                   "Folder", QUrl::fromLocalFile(local.path()), true, std::nullopt);
        auto progress = platform::Progress::create();
        // The progress is cancelled before the call. The 404 is still injected, yet the outcome
        // must be the cancel error.
        if (row.cancelled)
            progress->cancel();
        Posted posted;
        std::optional<platform::Error> error;
        bool done = false;
        backEnd->uploadFolders({folder}, progress, [&](auto, auto e) {
            error = e;
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        // The error is posted before the completion runs; off the main thread it is queued, so
        // one turn delivers it.
        ASSERT_TRUE(dt::test::nextTurn()) << "the main queue did not deliver the posted error";
        server.clearFaults();
        ASSERT_TRUE(error);
        // Drive's reason rides along for the banner that names what did not arrive.
        platform::Error mapped = *error;
        // Drive's refusal reason is removed before comparing, because the expected errors do not
        // carry it.
        mapped.userInfo.remove(QString(TransferFailure::refusalKey));
        EXPECT_EQ(mapped, row.expected);
        EXPECT_EQ(posted.notifications.size(), row.posted ? 1 : 0);
    }
}

// performBatch completes once per flow, twice in all. In every call ok equals the absence of an
// error. A refused batch makes exactly one of the two calls fail with otherErrors, and Drive's
// starred flag follows the outcome.
TEST_F(GBackEndTest, BatchIsJudgedByItsErrorNotByWhetherItWasSent)
{
    seedAccount(ann);
    const QString fileID = addFile(ann, "star-me.txt");
    // The refusal comes first, while the file is still unstarred. Reversed, the file would already
    // be starred from the earlier pass and the check on the refused batch would prove nothing.
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "Drive refuses the batch" : "Drive takes the batch");
        if (fails)
            server.injectFault("POST", "/batch/drive/v3", fakedrive::Fault{404, "notFound", 100});
        auto action = std::make_shared<StarAction>(fileID);
        QList<std::pair<bool, std::optional<platform::Error>>> calls;
        backEnd->performBatch({action}, [&](bool ok, auto e) { calls.append({ok, e}); });
        // One call per flow: updates, then permission removals.
        ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }));
        dt::test::spinFor(30);
        server.clearFaults();
        EXPECT_EQ(calls.size(), 2);
        int failures = 0;
        for (const auto& [ok, error] : calls) {
            EXPECT_EQ(ok, !error.has_value());
            if (error) {
                EXPECT_EQ(*error, DatabaseErrors::otherErrors());
                ++failures;
            }
        }
        EXPECT_EQ(failures, fails ? 1 : 0);
        // A refused batch leaves the file unstarred on the server, and an accepted one stars it.
        EXPECT_EQ(server.file(ann, fileID).value("starred").toBool(), !fails);
    }
}

}  // namespace
