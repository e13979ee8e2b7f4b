// Key texts from the live layout of a private display, and from the US keymap that stands
// in when the program has no display (the same checks, run again without DISPLAY).

#include "settings/KeyCombo.h"
#include "settings/KeyTransformer.h"

#include "platform/KeyboardLayout.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(KeyTransformerTest, KeyTexts)
{
    const bool withDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    EXPECT_EQ(platform::KeyboardLayout::current().source(),
              withDisplay ? platform::KeyboardLayout::Source::display : platform::KeyboardLayout::Source::usNames);
    struct Row {
        const char* name;
        quint16 keyCode;
        QString text;
    };
    const std::vector<Row> rows = {
        {"F1", 122, "F1"},
        {"F20", 90, "F20"},
        {"help", 114, "?\u20DD"},
        {"space", 49, "Space"},
        {"delete", 51, "\u232B"},
        {"keypad zero", 82, "\u2327"},
        {"keypad clear is not special", 71, ""},
        {"up arrow", 126, "\u2191"},
        {"return", 36, "\u21A9"},
        {"A, upper-cased", 0, "A"},
        {"K", 40, "K"},
        {"slash", 44, "/"},
        {"grave", 50, "`"},
        {"section key of ISO keyboards", 10, "<"},
        {"no such key", 52, ""},
        {"a modifier key", 56, ""},
        {"beyond the table", 127, ""},
        {"largest code", 65535, ""},
    };
    for (const Row& row : rows) EXPECT_EQ(KeyTransformer::keyText(row.keyCode), row.text) << row.name;
}

TEST(KeyTransformerTest, KeyTextsWithoutADisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KeyTransformerTest.KeyTexts"});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(KeyTransformerTest, ModifierSymbolsShiftFirst)
{
    const std::vector<std::pair<qint64, QString>> expected = {
        {KeyCombo::shiftFlag, "\u21E7"},
        {KeyCombo::controlFlag, "\u2303"},
        {KeyCombo::optionFlag, "\u2325"},
        {KeyCombo::commandFlag, "\u2318"},
    };
    EXPECT_EQ(KeyTransformer::modifierSymbols(), expected);
}

}  // namespace
