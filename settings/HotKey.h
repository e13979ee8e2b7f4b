#pragma once
// One system-wide shortcut: an identifier, the combination and what a press runs. Callers
// hold plain values; the shared HotKeyCenter keeps the registered copies, which alone carry
// a cardonID. Main thread only.

#include "settings/HotKeyCarbonID.h"
#include "settings/KeyCombo.h"

#include <QString>
#include <functional>
#include <optional>

class HotKey {
public:
    using Callback = std::function<void(const HotKey&)>;

    // Frees the identifier: a registration the shared center holds for it ends first, so
    // the new value can be registered in its place.
    explicit HotKey(const QString& identifier, std::optional<KeyCombo> keyCombo = std::nullopt,
                    Callback completion = {});

    // The callback is not compared.
    bool operator==(const HotKey& other) const;

    // Registers this value with the shared center; false when refused.
    bool registerHotKey() const;
    // Ends the shared center's registration of this identifier, if it has one.
    void unregisterHotKey() const;
    // Runs the callback with this value on a later turn of the main thread's event loop.
    void invoke() const;

    QString identifier;
    std::optional<KeyCombo> keyCombo;
    Callback callback;
    std::optional<HotKeyCarbonID> cardonID;
};
