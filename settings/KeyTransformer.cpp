#include "settings/KeyTransformer.h"

#include "platform/KeyboardLayout.h"
#include "settings/KeyCombo.h"
#include "settings/VirtualKeyCodes.h"

#include <QCoreApplication>
#include <array>

namespace {

constexpr int kFirstSpecial = 36;
constexpr int kLastSpecial = 126;
constexpr quint16 kSpaceKey = 49;

// Texts of the special keys, indexed by key code minus 36; null for keys that are not special.
const std::array<const char16_t*, kLastSpecial - kFirstSpecial + 1>& specialKeys() {
    static const auto table = [] {
        std::array<const char16_t*, kLastSpecial - kFirstSpecial + 1> texts{};
        const std::pair<int, const char16_t*> entries[] = {
            {122, u"F1"},     {120, u"F2"},     {99, u"F3"},      {118, u"F4"},     {96, u"F5"},
            {97, u"F6"},      {98, u"F7"},      {100, u"F8"},     {101, u"F9"},     {109, u"F10"},
            {103, u"F11"},    {111, u"F12"},    {105, u"F13"},    {107, u"F14"},    {113, u"F15"},
            {106, u"F16"},    {64, u"F17"},     {79, u"F18"},     {80, u"F19"},     {90, u"F20"},
            {49, u"Space"},   {51, u"\u232B"},  {117, u"\u2326"}, {82, u"\u2327"},  {123, u"\u2190"},
            {124, u"\u2192"}, {126, u"\u2191"}, {125, u"\u2193"}, {119, u"\u2198"}, {115, u"\u2196"},
            {53, u"\u238B"},  {121, u"\u21DF"}, {116, u"\u21DE"}, {36, u"\u21A9"},  {76, u"\u2305"},
            {48, u"\u21E5"},  {114, u"?\u20DD"},
        };
        for (const auto& [code, text] : entries) texts[code - kFirstSpecial] = text;
        return texts;
    }();
    return table;
}

}  // namespace

QString KeyTransformer::keyText(quint16 keyCode) {
    if (keyCode >= kFirstSpecial && keyCode <= kLastSpecial) {
        if (keyCode == kSpaceKey) return QCoreApplication::translate("ShortcutRecorder", "Space");
        if (const char16_t* text = specialKeys()[keyCode - kFirstSpecial]) return QString::fromUtf16(text);
    }
    const std::optional<quint32> keycode = VirtualKeyCodes::xKeycode(keyCode);
    if (!keycode) return {};
    return platform::KeyboardLayout::current().text(*keycode).toUpper();
}

const std::vector<std::pair<qint64, QString>>& KeyTransformer::modifierSymbols() {
    static const std::vector<std::pair<qint64, QString>> symbols = {
        {KeyCombo::shiftFlag, QStringLiteral("\u21E7")},
        {KeyCombo::controlFlag, QStringLiteral("\u2303")},
        {KeyCombo::optionFlag, QStringLiteral("\u2325")},
        {KeyCombo::commandFlag, QStringLiteral("\u2318")},
    };
    return symbols;
}
