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

// Runs once with the display's live layout and again, in the child below, without DISPLAY; both
// runs expect the same texts, so the US fallback must agree with the layout on these keys.
TEST(KeyTransformerTest, KeyTexts)
{
    // The layout's source follows DISPLAY: the display when it is set, US names when it is empty.
    const bool withDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    EXPECT_EQ(platform::KeyboardLayout::current().source(),
              withDisplay ? platform::KeyboardLayout::Source::display : platform::KeyboardLayout::Source::usNames);
    struct Row {
        const char* name;
        quint16 keyCode;
        QString text;
    };
    // Named keys get fixed words and letters are upper-cased; codes with no key, modifier keys,
    // keypad clear and codes past the table give an empty text.
    const std::vector<Row> rows = {
        {"F1", 122, "F1"},
        {"F20", 90, "F20"},
        {"insert, where help is", 114, "Insert"},
        {"space", 49, "Space"},
        {"backspace", 51, "Backspace"},
        {"forward delete", 117, "Delete"},
        {"keypad zero", 82, "Keypad 0"},
        {"keypad clear is not special", 71, ""},
        {"up arrow", 126, "Up"},
        {"page down", 121, "Page Down"},
        {"escape", 53, "Escape"},
        {"return", 36, "Return"},
        {"keypad enter", 76, "Enter"},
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

// Starts this same binary filtered to KeyTexts with DISPLAY removed; the child's gtest exit code
// carries its result and its output goes to this process's channels.
TEST(KeyTransformerTest, KeyTextsWithoutADisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=KeyTransformerTest.KeyTexts"});
    // A child that has not finished within 60 seconds fails the test.
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

// combinationText names modifiers in the fixed order Shift, Ctrl, Alt, Super whatever order the
// flags were joined in, joins them with '+', then adds the key text, ignoring every bit that is
// not one of the four flags.
TEST(KeyTransformerTest, CombinationsReadAsTheDesktopWritesThem)
{
    // Ctrl stands where Command does, Alt for Option, Super for Control.
    struct Row {
        const char* name;
        qint64 modifiers;
        quint16 keyCode;
        QString text;
    };
    const std::vector<Row> rows = {
        {"Ctrl+Alt+K", KeyCombo::commandFlag | KeyCombo::optionFlag, 40, "Ctrl+Alt+K"},
        {"all four, Shift first", KeyCombo::shiftFlag | KeyCombo::controlFlag | KeyCombo::optionFlag | KeyCombo::commandFlag,
         40, "Shift+Ctrl+Alt+Super+K"},
        {"Super and a named key", KeyCombo::controlFlag, 116, "Super+Page Up"},
        {"a function key alone", 0, 96, "F5"},
        {"Caps Lock and device bits have no name", 0x10000 | 0x100 | KeyCombo::optionFlag, 49, "Alt+Space"},
    };
    for (const Row& row : rows) EXPECT_EQ(KeyTransformer::combinationText(row.modifiers, row.keyCode), row.text) << row.name;
    // modifiersText keeps the same order without a key, and gives an empty text for no flags.
    EXPECT_EQ(KeyTransformer::modifiersText(KeyCombo::commandFlag | KeyCombo::shiftFlag), "Shift+Ctrl");
    EXPECT_EQ(KeyTransformer::modifiersText(0), "");
}

}  // namespace
