// The measured loop every host runs: stop rules, timers, the noviz rule, cancel and score.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lx/testing/log_capture.h"
#include "qb/measured_frames.h"
#include "qb/test_base_qb.h"
#include "qb/timer.h"

namespace {

// A host whose frames note their steps and, with frameMs, last at least that long.
class LoopHost : public qb::TestBaseQB, private qb::MeasuredFrame {
public:
    using qb::TestBaseQB::collectInterval;
    using qb::TestBaseQB::computeTimer;
    using qb::TestBaseQB::iterations;
    using qb::TestBaseQB::noviz;
    using qb::TestBaseQB::renderTimer;
    using qb::TestBaseQB::score;
    using qb::TestBaseQB::totalTimer;
    using qb::TestBaseQB::transferTimer;

    // init would make the compute-time chart; these tests do not call it.
    LoopHost() { initChart("dt", "ms", "frame", "dt"); }

    // The hooks do nothing but succeed, because these tests call the loop directly and do not go
    // through init or run.
    bool appInitialize() override { return true; }
    bool appRun() override { return true; }
    bool appTerminate() override { return true; }
    std::string resultUnit() override { return "frames/sec"; }

    // MeasuredFrame is a private base, so code outside the class cannot pass a host as a frame.
    // This wrapper and the ones below do it from inside.
    qb::FramesEnd loop(const qb::FrameLimits& limits, double amount, qb::NoVizRule rule)
    {
        return runMeasuredFrames(*this, limits, amount, rule);
    }
    qb::FramesEnd loopWithAmount(const qb::FrameLimits& limits, const std::function<double(std::uint32_t)>& amountOf)
    {
        return runMeasuredFrames(*this, limits, amountOf, qb::NoVizRule::kHonoured);
    }
    // front() needs a series to exist. The constructor makes the chart for that reason, as init is
    // not called.
    std::size_t chartSamples() const { return deltaTimeChart.values().front().values().size(); }
    void warmUpOnce() { warmUp(*this, [this] { steps.push_back("warm"); }); }
    void setWarmup(bool on) { warmup = on; }

    std::vector<std::string> steps;
    std::uint32_t beforeMs = 0;
    qb::Timer beforeTime;  // the time spent before the frames
    std::vector<std::int64_t> totalMsBefore;  // the total timer as each frame's beforeFrame saw it
    std::uint32_t frameMs = 0;
    // The delays are all 0 by default, so a step then only notes its name. A test sets just the
    // delay of the step it wants to be slow.
    std::uint32_t uploadMs = 0;
    std::uint32_t syncMs = 0;
    std::uint32_t drawMs = 0;
    std::uint32_t cancelAtFrame = 0;  // 0: never

private:
    void beforeFrame() override
    {
        steps.push_back("before");
        // Read before the sleep below, so the value covers earlier frames only: 0 for the first
        // frame.
        totalMsBefore.push_back(totalTimer.elapsedMs());
        beforeTime.start();
        if (beforeMs) qb::sleepMs(beforeMs);
        beforeTime.stop();
    }
    void prepareFrame() override { steps.push_back("prepare"); }
    void uploadFrame() override
    {
        steps.push_back("upload");
        if (uploadMs) qb::sleepMs(uploadMs);
    }
    void acquireFrame() override { steps.push_back("acquire"); }
    void computeFrame() override
    {
        steps.push_back("compute");
        if (frameMs) qb::sleepMs(frameMs);
        // iterations counts finished frames and is still one behind while a frame computes. With
        // cancelAtFrame = 2 the cancel comes when iterations is 1, inside the second frame, whose
        // remaining steps still run.
        if (cancelAtFrame && iterations + 1 == cancelAtFrame) cancel();
    }
    void releaseFrame() override { steps.push_back("release"); }
    void syncForDisplay() override
    {
        steps.push_back("sync");
        if (syncMs) qb::sleepMs(syncMs);
    }
    void drawFrame() override
    {
        steps.push_back("draw");
        if (drawMs) qb::sleepMs(drawMs);
    }
};

std::size_t countOf(const std::vector<std::string>& steps, const std::string& step)
{
    std::size_t n = 0;
    for (const std::string& s : steps) n += s == step;
    return n;
}

TEST(MeasuredFrames, StopRules)
{
    // Zero is free to mean this, because a loop runs at least one frame whatever its limits.
    constexpr std::uint32_t kAnyFrames = 0;  // stopped by time: the count is whatever it took
    const struct {
        const char* name;
        qb::FrameLimits limits;
        std::uint32_t frameMs;
        std::uint32_t frames;
        std::uint32_t minTotalMs;
    } cases[] = {
        {"either: a frame count lifts the time limit", qb::FrameLimits::eitherOf(0, 3), 0, 3, 0},
        {"either: one frame", qb::FrameLimits::eitherOf(60000, 1), 0, 1, 0},
        {"either: no frame count, time 0: the limit is tested after one frame", qb::FrameLimits::eitherOf(0, 0), 0, 1,
         0},
        {"either: no frame count: stops on time", qb::FrameLimits::eitherOf(20, 0), 2, kAnyFrames, 20},
        {"both: the frame count first", qb::FrameLimits::bothOf(30000, 4), 0, 4, 0},
        {"both: the time first", qb::FrameLimits::bothOf(20, 1000000), 2, kAnyFrames, 20},
        {"both: frame count 0 still runs one frame", qb::FrameLimits::bothOf(30000, 0), 0, 1, 0},
        {"compute time: stops when the compute holds the time", qb::FrameLimits::computeTimeOf(20), 2, kAnyFrames, 20},
    };
    // A new host for each case, so that steps, timers and the iteration count start from nothing.
    for (const auto& c : cases) {
        LoopHost host;
        host.frameMs = c.frameMs;
        EXPECT_EQ(host.loop(c.limits, 1.0, qb::NoVizRule::kHonoured), qb::FramesEnd::kCompleted) << c.name;
        if (c.frames != kAnyFrames) EXPECT_EQ(host.iterations, c.frames) << c.name;
        EXPECT_GE(host.iterations, 1u) << c.name;
        // Only a lower bound is checked. A busy machine can stretch the time but cannot shorten
        // it, so the test does not depend on speed.
        EXPECT_GE(host.totalTimer.elapsedMs(), c.minTotalMs) << c.name;
        // Under this rule the limit applies to the compute timer, so the total alone reaching 20
        // ms would not be enough.
        if (c.limits.onComputeTime) EXPECT_GE(host.computeTimer.elapsedMs(), c.minTotalMs) << c.name;
        EXPECT_EQ(countOf(host.steps, "compute"), host.iterations) << c.name;
    }
}

TEST(MeasuredFrames, MinusOneIsNoLimit)
{
    const std::uint32_t unlimited = qb::FrameLimits::kUnlimited;
    EXPECT_EQ(qb::FrameLimits::eitherOf(-1, 0).timeMs, unlimited);
    EXPECT_EQ(qb::FrameLimits::eitherOf(20, -1).frames, unlimited);
    // The time limit of 20 is gone as well: with eitherOf, any frame count other than 0 lifts it,
    // and -1 counts as one.
    EXPECT_EQ(qb::FrameLimits::eitherOf(20, -1).timeMs, unlimited);
    // One millisecond short of the limit, even four billion frames do not stop the loop. That
    // count fits an unsigned 32-bit number but not a signed one.
    EXPECT_FALSE(qb::FrameLimits::bothOf(30000, -1).reached(29999, 4000000000u));
    // The limit is inclusive: reaching exactly 30000 ms is enough.
    EXPECT_TRUE(qb::FrameLimits::bothOf(30000, -1).reached(30000, 1));
}

TEST(MeasuredFrames, EachFrameRunsItsStepsInOrderAndTheLoopResetsTheTimers)
{
    LoopHost host;
    // Puts at least 5 ms into the compute timer, so that a loop which failed to reset it would be
    // caught at the end.
    host.computeTimer.start();
    qb::sleepMs(5);
    host.computeTimer.stop();
    ASSERT_GE(host.computeTimer.elapsedMs(), 5);
    host.loop(qb::FrameLimits::eitherOf(0, 2), 1.0, qb::NoVizRule::kHonoured);
    const std::vector<std::string> frame = {"before", "prepare", "upload", "acquire", "compute", "release", "sync",
                                            "draw"};
    std::vector<std::string> two = frame;
    // The expected list is the eight steps twice over, so a step that is missing, repeated or
    // moved across the frame boundary fails the comparison.
    two.insert(two.end(), frame.begin(), frame.end());
    EXPECT_EQ(host.steps, two);
    // two frames without sleeping: far below the 5 ms held before the reset
    EXPECT_LT(host.computeTimer.elapsedMs(), 5);
}

// The work before each frame is in no timer, so it neither counts nor brings the time limit
// nearer; it sees the total time of the frames before.
TEST(MeasuredFrames, WorkBeforeAFrameIsOutsideEveryTimer)
{
    LoopHost host;
    // The pause before a frame is five times its compute time. If it were counted, a frame would
    // cost at least 12 ms and the 40 ms limit would be used up after four frames at most.
    host.beforeMs = 10;
    host.frameMs = 2;
    constexpr std::int64_t kLimitMs = 40;
    // The wall timer encloses the whole loop, so it must hold the timed and the untimed parts
    // together.
    qb::Timer wall;
    wall.reset();
    wall.start();
    // a limit of many frames' length, so that a loaded machine still runs more than one
    host.loop(qb::FrameLimits::bothOf(kLimitMs, -1), 1.0, qb::NoVizRule::kHonoured);
    wall.stop();
    ASSERT_GE(host.iterations, 2u);
    // Follows from the two frames asserted above, each preceded by a sleep of 10 ms.
    ASSERT_GE(host.beforeTime.elapsedMs(), 20);
    // the timed and the untimed intervals do not overlap within the wall time
    EXPECT_LE(host.totalTimer.elapsedUs() + host.beforeTime.elapsedUs(), wall.elapsedUs());
    EXPECT_LE(host.computeTimer.elapsedUs() + host.beforeTime.elapsedUs(), wall.elapsedUs());
    ASSERT_EQ(host.totalMsBefore.size(), host.iterations);
    EXPECT_EQ(host.totalMsBefore.front(), 0);
    for (std::size_t f = 1; f < host.totalMsBefore.size(); ++f) {
        // Frame f follows f finished frames of at least 2 ms each: the entry at index 3 must show
        // 6 ms or more.
        EXPECT_GE(host.totalMsBefore[f], std::int64_t(2 * f)) << "frame " << f << " follows frames of 2 ms";
        // The limit is tested after each frame, so no frame may begin with 40 ms or more on the
        // total timer.
        EXPECT_LT(host.totalMsBefore[f], kLimitMs) << "frame " << f << " began after the limit";
    }
}

TEST(MeasuredFrames, NoVizSkipsCopyAndDrawOnlyWhereHonoured)
{
    const struct {
        const char* name;
        bool noviz;
        qb::NoVizRule rule;
        std::size_t draws;
    } cases[] = {
        {"noviz off: every frame drawn", false, qb::NoVizRule::kHonoured, 3},
        {"noviz honoured: nothing copied or drawn", true, qb::NoVizRule::kHonoured, 0},
        {"noviz ignored: every frame drawn", true, qb::NoVizRule::kIgnored, 3},
    };
    for (const auto& c : cases) {
        LoopHost host;
        host.noviz = c.noviz;
        host.loop(qb::FrameLimits::eitherOf(0, 3), 1.0, c.rule);
        EXPECT_EQ(countOf(host.steps, "draw"), c.draws) << c.name;
        // The copy for display serves only the drawing, so its count must follow the draws. The
        // upload feeds the computation and runs in all three frames either way.
        EXPECT_EQ(countOf(host.steps, "sync"), c.draws) << c.name;
        EXPECT_EQ(countOf(host.steps, "upload"), 3u) << c.name;
        // Exactly zero, not just small: a skipped draw must not even start the render timer.
        if (c.draws == 0) EXPECT_EQ(host.renderTimer.elapsedUs(), 0) << c.name;
    }
}

TEST(MeasuredFrames, ACancelEndsTheLoopAfterThatFrameWithoutAScore)
{
    LoopHost host;
    host.cancelAtFrame = 2;
    EXPECT_EQ(host.loop(qb::FrameLimits::eitherOf(0, 100), 1.0, qb::NoVizRule::kHonoured), qb::FramesEnd::kCancelled);
    EXPECT_EQ(host.iterations, 2u);
    // The cancel comes in the second frame's compute step, yet that frame is still drawn and
    // counted before the loop ends.
    EXPECT_EQ(countOf(host.steps, "draw"), 2u);
    // The score keeps its initial 0, even though two frames were measured.
    EXPECT_EQ(host.score, 0.0);
}

TEST(MeasuredFrames, ScoreIsFramesTimesTheAmountPerComputeSecond)
{
    LoopHost host;
    host.frameMs = 1;
    host.loop(qb::FrameLimits::eitherOf(0, 4), 2.5, qb::NoVizRule::kHonoured);
    const double us = static_cast<double>(host.computeTimer.elapsedUs());
    // Four sleeps of 1 ms guarantee this much, which also keeps the divisor below away from zero.
    ASSERT_GE(us, 4000.0);
    // Worked example: with exactly 4000 us of compute time, 4 frames of 2.5 each give 10 * 1e6 /
    // 4000 = 2500 per second.
    EXPECT_DOUBLE_EQ(host.score, 4 * 2.5 * 1e6 / us);
}

TEST(MeasuredFrames, AmountKnownAfterTheFramesMakesTheScore)
{
    LoopHost host;
    host.frameMs = 1;
    std::uint32_t framesSeen = 0;
    // The function form is asked after the loop with the final frame count and returns the amount
    // for the whole run. The score therefore uses 7.0 as it is, not 3 * 7.0.
    host.loopWithAmount(qb::FrameLimits::eitherOf(0, 3), [&](std::uint32_t frames) {
        framesSeen = frames;
        return 7.0;
    });
    EXPECT_EQ(framesSeen, 3u);
    EXPECT_DOUBLE_EQ(host.score, 7.0 * 1e6 / static_cast<double>(host.computeTimer.elapsedUs()));
}

TEST(MeasuredFrames, EachFrameAddsOneComputeTimeSampleWhileCollecting)
{
    // Any interval but 0 turns the samples on. Its length does not thin them out: five frames
    // without a sleep take five samples even with 200.
    for (const std::int32_t interval : {200, 0}) {
        LoopHost host;
        host.collectInterval = interval;
        host.loop(qb::FrameLimits::eitherOf(0, 5), 1.0, qb::NoVizRule::kHonoured);
        EXPECT_EQ(host.chartSamples(), interval ? 5u : 0u) << "collectInterval " << interval;
    }
}

TEST(MeasuredFrames, WarmUpRunsBetweenAcquireAndReleaseOnlyWithWarmup)
{
    LoopHost on;
    on.setWarmup(true);
    on.warmUpOnce();
    // The warm-up work needs the same acquire and release around it as a computed frame, but none
    // of the other frame steps run.
    EXPECT_EQ(on.steps, (std::vector<std::string>{"acquire", "warm", "release"}));
    LoopHost off;
    off.setWarmup(false);
    off.warmUpOnce();
    // With warm-up off the resources are not even acquired, so no stray acquire or release is left
    // behind.
    EXPECT_TRUE(off.steps.empty());
}

}  // namespace

// The frames' split reaches the debug log as each part's median: the step that takes its time
// shows in its own part only.
TEST(MeasuredFrames, CompletedFramesLogTheMedianComputeTransferAndRenderTimes)
{
    // Serves both as the sleep and as the dividing line: the slowed part's median must reach 40 ms
    // while the other two stay below it.
    constexpr std::uint32_t kStepMs = 40;
    const struct {
        const char* name;
        // A pointer to member lets each row name the delay it sets, so a single loop body covers
        // all four steps.
        std::uint32_t LoopHost::*slow;
        int part;  // 0 compute, 1 transfer, 2 render
    } cases[] = {
        {"compute", &LoopHost::frameMs, 0},
        {"upload", &LoopHost::uploadMs, 1},
        {"copy for display", &LoopHost::syncMs, 1},
        {"draw", &LoopHost::drawMs, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lx::testing::LogCapture log;
        LoopHost host;
        host.*c.slow = kStepMs;
        ASSERT_EQ(host.loop(qb::FrameLimits::eitherOf(0, 3), 1.0, qb::NoVizRule::kHonoured),
                  qb::FramesEnd::kCompleted);
        int lines = 0;
        // Starting at -1 means a value that was never read from the log fails the check for 0 or
        // more.
        double ms[3] = {-1, -1, -1};
        unsigned frames = 0;
        // The line's prefix comes from the production constant, but the rest is spelt out here, so
        // a change to the logged wording needs the same change in this format.
        const std::string format = std::string(qb::kFrameSplitLine) + " compute %lf ms, transfer %lf ms, render %lf ms, %u frames";
        for (const auto& entry : log.messages())
            if (entry.first == lx::log::kDebug &&
                std::sscanf(entry.second.c_str(), format.c_str(), &ms[0], &ms[1], &ms[2], &frames) == 4)
                ++lines;
        // sscanf must fill all four fields for a line to count, and one completed loop logs the
        // split exactly once.
        ASSERT_EQ(lines, 1);
        EXPECT_EQ(frames, 3u);
        for (int part = 0; part < 3; ++part) {
            if (part == c.part) {
                EXPECT_GE(ms[part], kStepMs) << part;
            } else {
                EXPECT_LT(ms[part], kStepMs) << part;
            }
            EXPECT_GE(ms[part], 0.0) << part;
        }
    }
}
