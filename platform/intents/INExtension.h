#pragma once
// The principal object of an intents handler program. By default it handles every intent
// itself; a subclass may hand some intents to other objects.

#include "platform/intents/INIntent.h"

namespace platform::intents {

class INExtension {
public:
    INExtension() = default;
    virtual ~INExtension() = default;
    INExtension(const INExtension&) = delete;
    INExtension& operator=(const INExtension&) = delete;

    virtual INExtension* handlerForIntent(const INIntent&) { return this; }
};

}  // namespace platform::intents
