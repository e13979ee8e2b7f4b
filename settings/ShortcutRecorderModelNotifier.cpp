/*
 * Keeps one process-wide notifier and turns stored shortcuts into hot keys whose callbacks emit
 * its signal. Registration loads the combination from storage and registers a new hot key carrying
 * notifyAction. When the registration fails, it asks the hot-key center whether keys can be
 * grabbed at all, to tell the two failures apart. Unregistering asks the center for the
 * identifier's current hot key.
 */
#include "settings/ShortcutRecorderModelNotifier.h"

#include "settings/HotKeyCenter.h"
#include "settings/ShortcutRecorderStorageModel.h"

ShortcutRecorderModelNotifier& ShortcutRecorderModelNotifier::shared() {
    // Allocated once on first use and never deleted; initialization of a function-local static is
    // thread-safe in C++11.
    static ShortcutRecorderModelNotifier* const instance = new ShortcutRecorderModelNotifier;
    return *instance;
}

ShortcutRecorderModelNotifier::ShortcutRecorderModelNotifier(QObject* parent) : QObject(parent) {}

ShortcutRecorderModelNotifier::Registration ShortcutRecorderModelNotifier::registerHotKey(const QString& identifier) {
    const std::optional<KeyCombo> combo = ShortcutRecorderStorageModel::load(identifier);
    if (!combo) return Registration::nothingStored;
    // Constructing the value ends the registration the load may have made.
    if (HotKey(identifier, combo, notifyAction(identifier)).registerHotKey()) return Registration::registered;
    // A refused registration counts as `taken` only when the center reports that it can grab keys.
    return HotKeyCenter::shared().isAvailable() ? Registration::taken : Registration::unavailable;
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
