#pragma once

#include <chrono>
#include <optional>

namespace lapsong {

// Keeps frames drawn back to back from coming faster than the monitor shows them. Where the swap
// waits for the display's refresh (vsync), frames are already that far apart and nothing is
// added; where it does not (remote desktops, some drivers, virtual displays), the loop would draw
// as fast as it can while the pointer moves. Once frames are seen coming clearly faster than the
// refresh, each frame is held until one refresh interval after the one before.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // `refreshHz` as the monitor's video mode gives it; 0 or less (unknown) counts as 60.
    explicit FramePacer(int refreshHz);

    // Called as a frame starts drawing: how long to wait first (zero when it may start now).
    // `continuous` tells that the previous frame was drawn just before, with no wait for input.
    Clock::duration waitBeforeFrame(Clock::time_point now, bool continuous);

    Clock::duration interval() const { return interval_; }
    bool pacing() const { return pacing_; }

private:
    Clock::duration interval_;
    std::optional<Clock::time_point> lastStart_;
    int fastFramesInARow_ = 0;
    bool pacing_ = false;
};

}  // namespace lapsong
