/*
 * An intent object for the widget's appearance choice. It holds an identifier, a display string
 * and an optional hint, and is decoded from JSON through the base class.
 */
#pragma once
// A widget's appearance: "0" Auto, "1" Light, "2" Dark.

#include "platform/intents/INObject.h"

class Appearance : public platform::intents::INObject {
public:
    Appearance(std::optional<QString> identifier_, QString displayString_,
               std::optional<QString> pronunciationHint_ = std::nullopt)
        : INObject(std::move(identifier_), std::move(displayString_), std::move(pronunciationHint_))
    {
    }
    // Absent when unreadable.
    static std::optional<Appearance> fromJson(const QJsonObject& json) { return decode<Appearance>(json); }
};
