#include "platform/frame_pacer.h"

namespace lapsong {
namespace {

// Frames closer than this share of the refresh interval cannot have waited for the display.
constexpr double kFastShare = 0.75;
// So many such frames in a row before pacing starts: one quick frame proves nothing.
constexpr int kFastFramesToPace = 3;

}  // namespace

FramePacer::FramePacer(int refreshHz)
    : interval_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / (refreshHz > 0 ? refreshHz : 60)))) {}

FramePacer::Clock::duration FramePacer::waitBeforeFrame(Clock::time_point now, bool continuous) {
    Clock::duration wait{};
    if (continuous && lastStart_) {
        const Clock::duration sinceLast = now - *lastStart_;
        if (!pacing_) {
            fastFramesInARow_ = sinceLast < interval_ * kFastShare ? fastFramesInARow_ + 1 : 0;
            // The swap is what fails to wait, and it does not start waiting later: pacing stays on.
            pacing_ = fastFramesInARow_ >= kFastFramesToPace;
        }
        if (pacing_ && sinceLast < interval_) wait = interval_ - sinceLast;
    }
    lastStart_ = now + wait;
    return wait;
}

}  // namespace lapsong
