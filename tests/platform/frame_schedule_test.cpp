#include "platform/frame_schedule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace lapsong {
namespace {

using namespace std::chrono_literals;
using Clock = FrameSchedule::Clock;

constexpr int kSettle = 6;

// The loop at `now`: every frame the schedule asks for is drawn (in no time); their start times
// are added to `drawn`.
void drawDue(FrameSchedule& schedule, Clock::time_point now, std::vector<Clock::time_point>& drawn) {
    while (schedule.drawNow(now)) {
        schedule.frameDrawn(now);
        drawn.push_back(now);
    }
}

// A schedule whose opening frames are drawn, idle at `start`.
FrameSchedule idleSchedule(Clock::time_point start) {
    FrameSchedule schedule(kSettle, 100ms);
    std::vector<Clock::time_point> opening;
    drawDue(schedule, start, opening);
    EXPECT_EQ(opening.size(), static_cast<std::size_t>(kSettle));
    return schedule;
}

TEST(FrameSchedule, ProgressAloneIsDrawnAtMostTenTimesASecondAndNeverLeftWaiting) {
    const Clock::time_point start{};
    FrameSchedule schedule = idleSchedule(start);
    EXPECT_EQ(schedule.waitFor(start), std::nullopt);

    // A load reporting every millisecond for three seconds, the loop woken by each report and by
    // the timeouts it asks for.
    std::vector<Clock::time_point> drawn;
    Clock::time_point lastReport = start;
    for (Clock::time_point now = start + 1ms; now <= start + 3s + 50ms; now += 1ms) {
        schedule.progressReported();
        lastReport = now;
        drawDue(schedule, now, drawn);
        // A report not drawn yet is owed a frame: the loop may not sleep for good.
        const auto wait = schedule.waitFor(now);
        ASSERT_EQ(wait.has_value(), drawn.empty() || drawn.back() != now);
        if (wait) {
            EXPECT_LE(*wait, 100ms);
        }
    }
    EXPECT_GE(drawn.size(), 29U);
    EXPECT_LE(drawn.size(), 31U);
    for (std::size_t i = 1; i < drawn.size(); ++i) EXPECT_GE(drawn[i] - drawn[i - 1], 100ms);
    // The last report still gets its frame, at the latest one gap after the frame before.
    const auto wait = schedule.waitFor(lastReport);
    ASSERT_TRUE(wait.has_value());
    drawDue(schedule, lastReport + *wait, drawn);
    EXPECT_LE(drawn.back() - lastReport, 100ms);
    EXPECT_EQ(schedule.waitFor(drawn.back()), std::nullopt);
}

TEST(FrameSchedule, InputAndTheEndOfTheWorkAreDrawnAtOnceAndSettle) {
    const Clock::time_point start{};
    FrameSchedule schedule = idleSchedule(start);
    std::vector<Clock::time_point> drawn;
    // A progress frame was just drawn; then the user presses a key.
    schedule.progressReported();
    drawDue(schedule, start + 150ms, drawn);
    ASSERT_EQ(drawn.size(), 1U);
    schedule.progressReported();
    EXPECT_EQ(schedule.waitFor(start + 160ms), 90ms);
    schedule.eventSeen();
    EXPECT_EQ(schedule.waitFor(start + 160ms), 0ms);
    drawDue(schedule, start + 160ms, drawn);
    EXPECT_EQ(drawn.size(), 1U + kSettle);  // at once, and the settling frames back to back

    // The work ends (its wake counts as an event) 5 ms after a progress frame: drawn at once too.
    schedule.progressReported();
    drawDue(schedule, start + 300ms, drawn);
    const std::size_t before = drawn.size();
    ASSERT_EQ(before, 2U + kSettle);
    schedule.eventSeen();
    drawDue(schedule, start + 305ms, drawn);
    EXPECT_EQ(drawn.size(), before + kSettle);
    EXPECT_EQ(drawn.back(), start + 305ms);

    // Held keys or a drag keep frames coming one at a time, without the gap.
    schedule.keepDrawing(1);
    EXPECT_TRUE(schedule.drawNow(start + 306ms));
}

}  // namespace
}  // namespace lapsong
