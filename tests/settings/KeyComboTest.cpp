// The recorded key combination: its JSON and archived forms, its hot-key mask, and the
// table between its codes and this system's keys.

#include "settings/KeyCombo.h"
#include "settings/VirtualKeyCodes.h"

#include "platform/GlobalHotKeys.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Command plus shift, as in the ⇧⌘K combination used throughout; the JSON check below shows their
// value together is 1179648.
constexpr qint64 kCommandShiftK = KeyCombo::commandFlag | KeyCombo::shiftFlag;

TEST(KeyComboTest, JsonRoundTripKeepsMemberOrder)
{
    // The extra low bits 0x108 stay in the modifiers, so toJson writes the whole value, 1179648 |
    // 0x108 = 1179912, with keyCode ahead of modifiers.
    const KeyCombo combo{40, kCommandShiftK | 0x108};
    EXPECT_EQ(combo.toJson(), QByteArray(R"({"keyCode":40,"modifiers":1179912})"));
    EXPECT_EQ(KeyCombo::fromJson(combo.toJson()), combo);

    // Each row names its case, gives the bytes handed to fromJson and the combination they must
    // read as.
    struct Row {
        const char* name;
        QByteArray json;
        KeyCombo combo;
    };
    // Accepted spellings are members in either order, unknown members, whole numbers written with
    // a fraction or exponent (3e2 reads as 300), each member's largest value and white space
    // around the tokens.
    const std::vector<Row> rows = {
        {"members in the other order", R"({"modifiers":3,"keyCode":1})", {1, 3}},
        {"extra members are ignored", R"({"keyCode":1,"modifiers":3,"label":"x","keyCode2":[]})", {1, 3}},
        {"integral number written as a fraction", R"({"keyCode":1.0,"modifiers":3e2})", {1, 300}},
        {"largest key code", R"({"keyCode":65535,"modifiers":0})", {65535, 0}},
        {"largest modifiers", R"({"keyCode":0,"modifiers":9223372036854775807})", {0, 9223372036854775807}},
        {"white space around", " {\n\"keyCode\" : 5 , \"modifiers\" : 0 }\n", {5, 0}},
    };
    // The row name is streamed into the failure message so a failing case shows which input it
    // was.
    for (const Row& row : rows) EXPECT_EQ(KeyCombo::fromJson(row.json), row.combo) << row.name;
}

// fromJson answers nullopt, never a partial combination, for a top level that is not an object, a
// missing or wrongly typed member, a key code that is not a whole number in 0..65535, negative
// modifiers, text after the object, and a megabyte of invalid bytes or of nested brackets.
TEST(KeyComboTest, UnreadableValuesAreNoCombination)
{
    struct Row {
        const char* name;
        QByteArray json;
    };
    const std::vector<Row> rows = {
        {"empty", ""},
        {"not JSON", "keyCode=40"},
        {"truncated", R"({"keyCode":40,"modifiers":)"},
        {"an array", "[40,1179648]"},
        {"a number", "40"},
        {"a string", R"("{\"keyCode\":40,\"modifiers\":0}")"},
        {"null", "null"},
        {"modifiers missing", R"({"keyCode":40})"},
        {"key code missing", R"({"modifiers":0})"},
        {"key code as text", R"({"keyCode":"40","modifiers":0})"},
        {"modifiers as bool", R"({"keyCode":40,"modifiers":true})"},
        {"modifiers null", R"({"keyCode":40,"modifiers":null})"},
        {"fractional key code", R"({"keyCode":40.5,"modifiers":0})"},
        {"key code beyond 64 bits", R"({"keyCode":1e300,"modifiers":0})"},
        {"negative key code", R"({"keyCode":-1,"modifiers":0})"},
        {"key code above 65535", R"({"keyCode":65536,"modifiers":0})"},
        {"negative modifiers", R"({"keyCode":40,"modifiers":-1})"},
        {"trailing garbage", R"({"keyCode":40,"modifiers":0} x)"},
        {"a megabyte of garbage", QByteArray(1 << 20, '\xff')},
        {"a megabyte of nesting", QByteArray(1 << 19, '[') + QByteArray(1 << 19, ']')},
    };
    for (const Row& row : rows) EXPECT_EQ(KeyCombo::fromJson(row.json), std::nullopt) << row.name;
}

// Unlike fromJson, fromArchive never refuses: an absent entry or one of the wrong type reads as 0,
// so an empty map gives {0, 0}, and so does a text key code with a list for modifiers.
TEST(KeyComboTest, ArchiveReadsMissingEntriesAsZero)
{
    const KeyCombo combo{40, kCommandShiftK};
    EXPECT_EQ(KeyCombo::fromArchive(combo.archive()), combo);
    EXPECT_EQ(KeyCombo::fromArchive({}), (KeyCombo{0, 0}));
    EXPECT_EQ(KeyCombo::fromArchive({{"keyCode", 7}}), (KeyCombo{7, 0}));
    EXPECT_EQ(KeyCombo::fromArchive({{"keyCode", "seven"}, {"modifiers", QVariantList{}}}), (KeyCombo{0, 0}));
}

// carbonModifiers turns the four flags into the masks command 256, shift 512, option 2048 and
// control 4096 and drops every other bit; kCommandShiftK | 0x100 gives 256 | 512 = 768.
TEST(KeyComboTest, CarbonModifiersTakeOnlyTheFourFlags)
{
    struct Row {
        const char* name;
        qint64 modifiers;
        int mask;
    };
    const std::vector<Row> rows = {
        {"none", 0, 0},
        {"command", KeyCombo::commandFlag, 256},
        {"option", KeyCombo::optionFlag, 2048},
        {"control", KeyCombo::controlFlag, 4096},
        {"shift", KeyCombo::shiftFlag, 512},
        {"command and shift with a device bit", kCommandShiftK | 0x100, 768},
        {"all four", 0x1E0000, 256 | 512 | 2048 | 4096},
        {"caps lock, function and device bits only", 0x10000 | 0x800000 | 0xFF, 0},
    };
    for (const Row& row : rows) EXPECT_EQ((KeyCombo{0, row.modifiers}.carbonModifiers()), row.mask) << row.name;
}

// xKeycode answers nullopt for codes outside 0..65535 and for codes with no entry, 52 and 55 among
// them; help (114) lands on the X key that reads as Insert.
TEST(KeyComboTest, KeyTableMapsBothWays)
{
    struct Row {
        const char* name;
        qint64 virtualKeyCode;
        std::optional<quint32> xKeycode;
    };
    const std::vector<Row> rows = {
        {"A", 0, 38},
        {"K", 40, 45},
        {"space", 49, 65},
        {"F1", 122, 67},
        {"F20", 90, 198},
        {"help is insert", 114, 118},
        {"keypad clear is num lock", 71, 77},
        {"up arrow", 126, 111},
        {"no such key", 52, std::nullopt},
        {"command key: never a combination's key", 55, std::nullopt},
        {"negative", -1, std::nullopt},
        {"beyond 16 bits", 65536 + 40, std::nullopt},
    };
    // Each found key must also map back through the reverse lookup; a nullopt row has nothing to
    // map back.
    for (const Row& row : rows) {
        EXPECT_EQ(VirtualKeyCodes::xKeycode(row.virtualKeyCode), row.xKeycode) << row.name;
        if (row.xKeycode) {
            EXPECT_EQ(VirtualKeyCodes::virtualKeyCodeOfXKeycode(*row.xKeycode), row.virtualKeyCode);
        }
    }
    // Every key the table knows comes back as itself.
    for (qint64 code = 0; code < 128; ++code) {
        // The evdev lookups are a second pair beside the X keycode pair; codes below 128 without
        // an evdev entry are skipped.
        if (const std::optional<quint32> evdev = VirtualKeyCodes::evdevCode(code)) {
            EXPECT_EQ(VirtualKeyCodes::virtualKeyCode(*evdev), code) << code;
        }
    }
    // X keycode 3 has no virtual key, so the reverse lookup gives nullopt.
    EXPECT_EQ(VirtualKeyCodes::virtualKeyCodeOfXKeycode(3), std::nullopt);
}

// Command goes to the X Control mask, option to Alt, control to Super and shift to Shift, and
// modifierFlags must invert each mapping exactly.
TEST(KeyComboTest, ModifiersMapToTheMenusModifiers)
{
    using Hot = platform::GlobalHotKeys;
    struct Row {
        const char* name;
        qint64 flags;
        quint32 x;
    };
    const std::vector<Row> rows = {
        {"command is Control", KeyCombo::commandFlag, Hot::controlMask},
        {"option is Alt", KeyCombo::optionFlag, Hot::altMask},
        {"control is Super", KeyCombo::controlFlag, Hot::superMask},
        {"shift is Shift", KeyCombo::shiftFlag, Hot::shiftMask},
        {"command and shift", kCommandShiftK, Hot::controlMask | Hot::shiftMask},
    };
    for (const Row& row : rows) {
        // The forward path goes through the carbon mask, so xModifiers sees 256 for command, not
        // the flag itself.
        EXPECT_EQ(VirtualKeyCodes::xModifiers(KeyCombo{0, row.flags}.carbonModifiers()), row.x) << row.name;
        EXPECT_EQ(VirtualKeyCodes::modifierFlags(row.x), row.flags) << row.name;
    }
    // X bits outside the four mapped masks give no flags at all.
    EXPECT_EQ(VirtualKeyCodes::modifierFlags(0x2 | 0x10 | 0x80), 0) << "locks and other modifiers";
}

}  // namespace
