#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace lapsong {

// When the window loop draws. After input, a window event or any other wake (a drive operation's
// end), a few frames are drawn at once and back to back, so that hover highlights, ImGui's
// two-frame layouts and keyboard moves settle; then the loop sleeps until the next event.
// Progress reports of long drive work come far more often than anyone reads them, and each frame
// costs real CPU (often software rendering): a report alone is drawn at most once per `progressGap`
// after the last frame, and reports in between share that frame. Header-only, so that the
// benchmarks can replay it without the window.
class FrameSchedule {
public:
    using Clock = std::chrono::steady_clock;

    FrameSchedule(int settleFrames, Clock::duration progressGap)
        : settleFrames_(settleFrames), progressGap_(progressGap), owedFrames_(settleFrames) {}

    // Input, a window event or a wake: the settling frames start now.
    void eventSeen() { owedFrames_ = settleFrames_; }
    // At least `frames` more frames back to back (held keys, a drag that scrolls the list).
    void keepDrawing(int frames) { owedFrames_ = std::max(owedFrames_, frames); }
    // A drive operation's progress advanced: shown by the next frame, which need not come at once.
    void progressReported() { progressOwed_ = true; }

    // Whether to draw a frame at `now`.
    bool drawNow(Clock::time_point now) const {
        return owedFrames_ > 0 || (progressOwed_ && now >= lastFrame_ + progressGap_);
    }
    // How long the loop may wait for events before drawing: zero to draw now, none to wait for
    // the next event however long it takes.
    std::optional<Clock::duration> waitFor(Clock::time_point now) const {
        if (drawNow(now)) return Clock::duration::zero();
        if (progressOwed_) return lastFrame_ + progressGap_ - now;
        return std::nullopt;
    }
    // A frame was drawn, starting at `now`: it showed every progress reported before it.
    void frameDrawn(Clock::time_point now) {
        if (owedFrames_ > 0) --owedFrames_;
        progressOwed_ = false;
        lastFrame_ = now;
    }

private:
    int settleFrames_;
    Clock::duration progressGap_;
    int owedFrames_;
    bool progressOwed_ = false;
    Clock::time_point lastFrame_ = Clock::time_point::min();  // none yet: the first report is due at once
};

}  // namespace lapsong
