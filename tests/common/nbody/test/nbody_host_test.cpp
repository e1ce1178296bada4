// The n-body host over a fake calculator and renderer on the plain test base, with the
// generated body files: the set-up and its warm-up, and the measured loop (its fixed length,
// what every frame does, the score).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lx/json.h"
#include "nbody/nbody_calculator.h"
#include "nbody/nbody_host.h"
#include "qb/camera.h"
#include "qb/testing/host_checks.h"
#include "qb/testing/fake_compute_base.h"
#include "qb/testing/temp_folder.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

namespace {

// What the fakes saw, in order.
struct Log {
    std::vector<std::string> calls;
    std::vector<float> stepTimes;
    // Called in each step, before it returns.
    std::function<void()> onStep;
};

Log* g_log = nullptr;  // the running test's log (the host creates the fakes)

const qb::math::Vector4 kBlackHole{1.5f, -2.0f, 0.25f, 1.0f};

class FakeRenderer {
public:
    static constexpr std::uint32_t kPositionBuffer = 11;
    static constexpr std::uint32_t kVelocityBuffer = 12;

    void setApiVersions(const qb::ApiVersion&, const qb::ApiVersion&) {}
    void Setup(std::int32_t width_, std::int32_t height_, std::int32_t, std::int32_t, std::int32_t bodyCount_,
               std::int32_t mode, std::int32_t orientation_)
    {
        width = width_;
        height = height_;
        bodyCount = bodyCount_;
        textureMode = mode;
        orientation = orientation_;
    }
    std::uint32_t PositionBuffer() const { return kPositionBuffer; }
    std::uint32_t VelocityBuffer() const { return kVelocityBuffer; }
    void SetBlackHolePosition(const qb::math::Vector4& position)
    {
        blackHole = position;
        g_log->calls.push_back("blackHole");
    }
    void SetCamera(const qb::FreeCamera&) { g_log->calls.push_back("camera"); }
    void Render(std::uint32_t) { g_log->calls.push_back("render"); }

    std::int32_t width = 0, height = 0, bodyCount = 0, textureMode = -1, orientation = -1;
    qb::math::Vector4 blackHole{0, 0, 0, 0};
};

class FakeCalculator : public QB_NBodyCalculator {
public:
    void initCompute(int, bool interop, const std::string&, const std::string&) override
    {
        interop_ = interop;
        g_log->calls.push_back("initCompute");
    }
    void allocateBuffers() { g_log->calls.push_back("allocateBuffers"); }
    void step(float dt) override
    {
        g_log->calls.push_back("step");
        g_log->stepTimes.push_back(dt);
        if (g_log->onStep) g_log->onStep();
    }
    void warmUp() override { g_log->calls.push_back("warmUp"); }
    qb::math::Vector4 readResults() override
    {
        g_log->calls.push_back("read");
        return kBlackHole;
    }
    void mapBuffers() override { g_log->calls.push_back("map"); }
    void unmapBuffers() override { g_log->calls.push_back("unmap"); }
};

class Host : public QB_NBodyHost<qb::testing::FakeComputeBase, FakeCalculator, FakeRenderer> {
public:
    std::int64_t computeUs() const { return computeTimer.elapsedUs(); }
    // The frames done so far, without the one in progress.
    std::int64_t totalMs() const { return totalTimer.elapsedMs(); }
    void setLoopMs(std::uint32_t ms) { runMs_ = ms; }
};

class NBodyHostTest : public ::testing::Test {
protected:
    NBodyHostTest() { g_log = &log; }
    ~NBodyHostTest() override
    {
        host.reset();
        g_log = nullptr;
    }

    // 1,024 bodies from the default files, without interop, and the extra member.
    std::string config(const std::string& key, const lx::JsonValue& value) const
    {
        tfw::Descriptor d;
        d.setTestId("cu_swarm_128k");
        d.setFactoryMethod("cu_swarm");
        d.environment().setWidth(320);
        d.environment().setHeight(180);
        d.environment().setReadPath(NBODY_STAGE_DATA);
        d.environment().setWritePath(write.path());
        lx::JsonValue raw = lx::JsonValue::object();
        raw["bodyMultiplier"] = lx::JsonValue(1);
        raw["interop"] = lx::JsonValue(false);
        raw[key] = value;
        d.rawConfig() = raw;
        return d.toJsonString(false);
    }

    void initHost(const std::string& key, const lx::JsonValue& value)
    {
        host = std::make_unique<Host>();
        host->setConfig(config(key, value));
        ASSERT_TRUE(host->init());
    }

    Log log;
    qb::testing::TempFolder write{"nbody host"};
    std::unique_ptr<Host> host;
};

// The calculator is set up over the renderer's body buffers, then warmed up between a map
// and an unmap of those buffers, with "warmup" on or off.
TEST_F(NBodyHostTest, SetsUpTheCalculatorThenWarmsItUpWhateverWarmupSays)
{
    for (const bool warmup : {true, false}) {
        SCOPED_TRACE(warmup ? "warmup on" : "warmup off");
        log = Log();
        initHost("warmup", lx::JsonValue(warmup));
        if (HasFatalFailure()) return;
        EXPECT_EQ(log.calls, (std::vector<std::string>{"initCompute", "allocateBuffers", "map", "warmUp", "unmap"}));
        const FakeCalculator& c = *host->calculator();
        EXPECT_EQ(c.bodyCount(), 1024);
        EXPECT_EQ(c.hostPositions().size(), 1024u * 4u);
        EXPECT_EQ(c.hostVelocities().size(), 1024u * 4u);
        EXPECT_FALSE(c.interop());
        const FakeRenderer& r = *host->renderer();
        EXPECT_EQ(r.width, 1280);
        EXPECT_EQ(r.height, 720);
        EXPECT_EQ(r.bodyCount, 1024);
        EXPECT_EQ(r.textureMode, 2);
        EXPECT_EQ(r.orientation, 0);
    }
}

// The loop runs until the first frame that brings the total time to the loop's length,
// whatever "iterCount", "targetTime" or "noviz" say; every frame maps, steps by 0.3, unmaps,
// reads the black hole back for the renderer and draws; the score is steps per compute second.
TEST_F(NBodyHostTest, FramesRunForTheLoopsTotalTimeWhateverTheRunParametersSay)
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
        initHost(c.key, c.value);
        if (HasFatalFailure()) return;
        host->setLoopMs(kLoopMs);
        log = Log();
        std::vector<std::int64_t> totalsBefore;  // the total time as each frame's step begins
        log.onStep = [&] {
            totalsBefore.push_back(host->totalMs());
            qb::testing::computeForAMillisecond();
        };
        host->run();
        tfw::ResultGroup group;
        std::string error;
        ASSERT_TRUE(group.fromJsonString(host->resultJson(), &error)) << error;
        const tfw::Result& result = group.results().at(0);
        ASSERT_EQ(result.status(), tfw::Result::OK) << result.errorString();

        const int frames = static_cast<int>(totalsBefore.size());
        ASSERT_GT(frames, 0);
        EXPECT_GE(host->totalMs(), kLoopMs) << frames << " frames";
        for (std::int64_t total : totalsBefore) EXPECT_LT(total, kLoopMs) << "a frame after the loop's end";
        EXPECT_EQ(result.computeResult().iterationCount(), frames);
        EXPECT_EQ(result.unit(), "iteration/sec");
        std::vector<std::string> expected;
        for (int f = 0; f < frames; ++f)
            expected.insert(expected.end(), {"map", "step", "unmap", "read", "blackHole", "camera", "render"});
        EXPECT_EQ(log.calls, expected);
        EXPECT_EQ(log.stepTimes, std::vector<float>(frames, 0.3f));
        EXPECT_EQ(host->renderer()->blackHole.x, kBlackHole.x);
        EXPECT_EQ(host->renderer()->blackHole.z, kBlackHole.z);
        const double score = frames / (double(host->computeUs()) / 1e6);
        EXPECT_NEAR(result.score(), score, score * 1e-6);
    }
}

}  // namespace
