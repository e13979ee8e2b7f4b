// The identifiers of uploaded files: reserved for the account a batch at a time, and kept
// for a file until it arrives, so every try of it goes under the same one.

#include "KQGoogleDriveMutationFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

using dt::test::KQGoogleDriveMutationFixture;
using dt::test::UploadFile;
using dt::test::UploadResult;

namespace {

// Each test uploads through the fixture's drive, using files in a private temporary folder. The
// assertions count the fake server's logged requests by method and path pattern.
class KQGoogleDriveUploadIdentifiersTest : public KQGoogleDriveMutationFixture {
protected:
    // Writes a local file whose content is its own name and describes it for upload into root. The
    // id takes a fresh UUID on each call, so two calls with the same name still give distinct
    // files.
    std::shared_ptr<UploadFile> localFile(const QString& name)
    {
        QFile out(dir.filePath(name));
        // This is EXPECT rather than ASSERT because a fatal gtest assertion can only be used in a
        // function that returns void.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(name.toUtf8());
        auto file = std::make_shared<UploadFile>();
        file->id = QStringLiteral("fab#%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        file->parent = QStringLiteral("root");
        file->fileName = name;
        file->fileUrl = QUrl::fromLocalFile(out.fileName());
        return file;
    }

    // Counts the files directly under the account's root whose name equals name. A count above one
    // means the same file was made twice.
    int namedOnDrive(const QString& name) const
    {
        int named = 0;
        for (const QString& child : server.childrenOf(email, server.file(email, "root").value("id").toString()))
            named += server.file(email, child).value("name").toString() == name;
        return named;
    }

    // The folder is removed with its contents when the fixture is destroyed, so each test starts
    // with an empty folder.
    QTemporaryDir dir;
};

// Files sent together wait for one reservation; those sent later take the spare identifiers.
TEST_F(KQGoogleDriveUploadIdentifiersTest, FilesOfOneAccountShareOneReservation)
{
    // Fifteen slots: indices 0 to 11 are sent together, and 12 to 14 are sent one after another
    // once the first twelve have answered.
    std::vector<UploadResult> results(15);
    for (size_t i = 0; i < 12; ++i)
        drive->uploadFile(localFile(QString("together%1.txt").arg(i)), "text/plain", platform::Progress::create(),
                          results[i].completion());
    ASSERT_TRUE(dt::test::waitUntil([&] {
        return std::all_of(results.begin(), results.begin() + 12, [](const auto& r) { return r.calls > 0; });
    }, 30000));
    // Each later file is waited for before the next is sent, so they reach the drive one at a
    // time, after the first reservation has been made.
    for (size_t i = 12; i < results.size(); ++i) {
        drive->uploadFile(localFile(QString("later%1.txt").arg(i)), "text/plain", platform::Progress::create(),
                          results[i].completion());
        ASSERT_TRUE(dt::test::waitUntil([&] { return results[i].calls > 0; }, 30000));
    }
    QSet<QString> identifiers;
    for (const UploadResult& result : results) {
        // The streamed message is only built when the assertion fails, so error is dereferenced
        // only when it is set.
        ASSERT_FALSE(result.error) << result.error->message.toStdString();
        identifiers.insert(result.identifier());
    }
    EXPECT_EQ(identifiers.size(), int(results.size())) << "each file has its own";
    // Exactly one reservation request serves all fifteen uploads, while each file still makes its
    // own upload POST.
    EXPECT_EQ(requests("GET", "/generateIds$").size(), 1);
    EXPECT_EQ(requests("POST", "^/upload/drive/v3/files$").size(), int(results.size()));
    EXPECT_EQ(server.checkConsistency(), QString());
}

// A try that failed leaves its identifier to the file's next try: Drive is asked for that file
// first, so a file Drive made from a lost answer is not made again.
TEST_F(KQGoogleDriveUploadIdentifiersTest, AFileTriedAgainGoesUnderTheIdentifierOfItsFailedTry)
{
    googleapi::UploadOptions options = drive->uploadOptions();
    // A try ends after 300 ms of silence, so the first row's 2000 ms delay outlasts it: the first
    // try fails while Drive still makes the file.
    options.idleTimeout = std::chrono::milliseconds(300);
    drive->setUploadOptions(options);
    struct Row {
        const char* what;
        fakedrive::Fault firstTry;
        int createsAgain;  // sent by the second try
    };
    fakedrive::Fault busy{503, "backendError", 1};
    const std::vector<Row> rows{
        {"Drive took the first try and answered after it was given up: found, not sent", delay(2000), 0},
        {"Drive was busy and took nothing: sent again", busy, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The row's index, 0 or 1, names the file, so each row counts only its own file on Drive.
        const auto file = localFile(QString("%1.txt").arg(&row - rows.data()));
        server.injectFault("POST", "^/upload/drive/v3/files$", row.firstTry);
        UploadResult first;
        drive->uploadFile(file, "text/plain", platform::Progress::create(), first.completion());
        ASSERT_TRUE(dt::test::waitUntil([&] { return first.calls > 0; }, 30000));
        ASSERT_TRUE(first.error);
        // Waits until Drive has settled the first try: one file after the delayed answer, none
        // after the busy refusal. createsAgain doubles as that expectation.
        ASSERT_TRUE(dt::test::waitUntil([&] { return namedOnDrive(file->fileName) == (row.createsAgain ? 0 : 1); }));

        // The log is cleared so the counts below see only the second try's requests.
        server.clearRequestLog();
        UploadResult again;
        drive->uploadFile(file, "text/plain", platform::Progress::create(), again.completion());
        ASSERT_TRUE(dt::test::waitUntil([&] { return again.calls > 0; }, 30000));
        ASSERT_FALSE(again.error) << again.error->message.toStdString();
        EXPECT_TRUE(requests("GET", "/generateIds$").isEmpty()) << "the kept identifier goes again";
        const auto lookUps = requests("GET", "^/drive/v3/files/[^/]+$");
        ASSERT_EQ(lookUps.size(), 1);
        // The single lookup goes to the identifier the second try finished under, which shows the
        // identifier kept from the failed try is asked for before anything is sent.
        EXPECT_EQ(lookUps.first().path, "/drive/v3/files/" + again.identifier()) << "asked for under its identifier";
        EXPECT_EQ(requests("POST", "^/upload/drive/v3/files$").size(), row.createsAgain);
        EXPECT_EQ(namedOnDrive(file->fileName), 1) << "made once";
    }
}

}  // namespace
