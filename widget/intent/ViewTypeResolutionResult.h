/*
 * Lets a handler resolve the ViewType parameter through typed factories. Each factory widens its
 * arguments to the base object, calls the matching base factory and wraps the result through the
 * private constructor.
 */
#pragma once
// How a handler resolved the ViewType parameter; only the factories typed for ViewType exist.

#include "widget/intent/ViewType.h"

#include "platform/intents/INObjectResolutionResult.h"

class ViewTypeResolutionResult : public platform::intents::INObjectResolutionResult {
public:
    static ViewTypeResolutionResult successWithResolvedViewType(const ViewType& value)
    {
        return ViewTypeResolutionResult(successWithResolvedObject(value));
    }
    static ViewTypeResolutionResult disambiguationWithViewTypesToDisambiguate(const QList<ViewType>& values)
    {
        // Builds the base-object list element by element from the iterator range.
        return ViewTypeResolutionResult(disambiguationWithObjectsToDisambiguate({values.begin(), values.end()}));
    }
    static ViewTypeResolutionResult confirmationRequiredWithViewTypeToConfirm(const std::optional<ViewType>& value)
    {
        // An absent value stays absent rather than becoming an empty object.
        return ViewTypeResolutionResult(confirmationRequiredWithObjectToConfirm(
            value ? std::optional<platform::intents::INObject>(*value) : std::nullopt));
    }

private:
    explicit ViewTypeResolutionResult(const INObjectResolutionResult& base) : INObjectResolutionResult(base) {}
};
