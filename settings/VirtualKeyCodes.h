#pragma once
// The one table between the virtual key codes and modifier flags a KeyCombo keeps and the
// keys of this system: evdev codes (an X keycode is the evdev code + 8) and X modifier
// bits. Command is Control here, Option is Alt and Control is Super, as in the menus.

#include <QtGlobal>
#include <optional>

namespace VirtualKeyCodes {

// Absent for a code no key of a PC keyboard has.
std::optional<quint32> evdevCode(qint64 virtualKeyCode);
std::optional<qint64> virtualKeyCode(quint32 evdevCode);

std::optional<quint32> xKeycode(qint64 virtualKeyCode);
std::optional<qint64> virtualKeyCodeOfXKeycode(quint32 xKeycode);

// The X modifier mask of a hot-key mask (KeyCombo::carbonModifiers), and the modifier
// flags of an X modifier state; other bits are ignored both ways.
quint32 xModifiers(int carbonModifiers);
qint64 modifierFlags(quint32 xModifiers);

}  // namespace VirtualKeyCodes
