#pragma once

// A hot path beside its anchor in one run: A (ours) and B (the anchor) are timed in
// alternated pairs (A then B, then B then A, ...), so that a machine whose load changes
// during the run weighs on both alike, and the ratio A/B of each pair is kept. The report
// is the median ratio with its range, and the median times of each side.
//
// Use in a Google Benchmark function registered with ->Iterations(1)->UseManualTime():
//     for (auto _ : state) {
//         const auto ratio = bench::alternate(pairs, runA, runB);
//         ratio.report(state, "capture vs read(2)");
//     }
// where runA and runB do one untimed set-up of their own, if any, and return the seconds
// their measured part took (bench::secondsOf helps).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

template <typename Work>
double secondsOf(Work&& work) {
    const auto started = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

class PairedRatio {
  public:
    void add(double a, double b) {
        a_.push_back(a);
        b_.push_back(b);
        ratios_.push_back(b > 0 ? a / b : 0);
    }

    std::size_t pairs() const { return ratios_.size(); }
    double median() const { return medianOf(ratios_); }
    double low() const {
        return ratios_.empty() ? 0 : *std::min_element(ratios_.begin(), ratios_.end());
    }
    double high() const {
        return ratios_.empty() ? 0 : *std::max_element(ratios_.begin(), ratios_.end());
    }
    double medianA() const { return medianOf(a_); }
    const std::vector<double>& samplesA() const { return a_; }
    double medianB() const { return medianOf(b_); }

    // Counters, label and manual time (A's median) of the benchmark's iteration, and one
    // line on standard output that survives any output format.
    // A and B are seconds unless a unit and its scale from the measured values are given.
    void report(benchmark::State& state, const std::string& what, const char* unit = "ms",
                double scale = 1e3) const {
        state.SetIterationTime(medianA());
        char text[256];
        std::snprintf(text, sizeof text, "%s: A/B median %.3f (range %.3f-%.3f, %zu pairs)",
                      what.c_str(), median(), low(), high(), pairs());
        state.SetLabel(text);
        state.counters["ratio"] = median();
        state.counters["ratio_lo"] = low();
        state.counters["ratio_hi"] = high();
        state.counters[std::string("A_") + unit] = medianA() * scale;
        state.counters[std::string("B_") + unit] = medianB() * scale;
        std::printf("%s; A median %.3f %s, B median %.3f %s\n", text, medianA() * scale, unit,
                    medianB() * scale, unit);
        std::fflush(stdout);
    }

  private:
    static double medianOf(std::vector<double> values) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

    std::vector<double> a_, b_, ratios_;
};

// Runs `pairs` pairs, A first in even pairs and B first in odd ones; each side returns the
// seconds its measured part took.
template <typename A, typename B>
PairedRatio alternate(int pairs, A&& runA, B&& runB) {
    PairedRatio ratio;
    for (int pair = 0; pair < pairs; ++pair) {
        double a = 0, b = 0;
        if (pair % 2 == 0) {
            a = runA();
            b = runB();
        } else {
            b = runB();
            a = runA();
        }
        ratio.add(a, b);
    }
    return ratio;
}

}  // namespace bench
