// The flow host over the plain test base with a recording calculator and renderer and the
// real decoder on the staged clip: a missing clip, the set-up and warm-up, the frames the
// loop hands over, the stop rule, the chart, no-viz, cancel and the calculator mode.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tvl1_clip_frames.h"
#include "lx/json.h"
#include "qb/device_objects.h"
#include "qb/testing/fake_compute_base.h"
#include "qb/testing/host_checks.h"
#include "qb/testing/test_records.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"
#include "tvl1/tvl1_calculator.h"
#include "tvl1/tvl1_host.h"

namespace {

using qb::testing::firstResultOf;
using qb::testing::RawConfig;
using tvl1_test::lumaAt;

// The host owns it; the test reads the one it made through `last` before terminate.
class FakeRenderer {
public:
    FakeRenderer() { last = this; }
    // Clearing the pointer lets the tests check that terminate destroyed the object: null means
    // that none is alive.
    ~FakeRenderer() { last = nullptr; }
    void setApiVersions(const qb::ApiVersion&, const qb::ApiVersion&) {}
    void init(int workWidth_, int workHeight_, int width_, int height_, int textureMode_, int orientation_)
    {
        workWidth = workWidth_;
        workHeight = workHeight_;
        width = width_;
        height = height_;
        textureMode = textureMode_;
        orientation = orientation_;
    }
    qb::BaseTexture2D* textureA() { return &left; }
    qb::BaseTexture2D* textureB() { return &right; }
    // Only counts, so a test can tell how many frames were drawn.
    void render() { ++frames; }
    void finish() {}

    // The mode and orientation start at -1 so that an expected 0 cannot pass when init was not
    // called.
    int workWidth = 0, workHeight = 0, width = 0, height = 0, textureMode = -1, orientation = -1;
    int frames = 0;
    // The tests compare only the addresses of these textures with what the calculator received.
    qb::BaseTexture2D left{qb::ImageFormat::RGBA8, 1280, 720};
    qb::BaseTexture2D right{qb::ImageFormat::RGBA8, 1280, 720};
    static FakeRenderer* last;
};

FakeRenderer* FakeRenderer::last = nullptr;

// Records its calls and the luma plane of each upload; owned and read like the renderer.
class FakeCalculator : public QB_TVL1Calculator {
public:
    FakeCalculator() { last = this; }
    ~FakeCalculator() { last = nullptr; }

    void init(qb::testing::FakeContext& given, bool interop_)
    {
        // Kept as an address, so a test can check that the host passed its own context and not a
        // copy.
        context = &given;
        interop = interop_;
        note("init");
    }
    void compute() { note("compute"); }
    void setFrame(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v) override
    {
        // Stores the pointers only; the planes must stay valid until uploadFrame reads them.
        planeY = y;
        planeU = u;
        planeV = v;
        // Recorded directly and not through note(), so the observer hears about init and compute
        // alone.
        calls.push_back("setFrame");
    }
    void acquireGLObjects() override { calls.push_back("acquire"); }
    void releaseGLObjects() override { calls.push_back("release"); }
    void uploadFrame() override
    {
        // A failed ASSERT leaves just this function, which keeps the copy below from reading null
        // planes.
        ASSERT_TRUE(planeY && planeU && planeV) << "upload without planes";
        // Copies the bytes at once, because the host may reuse or free the planes for the next
        // frame. The length is stride times work height, which matches lumaAt for a clip of 720
        // rows.
        uploads.emplace_back(planeY, planeY + planeSizeY());
        calls.push_back("upload");
    }
    void syncImages() override { calls.push_back("sync"); }

    int currentMode() const { return mode; }
    bool sharesWithGL() const { return interop; }
    int strides() const { return strideY; }
    bool median() const { return medianFilter; }
    bool eightBit() const { return use8BitImages; }
    const qb::BaseTexture2D* left() const { return leftTexture; }
    const qb::BaseTexture2D* right() const { return rightTexture; }

    // Points to the calculator that is alive at the moment, or is null.
    static FakeCalculator* last;
    // Called after init and after each compute with the call's name (the set-up's long steps).
    static std::function<void(const std::string&)> observer;
    const qb::testing::FakeContext* context = nullptr;  // the one init was given
    std::vector<std::string> calls;
    std::vector<std::vector<std::uint8_t>> uploads;

private:
    // Records the call before telling the observer, so a cancel issued from the observer still
    // leaves the call in the list.
    void note(const std::string& call)
    {
        calls.push_back(call);
        if (observer) observer(call);
    }
};

// Static because the host creates the calculator itself, so a test has to install its hook before
// init.
std::function<void(const std::string&)> FakeCalculator::observer;

FakeCalculator* FakeCalculator::last = nullptr;

using Host = QB_TVL1Host<qb::testing::FakeComputeBase, FakeCalculator, FakeRenderer>;

// Makes these members of the host public so that the tests can read them and set noviz.
class Probe : public Host {
public:
    using Host::deltaTimeChart;
    using Host::iterations;
    using Host::noviz;
    using Host::score;
    using Host::targetTime;
};

// The trailing slash makes it a folder prefix, the same form the small clip's path uses.
const std::string kStagedData = std::string(TVL1_STAGE_DATA) + "/";

std::string config(const RawConfig& raw,
                   const std::string& readPath = kStagedData)
{
    tfw::Descriptor d;
    d.setTestId("cl_flow");
    d.setFactoryMethod("cl_flow");
    // The window is deliberately unlike the 1280 x 720 work size, so a test notices if the host
    // mixes up the two.
    d.environment().setWidth(320);
    d.environment().setHeight(180);
    d.environment().setReadPath(readPath);
    d.environment().setWritePath(::testing::TempDir());
    d.rawConfig() = lx::JsonValue::object();
    d.rawConfig()["interop"] = lx::JsonValue(false);
    // Applied last, so a test's own members replace the interop default set above.
    for (const auto& member : raw) d.rawConfig()[member.first] = member.second;
    return d.toJsonString(false);
}

// Builds the expected call list of several equal frames; times 0 gives an empty list.
std::vector<std::string> repeat(const std::vector<std::string>& calls, int times)
{
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), calls.begin(), calls.end());
    return all;
}

TEST(TVL1Host, MissingClipFailsInitBeforeAnyCalculator)
{
    Probe host;
    // The temporary folder stands in for a read path that has no clip in it.
    host.setConfig(config({}, ::testing::TempDir()));
    EXPECT_FALSE(host.init());
    // The clip has to be checked before the calculator is created, so that a bad path costs no
    // device set-up.
    EXPECT_EQ(FakeCalculator::last, nullptr) << "a calculator was made for a clip without frames";
    const tfw::Result result = firstResultOf(host);
    EXPECT_EQ(result.status(), tfw::Result::FAILED);
    // The message must name the clip, so that the user learns which file is absent.
    EXPECT_NE(result.errorString().find(tvl1::kClipName), std::string::npos) << result.errorString();
}

// The pipeline reads 1280 x 720 pixels of 4:2:0 planes: a smaller clip fails the init instead
// of handing on planes shorter than the calculator uploads and reads.
TEST(TVL1Host, ClipSmallerThanTheWorkSizeFailsInit)
{
    Probe host;
    host.setConfig(config({}, std::string(TVL1_TEST_CLIPS) + "/small/"));
    EXPECT_FALSE(host.init());
    EXPECT_EQ(FakeCalculator::last, nullptr);
    const tfw::Result result = firstResultOf(host);
    EXPECT_EQ(result.status(), tfw::Result::FAILED);
    // The error has to state the required size, not merely that init failed.
    EXPECT_NE(result.errorString().find("1280 x 720"), std::string::npos) << result.errorString();
}

TEST(TVL1Host, InitSetsUpTheCalculatorAndWarmsUpOnTheFirstFrame)
{
    const struct {
        const char* name;
        bool warmup;
        std::vector<std::string> calls;
    } cases[] = {
        {"warm-up: four computes of the first frame", true,
         {"init", "acquire", "setFrame", "upload", "compute", "compute", "compute", "compute", "release"}},
        {"no warm-up: nothing computed", false, {"init"}},
    };
    for (const auto& c : cases) {
        Probe host;
        host.setConfig(config({{"warmup", lx::JsonValue(c.warmup)}}));
        ASSERT_TRUE(host.init()) << c.name;
        // No target time is configured here, so this is the host's default.
        EXPECT_EQ(host.targetTime, 25000) << c.name;
        FakeCalculator* calc = FakeCalculator::last;
        ASSERT_NE(calc, nullptr) << c.name;
        EXPECT_EQ(calc->calls, c.calls) << c.name;
        EXPECT_EQ(calc->context, &host.context) << c.name;
        // Mode, median, fused update and image depth are likewise the defaults, as the config sets
        // none of them.
        EXPECT_EQ(calc->currentMode(), 2) << c.name;
        EXPECT_TRUE(calc->median()) << c.name;
        EXPECT_TRUE(calc->fused()) << c.name;
        EXPECT_FALSE(calc->eightBit()) << c.name;
        EXPECT_FALSE(calc->sharesWithGL()) << c.name;
        // A stride may exceed the visible width because of row padding, so only the lower bound is
        // fixed.
        EXPECT_GE(calc->strides(), 1280) << c.name;
        if (c.warmup) {
            // The four warm-up computes share one upload, so a second one would mean a needless
            // copy.
            ASSERT_EQ(calc->uploads.size(), 1u) << c.name;
            EXPECT_EQ(calc->uploads[0], lumaAt(1.0f)) << c.name;
        }
        // Called in each round because the next host sets the same static pointers.
        host.terminate();
        EXPECT_EQ(FakeCalculator::last, nullptr) << c.name;
    }
}

TEST(TVL1Host, TheRendererDrawsTheWorkSizeInTheWindowFromTheCalculatorsTextures)
{
    Probe host;
    host.setConfig(config({{"warmup", lx::JsonValue(false)}}));
    ASSERT_TRUE(host.init());
    const FakeRenderer* renderer = FakeRenderer::last;
    const FakeCalculator* calc = FakeCalculator::last;
    ASSERT_TRUE(renderer && calc);
    EXPECT_EQ(renderer->workWidth, 1280);
    EXPECT_EQ(renderer->workHeight, 720);
    // 320 x 180 comes from the config's environment, while the work size is fixed by the pipeline.
    EXPECT_EQ(renderer->width, 320);
    EXPECT_EQ(renderer->height, 180);
    EXPECT_EQ(renderer->textureMode, 1);
    EXPECT_EQ(renderer->orientation, 0);
    // Address equality proves that the calculator writes into the very textures the renderer
    // draws.
    EXPECT_EQ(calc->left(), &renderer->left);
    EXPECT_EQ(calc->right(), &renderer->right);
    host.terminate();
    EXPECT_EQ(FakeRenderer::last, nullptr);
}

TEST(TVL1Host, EachFrameUploadsTheNextDecodedFrameThenComputesAndDraws)
{
    Probe host;
    host.setConfig(config({{"iterCount", lx::JsonValue(3)}}));
    ASSERT_TRUE(host.init());
    FakeCalculator* calc = FakeCalculator::last;
    ASSERT_NE(calc, nullptr);
    // Drops the calls of the set-up so that the list below covers the loop alone; the uploads are
    // kept, which is why four are expected further down.
    calc->calls.clear();
    host.run();
    EXPECT_EQ(host.iterations, 3u);
    // The upload happens before the GL objects are acquired, and sync comes after their release,
    // once per frame.
    EXPECT_EQ(calc->calls, repeat({"setFrame", "upload", "acquire", "compute", "release", "sync"}, 3));
    ASSERT_NE(FakeRenderer::last, nullptr);
    EXPECT_EQ(FakeRenderer::last->frames, 3);
    // the warm-up had 1 s; the loop gets 4, 5 and 6 s, each its own copy
    ASSERT_EQ(calc->uploads.size(), 4u);
    // The jump from 1 to 4 comes from the decoder, which adds 2 after its first frame and 1 before
    // each later one.
    EXPECT_EQ(calc->uploads[1], lumaAt(4.0f));
    EXPECT_EQ(calc->uploads[2], lumaAt(5.0f));
    EXPECT_EQ(calc->uploads[3], lumaAt(6.0f));
    // one compute-time sample per frame
    EXPECT_EQ(host.deltaTimeChart.values().front().values().size(), 3u);
    // The chart's x axis holds the frame index, counted from 0.
    EXPECT_EQ(host.deltaTimeChart.domain().values(), (std::vector<double>{0, 1, 2}));
    const tfw::Result result = firstResultOf(host);
    EXPECT_EQ(result.status(), tfw::Result::OK);
    EXPECT_EQ(result.unit(), "mpixel/sec");
    // A run with a zero or missing time would give an infinite or NaN score, so this is checked
    // apart from the sign.
    EXPECT_TRUE(std::isfinite(host.score));
    EXPECT_GT(host.score, 0.0);
    host.terminate();
}

// The stop rules themselves are the test base's (measured_frames_test): here the host's
// choice of rule (one limit) and one upload per measured frame.
TEST(TVL1Host, OneLimitAndOneUploadPerFrame)
{
    // iterCount wins over a target time
    constexpr std::uint32_t kFrames = 2;
    Probe host;
    // The target time is far longer than two frames should take, so stopping after exactly two
    // shows that iterCount decided. Without a warm-up each upload belongs to a measured frame.
    host.setConfig(config({{"warmup", lx::JsonValue(false)},
                           {"iterCount", lx::JsonValue(static_cast<int>(kFrames))},
                           {"targetTime", lx::JsonValue(60000)}}));
    ASSERT_TRUE(host.init());
    host.run();
    EXPECT_EQ(host.iterations, kFrames);
    ASSERT_NE(FakeCalculator::last, nullptr);
    EXPECT_EQ(FakeCalculator::last->uploads.size(), kFrames);
    EXPECT_EQ(firstResultOf(host).status(), tfw::Result::OK);
    host.terminate();
}

TEST(TVL1Host, NoVizNeitherCopiesNorDraws)
{
    Probe host;
    host.setConfig(config({{"warmup", lx::JsonValue(false)}, {"iterCount", lx::JsonValue(2)}}));
    ASSERT_TRUE(host.init());
    // set after init: the no-visualisation picture is not part of this test
    host.noviz = true;
    host.run();
    FakeCalculator* calc = FakeCalculator::last;
    ASSERT_NE(calc, nullptr);
    // The list starts with init because nothing was cleared. Compared with a drawn frame only sync
    // is left out, while GL objects are still acquired and released.
    EXPECT_EQ(calc->calls, (std::vector<std::string>{"init", "setFrame", "upload", "acquire", "compute", "release",
                                                     "setFrame", "upload", "acquire", "compute", "release"}));
    ASSERT_NE(FakeRenderer::last, nullptr);
    // The renderer exists but must not have been asked to draw.
    EXPECT_EQ(FakeRenderer::last->frames, 0);
    host.terminate();
}

TEST(TVL1Host, CancelEndsTheRunAfterOneFrameWithoutScore)
{
    // The lambda leaves the read path at its default, so the shared check builds its configs from
    // raw members alone.
    qb::testing::expectACancelEndsTheRunAfterOneFrame<Probe>([](const RawConfig& raw) { return config(raw); });
}

// A stop while the test loads ends the set-up after the step in progress: no further warm-up
// compute, the GL objects released, init false and the result cancelled.
TEST(TVL1Host, CancelDuringTheSetUpEndsItAtTheNextStep)
{
    // The expected lists show how far the set-up gets: a stop inside the first compute still ends
    // with release, because the GL objects are held at that point.
    const struct {
        const char* name;
        const char* cancelAt;  // the calculator call during which the stop comes; null: before init
        std::vector<std::string> calls;
    } cases[] = {
        {"before the set-up: no calculator", nullptr, {}},
        {"during the calculator's init: no warm-up", "init", {"init"}},
        {"during the first warm-up compute: the others left out", "compute",
         {"init", "acquire", "setFrame", "upload", "compute", "release"}},
    };
    for (const auto& c : cases) {
        Probe host;
        host.setConfig(config({{"warmup", lx::JsonValue(true)}}));
        // A cancel that arrives before init must be kept and not reset when the set-up starts.
        if (!c.cancelAt) host.cancel();
        // Runs inside init, on the calculator's own calls, which makes the moment of the stop
        // exact without threads or timing.
        FakeCalculator::observer = [&](const std::string& call) {
            if (c.cancelAt && call == c.cancelAt && !host.isCancelled()) host.cancel();
        };
        std::vector<std::string> calls;
        bool made = false;
        const bool ready = host.init();
        // Removed before any check, because the lambda refers to locals of this round and would
        // dangle in the next.
        FakeCalculator::observer = nullptr;
        if (FakeCalculator::last) {
            // Noted now, together with a copy of the calls, since terminate destroys the
            // calculator before the loop ends.
            made = true;
            calls = FakeCalculator::last->calls;
        }
        EXPECT_FALSE(ready) << c.name;
        // An empty expected list means that no calculator may exist, which differs from one that
        // exists but was never called.
        EXPECT_EQ(made, !c.calls.empty()) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(firstResultOf(host).status(), tfw::Result::CANCELLED) << c.name;
        // A cancelled set-up must not report itself as complete.
        EXPECT_LT(host.progress(), 1.0f) << c.name;
        host.terminate();
        EXPECT_EQ(FakeCalculator::last, nullptr) << c.name;
    }
}

// While the test loads, progress() rises with each step of the set-up and is 1 once it is done.
TEST(TVL1Host, ProgressRisesWithEachSetUpStep)
{
    const struct {
        const char* name;
        bool warmup;
        // One reading comes from init and four from the warm-up computes, which makes 5.
        std::size_t steps;  // progress read after init and after each compute
    } cases[] = {
        {"warm-up: the frame, the calculator and four computes", true, 5},
        {"no warm-up: the frame and the calculator", false, 1},
    };
    for (const auto& c : cases) {
        Probe host;
        host.setConfig(config({{"warmup", lx::JsonValue(c.warmup)}}));
        // Read before init, so a bar would start at zero.
        EXPECT_EQ(host.progress(), 0.0f) << c.name;
        std::vector<float> seen;
        // Samples the progress from within each call, while that step is still running.
        FakeCalculator::observer = [&](const std::string&) { seen.push_back(host.progress()); };
        const bool ready = host.init();
        FakeCalculator::observer = nullptr;
        ASSERT_TRUE(ready) << c.name;
        // Also guards front() and back() below, which need at least one reading.
        ASSERT_EQ(seen.size(), c.steps) << c.name;
        // Read during a call, the step before it has been reported.
        EXPECT_GT(seen.front(), 0.0f) << c.name;
        // Strictly rising: two equal readings would mean a step that was not reported.
        for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << c.name << " step " << i;
        // The last reading is taken during the last step, so the value 1 may appear only after
        // init has returned.
        EXPECT_LT(seen.back(), 1.0f) << c.name;
        EXPECT_EQ(host.progress(), 1.0f) << c.name;
        host.terminate();
    }
}

TEST(TVL1Host, RawConfigPicksTheCalculatorMode)
{
    const struct {
        const char* name;
        // A double, because the raw config can carry fractions and values beyond int, and both
        // must be refused instead of being cut down to a valid mode.
        double mode;
        int picked;  // 0: init fails
    } cases[] = {
        {"buffers", 1, 1}, {"images", 2, 2},   {"no such mode", 3, 0},
        {"fraction", 1.5, 0}, {"beyond int", 1e10, 0}, {"negative", -1, 0},
    };
    for (const auto& c : cases) {
        Probe host;
        host.setConfig(config({{"warmup", lx::JsonValue(false)}, {Host::kModeKey, lx::JsonValue(c.mode)}}));
        // A refused mode has to fail before a calculator exists, and the error must name the
        // config key.
        if (c.picked == 0) {
            EXPECT_FALSE(host.init()) << c.name;
            EXPECT_EQ(FakeCalculator::last, nullptr) << c.name;
            const tfw::Result result = firstResultOf(host);
            EXPECT_EQ(result.status(), tfw::Result::FAILED) << c.name;
            EXPECT_NE(result.errorString().find(Host::kModeKey), std::string::npos) << result.errorString();
            continue;
        }
        ASSERT_TRUE(host.init()) << c.name;
        ASSERT_NE(FakeCalculator::last, nullptr) << c.name;
        // Compares the mode that reached the calculator through setup, not merely the one the host
        // parsed.
        EXPECT_EQ(FakeCalculator::last->currentMode(), c.picked) << c.name;
        host.terminate();
    }
}

}  // namespace
