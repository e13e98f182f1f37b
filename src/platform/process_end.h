#pragma once

// How the process is asked to end besides the window's close button, so that a write to the
// headphones is never cut off by it: process_end_posix.cpp, process_end_windows.cpp.
#include <functional>
#include <memory>

struct GLFWwindow;

namespace lapsong {

// Before any thread starts (prepareProcess calls it): SIGTERM, SIGHUP and SIGINT no longer end
// the process by themselves; every later thread inherits that. Nothing on Windows.
void holdEndSignals();

// While it lives, each SIGTERM, SIGHUP or SIGINT calls `requestClose` on a thread of its own,
// which asks the window to close as its close button does. Nothing on Windows.
class EndSignalWatcher {
public:
    explicit EndSignalWatcher(std::function<void()> requestClose);
    ~EndSignalWatcher();
    EndSignalWatcher(const EndSignalWatcher&) = delete;
    EndSignalWatcher& operator=(const EndSignalWatcher&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A lost connection to the display (the X server ended: a logout) no longer ends the process at
// once, on this window's connection or any other (GTK's); the shell sees it with displayLost and
// ends its loop, and the program ends once a running write has. Nothing on Windows.
void surviveDisplayLoss(GLFWwindow* window);
// The same for another connection to the display, given as Xlib's Display.
void surviveDisplayLoss(void* xDisplay);
bool displayLost();

}  // namespace lapsong
