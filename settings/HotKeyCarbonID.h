#pragma once
// What the window server gave a registered hot key: the id it reports presses under and the
// reference that ends the registration. Only the center's stored copies carry one.

#include <QtGlobal>
#include <optional>

struct HotKeyCarbonID {
    std::optional<quint32> hotKeyId;
    std::optional<quint64> hotKeyRef;

    bool operator==(const HotKeyCarbonID&) const = default;
};
