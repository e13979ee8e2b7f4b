#pragma once
// Puts the process's connectivity under the test's control: a monitor the test sets by hand,
// installed before anything asks GBackEndConnectivity::shared().

#include "datalayer/GBackEndConnectivity.h"
#include "platform/ManualNetworkPathMonitor.h"

#include <gtest/gtest.h>
#include <memory>

inline platform::ManualNetworkPathMonitor* installManualNetwork()
{
    static platform::ManualNetworkPathMonitor* monitor = [] {
        auto owned = std::make_unique<platform::ManualNetworkPathMonitor>();
        auto* raw = owned.get();
        EXPECT_TRUE(GBackEndConnectivity::installSharedMonitor(std::move(owned)));
        return raw;
    }();
    return monitor;
}
