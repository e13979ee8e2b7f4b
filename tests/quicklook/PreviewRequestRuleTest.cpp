#include "googleapi/EndpointSettings.h"
#include "platform/UserDefaults.h"
#include "quicklook/PreviewRequestRule.h"
#include "quicklook/QuickLookPreviewPanelContentItemModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Decision = PreviewRequestRule::Decision;

const char* nameOf(Decision decision)
{
    switch (decision) {
    case Decision::block:
        return "block";
    case Decision::load:
        return "load";
    case Decision::loadWithToken:
        return "loadWithToken";
    }
    return "?";
}

}  // namespace

TEST(PreviewAddressTest, ViewAndEditLinksBecomeThePreviewPage)
{
    struct Row {
        const char* name;
        const char* link;
        const char* preview;  // empty: no address
    };
    const std::vector<Row> rows = {
        {"a view link", "https://drive.google.com/file/d/F/view?usp=drivesdk",
         "https://drive.google.com/file/d/F/preview?usp=drivesdk"},
        {"an edit link", "https://docs.google.com/document/d/D/edit?usp=drivesdk",
         "https://docs.google.com/document/d/D/preview?usp=drivesdk"},
        {"both, each replaced", "https://drive.google.com/view?usp=drivesdk/edit?usp=drivesdk",
         "https://drive.google.com/preview?usp=drivesdk/preview?usp=drivesdk"},
        {"neither stays as it is", "https://drive.google.com/drive/folders/X",
         "https://drive.google.com/drive/folders/X"},
        {"text after them stays", "https://drive.google.com/file/d/F/view?usp=drivesdk&resourcekey=R",
         "https://drive.google.com/file/d/F/preview?usp=drivesdk&resourcekey=R"},
        {"not a URL", "no link at all", ""},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        const std::optional<QUrl> url = QuickLookPreviewPanelContentItemModel::previewURL(row.link);
        if (*row.preview == '\0') {
            EXPECT_FALSE(url) << row.name;
            continue;
        }
        ASSERT_TRUE(url) << row.name;
        EXPECT_EQ(url->toString(), row.preview) << row.name;
    }
}

TEST(PreviewRequestRuleTest, TheTokenGoesOnlyToDriveWebPagesLoadedFromThemselves)
{
    const QString drive = "https://drive.google.com/file/d/F/preview?usp=drivesdk";
    struct Row {
        const char* name;
        QString url;
        QString firstParty;
        bool frameLoad;
        Decision decision;
    };
    const std::vector<Row> rows = {
        {"the preview page itself", drive, drive, true, Decision::loadWithToken},
        {"a frame of the other Drive host", "https://docs.google.com/d/x", drive, true, Decision::loadWithToken},
        {"a resource of a Drive host: its redirect cannot be refused", "https://drive.google.com/x.js", drive, false,
         Decision::load},
        {"a Drive page inside another Google page", "https://drive.google.com/x", "https://accounts.google.com/", true,
         Decision::load},
        {"a Drive page inside a page elsewhere", "https://drive.google.com/x", "https://evil.test/", true,
         Decision::load},
        {"another Google host", "https://www.gstatic.com/a.js", drive, false, Decision::load},
        {"a Google domain itself", "https://google.com/", drive, true, Decision::load},
        {"a user-content host", "https://lh3.googleusercontent.com/img", drive, false, Decision::load},
        {"an API host", "https://content.googleapis.com/x", drive, false, Decision::load},
        {"any other host", "https://example.com/pixel.png", drive, false, Decision::block},
        {"any other host's page", "https://example.com/", drive, true, Decision::block},
        {"http to a Drive host", "http://drive.google.com/x", drive, true, Decision::block},
        {"http to a Google host", "http://www.gstatic.com/a.js", drive, false, Decision::block},
        {"a suffix trick", "https://drive.google.com.evil.test/x", drive, true, Decision::block},
        {"a user-info trick", "https://drive.google.com@evil.test/x", drive, true, Decision::block},
        {"a trailing dot", "https://drive.google.com./x", drive, true, Decision::block},
        {"a name ending like a Google domain", "https://notgoogle.com/x", drive, false, Decision::block},
        {"another port", "https://drive.google.com:8443/x", drive, true, Decision::block},
        {"a file URL", "file:///etc/passwd", drive, true, Decision::block},
        {"inline data", "data:image/png;base64,AAAA", drive, false, Decision::load},
    };
    const PreviewRequestRule rule = PreviewRequestRule::google();
    for (const Row& row : rows) {
        EXPECT_STREQ(nameOf(rule.decide(QUrl(row.url), QUrl(row.firstParty), row.frameLoad)), nameOf(row.decision))
            << row.name;
    }
}

TEST(PreviewRequestRuleTest, OnlyALoopbackWebRootFromTheSettingsJoinsTheTokenOrigins)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Row {
        const char* name;
        const char* root;
        const char* probe;
        bool tokenOrigin;
    };
    const std::vector<Row> rows = {
        {"a loopback server", "http://127.0.0.1:8089", "http://127.0.0.1:8089/file/d/F/preview", true},
        {"only its own port", "http://127.0.0.1:8089", "http://127.0.0.1:8090/file/d/F/preview", false},
        {"localhost", "http://localhost:8089/", "http://localhost:8089/x", true},
        {"another host", "http://drive.example.test:8089", "http://drive.example.test:8089/x", false},
        {"a user-info trick", "http://127.0.0.1:8089@evil.test", "http://evil.test/x", false},
        {"not a URL", "::::", "http://127.0.0.1/x", false},
    };
    // Suites opened from here on live in the test's folder.
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
    int suite = 0;
    for (const Row& row : rows) {
        platform::UserDefaults& defaults = platform::UserDefaults::suite("preview-rule-" + QString::number(++suite));
        defaults.setString(googleapi::endpointkeys::kDriveWebRoot, row.root);
        const PreviewRequestRule rule = PreviewRequestRule::fromSettings(&defaults);
        EXPECT_EQ(rule.isTokenOrigin(QUrl(row.probe)), row.tokenOrigin) << row.name;
        EXPECT_TRUE(rule.isTokenOrigin(QUrl("https://drive.google.com/x"))) << row.name << ": Google's stay";
    }
}
