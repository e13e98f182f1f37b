#pragma once

// What the program entry does differently per system: process_posix.cpp, process_windows.cpp.
#include <string_view>

namespace lapsong {

// Before anything else. On Windows: no "insert a disk" boxes when an empty drive is looked at.
void prepareProcess();

// The start-up failure message: "Error: {}" and a line end on the standard error stream; on
// Windows, where a windowed program's error stream is usually not seen, also in a message box.
void reportStartupFailure(std::string_view description);

}  // namespace lapsong
