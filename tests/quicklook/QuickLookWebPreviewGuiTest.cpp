// The panel's preview page in Qt WebEngine against the fake Drive's web pages: the token only
// where the rule allows it, the main frame kept on the allowed hosts, the loading notices, the
// toolbar's buttons. Each test starts a web process (about 0.6 s and 115 MB): keep them few.

#include "platform/NotificationCenter.h"
#include "quicklook/Notifications.h"
#include "quicklook/QLPreviewButton.h"
#include "quicklook/QLWebView.h"
#include "quicklook/QuickLookPreviewPanel.h"
#include "quicklook/QuickLookPreviewPanelContentView.h"
#include "quicklook/QuickLookPreviewPanelContentViewWebView.h"
#include "quicklook/QuickLookPreviewPaneltoolbar.h"
#include "tests/quicklook/WebEngineTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/fakedrive/FakeDriveServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <gtest/gtest.h>

using dt::test::spinFor;
using dt::test::waitUntil;


namespace {

constexpr const char* kEmail = "ada@example.com";
// The first page of a process starts Chromium, slow under the sanitizers.
constexpr int kLoadWaitMs = 60000;

QString pathsOf(const fakedrive::FakeDriveServer& server)
{
    QStringList paths;
    for (const fakedrive::RequestLogEntry& entry : server.requestLog())
        paths << entry.path;
    return paths.join(", ");
}

int requestsTo(const fakedrive::FakeDriveServer& server, const QString& path, bool* authorized = nullptr)
{
    int count = 0;
    for (const fakedrive::RequestLogEntry& entry : server.requestLog()) {
        if (!entry.path.startsWith(path))
            continue;
        ++count;
        if (authorized)
            *authorized = entry.authorized;
    }
    return count;
}

class QuickLookWebPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A browser of the test's own: a desktop entry whose program writes down its arguments.
        ASSERT_TRUE(data.isValid());
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        qputenv("XDG_DATA_DIRS", data.filePath("none").toUtf8());
        ASSERT_TRUE(QDir(data.path()).mkpath("applications"));
        QFile script(data.filePath("browser.sh"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + data.filePath("opened").toUtf8() + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile entry(data.filePath("applications/testbrowser.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + data.filePath("browser.sh").toUtf8() +
                    " %u\n");
        entry.close();

        for (fakedrive::FakeDriveServer* server : {&drive, &other, &unlisted})
            ASSERT_TRUE(server->listen());
        drive.setWebOrigin(drive.baseUrl());
        drive.addAccount(kEmail);
        token = drive.issueAccessToken(kEmail);
        first = drive.addFile(kEmail, {{"name", "Quarterly <b>report</b>"}, {"mimeType", "text/plain"}});
        second = drive.addFile(kEmail, {{"name", "Budget"}, {"mimeType", "application/vnd.google-apps.spreadsheet"}});

        const auto origin = [](const fakedrive::FakeDriveServer& server) {
            return PreviewRequestRule::Origin{"http", "127.0.0.1", server.baseUrl().port()};
        };
        controller()->webContext.rule = PreviewRequestRule({origin(drive)}, {origin(other)});
        controller()->fadeDurationMs = 20;
        controller()->terminate = [this] { ++terminations; };

        auto& center = platform::NotificationCenter::defaultCenter();
        for (const char* name : {quicklook::notifications::kWebviewDidStartLoading,
                                 quicklook::notifications::kWebviewDidEndLoading}) {
            center.addObserver(QString::fromLatin1(name), &observer, [this](const platform::Notification& notice) {
                notices << notice.name;
            });
        }
    }

    QuickViewGoogleItem itemOf(const QString& id, const QString& name)
    {
        return {"record-" + id, id, drive.file(kEmail, id).value("webViewLink").toString(), name,
                QString("testbrowser.desktop"), token};
    }

    // What the facade does for a hand-over.
    void open(const QuickViewGoogleItem& item)
    {
        panel.isRequestedToOpen = true;
        panel.accessToken = item.accessToken;
        panel.open(item);
    }

    QuickLookPreviewPanelWindowController* controller() const { return panel.panelController(); }
    QuickLookPreviewPanelContentView* content() const
    {
        return controller()->window() ? static_cast<QuickLookPreviewPanelContentView*>(controller()->window()->contentView())
                                      : nullptr;
    }
    QLWebView* webView() const
    {
        QuickLookPreviewPanelContentView* view = content();
        return view && view->page()->webView() ? view->page()->webView()->webView() : nullptr;
    }
    bool progressShown() const
    {
        QuickLookPreviewPanelContentView* view = content();
        return view && view->page()->progressView() && view->page()->progressView()->isShown();
    }
    QString pageText(const QString& script)
    {
        QString result;
        bool done = false;
        webView()->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value.toString();
            done = true;
        });
        waitUntil([&] { return done; });
        return result;
    }
    QStringList opened() const
    {
        QFile file(data.filePath("opened"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir data;
    fakedrive::FakeDriveServer drive;
    fakedrive::FakeDriveServer other;
    fakedrive::FakeDriveServer unlisted;
    QString token, first, second;
    QuickLookPreviewPanel panel;
    QObject observer;
    QStringList notices;
    int terminations = 0;
};

}  // namespace

TEST_F(QuickLookWebPreviewTest, ThePageCarriesTheTokenAndNothingElseDoesOrLeavesTheHosts)
{
    fakedrive::PreviewPageExtras extras;
    extras.crossOriginImage = other.baseUrl().toString() + "/pixel.png";
    extras.crossOriginScript = other.baseUrl().toString() + "/script.js";
    extras.sameOriginScript = true;
    extras.redirectedImage = unlisted.baseUrl().toString() + "/stolen.png";
    extras.link = unlisted.baseUrl().toString() + "/away";
    drive.setPreviewExtras(extras);
    open(itemOf(first, "Quarterly <b>report</b>"));
    // The page's image and the fetch of its script.
    ASSERT_TRUE(waitUntil([&] { return webView() && requestsTo(drive, "/preview/sheet.svg") == 2; }, kLoadWaitMs))
        << pathsOf(drive).toStdString();
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 2; }, kLoadWaitMs)) << notices.join(", ").toStdString();

    // The page carries the token. Its resources, of its own origin too, go without it: Qt
    // WebEngine follows a resource's redirect with the headers it had, before anything can
    // refuse it (the redirected image below reaches the unlisted origin although it is blocked).
    bool authorized = false;
    EXPECT_EQ(requestsTo(drive, "/file/d/" + first + "/preview", &authorized), 1);
    EXPECT_TRUE(authorized) << "the preview page with the token";
    EXPECT_EQ(pageText("document.getElementById('name').textContent"), "Quarterly <b>report</b>");
    ASSERT_TRUE(waitUntil([&] { return requestsTo(other, "/pixel.png") == 1 && requestsTo(other, "/script.js") == 1; }));
    EXPECT_EQ(requestsTo(drive, "/preview/redirect"), 1) << "the redirected image was asked for";
    EXPECT_EQ(requestsTo(drive, "/preview/script.js"), 1);
    for (const fakedrive::FakeDriveServer* server : {&drive, &other}) {
        for (const fakedrive::RequestLogEntry& entry : server->requestLog()) {
            if (!entry.path.endsWith("/preview")) {
                EXPECT_FALSE(entry.authorized) << entry.path.toStdString() << "?" << entry.rawQuery.toStdString();
            }
        }
    }
    waitUntil([&] { return !unlisted.requestLog().isEmpty(); }, 2000);
    for (const fakedrive::RequestLogEntry& entry : unlisted.requestLog())
        EXPECT_FALSE(entry.authorized) << entry.path.toStdString();
    EXPECT_EQ(content()->toolbar()->title(), "Quarterly <b>report</b>");
    EXPECT_EQ(content()->toolbar()->openButtonText(), "Open with Test Browser");
    // No new windows, whatever the page asks.
    EXPECT_EQ(pageText("String(window.open('" + other.baseUrl().toString() + "/popup') === null)"), "true");

    // A link the user follows off the hosts goes to the browser, the panel stays where it is.
    const QUrl shown = webView()->page()->url();
    pageText("document.getElementById('away').click(); 'clicked'");
    ASSERT_TRUE(waitUntil([&] { return opened().size() == 2; })) << opened().join(", ").toStdString();
    EXPECT_EQ(opened(), QStringList({"1", unlisted.baseUrl().toString() + "/away"}));
    spinFor(300);
    EXPECT_EQ(webView()->page()->url(), shown);
    EXPECT_EQ(requestsTo(other, "/popup"), 0);
    EXPECT_EQ(requestsTo(unlisted, "/away"), 0) << "the link never reached it: " << pathsOf(unlisted).toStdString();

    // "Open with" hands the browser the web view link, not the preview, and the panel stays.
    QFile::remove(data.filePath("opened"));
    content()->toolbar()->openButton()->click();
    ASSERT_TRUE(waitUntil([&] { return opened().size() == 2; }));
    EXPECT_EQ(opened(), QStringList({"1", drive.baseUrl().toString() + "/file/d/" + first + "/view?usp=drivesdk"}));
    EXPECT_TRUE(controller()->window() && controller()->window()->isVisible());

    // Escape, once the user has clicked into the panel, does what the close button does: the
    // fade, the close, the end of the helper.
    controller()->window()->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return controller()->window()->isActiveWindow(); }));
    QTest::keyClick(content()->toolbar(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; }));
    EXPECT_FALSE(controller()->window());
}

TEST_F(QuickLookWebPreviewTest, LoadsAreAnnouncedAndEndEvenWhenTheyFail)
{
    open(itemOf(first, "Quarterly report"));
    ASSERT_TRUE(waitUntil([&] { return progressShown(); }, kLoadWaitMs)) << "the spinner shows while the page loads";
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 2; }, kLoadWaitMs));
    EXPECT_EQ(notices, QStringList({"WebviewDidStartLoading", "WebviewDidEndLoading"}));
    EXPECT_FALSE(progressShown());
    QLWebView* view = webView();

    // The same address again loads nothing and announces nothing.
    view->reloadIfNeeded(view->requestedURL());
    spinFor(300);
    EXPECT_EQ(notices.size(), 2);
    EXPECT_EQ(requestsTo(drive, "/file/d/" + first + "/preview"), 1);

    // A new item reloads in the same view; its page answers 302 to a host off the list, which
    // the main frame refuses: the load fails before commit and still ends.
    fakedrive::PreviewPageExtras extras;
    extras.pageRedirect = unlisted.baseUrl().toString() + "/stolen";
    drive.setPreviewExtras(extras);
    panel.selectionChanged(itemOf(second, "Budget"));
    ASSERT_TRUE(waitUntil([&] { return requestsTo(drive, "/spreadsheets/d/" + second + "/preview") == 1; }, kLoadWaitMs));
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 4; }, kLoadWaitMs)) << notices.join(", ").toStdString();
    EXPECT_EQ(webView(), view) << "the same web view";
    EXPECT_EQ(content()->toolbar()->title(), "Budget");
    EXPECT_FALSE(progressShown());
    spinFor(300);
    EXPECT_TRUE(unlisted.requestLog().isEmpty()) << pathsOf(unlisted).toStdString();

    // Without a token (a cleared selection) requests go without one, and the page answers 401.
    drive.setPreviewExtras({});
    panel.accessToken.reset();
    view->reloadIfNeeded(QUrl(drive.baseUrl().toString() + "/file/d/" + first + "/preview?usp=drivesdk"));
    ASSERT_TRUE(waitUntil([&] { return requestsTo(drive, "/file/d/" + first + "/preview") == 2; }, kLoadWaitMs));
    bool authorized = true;
    requestsTo(drive, "/file/d/" + first + "/preview", &authorized);
    EXPECT_FALSE(authorized);
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 6; }, kLoadWaitMs));
    EXPECT_NE(pageText("document.body ? document.body.textContent : ''"), QString()) << "the 401 page";

    // An address off the token origins shows nothing and announces nothing.
    view->reloadIfNeeded(QUrl(other.baseUrl().toString() + "/file/d/" + first + "/preview"));
    spinFor(500);
    EXPECT_EQ(notices.size(), 6);
    EXPECT_TRUE(other.requestLog().isEmpty());
}

TEST_F(QuickLookWebPreviewTest, AStalledPageTimesOutAndEnds)
{
    drive.injectFault("GET", "/preview$", {200, {}, 1, 0, false, false, std::nullopt, true});
    controller()->webContext.loadTimeoutMs = 500;
    open(itemOf(first, "Quarterly report"));
    // The half second between the two notices can pass in one turn of a loaded machine, so
    // the spinner's showing is left to the test of a whole load.
    ASSERT_TRUE(waitUntil([&] { return notices.size() >= 2; }, kLoadWaitMs)) << "the time-out ends the load";
    EXPECT_EQ(notices, QStringList({"WebviewDidStartLoading", "WebviewDidEndLoading"}));
    EXPECT_FALSE(progressShown());
}

TEST_F(QuickLookWebPreviewTest, TheTokenNeverRidesARedirectOffItsOrigins)
{
    // Each case's preview redirects to its own path on the other allowed origin, which serves
    // content users upload as Google's hosts do: the token may not go there.
    enum class What { page, frame, image };
    struct Row {
        const char* name;
        What what;
        int status;
    };
    const std::vector<Row> rows = {
        {"the page, 302", What::page, 302},   {"the page, 307", What::page, 307},
        {"an iframe, 302", What::frame, 302}, {"an iframe, 307", What::frame, 307},
        {"an image, 302", What::image, 302},  {"an image, 307", What::image, 307},
    };
    int shown = 0;
    for (const Row& row : rows) {
        const QString target = other.baseUrl().toString() + "/" + QString::number(shown) + "-moved";
        fakedrive::PreviewPageExtras extras;
        extras.redirectStatus = row.status;
        (row.what == What::page ? extras.pageRedirect : row.what == What::frame ? extras.redirectedFrame
                                                                                 : extras.redirectedImage) = target;
        drive.setPreviewExtras(extras);
        const int before = int(notices.size());
        // Alternating files: the same file again would close the panel.
        const QuickViewGoogleItem item = shown % 2 == 0 ? itemOf(first, "Quarterly report") : itemOf(second, "Budget");
        if (shown == 0)
            open(item);
        else
            panel.selectionChanged(item);
        ++shown;
        ASSERT_TRUE(waitUntil([&] { return notices.size() == before + 2; }, kLoadWaitMs))
            << row.name << ": " << notices.join(", ").toStdString();
        for (const fakedrive::RequestLogEntry& entry : other.requestLog()) {
            if (target.endsWith(entry.path)) {
                EXPECT_FALSE(entry.authorized) << row.name;
            }
        }
    }
    // The page and the frames refuse such a redirect; an image follows it, without the token.
    EXPECT_EQ(pathsOf(other), "/4-moved, /5-moved");
}
