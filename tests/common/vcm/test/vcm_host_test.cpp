// The path tracer's host over a fake calculator and renderer on the plain test base: its
// set-up order and sizes, the measured loop (its fixed length, score, cancel) and the clean-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lx/json.h"
#include "lx/testing/log_capture.h"
#include "qb/device_objects.h"
#include "qb/testing/host_checks.h"
#include "qb/testing/fake_compute_base.h"
#include "qb/testing/temp_folder.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"
#include "vcm/vcm_calculator.h"
#include "vcm/vcm_host.h"

namespace {

// What the fakes saw, in order.
struct Log {
    std::vector<std::string> calls;
    // Runs inside each iterate call, after the count has gone up, so a test can act in the middle
    // of the loop.
    std::function<void()> onIterate;
    int iterations = 0;
};

Log* g_log = nullptr;  // the running test's log (the host creates the fakes)

// Records the init arguments and counts render calls. The output texture is a real object of the
// source size, so the host has something to hand to the calculator.
class FakeRenderer {
public:
    ~FakeRenderer() { g_log->calls.push_back("~renderer"); }
    void setApiVersions(const qb::ApiVersion&, const qb::ApiVersion&) {}
    void init(int srcWidth, int srcHeight, int, int, int mode, int orientation_)
    {
        texture = std::make_unique<qb::BaseTexture2D>(qb::ImageFormat::RGBA32F, srcWidth, srcHeight);
        textureMode = mode;
        orientation = orientation_;
    }
    qb::BaseTexture2D* outputTexture() { return texture.get(); }
    void render() { ++frames; }
    void finish() {}

    std::unique_ptr<qb::BaseTexture2D> texture;
    int textureMode = -1, orientation = -1, frames = 0;
};

// Keeps the path and scene handling of the base class and replaces the compute steps by log
// entries, so tests can compare the order of calls.
class FakeCalculator : public vcm::QB_VCMCalculator {
public:
    ~FakeCalculator() override { g_log->calls.push_back("~calculator"); }
    void initCompute(bool interop_)
    {
        interop = interop_;
        // Noted at this moment because the host releases the scene's arrays later in its set-up.
        sceneHeldAtInit = !sceneLoader()->geometry().vertexPoints.empty();
        g_log->calls.push_back("initCompute");
    }
    void setCamera(const qb::FreeCamera& camera)
    {
        eye = camera.position();
        g_log->calls.push_back("setCamera");
    }
    void mapOutput() override { g_log->calls.push_back("map"); }
    void unmapOutput() override { g_log->calls.push_back("unmap"); }
    void warmUp() override { g_log->calls.push_back("warmUp"); }
    void iterate() override
    {
        g_log->calls.push_back("iterate");
        ++g_log->iterations;
        if (g_log->onIterate) g_log->onIterate();
    }
    void readOutput() override { g_log->calls.push_back("read"); }
    void release() override { g_log->calls.push_back("release"); }
    void allocateResourceBuffers() override {}
    void allocateComputeBuffers() override {}

    // Starts true so that a false seen by the test must have come from the host.
    bool interop = true;
    bool sceneHeldAtInit = false;
    qb::math::Vector4 eye{0, 0, 0, 0};
};

// Gives the tests access to the host's timers and loop length.
class Host : public QB_VCMHost<qb::testing::FakeComputeBase, FakeCalculator, FakeRenderer> {
public:
    std::int64_t computeUs() const { return computeTimer.elapsedUs(); }
    // The frames done so far, without the one in progress.
    std::int64_t totalMs() const { return totalTimer.elapsedMs(); }
    void setLoopMs(std::uint32_t ms) { totalMs_ = ms; }
};

class VcmHostTest : public ::testing::Test {
protected:
    VcmHostTest() { g_log = &log; }
    ~VcmHostTest() override
    {
        // The fakes write to the log from their destructors, so the host has to go while g_log
        // still points to it.
        host.reset();
        g_log = nullptr;
    }

    // The size given here is 320 x 180 while the set-up test expects 1280 x 720, so the
    // calculator's size does not follow the descriptor.
    std::string config(const lx::JsonValue& raw) const
    {
        tfw::Descriptor d;
        d.setTestId("cu_lumen");
        d.setFactoryMethod("cu_lumen");
        d.environment().setWidth(320);
        d.environment().setHeight(180);
        d.environment().setReadPath(VCM_STAGE_DATA);
        d.environment().setWritePath(write.path());
        d.rawConfig() = raw;
        return d.toJsonString(false);
    }

    // Creates a fresh host, initialises and runs it, and returns the first result parsed from its
    // JSON. A callback in log.onIterate has to be set before the call.
    tfw::Result runTest(const lx::JsonValue& raw, std::uint32_t loopMs = Host::kTotalMs)
    {
        host = std::make_unique<Host>();
        host->setLoopMs(loopMs);
        host->setConfig(config(raw));
        EXPECT_TRUE(host->init());
        // Drops the entries made by init, and by the end of any earlier host, so calls holds just
        // the run. The iteration count and the callback stay.
        log.calls.clear();
        host->run();
        tfw::ResultGroup group;
        std::string error;
        EXPECT_TRUE(group.fromJsonString(host->resultJson(), &error)) << error;
        return group.results().at(0);
    }

    static lx::JsonValue raw(bool interop = false)
    {
        lx::JsonValue r = lx::JsonValue::object();
        r["interop"] = lx::JsonValue(interop);
        return r;
    }

    Log log;
    qb::testing::TempFolder write{"vcm host"};
    std::unique_ptr<Host> host;
};

TEST_F(VcmHostTest, SetsUpTheCalculatorOverTheLoadedSceneThenWarmsUp)
{
    // Uses a local host because runTest would clear the set-up calls checked here.
    Host h;
    h.setConfig(config(raw(false)));
    ASSERT_TRUE(h.init());
    const FakeCalculator& c = *h.calculator();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"initCompute", "setCamera", "warmUp"}));
    EXPECT_EQ(c.width, 1280);
    EXPECT_EQ(c.height, 720);
    EXPECT_EQ(h.renderer()->texture->width, 1280u);
    EXPECT_EQ(h.renderer()->texture->height, 720u);
    EXPECT_EQ(h.renderer()->textureMode, 2);
    EXPECT_EQ(h.renderer()->orientation, 0);
    EXPECT_EQ(c.outputTexture, h.renderer()->outputTexture());
    // Four seeds per pixel, 3686400 in all.
    EXPECT_EQ(h.seeds().size(), 1280u * 720u * 4u);
    EXPECT_EQ(c.seeds, h.seeds().data());
    EXPECT_FALSE(c.interop);
    EXPECT_EQ(c.readPath(), VCM_STAGE_DATA);
    EXPECT_EQ(c.writePath(), write.path() + "/") << "rebuilt caches go under the write path";
    EXPECT_TRUE(c.sceneHeldAtInit) << "the scene's arrays are there for the calculator";
    EXPECT_TRUE(c.sceneLoader()->geometry().vertexPoints.empty()) << "and released after it";
    EXPECT_NEAR(c.eye.x, 0.948644f, 1e-5);
    EXPECT_NEAR(c.eye.z, 3.17346f, 1e-5);
}

// The loop runs until the first frame that brings the total time to the loop's length,
// whatever "iterCount", "targetTime" or "noviz" say; every frame maps, iterates, unmaps,
// reads and draws; the score is megapixels per compute second.
TEST_F(VcmHostTest, FramesRunForTheLoopsTotalTimeWhateverTheRunParametersSay)
{
    constexpr std::uint32_t kLoopMs = 20;
    const struct Case {
        const char* name;
        const char* key;
        lx::JsonValue value;
    } cases[] = {
        {"a frame count", "iterCount", lx::JsonValue(3)},
        {"a target time", "targetTime", lx::JsonValue(5)},
        {"no visualisation", "noviz", lx::JsonValue(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigns into the same object, so g_log stays valid while the entries, count and callback
        // start afresh.
        log = Log();
        std::vector<std::int64_t> totalsBefore;  // the total time as each frame's compute begins
        log.onIterate = [&] {
            // totalMs leaves out the frame in progress, so with a 20 ms loop each value noted here
            // must lie below 20, while the final total must reach 20 or more.
            totalsBefore.push_back(host->totalMs());
            qb::testing::computeForAMillisecond();
        };
        lx::JsonValue r = raw();
        r[c.key] = c.value;
        const tfw::Result result = runTest(r, kLoopMs);
        ASSERT_EQ(result.status(), tfw::Result::OK) << result.errorString();
        const int frames = log.iterations;
        ASSERT_GT(frames, 0);
        EXPECT_GE(host->totalMs(), kLoopMs) << frames << " frames";
        for (std::int64_t total : totalsBefore) EXPECT_LT(total, kLoopMs) << "a frame after the loop's end";
        EXPECT_EQ(result.computeResult().iterationCount(), frames);
        EXPECT_EQ(result.unit(), "mpixel/sec");
        // One setCamera precedes the frames and each frame adds four entries, so three frames give
        // 13. Drawing does not appear in calls; the fake renderer counts it instead.
        std::vector<std::string> expected = {"setCamera"};
        for (int f = 0; f < frames; ++f) expected.insert(expected.end(), {"map", "iterate", "unmap", "read"});
        EXPECT_EQ(log.calls, expected);
        EXPECT_EQ(host->renderer()->frames, frames);
        // A frame is 0.9216 megapixels, so 10 frames in 0.01 compute seconds score 921.6. Compute
        // time counts here, not the total time that ends the loop.
        const double score = 1280.0 * 720.0 / 1e6 * frames / (double(host->computeUs()) / 1e6);
        EXPECT_NEAR(result.score(), score, score * 1e-6);
    }
}

// A cancel ends the loop after the frame it arrives in, without a score.
TEST_F(VcmHostTest, ACancelEndsTheLoopAfterItsFrame)
{
    // Cancels from within the second frame; the counts below show that this frame is still drawn
    // and that no third one begins.
    log.onIterate = [this] {
        if (log.iterations == 2) host->cancel();
    };
    lx::testing::LogCapture capture;
    const tfw::Result r = runTest(raw());
    EXPECT_EQ(r.status(), tfw::Result::CANCELLED);
    EXPECT_EQ(log.iterations, 2);
    EXPECT_EQ(host->renderer()->frames, 2);
}

TEST_F(VcmHostTest, TerminateReleasesTheCalculatorThenDeletesRendererAndCalculator)
{
    // A loop of one millisecond is enough, since only the clean-up is checked.
    runTest(raw(), 1);
    log.calls.clear();
    host->terminate();
    // The calculator points at the renderer's output texture, so it has to release before the
    // renderer goes.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"release", "~renderer", "~calculator"}));
    EXPECT_EQ(host->calculator(), nullptr);
    EXPECT_EQ(host->renderer(), nullptr);
}

}  // namespace
