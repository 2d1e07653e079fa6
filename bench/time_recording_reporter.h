// The console reporter of every benchmark program, keeping each run's time per iteration so the program
// can print its ratio to the peer measured in the same run once the table is out.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace kov::bench {

class TimeRecordingReporter : public benchmark::ConsoleReporter {
public:
    TimeRecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred) continue;
            const Times times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(),
                              run.real_accumulated_time / static_cast<double>(run.iterations)};
            times_[run.benchmark_name()] = times;
            times_[run.run_name.function_name] = times;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // By full name ("BM_X/16") or function name ("BM_X"), in the benchmark's time unit; 0 when absent.
    double RealTime(const std::string& name) const { return Find(name).real; }
    double CpuTime(const std::string& name) const { return Find(name).cpu; }
    // Wall-clock seconds per iteration, whatever the benchmark's unit.
    double RealSeconds(const std::string& name) const { return Find(name).seconds; }

private:
    struct Times {
        double real = 0;
        double cpu = 0;
        double seconds = 0;
    };
    Times Find(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? Times{} : it->second;
    }
    std::map<std::string, Times> times_;
};

// A benchmark program's main up to its ratios: parses the options, runs every benchmark through the
// reporter; false when an option is not known.
inline bool RunBenchmarks(int& argc, char** argv, TimeRecordingReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

}  // namespace kov::bench
