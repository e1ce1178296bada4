// cu_swarm end to end on the executing test CUDA driver: the program's TestRunner loads the
// plug-in, which simulates a small galaxy on the driver and draws it with
// a real OpenGL context; and the configurations the host refuses, each with its reason. The
// loop's fixed time is cut short by a cancel (the score of a finished loop is checked over
// the host's own tests).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "lx/testing/log_capture.h"
#include "qb/testing/pictures.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/result.h"

namespace {

using lx::testing::LogCapture;
using qb::testing::PluginHarness;
using qb::testing::RawConfig;

constexpr int kFrames = 6;

// The small run of the tests: 4,096 bodies (the first of the default files), the host-copy
// path (the driver has no OpenGL interop).
RawConfig smallRun()
{
    return {{"bodyMultiplier", lx::JsonValue(4)}, {"interop", lx::JsonValue(false)}};
}

std::size_t differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    return n;
}

// A run cancelled after a few frames; with "warmup" off the set-up still warms up, which
// tunes the force kernel.
TEST(CuSwarmRun, SimulatesAndDrawsMovingBodiesAfterTheWarmUp)
{
    PluginHarness harness;
    std::vector<std::vector<std::uint8_t>> frames;
    harness.setFrameObserver([&](int) { frames.push_back(PluginHarness::readDrawnFrame()); });
    harness.setCancelAfterFrame(kFrames);
    RawConfig overrides = smallRun();
    overrides.emplace_back("warmup", lx::JsonValue(false));
    LogCapture log;
    const tfw::ResultGroup group = harness.run("cu_swarm_128k", overrides);
    ASSERT_FALSE(group.results().empty());
    const tfw::Result& r = group.results().front();
    ASSERT_EQ(r.status(), tfw::Result::CANCELLED) << r.errorString();
    EXPECT_EQ(r.unit(), "iteration/sec");
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(harness.frames(), kFrames);
    EXPECT_TRUE(log.contains(3, "bodyCount: 4096"));
    EXPECT_TRUE(log.contains(3, ">warmup: false"));
    EXPECT_EQ(log.count("Tuning CalculateForces kernel"), 1) << ::testing::PrintToString(log.linesContaining("Tuning"));
    EXPECT_TRUE(log.containsPrefix(3, "Best Worksize: "));

    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < frames.back().size(); i += 4)
        colours.insert(frames.back()[i] | frames.back()[i + 1] << 8 | frames.back()[i + 2] << 16);
    EXPECT_GT(colours.size(), 100u) << "a blank frame";
    EXPECT_GT(differingPixels(frames.front(), frames.back()), 20u) << "the bodies move between frames";
    qb::testing::savePicture(frames.front(), PluginHarness::kWidth, PluginHarness::kHeight, harness.writePath(),
                             "cu_swarm_first_frame.png", true);
    qb::testing::savePicture(frames.back(), PluginHarness::kWidth, PluginHarness::kHeight, harness.writePath(),
                             "cu_swarm_last_frame.png", true);
}

// A cancel from another thread ends the loop after the frame during which it came (the
// third frame waits until the cancel was made), far before its 30 seconds.
TEST(CuSwarmRun, ACancelEndsTheRunAfterTheFrameItCameIn)
{
    PluginHarness harness;
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    harness.setFrameObserver([&](int frame) {
        if (frame != 3) return;
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return cancelled; });
    });
    std::thread canceller([&] {
        if (!harness.waitForFrames(2)) return;
        harness.cancel();
        const std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        changed.notify_all();
    });
    const tfw::ResultGroup group = harness.run("cu_swarm_128k", smallRun());
    canceller.join();
    ASSERT_FALSE(group.results().empty());
    EXPECT_EQ(group.results().front().status(), tfw::Result::CANCELLED);
    EXPECT_GE(harness.frames(), 2);
    EXPECT_LE(harness.frames(), 3);
}

// Body counts the kernels cannot serve, file names with a folder part and files shorter
// than the body count fail the set-up with the reason; nothing is drawn.
TEST(CuSwarmRun, RefusesConfigurationsTheKernelsOrFilesCannotServe)
{
    struct Case {
        const char* name;
        RawConfig overrides;
        const char* reason;
    } cases[] = {
        {"not a power of two", {{"bodyMultiplier", lx::JsonValue(3)}}, "body count 3072 is not a power of two of at least 512"},
        {"a fraction below one", {{"bodyMultiplier", lx::JsonValue(0.5)}}, "body count 0 is not a power of two of at least 512"},
        {"positions from a folder", {{"posdata", lx::JsonValue("../nbody/bodyPos_128k.dat")}},
         "body file name \"../nbody/bodyPos_128k.dat\" is not a plain file name"},
        {"velocities by absolute path", {{"veldata", lx::JsonValue("/tmp/bodyVel_128k.dat")}},
         "body file name \"/tmp/bodyVel_128k.dat\" is not a plain file name"},
        {"more bodies than the file holds", {{"bodyMultiplier", lx::JsonValue(256)}},
         "body file bodyPos_128k.dat holds 2097152 bytes, 262144 bodies need 4194304"},
    };
    PluginHarness harness;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawConfig overrides = smallRun();
        for (const auto& o : c.overrides) {
            bool replaced = false;
            for (auto& existing : overrides)
                if (existing.first == o.first) {
                    existing.second = o.second;
                    replaced = true;
                }
            if (!replaced) overrides.push_back(o);
        }
        LogCapture log;
        const tfw::ResultGroup group = harness.run("cu_swarm_128k", overrides);
        ASSERT_FALSE(group.results().empty());
        EXPECT_EQ(group.results().front().status(), tfw::Result::FAILED);
        EXPECT_TRUE(log.contains(5, std::string("appInit: ") + c.reason))
            << ::testing::PrintToString(log.linesContaining("appInit"));
        EXPECT_EQ(harness.frames(), 0);
    }
}

}  // namespace
