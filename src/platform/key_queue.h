#pragma once

#include <deque>
#include <vector>

namespace lapsong {

// One key event as GLFW reports it.
struct KeyEvent {
    int key = 0;
    int scancode = 0;
    int action = 0;  // GLFW_PRESS, GLFW_RELEASE or GLFW_REPEAT
    int mods = 0;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Key events held back and handed on one frame's worth at a time. ImGui sees keys as held or not
// at the start of a frame, so a key pressed and released before a frame starts would never be
// seen down: the release waits for the next frame instead.
class KeyEventQueue {
public:
    void push(const KeyEvent& event) { waiting_.push_back(event); }
    bool empty() const { return waiting_.empty(); }

    // The events for the next frame, in order: all that are waiting, up to the first that would
    // change a key already changed by an earlier one of them.
    std::vector<KeyEvent> takeFrame();

private:
    std::deque<KeyEvent> waiting_;
};

}  // namespace lapsong
