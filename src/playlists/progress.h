#pragma once

#include <cstddef>
#include <functional>

namespace lapsong {

// What a long drive operation is doing.
enum class ProgressStage {
    Loading,           // done: songs scanned so far; total: 0 (not known in advance)
    BackingUp,         // files of SYSTEM copied into the new backup, of all of them
    WritingPlaylists,  // playlist files written, PL.TXT counted last, of all of them
    Restoring,         // files of the backup copied back, of all of them
};

// Told when an operation starts a stage (done 0) and after each step of it: for the writing
// stages, after each file has been flushed to the device. Called on the operation's own thread.
using ProgressReport = std::function<void(ProgressStage stage, std::size_t done, std::size_t total)>;

inline void reportProgress(const ProgressReport& report, ProgressStage stage, std::size_t done, std::size_t total) {
    if (report) report(stage, done, total);
}

}  // namespace lapsong
