/*
 * Persists each combination as JSON under its identifier, in the suite the notifier names or else
 * the standard suite, and keeps hot keys in step with it. Load and save register the combination
 * through a new hot key unless registering is switched off. Remove drops the stored value and
 * unregisters whatever the hot-key center holds for the identifier.
 */
#include "settings/ShortcutRecorderStorageModel.h"

#include "platform/UserDefaults.h"
#include "settings/HotKey.h"
#include "settings/HotKeyCenter.h"
#include "settings/ShortcutRecorderModelNotifier.h"

#include <atomic>

namespace {

// Read by registerCombo. It starts true, so load and save register hot keys until a program turns
// this off.
std::atomic<bool> registering{true};

platform::UserDefaults& storage() {
    platform::UserDefaults* chosen = ShortcutRecorderModelNotifier::shared().userDefaults();
    return chosen ? *chosen : platform::UserDefaults::standard();
}

void registerCombo(const QString& identifier, const KeyCombo& combo) {
    if (!registering) return;
    HotKey(identifier, combo, ShortcutRecorderModelNotifier::notifyAction(identifier)).registerHotKey();
}

}  // namespace

std::optional<KeyCombo> ShortcutRecorderStorageModel::load(const QString& identifier) {
    const std::optional<QByteArray> stored = storage().data(identifier);
    if (!stored) return std::nullopt;
    const std::optional<KeyCombo> combo = KeyCombo::fromJson(*stored);
    // Bytes that do not parse as a combination give absent, the same as nothing stored, and
    // register nothing.
    if (!combo) return std::nullopt;
    registerCombo(identifier, *combo);
    return combo;
}

void ShortcutRecorderStorageModel::save(const QString& identifier, const std::optional<KeyCombo>& keyCombo) {
    if (!keyCombo) return;
    storage().setData(identifier, keyCombo->toJson());
    registerCombo(identifier, *keyCombo);
}

void ShortcutRecorderStorageModel::remove(const QString& identifier) {
    storage().removeObject(identifier);
    HotKeyCenter& center = HotKeyCenter::shared();
    if (const std::optional<HotKey> registered = center.hotKey(identifier)) center.unregisterHotKey(*registered);
}

void ShortcutRecorderStorageModel::setRegistersHotKeys(bool registers) {
    registering = registers;
}

bool ShortcutRecorderStorageModel::registersHotKeys() {
    return registering;
}
