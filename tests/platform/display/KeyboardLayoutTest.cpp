// Key characters from the X server's keymap as the user changes it (setxkbmap on a private
// display), and from the US keymap that stands in without a display.

#include "platform/KeyboardLayout.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::KeyboardLayout;

// X keycodes (evdev + 8).
constexpr quint32 kKeyA = 30 + 8, kKeyY = 21 + 8, kKeySlash = 53 + 8, kKeySpace = 57 + 8, kKeyReturn = 28 + 8,
                  kKeyF1 = 59 + 8, kKeyShiftLeft = 42 + 8;

// One expectation: the text the layout must give for the keycode, with name labelling the failure
// message.
struct Row {
    const char* name;
    quint32 keycode;
    QString text;
};

// These hold for the US layout from either source. Keys with no printable character (Return, F1,
// Shift) and keycodes outside the keymap (0 and 100000) must give empty text, not fail.
const std::vector<Row> usRows = {
    {"letter, lower case as typed", kKeyA, "a"},
    {"punctuation", kKeySlash, "/"},
    {"space", kKeySpace, " "},
    {"Return gives a control character: none", kKeyReturn, ""},
    {"function key", kKeyF1, ""},
    {"modifier key", kKeyShiftLeft, ""},
    {"below the keymap", 0, ""},
    {"beyond the keymap", 100000, ""},
};

// EXPECT_EQ keeps going after a mismatch, so every row is checked and each failure names its row.
void expectRows(KeyboardLayout& layout, const std::vector<Row>& rows)
{
    for (const Row& row : rows) EXPECT_EQ(layout.text(row.keycode), row.text) << row.name;
}

TEST(KeyboardLayoutTest, UsKeymapWithoutADisplay)
{
    KeyboardLayout layout(KeyboardLayout::Source::usNames);
    ASSERT_EQ(layout.source(), KeyboardLayout::Source::usNames);
    expectRows(layout, usRows);
    EXPECT_EQ(layout.text(kKeyY), "y");
}

TEST(KeyboardLayoutTest, DisplayKeymapFollowsLayoutChanges)
{
    KeyboardLayout layout(KeyboardLayout::Source::display);
    ASSERT_EQ(layout.source(), KeyboardLayout::Source::display);
    // setxkbmap changes the keymap of the display the test runs on. The same layout object must
    // see each change without being rebuilt.
    ASSERT_EQ(QProcess::execute("setxkbmap", {"us"}), 0);
    expectRows(layout, usRows);

    // Under "de", the key that types "y" in the US layout gives "z", and the US slash key gives
    // "-".
    ASSERT_EQ(QProcess::execute("setxkbmap", {"de"}), 0);
    EXPECT_EQ(layout.text(kKeyY), "z") << "German layout";
    EXPECT_EQ(layout.text(kKeySlash), "-");

    // Puts US back so later tests on the same display start from it.
    ASSERT_EQ(QProcess::execute("setxkbmap", {"us"}), 0);
    EXPECT_EQ(layout.text(kKeyY), "y");
}

TEST(KeyboardLayoutTest, UnreachableDisplayFallsBackToUs)
{
    // ":4095" names a display no server answers. Construction still succeeds and reports usNames
    // as its source.
    KeyboardLayout layout(KeyboardLayout::Source::display, ":4095");
    EXPECT_EQ(layout.source(), KeyboardLayout::Source::usNames);
    EXPECT_EQ(layout.text(kKeyA), "a");
}

}  // namespace
