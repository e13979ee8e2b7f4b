#include "settings/HotKey.h"

#include "platform/MainQueue.h"
#include "settings/HotKeyCenter.h"

HotKey::HotKey(const QString& name, std::optional<KeyCombo> combo, Callback completion)
    : identifier(name), keyCombo(combo), callback(std::move(completion)) {
    HotKeyCenter& center = HotKeyCenter::shared();
    if (const std::optional<HotKey> registered = center.hotKey(identifier)) center.unregisterHotKey(*registered);
}

bool HotKey::operator==(const HotKey& other) const {
    return identifier == other.identifier && keyCombo == other.keyCombo && cardonID == other.cardonID;
}

bool HotKey::registerHotKey() const {
    return HotKeyCenter::shared().registerHotKey(*this);
}

void HotKey::unregisterHotKey() const {
    // By identifier: a plain value never equals the stored copy, which alone has a cardonID.
    HotKeyCenter& center = HotKeyCenter::shared();
    if (const std::optional<HotKey> registered = center.hotKey(identifier)) center.unregisterHotKey(*registered);
}

void HotKey::invoke() const {
    if (!callback) return;
    // Never inside the press handler: the action may change the registrations it came from.
    platform::MainQueue::async(nullptr, [copy = *this] { copy.callback(copy); });
}
