#include "platform/process_end.h"

// Windows ends a windowed program by messages to its window, which GLFW turns into a close
// request that the shell already answers; there are no end signals and no display connection.
namespace lapsong {

struct EndSignalWatcher::State {};

void holdEndSignals() {}
EndSignalWatcher::EndSignalWatcher(std::function<void()>) {}
EndSignalWatcher::~EndSignalWatcher() = default;
void surviveDisplayLoss(GLFWwindow*) {}
void surviveDisplayLoss(void*) {}
bool displayLost() { return false; }

}  // namespace lapsong
