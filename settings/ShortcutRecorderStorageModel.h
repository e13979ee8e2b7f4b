#pragma once
// Keeps one recorded combination per recorder identifier in the notifier's suite (the key
// is the identifier, the value the combination's JSON) and, in a program that listens for
// presses, the identifier's hot key in step with it. Main thread only.

#include "settings/KeyCombo.h"

#include <QString>
#include <optional>

class ShortcutRecorderStorageModel {
public:
    ShortcutRecorderStorageModel() = delete;

    // The stored combination, registered as the identifier's hot key; absent, registering
    // nothing, when none is stored or the stored value is not a readable combination.
    static std::optional<KeyCombo> load(const QString& identifier);
    // Stores the combination and registers it in place of the identifier's hot key; an
    // absent combination does nothing.
    static void save(const QString& identifier, const std::optional<KeyCombo>& keyCombo);
    // Deletes the stored combination and ends the identifier's registration.
    static void remove(const QString& identifier);

    // Whether load and save register hot keys; on unless turned off. A key grab is exclusive
    // on the display, so a program that only records shortcuts turns this off at start:
    // holding the key itself would keep it from the program that listens for it.
    static void setRegistersHotKeys(bool registers);
    static bool registersHotKeys();
};
