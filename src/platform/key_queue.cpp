/*
 * Hands out the waiting key events one frame's batch at a time.
 */
#include "platform/key_queue.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace lapsong {

std::vector<KeyEvent> KeyEventQueue::takeFrame() {
    std::vector<KeyEvent> frame;
    std::vector<int> changed;
    while (!waiting_.empty()) {
        const KeyEvent& next = waiting_.front();
        if (next.action != GLFW_REPEAT) {
            // A second non-repeat event for a key stays queued: press A, repeat A, release A gives
            // press and repeat now, release next frame.
            if (std::find(changed.begin(), changed.end(), next.key) != changed.end()) break;
            changed.push_back(next.key);
        }
        frame.push_back(next);
        waiting_.pop_front();
    }
    return frame;
}

}  // namespace lapsong
