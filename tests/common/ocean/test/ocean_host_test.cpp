// The host over the plain test base with a fake back end and renderer: set-up order,
// calibration, the stop rule, the frame sequence and the score.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ocean_fake_back_end.h"
#include "lx/json.h"
#include "ocean/ocean_host.h"
#include "qb/testing/fake_compute_base.h"
#include "qb/testing/host_checks.h"
#include "qb/testing/test_records.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

namespace {

using qb::testing::firstResultOf;
using Host = QB_FFTHost<qb::testing::FakeComputeBase, ocean_test::FakeBackEnd, ocean_test::FakeRenderer>;

class Probe : public Host {
public:
    using Host::computeTimer;
    using Host::iterations;
    using Host::noviz;
    using Host::score;
    using Host::targetTime;
};

std::string config(const qb::testing::RawConfig& raw)
{
    tfw::Descriptor d;
    d.setTestId("cl_swell");
    d.setFactoryMethod("cl_swell");
    d.environment().setWidth(320);
    d.environment().setHeight(180);
    d.rawConfig() = lx::JsonValue::object();
    for (const auto& member : raw) d.rawConfig()[member.first] = member.second;
    return d.toJsonString(false);
}

TEST(FFTHost, InitSetsUpRendererAndBackEndThenCalibratesBetweenAcquireAndRelease)
{
    Probe host;
    host.setConfig(config({{"interop", lx::JsonValue(false)}}));
    ASSERT_TRUE(host.init());
    EXPECT_EQ(host.targetTime, 25000);
    EXPECT_EQ(host.renderer()->width, 320);
    EXPECT_EQ(host.renderer()->height, 180);
    EXPECT_EQ(host.calculator()->size(), 512);
    const std::vector<std::string>& calls = host.calculator()->calls;
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), "init");
    EXPECT_EQ(host.calculator()->context, &host.context);
    EXPECT_EQ(calls[1], "acquire");
    EXPECT_EQ(calls.back(), "release");
    // 100 us per step: 2^14 steps take 1.64 s, then 40 ms hold 400 steps.
    EXPECT_EQ(host.calculator()->batchCount(), 400);
    host.terminate();
    EXPECT_EQ(host.calculator(), nullptr);
    EXPECT_EQ(host.renderer(), nullptr);
}

// The stop rules themselves are the test base's (measured_frames_test): here the host's
// choice of rule (one limit) and its frame sequence.
TEST(FFTHost, OneLimitAndFrameSequence)
{
    // iterCount wins over a target time
    constexpr std::uint32_t kFrames = 3;
    Probe host;
    host.setConfig(config({{"warmup", lx::JsonValue(false)},
                           {"iterCount", lx::JsonValue(static_cast<int>(kFrames))},
                           {"targetTime", lx::JsonValue(60000)}}));
    ASSERT_TRUE(host.init());
    host.run();
    EXPECT_EQ(host.iterations, kFrames);
    EXPECT_EQ(host.renderer()->frames, static_cast<int>(kFrames));
    const std::vector<float>& times = host.calculator()->times;
    ASSERT_EQ(times.size(), kFrames);
    for (std::uint32_t f = 0; f < kFrames; ++f) EXPECT_FLOAT_EQ(times[f], f * 0.05f);
    // acquire, compute, release, then the copy into the textures, per frame
    const std::vector<std::string>& calls = host.calculator()->calls;
    ASSERT_EQ(calls.size(), 1 + 4 * kFrames);
    for (std::uint32_t f = 0; f < kFrames; ++f) {
        EXPECT_EQ(calls[1 + 4 * f], "acquire");
        EXPECT_EQ(calls[2 + 4 * f], "compute");
        EXPECT_EQ(calls[3 + 4 * f], "release");
        EXPECT_EQ(calls[4 + 4 * f], "sync");
    }
    EXPECT_EQ(firstResultOf(host).status(), tfw::Result::OK);
    host.terminate();
}

TEST(FFTHost, ScoreCountsCalibratedStepsAndStaysFiniteUnderOneMillisecond)
{
    Probe host;
    host.setConfig(config({{"iterCount", lx::JsonValue(5)}}));
    ASSERT_TRUE(host.init());
    host.run();
    // The fake's calls take next to no real time, so the compute timer holds well below 1 ms
    // unless the machine stalls the test; the score counts microseconds either way.
    const double us = static_cast<double>(std::max<std::int64_t>(1, host.computeTimer.elapsedUs()));
    EXPECT_TRUE(std::isfinite(host.score));
    EXPECT_DOUBLE_EQ(host.score, 5.0 * 400.0 * 1e6 / us);
    const tfw::Result result = firstResultOf(host);
    EXPECT_EQ(result.status(), tfw::Result::OK);
    EXPECT_EQ(result.unit(), "iterations/sec");
    host.terminate();
}

TEST(FFTHost, CancelEndsTheRunWithoutScore)
{
    qb::testing::expectACancelEndsTheRunAfterOneFrame<Probe>(config);
}

TEST(FFTHost, NoVizSkipsTheCopiesAndTheDrawing)
{
    Probe host;
    host.setConfig(config({{"warmup", lx::JsonValue(false)}, {"iterCount", lx::JsonValue(4)}}));
    ASSERT_TRUE(host.init());
    // Set after init: the no-visualisation picture is not part of this test.
    host.noviz = true;
    host.run();
    EXPECT_EQ(host.renderer()->frames, 0);
    for (const std::string& call : host.calculator()->calls) EXPECT_NE(call, "sync");
    host.terminate();
}

}  // namespace
