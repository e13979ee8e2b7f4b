#pragma once
// Paired runs of a path through the suite and its raw baseline. Run in separate phases, seconds
// apart, the two can meet different loads (on a shared or virtual machine the same transfer runs
// at one speed in one phase and another in the next); run back to back, in turn first, both
// sides of every pair meet the same conditions.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// One pair per iteration; each side answers whether it worked, and `afterEach` (untimed) clears
// up after a side. The iteration's time is the suite side's. The pairs' suite/raw time ratios,
// sorted; empty when a side failed, which skips the benchmark with an error.
template <typename Suite, typename Raw, typename After>
std::vector<double> pairedTimeRatios(benchmark::State& state, Suite suite, Raw raw, After afterEach)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    bool suiteFirst = false;
    for (auto _ : state) {
        double suiteSeconds = 0;
        double rawSeconds = 0;
        for (int side = 0; side < 2; ++side) {
            const bool isSuite = (side == 0) == suiteFirst;
            const Clock::time_point start = Clock::now();
            const bool ok = isSuite ? suite() : raw();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (!ok) {
                state.SkipWithError(isSuite ? "the suite's side failed" : "the raw side failed");
                return {};
            }
            (isSuite ? suiteSeconds : rawSeconds) = seconds;
            afterEach();
        }
        suiteFirst = !suiteFirst;
        state.SetIterationTime(suiteSeconds);
        ratios.push_back(suiteSeconds / rawSeconds);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios;
}
