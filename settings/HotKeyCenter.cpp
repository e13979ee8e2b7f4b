/*
 * Keeps two maps of the same stored HotKey copies, one by identifier and one by the id handed to
 * the backend, and routes every backend event through handleHotKeyEvent. registerHotKey validates
 * the combination, asks the backend for a grab under the next id, and stores the copy with its id
 * and reference. unregisterHotKey releases the grab and drops the copy from both maps.
 */
#include "settings/HotKeyCenter.h"

#include "platform/GlobalHotKeys.h"
#include "settings/VirtualKeyCodes.h"

#include <QCoreApplication>
#include <limits>

HotKeyCenter& HotKeyCenter::shared() {
    // The instance is never deleted, so the handler capturing this stays valid until the process
    // exits.
    static HotKeyCenter* const instance = new HotKeyCenter(platform::GlobalHotKeys::system());
    return *instance;
}

HotKeyCenter::HotKeyCenter(platform::GlobalHotKeys& backend) : backend_(backend) {
    backend_.setHandler([this](const platform::HotKeyEvent& event) { handleHotKeyEvent(event); });
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &HotKeyCenter::applicationWillTerminate);
}

bool HotKeyCenter::isAvailable() const {
    return backend_.isAvailable();
}

std::optional<HotKey> HotKeyCenter::hotKey(const QString& identifier) const {
    const auto found = hotKeys_.find(identifier);
    if (found == hotKeys_.end()) return std::nullopt;
    return found->second;
}

bool HotKeyCenter::registerHotKey(const HotKey& hotKey) {
    if (hotKeys_.count(hotKey.identifier) || !hotKey.keyCombo || idsUsedUp_) return false;
    const KeyCombo& combo = *hotKey.keyCombo;
    if (combo.keyCode < 0 || combo.keyCode > KeyCombo::maxKeyCode || combo.modifiers < 0) return false;
    const std::optional<quint32> keycode = VirtualKeyCodes::xKeycode(combo.keyCode);
    if (!keycode) return false;

    const quint32 id = hotKeyCount_;
    const platform::GlobalHotKeys::Registration registration =
        backend_.registerHotKey(*keycode, VirtualKeyCodes::xModifiers(combo.carbonModifiers()), signature, id);
    if (registration.status != noErr) return false;

    HotKey stored = hotKey;
    stored.cardonID = HotKeyCarbonID{id, registration.reference};
    hotKeyMap_.insert_or_assign(id, stored);
    // Ids only grow: after registrations 0, 1 and 2 the count is 3. Once id 4294967295 has been
    // used, the count stays there and later registrations are refused.
    if (hotKeyCount_ == std::numeric_limits<quint32>::max())
        idsUsedUp_ = true;
    else
        ++hotKeyCount_;
    hotKeys_.insert_or_assign(stored.identifier, stored);
    return true;
}

void HotKeyCenter::unregisterHotKey(const HotKey& given) {
    const HotKey hotKey = given;  // `given` may be one of the copies erased below
    const auto stored = hotKeys_.find(hotKey.identifier);
    // A plain caller value has no cardonID and so never equals the stored copy; HotKey looks the
    // stored copy up by identifier first.
    if (stored == hotKeys_.end() || !(stored->second == hotKey)) return;
    if (hotKey.cardonID && hotKey.cardonID->hotKeyRef) backend_.unregisterHotKey(*hotKey.cardonID->hotKeyRef);
    hotKeys_.erase(stored);
    std::erase_if(hotKeyMap_, [&hotKey](const auto& entry) { return entry.second == hotKey; });
}

int HotKeyCenter::handleHotKeyEvent(const platform::HotKeyEvent& event) {
    if (event.eventClass != platform::kKeyboardEventClass || event.signature != signature) return -1;
    const auto found = hotKeyMap_.find(event.id);
    if (event.eventKind == platform::kHotKeyPressedKind && found != hotKeyMap_.end()) found->second.invoke();
    return noErr;
}

void HotKeyCenter::applicationWillTerminate() {
    std::vector<HotKey> snapshot;
    // The keys are copied first, because each unregisterHotKey erases from hotKeys_, which the
    // loop would otherwise still be walking.
    for (const auto& [identifier, hotKey] : hotKeys_) snapshot.push_back(hotKey);
    for (const HotKey& hotKey : snapshot) unregisterHotKey(hotKey);
}
