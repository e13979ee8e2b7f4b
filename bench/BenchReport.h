#pragma once
// What every benchmark's main shares: windows offscreen unless a platform was chosen, and a
// console reporter that keeps each benchmark's seconds per iteration for the figures and
// ratios printed after the run. Links nothing of ours, so every benchmark may include it.

#include <QByteArray>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

inline void useOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

class FigureReporter : public benchmark::ConsoleReporter {
public:
    // `medians` keeps the median of a benchmark's repetitions (a busy machine slows single
    // runs unevenly); otherwise each run's own time is kept.
    enum class Keep { runs, medians };
    explicit FigureReporter(Keep keep = Keep::runs) : keep_(keep) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A benchmark that stopped with an error has no figure: its ratios must not read
            // as met.
            if (run.error_occurred) {
                failed_.push_back(run.run_name.str() + ": " + run.error_message);
                continue;
            }
            const bool kept = keep_ == Keep::medians
                                  ? run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"
                                  : run.run_type == Run::RT_Iteration;
            if (kept)
                seconds_[run.run_name.str()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    // Seconds per iteration of the benchmark `name`, whatever options its reported name
    // carries; 0 when it did not run.
    double figure(const std::string& name) const
    {
        for (const auto& [key, value] : seconds_) {
            if (key == name || key.rfind(name + "/", 0) == 0)
                return value;
        }
        return 0;
    }

    // Said once every benchmark has run, before the figures are printed.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const std::string& failure : failed_)
            std::printf("FAILED %s: the figures below that use it are not measurements\n", failure.c_str());
        std::fflush(stdout);
    }

private:
    Keep keep_;
    std::vector<std::string> failed_;
    std::map<std::string, double> seconds_;  // by benchmark name
};
