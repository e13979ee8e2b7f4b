#pragma once
// A widget's account: identifier and display string are the account's e-mail.

#include "platform/intents/INObject.h"

class Account : public platform::intents::INObject {
public:
    Account(std::optional<QString> identifier_, QString displayString_,
            std::optional<QString> pronunciationHint_ = std::nullopt)
        : INObject(std::move(identifier_), std::move(displayString_), std::move(pronunciationHint_))
    {
    }
    // Absent when unreadable.
    static std::optional<Account> fromJson(const QJsonObject& json) { return decode<Account>(json); }
};
