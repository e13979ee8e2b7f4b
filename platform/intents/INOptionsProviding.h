#pragma once
// The system's one way into a handler's option lists: the options of a parameter, asked by
// the parameter's name, and the value shown for a parameter the intent leaves unset. A handler
// answers them with its typed operations, so the system needs to know nothing of any intent.
// The completion runs once; an absent collection offers nothing.

#include "platform/intents/INIntent.h"
#include "platform/intents/INObject.h"
#include "platform/intents/INObjectCollection.h"

#include <QString>
#include <functional>
#include <optional>

namespace platform::intents {

class INOptionsProviding {
public:
    using Completion = std::function<void(std::optional<INObjectCollection<INObject>>, std::optional<QString> error)>;

    virtual ~INOptionsProviding() = default;

    virtual void provideOptionsCollection(const QString& parameter, const INIntent& intent, Completion completion) = 0;
    // What stands for the parameter while the intent sets none (or one no longer offered);
    // absent shows nothing chosen. At once, on the calling thread.
    virtual std::optional<INObject> defaultValue(const QString&, const INIntent&) { return std::nullopt; }
};

}  // namespace platform::intents
