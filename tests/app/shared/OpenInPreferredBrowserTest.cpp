// Web addresses reach the browser chosen in the settings, or the desktop's default one when
// none is chosen or the chosen one is gone; other addresses reach no browser. The browsers
// are desktop entries of a private data folder whose programs record what they were given.

#include "app/shared/OpenInPreferredBrowser.h"
#include "app/shared/OpenURLModel.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsKeys.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using dt::test::spinFor;
using dt::test::waitUntil;

namespace {

class OpenInPreferredBrowserTest : public ::testing::Test {
protected:
    // The XDG config and data homes are pointed into the temporary folder before anything reads
    // them, so desktop-entry lookup sees only the two browsers installed here; mimeapps.list then
    // makes dt-test-default the handler for http and https.
    void SetUp() override
    {
        // If the temporary folder could not be made, every path below would be invalid.
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        ASSERT_TRUE(QDir().mkpath(home.filePath("config")));
        ASSERT_TRUE(QDir().mkpath(home.filePath("data/applications")));
        installBrowser("dt-test-default");
        installBrowser("dt-test-chosen");
        QFile list(home.filePath("config/mimeapps.list"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("[Default Applications]\n"
                   "x-scheme-handler/http=dt-test-default.desktop\n"
                   "x-scheme-handler/https=dt-test-default.desktop\n");
    }

    // A browser whose program appends each address it is given to <name>.log.
    void installBrowser(const QString& name)
    {
        const QString script = home.filePath(name + ".sh");
        QFile program(script);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        // The script appends its first argument to the log; the entry's Exec passes the address as
        // %u, which becomes $1.
        program.write(QString("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(home.filePath(name + ".log")).toUtf8());
        program.close();
        // Without the owner-execute bit the launcher could not run the script and no log would
        // appear.
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile entry(home.filePath("data/applications/" + name + ".desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QString("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %u\n").arg(name, script).toUtf8());
    }

    QStringList received(const QString& name) const
    {
        QFile log(home.filePath(name + ".log"));
        // A missing log means the browser never ran, and this answers an empty list rather than
        // failing.
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir home;
};

TEST_F(OpenInPreferredBrowserTest, WebAddressesOpenInTheChosenBrowserElseTheDefaultOne)
{
    struct Row {
        const char* name;
        std::optional<QString> chosen;
        QString address;
        QString expectedBrowser;
    };
    // A chosen browser is found with or without its ".desktop" suffix, and a chosen entry that
    // does not exist falls back to the default handler.
    const std::vector<Row> rows = {
        {"no browser chosen", std::nullopt, "https://docs.google.com/document/create", "dt-test-default"},
        {"the chosen browser", "dt-test-chosen.desktop", "https://drive.google.com/open?id=1", "dt-test-chosen"},
        {"the chosen browser without its suffix", "dt-test-chosen", "http://example.com/a", "dt-test-chosen"},
        {"a chosen browser that is gone", "dt-test-removed.desktop", "https://drive.google.com/open?id=2",
         "dt-test-default"},
    };
    auto& shared = platform::UserDefaults::shared();
    for (const Row& row : rows) {
        // nullopt removes the key, so the first row tests a setting that is absent, not one set to
        // an empty string.
        if (row.chosen)
            shared.setString(SettingsKeys::kWebBrowser, *row.chosen);
        else
            shared.removeObject(SettingsKeys::kWebBrowser);
        openInPreferredBrowser(QUrl(row.address));
        // Launching is asynchronous, so the test waits up to 15 seconds for the address to reach
        // the expected log.
        EXPECT_TRUE(waitUntil([&] { return received(row.expectedBrowser).contains(row.address); }, 15000)) << row.name;
    }
    // The two logs together hold exactly one line per row, so no address reached both browsers or
    // arrived twice.
    EXPECT_EQ(received("dt-test-default").size() + received("dt-test-chosen").size(), int(rows.size()))
        << "each address opened once";
}

TEST_F(OpenInPreferredBrowserTest, AddressesDeliveredToTheWindowOpenInTheBrowserOnlyWhenTheyAreWebAddresses)
{
    platform::UserDefaults::shared().setString(SettingsKeys::kWebBrowser, "dt-test-chosen.desktop");
    const QString web = "https://drive.google.com/drive/my-drive";
    // These three addresses are not http or https, and each is handed over before the web address.
    for (const char* other : {"file:///etc/passwd", "com.quandelmorrix.quicklook:action?open", "javascript:alert(1)"})
        OpenURLModel::handle(QUrl(other));
    OpenURLModel::handle(QUrl(web));
    ASSERT_TRUE(waitUntil([&] { return !received("dt-test-chosen").isEmpty(); }, 15000));
    // Once the web address has arrived, 300 ms more gives any launch of the earlier addresses time
    // to write, so the log must then hold the web address alone.
    spinFor(300);
    EXPECT_EQ(received("dt-test-chosen"), QStringList{web});
    // The default browser stays untouched because a chosen one is set.
    EXPECT_TRUE(received("dt-test-default").isEmpty());
}

}  // namespace
