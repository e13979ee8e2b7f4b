#include "settings/ShortcutRecorderModelNotifier.h"

#include "settings/HotKeyCenter.h"
#include "settings/ShortcutRecorderStorageModel.h"

ShortcutRecorderModelNotifier& ShortcutRecorderModelNotifier::shared() {
    static ShortcutRecorderModelNotifier* const instance = new ShortcutRecorderModelNotifier;
    return *instance;
}

ShortcutRecorderModelNotifier::ShortcutRecorderModelNotifier(QObject* parent) : QObject(parent) {}

void ShortcutRecorderModelNotifier::registerHotKey(const QString& identifier) {
    const std::optional<KeyCombo> combo = ShortcutRecorderStorageModel::load(identifier);
    if (!combo) return;
    // Constructing the value ends the registration the load may have made.
    HotKey(identifier, combo, notifyAction(identifier)).registerHotKey();
}

void ShortcutRecorderModelNotifier::unregisterHotKey(const QString& identifier) {
    HotKeyCenter& center = HotKeyCenter::shared();
    if (const std::optional<HotKey> registered = center.hotKey(identifier)) center.unregisterHotKey(*registered);
}

HotKey::Callback ShortcutRecorderModelNotifier::notifyAction(const QString& identifier) {
    return [identifier](const HotKey&) { shared().shortcutNotify(identifier); };
}

void ShortcutRecorderModelNotifier::shortcutNotify(const QString& identifier) {
    emit shortcutRecorderDidNotify(identifier);
}
