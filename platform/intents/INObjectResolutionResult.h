#pragma once
// How a handler resolved a parameter. The object-typed factories are protected: each
// parameter's own result class offers them with its own type, and only those can be called.

#include "platform/intents/INObject.h"

#include <QList>
#include <optional>

namespace platform::intents {

class INObjectResolutionResult {
public:
    enum class Kind { success, disambiguation, confirmationRequired, needsValue, notRequired, unsupported };

    virtual ~INObjectResolutionResult() = default;

    static INObjectResolutionResult needsValue() { return INObjectResolutionResult(Kind::needsValue, {}); }
    static INObjectResolutionResult notRequired() { return INObjectResolutionResult(Kind::notRequired, {}); }
    static INObjectResolutionResult unsupported() { return INObjectResolutionResult(Kind::unsupported, {}); }

    Kind kind() const { return m_kind; }
    // The resolved object, those to choose among, or the one to confirm (none: empty).
    const QList<INObject>& objects() const { return m_objects; }

protected:
    INObjectResolutionResult(Kind kind, QList<INObject> objects) : m_kind(kind), m_objects(std::move(objects)) {}

    static INObjectResolutionResult successWithResolvedObject(const INObject& object)
    {
        return INObjectResolutionResult(Kind::success, {object});
    }
    static INObjectResolutionResult disambiguationWithObjectsToDisambiguate(const QList<INObject>& objects)
    {
        return INObjectResolutionResult(Kind::disambiguation, objects);
    }
    static INObjectResolutionResult confirmationRequiredWithObjectToConfirm(const std::optional<INObject>& object)
    {
        return INObjectResolutionResult(Kind::confirmationRequired, object ? QList<INObject>{*object} : QList<INObject>{});
    }

private:
    Kind m_kind;
    QList<INObject> m_objects;
};

}  // namespace platform::intents
