/*
 * Runs the segmentation host against fakes that write their calls into one shared Journal, then
 * compares that log and the parsed result with what the run should have done. runTest builds the
 * JSON config, creates the host, calls init and run, and reads the result back from JSON. The
 * fakes reach the Journal through a global pointer that the fixture sets and clears. Journal
 * settings such as shares and onRender, and the scan file in the temporary folder, must be in
 * place before runTest, because the whole run happens inside it. The host stays in the fixture
 * afterwards so that its calculator can be inspected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lx/testing/log_capture.h"
#include "qb_lsseg/lsseg_calculator.h"
#include "qb_lsseg/lsseg_host.h"
#include "qb/testing/fake_compute_base.h"
#include "qb/testing/temp_folder.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

// The host between a recording calculator and renderer, without GL or a compute API.
namespace {

struct Journal {
    std::vector<std::string> calls;
    int computeCalls = 0;
    int showcaseFrames = 0;
    int frames = 0;  // renders at time 0 before the first showcase frame
    bool shares = false;  // whether the fake "device" shares with GL
    const qb::testing::FakeContext* context = nullptr;  // the one init was given
    std::array<std::int32_t, 3> rendererSize{0, 0, 0};
    std::function<void()> onRender;

    // Compute calls in a row become one entry while computeCalls still counts them: compute,
    // compute, release leaves two entries and a count of 2. Other repeats are kept, so two
    // showcase frames leave two entries.
    void note(const std::string& call)
    {
        if (call == "compute") ++computeCalls;
        if (calls.empty() || calls.back() != call || call != "compute") calls.push_back(call);
    }
};
// The host creates the fakes itself, so a test cannot hand them a log; they find it here. It is
// null outside a fixture's lifetime, and a fake must not note a call then.
Journal* journal = nullptr;

class FakeCalculator : public QB_LSSegCalculator {
public:
    void init(qb::testing::FakeContext& context, bool useInterop)
    {
        journal->context = &context;
        // Both the config and the fake device have to agree. With shares left false, interop stays
        // false whatever the config asks for.
        interop = useInterop && journal->shares;
        candidates.emplace_back();
        journal->note("init");
    }
    void acquireGLObjects() override { journal->note("acquire"); }
    void releaseGLObjects() override { journal->note("release"); }
    void reserved() override {}
    void syncImages() override { journal->note("sync"); }
    void compute() override { journal->note("compute"); }
    // Keeps the name swaps, one per seed, because their parity decides which texture counts as the
    // newest: an odd number ends on the second one, 12.
    void initLevelSet() override
    {
        journal->note("initLevelSet");
        for (std::size_t i = 0; i < kLSSegSeeds.size(); ++i) swapTextureNames();
    }
};

// Derives from nothing: the host takes the renderer as a template argument, so matching names and
// signatures are enough.
class FakeRenderer {
public:
    void setApiVersions(qb::ApiVersion, qb::ApiVersion) {}
    void setVolumeSize(std::int32_t w, std::int32_t h, std::int32_t d) { journal->rendererSize = {w, h, d}; }
    std::uint32_t volumeTexture0() const { return 11; }
    std::uint32_t volumeTexture1() const { return 12; }
    void uploadVolume(std::uint32_t texture, const float*) { journal->note("upload " + std::to_string(texture)); }
    void renderVolume(std::int32_t, std::int32_t, std::uint32_t texture, std::uint32_t timeMs)
    {
        // The host does not announce the showcase, so it is inferred from the log. In a measured
        // frame the entry before is an upload or a release, while the first showcase frame
        // directly follows a render. After that the last entry is "showcase", so the counter keeps
        // later frames in this branch. calls.back() needs a non-empty log, which the earlier init
        // entry provides.
        const bool showcase = journal->showcaseFrames > 0 || journal->calls.back().rfind("render", 0) == 0;
        if (showcase) ++journal->showcaseFrames; else ++journal->frames;
        journal->note(showcase ? "showcase" : "render " + std::to_string(texture) + " at " + std::to_string(timeMs));
        // Runs after the counters and the log are updated, so a hook testing frames == 2 fires
        // inside the second frame, before the host regains control.
        if (journal->onRender) journal->onRender();
    }
    void finish() {}
};

// Sets the showcase length from the constructor, so that tests need not wait for the real one, and
// makes calculator public for the checks.
class Host : public QB_LSSegHost<qb::testing::FakeComputeBase, FakeCalculator, FakeRenderer> {
public:
    explicit Host(std::int64_t showcase) { showcaseMs = showcase; }
    using QB_LSSegHost::calculator;
};

std::vector<std::uint8_t> scanBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

class LSSegHostTest : public ::testing::Test {
protected:
    LSSegHostTest() { journal = &log; }
    // This body runs before the members are destroyed, so journal is already null while host goes
    // away.
    ~LSSegHostTest() override { journal = nullptr; }

    void writeVolume(std::size_t bytes)
    {
        const std::vector<std::uint8_t> scan = scanBytes(bytes);
        qb::testing::writeFile(data.file("media/20/lsseg/brain.rawb"), std::string(scan.begin(), scan.end()));
    }

    // init, and run when init succeeded; the first result.
    tfw::Result runTest(const std::vector<std::pair<std::string, lx::JsonValue>>& raw, std::int64_t showcaseMs = 0)
    {
        tfw::Descriptor d;
        d.setTestId("cl_contour_128");
        d.setFactoryMethod("cl_contour");
        d.setDataPrefix("qb");
        d.environment().setReadPath(data.path() + "/");
        d.environment().setWritePath(data.path() + "/");
        d.environment().setWidth(64);
        d.environment().setHeight(32);
        d.rawConfig() = lx::JsonValue::object();
        d.rawConfig()["collectInterval"] = 0;
        d.rawConfig()["warmup"] = false;
        // Applied after the defaults above, so a test that passes its own warmup replaces the
        // false set there.
        for (const auto& member : raw) d.rawConfig()[member.first] = member.second;
        // Stored in the member before init and run, so that an onRender hook can reach the running
        // host.
        host = std::make_unique<Host>(showcaseMs);
        host->setConfig(d.toJsonString(false));
        // A failed init skips run, but the result is still read below; that is how the failure
        // tests get their error text.
        if (host->init()) host->run();
        tfw::ResultGroup group;
        std::string error;
        EXPECT_TRUE(group.fromJsonString(host->resultJson(), &error)) << error;
        return group.results().at(0);
    }

    Journal log;
    qb::testing::TempFolder data{"lsseg host"};
    std::unique_ptr<Host> host;
};

// One measured frame without sharing: the level set leaves the compute side with sync and reaches
// the texture with upload before it is drawn.
std::vector<std::string> frameCalls(const std::string& texture)
{
    return {"acquire", "compute", "release", "sync", "upload " + texture, "render " + texture + " at 0"};
}

}  // namespace

TEST_F(LSSegHostTest, RunsTheFramesThenScoresVoxelUpdatesPerComputeSecond)
{
    writeVolume(LSSegVolume::voxelCount(LSSegVolume::kScanSize));
    lx::testing::LogCapture capture;
    const tfw::Result r = runTest({{"iterCount", 3}, {"interop", false}});

    EXPECT_EQ(r.status(), tfw::Result::OK) << r.errorString();
    EXPECT_EQ(r.unit(), "mvoxels/sec");
    EXPECT_EQ(r.computeResult().iterationCount(), 3);
    EXPECT_GT(r.score(), 0.0);
    EXPECT_TRUE(std::isfinite(r.score())) << "a compute time below a millisecond";

    // Seeding swaps the texture names an odd number of times: the newest level set is the
    // second texture, and every frame copies and draws that one.
    std::vector<std::string> expected{"init", "acquire", "initLevelSet", "release"};
    for (int frame = 0; frame < 3; ++frame)
        for (const std::string& call : frameCalls("12")) expected.push_back(call);
    // A showcase length of 0 ms still draws one frame.
    expected.push_back("showcase");
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(log.context, &host->context);
    EXPECT_EQ(log.computeCalls, 3);
    EXPECT_EQ(log.showcaseFrames, 1);
    EXPECT_EQ(capture.linesContaining("voxels: "), std::vector<std::string>{"3 voxels: 192 x 224 x 192"});
}

TEST_F(LSSegHostTest, HalvingShrinksTheGridsAndScalesTheSeeds)
{
    struct Case {
        const char* name;
        bool useHalf;
        std::array<std::int32_t, 3> size;
        // Ratio of the full padded grid to the one in use: 192 / 96 = 2 when halved.
        std::int32_t scale;
    } const cases[] = {{"full", false, {192, 224, 192}, 1}, {"half", true, {96, 112, 96}, 2}};
    writeVolume(LSSegVolume::voxelCount(LSSegVolume::kScanSize));
    for (const Case& c : cases) {
        // Assigning in place keeps the address the global pointer holds and drops the calls and
        // counts of the previous case.
        log = Journal{};
        const tfw::Result r = runTest({{"iterCount", 1}, {"useHalf", c.useHalf}});
        EXPECT_EQ(r.status(), tfw::Result::OK) << c.name << ": " << r.errorString();
        EXPECT_EQ(log.rendererSize, c.size) << c.name;
        EXPECT_EQ(host->calculator->volumeSize, c.size) << c.name;
        EXPECT_EQ(host->calculator->gridSize, c.size) << c.name;
        EXPECT_EQ(host->calculator->scale, c.scale) << c.name;
        EXPECT_EQ(host->calculator->iterations, 64) << c.name;
        EXPECT_EQ(host->calculator->localSize, (std::array<std::int32_t, 3>{8, 8, 1})) << c.name;
    }
}

TEST_F(LSSegHostTest, WithSharingTheLevelSetStaysOnTheDevice)
{
    writeVolume(LSSegVolume::voxelCount(LSSegVolume::kScanSize));
    log.shares = true;
    const tfw::Result r = runTest({{"iterCount", 2}, {"interop", true}});
    EXPECT_EQ(r.status(), tfw::Result::OK) << r.errorString();
    // No sync and no upload: with sharing, the texture is drawn straight after its release.
    const std::vector<std::string> frame{"acquire", "compute", "release", "render 12 at 0"};
    std::vector<std::string> expected{"init", "acquire", "initLevelSet", "release"};
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), frame.begin(), frame.end());
    expected.push_back("showcase");
    EXPECT_EQ(log.calls, expected);
}

TEST_F(LSSegHostTest, StopsAfterEightyFramesWithoutAFrameLimit)
{
    writeVolume(LSSegVolume::voxelCount(LSSegVolume::kScanSize));
    const tfw::Result r = runTest({});
    EXPECT_EQ(r.computeResult().iterationCount(), 80);
    EXPECT_EQ(log.frames, 80);
}

TEST_F(LSSegHostTest, ACancelInTheLoopEndsTheRunAfterThatFrameWithoutAScore)
{
    writeVolume(LSSegVolume::voxelCount(LSSegVolume::kScanSize));
    // Captures this rather than the host, which does not exist until runTest creates it.
    log.onRender = [this] {
        if (log.frames == 2) host->cancel();
    };
    lx::testing::LogCapture capture;
    // Ten frames are asked for, so stopping at two can only come from the cancel.
    const tfw::Result r = runTest({{"iterCount", 10}});
    EXPECT_EQ(r.status(), tfw::Result::CANCELLED);
    EXPECT_EQ(log.frames, 2);
    EXPECT_EQ(log.showcaseFrames, 0);
    EXPECT_TRUE(capture.linesContaining("result: ").empty()) << "no summary";
}

// The showcase runs six seconds; a cancel ends it at the frame it arrives in.
TEST_F(LSSegHostTest, ACancelInTheShowcaseEndsIt)
{
    writeVolume(LSSegVolume::voxelCount(LSSegVolume::kScanSize));
    log.onRender = [this] {
        if (log.showcaseFrames == 1) host->cancel();
    };
    lx::testing::LogCapture capture;
    // The real length matters here: with 0 ms the showcase would end after one frame anyway, and
    // the test would pass without the cancel having any effect.
    const tfw::Result r = runTest({{"iterCount", 1}}, QB_LSSegHost<qb::testing::FakeComputeBase, FakeCalculator, FakeRenderer>::kShowcaseMs);
    EXPECT_EQ(log.frames, 1);
    EXPECT_EQ(log.showcaseFrames, 1);
    EXPECT_EQ(capture.linesContaining("result: ").size(), 1u) << "the score came first";
}

TEST_F(LSSegHostTest, WarmupTunesBeforeTheRunsInitialLevelSet)
{
    writeVolume(LSSegVolume::voxelCount(LSSegVolume::kScanSize));
    const tfw::Result r = runTest({{"iterCount", 1}, {"warmup", true}, {"interop", false}});
    EXPECT_EQ(r.status(), tfw::Result::OK) << r.errorString();
    // The tuning pass seeds and computes inside one acquire and release, then the level set is
    // seeded again so that the measured run does not continue from the tuned state. Consecutive
    // computes are merged in the log, so this does not fix how many the tuning makes.
    const std::vector<std::string> start(log.calls.begin(), log.calls.begin() + 8);
    EXPECT_EQ(start, (std::vector<std::string>{"init", "acquire", "initLevelSet", "compute", "release", "acquire",
                                               "initLevelSet", "release"}));
    EXPECT_EQ(log.calls[8], "acquire");
    EXPECT_EQ(log.calls[9], "compute");
}

TEST_F(LSSegHostTest, AShortVolumeFileFailsInitWithoutReadingPastItsEnd)
{
    // One byte less than 181 x 217 x 181 = 7109137. The empty log below shows that the size is
    // checked before the calculator is initialised.
    writeVolume(LSSegVolume::voxelCount(LSSegVolume::kScanSize) - 1);
    const tfw::Result r = runTest({{"iterCount", 1}});
    EXPECT_EQ(r.status(), tfw::Result::FAILED);
    EXPECT_NE(r.errorString().find("Volume file too short: media/20/lsseg/brain.rawb holds 7109136 bytes"),
              std::string::npos)
        << r.errorString();
    EXPECT_TRUE(log.calls.empty()) << "nothing was created";
}

TEST_F(LSSegHostTest, AMissingVolumeFileFailsInit)
{
    // No writeVolume call comes first, so the folder holds no scan.
    const tfw::Result r = runTest({{"iterCount", 1}});
    EXPECT_EQ(r.status(), tfw::Result::FAILED);
    EXPECT_NE(r.errorString().find("FILE_OPEN_FAILED"), std::string::npos) << r.errorString();
}
