#pragma once
// What the benchmarks' side-by-side summaries share. Include from benchmark
// sources only.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace LYTest {

// Whether a run stands for its benchmark in a summary: with repetitions the
// median (reported after the single runs, so it replaces them), otherwise
// the one run. fromMedian is the summary's note for that benchmark: whether
// its median came already; it is kept up to date here.
inline bool standsForItsBenchmark(const benchmark::BenchmarkReporter::Run &run, bool *fromMedian)
{
    using Run = benchmark::BenchmarkReporter::Run;
    if (run.error_occurred)
        return false;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if ((run.run_type == Run::RT_Aggregate && !median) || (*fromMedian && !median))
        return false;
    *fromMedian = median;
    return true;
}

// Console output as usual, and for each benchmark the counters of the run
// that stands for it (a failed benchmark gets none), for a summary printed
// in Finalize().
class LYCounterSummary : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            Figures &f = m_figures[run.run_name.function_name];
            if (!standsForItsBenchmark(run, &f.fromMedian))
                continue;
            for (const auto &counter : run.counters)
                f.values[counter.first] = counter.second.value;
        }
    }

protected:
    struct Figures
    {
        std::map<std::string, double> values;
        bool fromMedian = false;
    };
    using Table = std::map<std::string, Figures>;
    Table m_figures; // by benchmark function name

    // That benchmark's counter in whole units, "-" when it has none.
    std::string cell(const std::string &benchmark, const char *counter) const
    {
        const auto it = m_figures.find(benchmark);
        if (it == m_figures.end() || !it->second.values.count(counter))
            return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", it->second.values.at(counter));
        return text;
    }
};

} // namespace LYTest
