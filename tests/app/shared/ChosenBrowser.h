#pragma once
// Where opening a file leads, as each program's table of ways to open one checks it: the
// browser chosen in the settings ("webbrowser") played by the test beside a desktop default
// that must stay unused, both recording the addresses they are handed, and the fake Drive's
// page at the address, fetched as a browser does, without a token.

#include "platform/UserDefaults.h"
#include "settings/SettingsKeys.h"
#include "tests/app/shared/RecordingBrowser.h"
#include "tests/support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace dt::test::app {

class ChosenBrowser {
public:
    static constexpr const char* kIdentifier = "dt-test-chosen-browser.desktop";

    // Set up before anything reads the desktop's handlers; `ownConfig` as RecordingBrowser's.
    explicit ChosenBrowser(bool ownConfig = true) : desktopDefault(ownConfig)
    {
        const QString script = home.filePath("chosen.sh");
        QFile program(script);
        if (program.open(QIODevice::WriteOnly))
            program.write(QString("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(logPath()).toUtf8());
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile entry(qEnvironmentVariable("XDG_DATA_HOME") + "/applications/" + kIdentifier);
        if (entry.open(QIODevice::WriteOnly))
            entry.write(QString("[Desktop Entry]\nType=Application\nName=Chosen\nExec=%1 %u\n").arg(script).toUtf8());
        platform::UserDefaults::shared().setString(QString::fromLatin1(SettingsKeys::kWebBrowser), kIdentifier);
    }

    // The addresses the chosen browser was handed, oldest first.
    QStringList received() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QStringList receivedByDesktopDefault() const { return desktopDefault.received(); }

private:
    QString logPath() const { return home.filePath("chosen.log"); }

    RecordingBrowser desktopDefault;
    QTemporaryDir home;
};

// The page at `address` as a browser gets it: its HTTP status and the file's name it shows.
struct WebPage {
    int status = 0;
    QString name;
};

inline WebPage fetchPage(const QString& address)
{
    QNetworkAccessManager browser;
    QNetworkReply* reply = browser.get(QNetworkRequest(QUrl(address)));
    WebPage page;
    if (!dt::test::waitUntil([&] { return reply->isFinished(); }))
        return page;
    page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    static const QRegularExpression name("<h1 id='name'>(.*)</h1>");
    page.name = name.match(QString::fromUtf8(reply->readAll())).captured(1);
    delete reply;
    return page;
}

// One way a user opens a file: what they do, the address it must lead to, and the name of the
// file whose page the fake Drive shows there.
struct OpeningWay {
    const char* name;
    std::function<void()> open;
    QString address;
    QString fileName;
};

// Does each way in turn: each opens exactly its address in the chosen browser, never in the
// desktop's default, and the fake Drive answers it with the file's page.
inline void expectEachOpensItsPage(const ChosenBrowser& browser, const std::vector<OpeningWay>& ways)
{
    for (const OpeningWay& way : ways) {
        SCOPED_TRACE(way.name);
        const qsizetype before = browser.received().size();
        way.open();
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(dt::test::waitUntil([&] { return browser.received().size() > before; }, 20000))
            << "nothing reached the chosen browser";
        EXPECT_EQ(browser.received().mid(before).join(' ').toStdString(), way.address.toStdString());
        const WebPage page = fetchPage(browser.received().value(before));
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.name.toStdString(), way.fileName.toHtmlEscaped().toStdString());
    }
    EXPECT_EQ(browser.receivedByDesktopDefault().join(' ').toStdString(), "") << "the desktop's default browser was used";
}

}  // namespace dt::test::app
