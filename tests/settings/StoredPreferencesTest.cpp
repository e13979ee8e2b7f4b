// The preference readers against the shared suite of a private config folder, written the
// way the settings pane writes it.

#include "platform/UserDefaults.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsPanelModel.h"
#include "settings/SettingsPanelWebBrowserModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points XDG_CONFIG_HOME at a fresh temporary folder before each test, so the shared suite reads
// and writes there.
class StoredPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a valid folder the variable would not be redirected, so the test stops here.
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    }

    platform::UserDefaults& shared() { return platform::UserDefaults::shared(); }

    QTemporaryDir config;
};

// The stored value means do not warn, so a stored bool is read inverted; anything else, or
// nothing, reads as asking.
TEST_F(StoredPreferencesTest, TrashWarningIsStoredInverted)
{
    const QString key = SettingsKeys::kWarnBeforeTrash;
    EXPECT_TRUE(SettingsPanelModel::loadWarnBeforeTrash()) << "fresh installation asks";

    struct Row {
        const char* name;
        QVariant stored;
        bool asks;
    };
    const std::vector<Row> rows = {
        {"true means do not ask", QVariant(true), false},
        {"false means ask", QVariant(false), true},
        {"removed means ask", QVariant(), true},
        {"a text is no answer", QVariant(QStringLiteral("true")), true},
        {"a number is no answer", QVariant(qint64(1)), true},
    };
    for (const Row& row : rows) {
        // Every row writes the same key, replacing the previous row's value; an empty QVariant
        // stands for a removed entry.
        ASSERT_TRUE(shared().setValue(key, row.stored)) << row.name;
        EXPECT_EQ(SettingsPanelModel::loadWarnBeforeTrash(), row.asks) << row.name;
    }
}

TEST_F(StoredPreferencesTest, WebBrowserIsAbsentUntilChosen)
{
    EXPECT_EQ(SettingsPanelWebBrowserModel::loadWebBrowser(), std::nullopt);

    ASSERT_TRUE(shared().setString(SettingsKeys::kWebBrowser, "firefox-esr.desktop"));
    EXPECT_EQ(SettingsPanelWebBrowserModel::loadWebBrowser(), QString("firefox-esr.desktop"));

    // Something other than a text under the key is no choice.
    ASSERT_TRUE(shared().setInteger(SettingsKeys::kWebBrowser, 7));
    // The integer replaces the text under the key, and loadWebBrowser accepts only a text.
    EXPECT_EQ(SettingsPanelWebBrowserModel::loadWebBrowser(), std::nullopt);
}

}  // namespace
