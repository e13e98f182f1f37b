#include "platform/frame_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace lapsong {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

// Frames whose drawing takes `work` each, started back to back as the loop would: the time each
// one waits first.
std::vector<Clock::duration> run(FramePacer& pacer, Clock::duration work, int frames, Clock::time_point& now) {
    std::vector<Clock::duration> waits;
    for (int i = 0; i < frames; ++i) {
        const Clock::duration wait = pacer.waitBeforeFrame(now, i > 0);
        waits.push_back(wait);
        now += wait + work;
    }
    return waits;
}

TEST(FramePacer, FramesFasterThanTheRefreshAreHeldToItOnceSeenSeveralTimes) {
    FramePacer pacer(50);  // 20 ms
    Clock::time_point now{};
    const auto waits = run(pacer, 4ms, 8, now);
    // The first frames show the swap not waiting; from then on each is held to 20 ms apart.
    EXPECT_EQ(waits[0], 0ms);
    EXPECT_EQ(waits[1], 0ms);
    EXPECT_EQ(waits[2], 0ms);
    for (std::size_t i = 3; i < waits.size(); ++i) EXPECT_EQ(waits[i], 16ms) << "frame " << i;
    EXPECT_TRUE(pacer.pacing());
}

TEST(FramePacer, FramesThatAlreadyWaitForTheDisplayAreNeverHeld) {
    FramePacer pacer(50);
    Clock::time_point now{};
    // A swap that waits makes each frame take about the interval, a little less now and then.
    for (const auto work : {20ms, 19ms, 20ms, 18ms, 20ms, 21ms, 19ms}) {
        EXPECT_EQ(pacer.waitBeforeFrame(now, true), 0ms);
        now += work;
    }
    EXPECT_FALSE(pacer.pacing());
}

TEST(FramePacer, AFrameAfterWaitingForInputStartsAtOnce) {
    FramePacer pacer(0);  // unknown rate: 60 Hz
    EXPECT_GT(pacer.interval(), 16ms);
    EXPECT_LT(pacer.interval(), 17ms);
    Clock::time_point now{};
    run(pacer, 1ms, 5, now);
    ASSERT_TRUE(pacer.pacing());
    // Input after idling: the loop was asleep in the event wait, not drawing.
    EXPECT_EQ(pacer.waitBeforeFrame(now + 1ms, false), 0ms);
}

}  // namespace
}  // namespace lapsong
