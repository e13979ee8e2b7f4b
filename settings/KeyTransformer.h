#pragma once
// The short text a shortcut recorder shows for a key and the names of its modifiers, as this
// desktop writes them ("Ctrl+Alt+K").

#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

class KeyTransformer {
public:
    KeyTransformer() = delete;

    // A fixed name for function, arrow, editing and space keys; otherwise the character the
    // keyboard layout in use gives the key, upper-cased; empty when it gives none.
    static QString keyText(quint16 keyCode);

    // (modifier flag, name) in the desktop's order: Shift, Ctrl, Alt, Super.
    static const std::vector<std::pair<qint64, QString>>& modifierNames();
    // The names of the modifiers in `flags` joined by "+"; empty for none.
    static QString modifiersText(qint64 flags);
    // The modifiers and the key, "Ctrl+Alt+K"; the key alone when no modifier is in `flags`.
    static QString combinationText(qint64 flags, quint16 keyCode);
};
