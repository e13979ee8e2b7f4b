#pragma once
// A widget's list: "Recent", "Starred" or "Shared" as identifier and display string.

#include "platform/intents/INObject.h"

class ViewType : public platform::intents::INObject {
public:
    ViewType(std::optional<QString> identifier_, QString displayString_,
             std::optional<QString> pronunciationHint_ = std::nullopt)
        : INObject(std::move(identifier_), std::move(displayString_), std::move(pronunciationHint_))
    {
    }
    // Absent when unreadable.
    static std::optional<ViewType> fromJson(const QJsonObject& json) { return decode<ViewType>(json); }
};
