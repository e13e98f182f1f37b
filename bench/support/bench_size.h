#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace lapsong::bench {

// The test suite runs every benchmark once with LAPSONG_BENCH_SMOKE set, so that one that no
// longer builds or stops with an error fails there. Such a run shrinks each size and repetition
// to finish in seconds; its figures mean nothing.
inline bool smokeRun() {
    static const bool set = std::getenv("LAPSONG_BENCH_SMOKE") != nullptr;
    return set;
}

// A benchmark's size as written, or a thousandth of it (at least 1) in a smoke run.
inline std::int64_t size(std::int64_t full) { return smokeRun() ? std::max<std::int64_t>(1, full / 1000) : full; }

// A fixed number of repetitions as written, or at most 3 in a smoke run.
inline std::int64_t repetitions(std::int64_t full) { return smokeRun() ? std::min<std::int64_t>(full, 3) : full; }

}  // namespace lapsong::bench
