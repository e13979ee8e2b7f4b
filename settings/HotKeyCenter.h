#pragma once
// The process's registry of system-wide hot keys: registers each HotKey with the window
// server under the next id, hears every press through one handler, and runs the matching
// hot key's action on the main thread. One per process, made and used on the main thread;
// every registration ends when the application is about to quit.

#include "settings/HotKey.h"

#include <QObject>
#include <QString>
#include <map>
#include <optional>

namespace platform {
class GlobalHotKeys;
struct HotKeyEvent;
}  // namespace platform

class HotKeyCenter : public QObject {
    Q_OBJECT

public:
    // The signature every registration carries: 'SEEN'.
    static constexpr quint32 signature = 0x5345454E;
    static constexpr int noErr = 0;

    static HotKeyCenter& shared();

    // False, changing nothing, when the identifier is registered already, the value has no
    // combination, the combination has no key on this keyboard or negative modifiers, the
    // ids of this process are used up, or the window server refuses it.
    bool registerHotKey(const HotKey& hotKey);
    // Acts only on a value equal to a stored copy (cardonID included).
    void unregisterHotKey(const HotKey& hotKey);
    // -1 for another event class or signature; otherwise noErr, running the hot key of a
    // press whose id is registered.
    int handleHotKeyEvent(const platform::HotKeyEvent& event);
    // Ends every registration.
    void applicationWillTerminate();

    // False when no key can be registered in this session at all (no X11 display).
    bool isAvailable() const;

    // The stored copy registered under `identifier`.
    std::optional<HotKey> hotKey(const QString& identifier) const;
    const std::map<QString, HotKey>& hotKeys() const { return hotKeys_; }
    const std::map<quint32, HotKey>& hotKeyMap() const { return hotKeyMap_; }
    // The id the next successful registration gets.
    quint32 hotKeyCount() const { return hotKeyCount_; }

private:
    explicit HotKeyCenter(platform::GlobalHotKeys& backend);

    platform::GlobalHotKeys& backend_;
    std::map<QString, HotKey> hotKeys_;
    std::map<quint32, HotKey> hotKeyMap_;
    quint32 hotKeyCount_ = 0;
    // Set once id 4294967295 has been given out: ids are never reused.
    bool idsUsedUp_ = false;
};
