/*
 * Turns key codes and modifier flags into display text. keyText first looks in a fixed table of
 * special keys covering codes 36 to 126. Otherwise it falls back to the current keyboard layout
 * through the X keycode mapping. modifiersText walks modifierNames in order, and combinationText
 * joins the two parts with plus signs.
 */
#include "settings/KeyTransformer.h"

#include "platform/KeyboardLayout.h"
#include "settings/KeyCombo.h"
#include "settings/VirtualKeyCodes.h"

#include <QCoreApplication>
#include <QStringList>
#include <array>

namespace {

constexpr int kFirstSpecial = 36;
constexpr int kLastSpecial = 126;

// Names of the special keys, indexed by key code minus 36; null for keys that are not special.
// The names are this desktop's, for the PC key at each code's place.
const std::array<const char*, kLastSpecial - kFirstSpecial + 1>& specialKeys() {
    // The immediately invoked lambda builds the table once, on the first call.
    static const auto table = [] {
        std::array<const char*, kLastSpecial - kFirstSpecial + 1> texts{};
        const std::pair<int, const char*> entries[] = {
            {122, "F1"},         {120, "F2"},     {99, "F3"},          {118, "F4"},      {96, "F5"},
            {97, "F6"},          {98, "F7"},      {100, "F8"},         {101, "F9"},      {109, "F10"},
            {103, "F11"},        {111, "F12"},    {105, "F13"},        {107, "F14"},     {113, "F15"},
            {106, "F16"},        {64, "F17"},     {79, "F18"},         {80, "F19"},      {90, "F20"},
            {49, "Space"},       {51, "Backspace"}, {117, "Delete"},   {82, "Keypad 0"}, {123, "Left"},
            {124, "Right"},      {126, "Up"},     {125, "Down"},       {119, "End"},     {115, "Home"},
            {53, "Escape"},      {121, "Page Down"}, {116, "Page Up"}, {36, "Return"},   {76, "Enter"},
            {48, "Tab"},         {114, "Insert"},
        };
        // Each entry lands at code minus 36, so every listed code must lie in 36…126. For example,
        // {122, "F1"} fills slot 86, and unlisted slots stay null from the value-initialised
        // array.
        for (const auto& [code, text] : entries) texts[code - kFirstSpecial] = text;
        return texts;
    }();
    return table;
}

}  // namespace

QString KeyTransformer::keyText(quint16 keyCode) {
    // Codes outside the table's range skip straight to the layout lookup.
    if (keyCode >= kFirstSpecial && keyCode <= kLastSpecial) {
        if (const char* text = specialKeys()[keyCode - kFirstSpecial])
            return QCoreApplication::translate("ShortcutRecorder", text);
    }
    // A key code that VirtualKeyCodes cannot map yields an empty string without asking the layout.
    const std::optional<quint32> keycode = VirtualKeyCodes::xKeycode(keyCode);
    if (!keycode) return {};
    return platform::KeyboardLayout::current().text(*keycode).toUpper();
}

const std::vector<std::pair<qint64, QString>>& KeyTransformer::modifierNames() {
    // Command is Ctrl here, Option is Alt and Control is Super (see VirtualKeyCodes).
    static const std::vector<std::pair<qint64, QString>> names = {
        {KeyCombo::shiftFlag, QCoreApplication::translate("ShortcutRecorder", "Shift")},
        {KeyCombo::commandFlag, QCoreApplication::translate("ShortcutRecorder", "Ctrl")},
        {KeyCombo::optionFlag, QCoreApplication::translate("ShortcutRecorder", "Alt")},
        {KeyCombo::controlFlag, QCoreApplication::translate("ShortcutRecorder", "Super")},
    };
    // The names are translated once, on the first call; a language loaded later does not change
    // them.
    return names;
}

QString KeyTransformer::modifiersText(qint64 flags) {
    QStringList held;
    for (const auto& [flag, name] : modifierNames()) {
        // Names follow the order of modifierNames, not the order of the bits, so command with
        // shift gives "Shift+Ctrl".
        if (flags & flag) held << name;
    }
    return held.join(QLatin1Char('+'));
}

QString KeyTransformer::combinationText(qint64 flags, quint16 keyCode) {
    const QString modifiers = modifiersText(flags);
    const QString key = keyText(keyCode);
    return modifiers.isEmpty() ? key : modifiers + QLatin1Char('+') + key;
}
