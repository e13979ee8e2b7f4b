/*
 * Wraps the generic object resolution result so handlers of the Appearance parameter build
 * success, disambiguation and confirmation results only from Appearance values.
 */
#pragma once
// How a handler resolved the Appearance parameter; only the factories typed for Appearance exist.

#include "widget/intent/Appearance.h"

#include "platform/intents/INObjectResolutionResult.h"

class AppearanceResolutionResult : public platform::intents::INObjectResolutionResult {
public:
    static AppearanceResolutionResult successWithResolvedAppearance(const Appearance& value)
    {
        return AppearanceResolutionResult(successWithResolvedObject(value));
    }
    static AppearanceResolutionResult disambiguationWithAppearancesToDisambiguate(const QList<Appearance>& values)
    {
        // Builds the base's object list from the range of appearances, one element at a time.
        return AppearanceResolutionResult(disambiguationWithObjectsToDisambiguate({values.begin(), values.end()}));
    }
    static AppearanceResolutionResult confirmationRequiredWithAppearanceToConfirm(const std::optional<Appearance>& value)
    {
        // An absent appearance stays absent rather than becoming an object.
        return AppearanceResolutionResult(confirmationRequiredWithObjectToConfirm(
            value ? std::optional<platform::intents::INObject>(*value) : std::nullopt));
    }

private:
    // Private, so a result can be made only through the typed factories above.
    explicit AppearanceResolutionResult(const INObjectResolutionResult& base) : INObjectResolutionResult(base) {}
};
