#pragma once
// What the benchmarks' side-by-side summaries share. Include from benchmark
// sources only.
#include <benchmark/benchmark.h>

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

} // namespace LYTest
