#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lapsong::testing {

// Counts a callback's calls from any thread and lets a test wait for the count it expects.
struct CallCounter {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    void add() {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }

    bool waitFor(int wanted, std::chrono::milliseconds longest = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, longest, [&] { return count >= wanted; });
    }
};

}  // namespace lapsong::testing
