// Frames drawn for progress during a long load, against the load's own CPU. The load of a
// generated drive runs as the job runs it, its progress reports time-stamped; the reports are then
// replayed through the window loop's schedule, both as it is (progress alone drawn at most every
// 100 ms) and as a wake per report was before (the settling frames after each, at 60 Hz). The
// frames of each, times the window thread's CPU for one frame drawn while the load runs (headless:
// without the GPU or software rendering, which a real window adds to every frame), give the share
// of the load's CPU spent drawing its progress.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/drive_work.h"
#include "platform/frame_schedule.h"
#include "support/set_up.h"
#include "support/bench_size.h"
#include "support/drive_generator.h"
#include "support/interleaved.h"
#include "ui/harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kSettleFrames = 6;
constexpr auto kRefresh = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));

[[noreturn]] void stop(const std::string& why) { lapsong::bench::stopSetUp("progress frame", why); }

// The frames the loop draws for `reports` (times since the load began), up to `end`: it wakes at
// each report and at each timeout the schedule asks for.
std::size_t framesNow(const std::vector<Clock::duration>& reports, Clock::duration end) {
    lapsong::FrameSchedule schedule(kSettleFrames, 100ms);
    const Clock::time_point start{};
    std::size_t frames = 0;
    const auto drawDue = [&](Clock::time_point now) {
        while (schedule.drawNow(now)) {
            schedule.frameDrawn(now);
            ++frames;
            now += kRefresh;  // frames back to back come one refresh apart
        }
    };
    drawDue(start);
    const std::size_t opening = frames;
    Clock::time_point last = start;
    for (const Clock::duration report : reports) {
        const Clock::time_point now = start + report;
        // The timeout the loop slept with, if it ran out before this report.
        if (const auto wait = schedule.waitFor(last); wait && last + *wait <= now) drawDue(last + *wait);
        schedule.progressReported();
        drawDue(now);
        last = now;
    }
    if (const auto wait = schedule.waitFor(start + end)) drawDue(start + end + *wait);
    return frames - opening;
}

// As the loop was: every report a wake, and every wake the settling frames, one refresh apart.
std::size_t framesBefore(const std::vector<Clock::duration>& reports) {
    std::size_t frames = 0;
    Clock::duration nextFrame{};
    Clock::duration owedUntil{};  // the settling frames owed end here
    for (const Clock::duration report : reports) {
        // Frames drawn between the last report and this one.
        while (nextFrame < owedUntil && nextFrame <= report) {
            ++frames;
            nextFrame += kRefresh;
        }
        nextFrame = std::max(nextFrame, report);
        owedUntil = nextFrame + kSettleFrames * kRefresh;
    }
    while (nextFrame < owedUntil) {
        ++frames;
        nextFrame += kRefresh;
    }
    return frames;
}

void progressFramesDuringLoad(benchmark::State& state) {
    const auto songs = static_cast<std::size_t>(state.range(0));
    lapsong::bench::ScratchFolder scratch{"lapsong-progress-frames-bench"};
    if (auto generated = lapsong::bench::generateDrive(scratch.path(), songs, std::max<std::size_t>(1, songs / 200));
        !generated) {
        stop(generated.error().message);
    }

    // The window thread's CPU for one frame while a load of the drive runs.
    lapsong::testing::WindowHarness window;
    window.moveTo(ImVec2(-1000.0f, -1000.0f));
    window.frames(2);
    std::vector<double> frameCpu;
    window.job.startLoad(scratch.path());
    if (!window.job.busy()) stop("the load did not start");
    while (window.job.busy()) {
        const double before = lapsong::bench::threadCpuSeconds();
        window.frames(1);
        frameCpu.push_back(lapsong::bench::threadCpuSeconds() - before);
    }
    const double frameCpuSeconds = lapsong::bench::median(frameCpu);

    for (auto _ : state) {
        std::vector<Clock::duration> reports;
        reports.reserve(songs + 16);
        const Clock::time_point started = Clock::now();
        const double cpuBefore = lapsong::bench::threadCpuSeconds();
        const lapsong::LoadOutcome outcome = lapsong::loadDrive(
            scratch.path(),
            [&](lapsong::ProgressStage, std::size_t, std::size_t) { reports.push_back(Clock::now() - started); });
        const double loadCpu = lapsong::bench::threadCpuSeconds() - cpuBefore;
        const Clock::duration took = Clock::now() - started;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        if (!outcome.passedCheck) stop("the generated drive did not load");

        const double seconds = std::chrono::duration<double>(took).count();
        const auto now = static_cast<double>(framesNow(reports, took));
        const auto before = static_cast<double>(framesBefore(reports));
        state.counters["reports"] = static_cast<double>(reports.size());
        state.counters["load_cpu_s"] = loadCpu;
        state.counters["frame_cpu_ms"] = frameCpuSeconds * 1e3;
        state.counters["frames_per_s"] = now / seconds;
        state.counters["frames_per_s_before"] = before / seconds;
        state.counters["drawing_share_of_load"] = now * frameCpuSeconds / loadCpu;
        state.counters["drawing_share_of_load_before"] = before * frameCpuSeconds / loadCpu;
    }
}

BENCHMARK(progressFramesDuringLoad)
    ->Arg(lapsong::bench::size(1'000'000))
    ->Iterations(lapsong::bench::repetitions(1))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
