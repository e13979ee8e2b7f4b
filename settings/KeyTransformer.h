#pragma once
// The short text a shortcut recorder shows for a key and the symbols of its modifiers.

#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

class KeyTransformer {
public:
    KeyTransformer() = delete;

    // A fixed text for function, arrow, editing and space keys; otherwise the character the
    // keyboard layout in use gives the key, upper-cased; empty when it gives none.
    static QString keyText(quint16 keyCode);

    // (modifier flag, symbol), shift first.
    static const std::vector<std::pair<qint64, QString>>& modifierSymbols();
};
