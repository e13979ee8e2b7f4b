/*
 * Wraps the generic object resolution result so handlers of the Account parameter build success,
 * disambiguation and confirmation results only from Account values.
 */
#pragma once
// How a handler resolved the Account parameter; only the factories typed for Account exist.

#include "widget/intent/Account.h"

#include "platform/intents/INObjectResolutionResult.h"

class AccountResolutionResult : public platform::intents::INObjectResolutionResult {
public:
    static AccountResolutionResult successWithResolvedAccount(const Account& value)
    {
        return AccountResolutionResult(successWithResolvedObject(value));
    }
    static AccountResolutionResult disambiguationWithAccountsToDisambiguate(const QList<Account>& values)
    {
        // Builds the base's object list from the range of accounts, one element at a time.
        return AccountResolutionResult(disambiguationWithObjectsToDisambiguate({values.begin(), values.end()}));
    }
    static AccountResolutionResult confirmationRequiredWithAccountToConfirm(const std::optional<Account>& value)
    {
        // An absent account stays absent rather than becoming an object.
        return AccountResolutionResult(confirmationRequiredWithObjectToConfirm(
            value ? std::optional<platform::intents::INObject>(*value) : std::nullopt));
    }

private:
    // Private, so a result can be made only through the typed factories above.
    explicit AccountResolutionResult(const INObjectResolutionResult& base) : INObjectResolutionResult(base) {}
};
