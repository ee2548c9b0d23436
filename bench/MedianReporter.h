#pragma once
// A console reporter that keeps each benchmark's median, for the ratios the benchmarks print at the end.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Keeps the medians while the console shows everything.
class MedianReporter final : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians; // ms

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                // Processor time: steadier than wall time on a shared machine.
                medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};
