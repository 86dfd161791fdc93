#pragma once

// The median and range of one side's samples, for benchmarks whose goal is a time of their
// own rather than a ratio to an anchor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

struct SampleStats {
    double median = 0;
    double low = 0;
    double high = 0;
};

inline SampleStats statsOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    const double median =
        values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {.median = median, .low = values.front(), .high = values.back()};
}

// The benchmark's counters <key>_ms, <key>_lo_ms and <key>_hi_ms, from samples in seconds.
inline void setCounters(benchmark::State& state, const std::string& key, const SampleStats& stats) {
    state.counters[key + "_ms"] = stats.median * 1e3;
    state.counters[key + "_lo_ms"] = stats.low * 1e3;
    state.counters[key + "_hi_ms"] = stats.high * 1e3;
}

}  // namespace bench
