#pragma once

#include <time.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace lapsong::bench {

// CPU time of the calling thread, in seconds: what the work itself costs, whatever else the
// machine is doing.
inline double threadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Two contenders measured in the same run, one round of each per iteration, the first to go
// alternating, so neither always meets a warmer or colder cache. Each round's thread CPU time is
// kept; the counters give both medians (in ms) and their ratio. `prepare`, untimed, runs before
// every round of either contender.
struct Contender {
    std::string name;
    std::function<void()> round;
    std::function<void()> prepare = [] {};
};

inline void runInterleaved(benchmark::State& state, const Contender& measured, const Contender& baseline) {
    std::vector<double> measuredSeconds;
    std::vector<double> baselineSeconds;
    bool measuredFirst = true;
    const auto timeOne = [](const Contender& contender, std::vector<double>& into) {
        contender.prepare();
        const double start = threadCpuSeconds();
        contender.round();
        const double took = threadCpuSeconds() - start;
        into.push_back(took);
        return took;
    };
    for (auto _ : state) {
        double took = 0;
        if (measuredFirst) {
            took = timeOne(measured, measuredSeconds);
            timeOne(baseline, baselineSeconds);
        } else {
            timeOne(baseline, baselineSeconds);
            took = timeOne(measured, measuredSeconds);
        }
        measuredFirst = !measuredFirst;
        state.SetIterationTime(took);
    }
    const double measuredMedian = median(measuredSeconds);
    const double baselineMedian = median(baselineSeconds);
    state.counters[measured.name + "_cpu_ms"] = measuredMedian * 1e3;
    state.counters[baseline.name + "_cpu_ms"] = baselineMedian * 1e3;
    state.counters["ratio"] = baselineMedian > 0 ? measuredMedian / baselineMedian : 0.0;
}

}  // namespace lapsong::bench
