/*
 * Translates between the key codes and modifier values a KeyCombo stores and the X11 side. A
 * linear search of one pair table maps virtual codes to evdev codes and back. X keycodes add or
 * remove the fixed offset, and two small tables map hot-key modifier masks to X masks and X
 * modifier state back to combination flags.
 */
#include "settings/VirtualKeyCodes.h"

#include "platform/GlobalHotKeys.h"
#include "settings/KeyCombo.h"

#include <array>
#include <utility>

namespace VirtualKeyCodes {

namespace {

using Hot = platform::GlobalHotKeys;

// Virtual key code → evdev code (linux/input-event-codes.h), by the key's place on the
// keyboard. Modifier keys are left out: a combination never has one as its key.
constexpr std::pair<int, quint32> kKeys[] = {
    {0x00, 30},  {0x01, 31},  {0x02, 32},  {0x03, 33},  {0x04, 35},  {0x05, 34},  {0x06, 44},  {0x07, 45},
    {0x08, 46},  {0x09, 47},  {0x0A, 86},  {0x0B, 48},  {0x0C, 16},  {0x0D, 17},  {0x0E, 18},  {0x0F, 19},
    {0x10, 21},  {0x11, 20},  {0x12, 2},   {0x13, 3},   {0x14, 4},   {0x15, 5},   {0x16, 7},   {0x17, 6},
    {0x18, 13},  {0x19, 10},  {0x1A, 8},   {0x1B, 12},  {0x1C, 9},   {0x1D, 11},  {0x1E, 27},  {0x1F, 24},
    {0x20, 22},  {0x21, 26},  {0x22, 23},  {0x23, 25},  {0x24, 28},  {0x25, 38},  {0x26, 36},  {0x27, 40},
    {0x28, 37},  {0x29, 39},  {0x2A, 43},  {0x2B, 51},  {0x2C, 53},  {0x2D, 49},  {0x2E, 50},  {0x2F, 52},
    {0x30, 15},  {0x31, 57},  {0x32, 41},  {0x33, 14},  {0x35, 1},   {0x40, 187}, {0x41, 83},  {0x43, 55},
    {0x45, 78},  {0x47, 69},  {0x48, 115}, {0x49, 114}, {0x4A, 113}, {0x4B, 98},  {0x4C, 96},  {0x4E, 74},
    {0x4F, 188}, {0x50, 189}, {0x51, 117}, {0x52, 82},  {0x53, 79},  {0x54, 80},  {0x55, 81},  {0x56, 75},
    {0x57, 76},  {0x58, 77},  {0x59, 71},  {0x5A, 190}, {0x5B, 72},  {0x5C, 73},  {0x5D, 124}, {0x5E, 89},
    {0x5F, 95},  {0x60, 63},  {0x61, 64},  {0x62, 65},  {0x63, 61},  {0x64, 66},  {0x65, 67},  {0x67, 87},
    {0x69, 183}, {0x6A, 186}, {0x6B, 184}, {0x6D, 68},  {0x6F, 88},  {0x71, 185}, {0x72, 110}, {0x73, 102},
    {0x74, 104}, {0x75, 111}, {0x76, 62},  {0x77, 107}, {0x78, 60},  {0x79, 109}, {0x7A, 59},  {0x7B, 105},
    {0x7C, 106}, {0x7D, 108}, {0x7E, 103},
};

// X keycodes are evdev codes shifted by this amount; the reverse lookup rejects anything below it
// before subtracting.
constexpr quint32 kXKeycodeOffset = 8;

// Keyed by the hot-key bits of KeyCombo::carbonModifiers. kFlags below gives the event flags the
// same pairing, so both directions agree on the X mask of each modifier.
constexpr std::array<std::pair<int, quint32>, 4> kModifiers = {{
    {KeyCombo::cmdKey, Hot::controlMask},
    {KeyCombo::optionKey, Hot::altMask},
    {KeyCombo::controlKey, Hot::superMask},
    {KeyCombo::shiftKey, Hot::shiftMask},
}};

constexpr std::array<std::pair<qint64, quint32>, 4> kFlags = {{
    {KeyCombo::commandFlag, Hot::controlMask},
    {KeyCombo::optionFlag, Hot::altMask},
    {KeyCombo::controlFlag, Hot::superMask},
    {KeyCombo::shiftFlag, Hot::shiftMask},
}};

}  // namespace

std::optional<quint32> evdevCode(qint64 virtualKeyCode) {
    // The first match wins, so a code listed twice would resolve to its earliest entry.
    for (const auto& [code, evdev] : kKeys) {
        if (code == virtualKeyCode) return evdev;
    }
    return std::nullopt;
}

std::optional<qint64> virtualKeyCode(quint32 evdevCode) {
    for (const auto& [code, evdev] : kKeys) {
        if (evdev == evdevCode) return code;
    }
    return std::nullopt;
}

std::optional<quint32> xKeycode(qint64 virtualKeyCode) {
    const std::optional<quint32> evdev = evdevCode(virtualKeyCode);
    if (!evdev) return std::nullopt;
    // Virtual code 0x00 finds evdev 30 in the table and comes back as X keycode 38.
    return *evdev + kXKeycodeOffset;
}

std::optional<qint64> virtualKeyCodeOfXKeycode(quint32 xKeycode) {
    if (xKeycode < kXKeycodeOffset) return std::nullopt;
    // X keycode 38 drops to evdev 30 and finds virtual code 0x00; a keycode with no table entry
    // gives absent.
    return virtualKeyCode(xKeycode - kXKeycodeOffset);
}

quint32 xModifiers(int carbonModifiers) {
    quint32 mask = 0;
    // Each set hot-key bit adds its X mask; bits not in the table are dropped, and 0 gives 0.
    for (const auto& [carbon, x] : kModifiers) {
        if (carbonModifiers & carbon) mask |= x;
    }
    return mask;
}

qint64 modifierFlags(quint32 xModifiers) {
    qint64 flags = 0;
    // Only the four mapped masks are read; any other bit of the X state, locks included, never
    // reaches the flags.
    for (const auto& [flag, x] : kFlags) {
        if (xModifiers & x) flags |= flag;
    }
    return flags;
}

}  // namespace VirtualKeyCodes
