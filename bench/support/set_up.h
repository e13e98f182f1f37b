#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace lapsong::bench {

// A benchmark whose set-up failed would measure nothing: it says why and the run fails.
[[noreturn]] inline void stopSetUp(std::string_view benchmark, std::string_view why) {
    std::fprintf(stderr, "%.*s benchmark set-up failed: %.*s\n", static_cast<int>(benchmark.size()), benchmark.data(),
                 static_cast<int>(why.size()), why.data());
    std::exit(1);
}

}  // namespace lapsong::bench
