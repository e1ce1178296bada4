// The scattering host over the plain test base with a recording calculator and renderer and
// the real scene loader on the staged data: the set-up it hands the calculator, the kd-tree
// it builds when the files are missing, the frames and the score.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lx/json.h"
#include "qb/device_objects.h"
#include "qb/testing/fake_compute_base.h"
#include "qb/testing/temp_folder.h"
#include "qb/timer.h"
#include "sss/sss_host.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

namespace {

namespace fs = std::filesystem;

class FakeRenderer {
public:
    void setApiVersions(const qb::ApiVersion&, const qb::ApiVersion&) {}
    void init(int srcWidth, int srcHeight, int, int, int textureMode_, int orientation_)
    {
        texture = std::make_unique<qb::BaseTexture2D>(qb::ImageFormat::RGBA8, srcWidth, srcHeight);
        textureMode = textureMode_;
        orientation = orientation_;
    }
    // The renderer keeps ownership; the pointer is null before init and goes stale if init runs
    // again.
    qb::BaseTexture2D* outputTexture() { return texture.get(); }
    void render() { ++frames; }
    void finish() {}

    std::unique_ptr<qb::BaseTexture2D> texture;
    int textureMode = -1, orientation = -1, frames = 0;
};

// Counters of a quarter of the pixels uncovered and three quarters of the samples lit.
class FakeCalculator : public QB_SSSCalculator {
public:
    void init(qb::testing::FakeContext&) { initialize(); }
    void acquireGLObjects() override { calls.push_back("acquire"); }
    void releaseGLObjects() override { calls.push_back("release"); }
    void warmUp() override
    {
        calls.push_back("warmUp");
        // Logged first, then passed on: the base runs the flagged frame, so runFrame(warm) follows
        // warmUp in the list.
        QB_SSSCalculator::warmUp();
    }
    void runFrame() override
    {
        calls.push_back(warmingUp() ? "runFrame(warm)" : "runFrame");
        // Gives each frame a measurable length. With a budget of 30 ms the run then ends after
        // about 15 frames at most instead of spinning through a great many.
        qb::sleepMs(2);
    }
    void precomputeTriangleData() override {}
    void beginFrame() override { calls.push_back("beginFrame"); }
    void readCounters(float& pixelRatio, float& sampleRatio) override
    {
        calls.push_back("readCounters");
        counterRatios(pixels(), c1(), c2(), sampleCount_, pixelRatio, sampleRatio);
    }
    void releaseResources() override { calls.push_back("releaseResources"); }
    void uploadCameras(std::vector<qb::Camera*> list) override { cameras = list.size(); }
    void uploadCameraParams(const std::vector<qb::math::Vector4>& list) override { parameters = list; }
    void buildKernels() override
    {
        // The image size comes from the output texture, which must therefore be set before
        // initialize runs. pixels() and both counters rely on these two values.
        imageWidth_ = static_cast<std::int32_t>(outputTexture_->width);
        imageHeight_ = static_cast<std::int32_t>(outputTexture_->height);
        calls.push_back("buildKernels");
    }
    // Left out of the log, like the two steps below, so the expected set-up list names
    // buildKernels alone.
    void createSceneBuffers() override {}
    void createWorkBuffers() override {}
    void setKernelArgs() override {}

    std::int32_t pixels() const { return imageWidth_ * imageHeight_; }
    std::int32_t c1() const { return pixels() / 4; }
    // At 720 x 1280 there are 921600 pixels, 230400 of them uncovered. The other 691200 x 256
    // samples make 176947200, and three quarters of that is 132710400, which still fits 32 bits.
    std::int32_t c2() const { return (pixels() - c1()) * sampleCount_ / 4 * 3; }
    const std::vector<std::uint32_t>& sums() const { return triangleSums_; }
    const qb::SceneLoader* loader() const { return sceneLoader_; }
    const std::uint32_t* seeds() const { return seeds_; }
    bool interop() const { return interop_; }

    std::vector<std::string> calls;
    std::size_t cameras = 0;
    std::vector<qb::math::Vector4> parameters;
};

class Host : public QB_SSSHost<qb::testing::FakeComputeBase, FakeCalculator, FakeRenderer> {
public:
    Host() { computeTimeMs = 30; }
    // Lets the score test divide by the measured time instead of the nominal 30 ms, which the last
    // frame may overrun.
    std::int64_t computeUs() const { return computeTimer.elapsedUs(); }
};

std::string config(const std::string& readPath, bool threeCamera)
{
    tfw::Descriptor d;
    d.setTestId("cl_dermis");
    d.setFactoryMethod("cl_dermis");
    // The tests expect images of 720 x 1280 or 1920 x 1088, so the rendered size must not follow
    // these values.
    d.environment().setWidth(320);
    d.environment().setHeight(180);
    d.environment().setReadPath(readPath);
    d.environment().setWritePath(::testing::TempDir());
    d.rawConfig() = lx::JsonValue::object();
    d.rawConfig()["threeCamera"] = lx::JsonValue(threeCamera);
    // Switched off, yet the one-camera test expects the warm-up frame all the same.
    d.rawConfig()["warmup"] = lx::JsonValue(false);
    d.rawConfig()["interop"] = lx::JsonValue(false);
    return d.toJsonString(false);
}

// Goes through the JSON the host reports, which also carries the error text when init fails, so
// the tests can use it to explain a failed assertion.
tfw::Result firstResult(Host& host)
{
    tfw::ResultGroup group;
    std::string error;
    EXPECT_TRUE(group.fromJsonString(host.resultJson(), &error)) << error;
    return group.results().at(0);
}

// Ends in a slash because paths are built by plain appending.
const std::string kStaged = std::string(SSS_STAGE_DATA) + "/";

// A writable copy of the staged data folder.
struct DataCopy {
    // The folder member is declared last but is constructed before this body runs. Working on a
    // copy lets a test delete or cut files without touching the staged data.
    DataCopy() { fs::copy(kStaged, folder.path() + "/qb", fs::copy_options::recursive); }
    std::string path() const { return folder.path() + "/qb/"; }
    std::string media() const { return path() + sss::kMediaFolder; }
    qb::testing::TempFolder folder{"sss host"};
};

TEST(SSSHost, OneCameraSetsUpAPortraitImageAndAlwaysWarmsUp)
{
    Host host;
    host.setConfig(config(kStaged, false));
    ASSERT_TRUE(host.init()) << firstResult(host).errorString();
    const FakeCalculator& c = *host.calculator();
    EXPECT_EQ(host.renderer()->texture->width, 720u);
    EXPECT_EQ(host.renderer()->texture->height, 1280u);
    EXPECT_EQ(host.renderer()->orientation, 2) << "shown with its axes swapped";
    EXPECT_EQ(host.renderer()->textureMode, 1);
    EXPECT_EQ(c.cameraCount(), 1);
    EXPECT_EQ(c.cameras, 1u);
    EXPECT_EQ(c.parameters.size(), 3u);
    EXPECT_EQ(c.sampleCount(), 256);
    EXPECT_EQ(c.loader(), &host.sceneLoader());
    EXPECT_NE(c.seeds(), nullptr);
    EXPECT_FALSE(c.interop());
    // The file is a plain array of 32-bit words, so bytes / 4 gives the number of sums.
    EXPECT_EQ(c.sums().size(), fs::file_size(kStaged + sss::kMediaFolder + "triangleSum.dat") / 4);
    EXPECT_EQ(c.materials().size(), 3u);
    // beginFrame and readCounters are absent, so the warm-up stays out of the counters. Acquire
    // and release still enclose it.
    EXPECT_EQ(c.calls, (std::vector<std::string>{"buildKernels", "acquire", "warmUp", "runFrame(warm)", "release"}))
        << "the warm-up runs whatever \"warmup\" says";
    // A back end has to have copied what it needs from these arrays by the time init returns.
    EXPECT_TRUE(host.sceneLoader().geometry().vertexPoints.empty()) << "the flat arrays are released after set-up";
    EXPECT_TRUE(host.sceneLoader().geometry().kdNodePool.empty());
}

TEST(SSSHost, ThreeCamerasKeepTheLandscapeImage)
{
    Host host;
    host.setConfig(config(kStaged, true));
    ASSERT_TRUE(host.init()) << firstResult(host).errorString();
    EXPECT_EQ(host.renderer()->texture->width, 1920u);
    EXPECT_EQ(host.renderer()->texture->height, 1088u);
    EXPECT_EQ(host.renderer()->orientation, 0);
    EXPECT_EQ(host.calculator()->cameraCount(), 3);
    EXPECT_EQ(host.calculator()->cameras, 3u);
}

// Frames run until the compute time is spent; the score is the evaluated samples per compute
// second in millions, the second counter per frame when every frame counts the same.
TEST(SSSHost, ScoreIsTheSecondCounterPerComputeSecond)
{
    Host host;
    host.setConfig(config(kStaged, false));
    ASSERT_TRUE(host.init());
    // Drops the set-up steps, so the list starts with the first frame.
    host.calculator()->calls.clear();
    host.run();
    const tfw::Result result = firstResult(host);
    ASSERT_EQ(result.status(), tfw::Result::OK) << result.errorString();
    const std::int32_t frames = result.computeResult().iterationCount();
    ASSERT_GE(frames, 1);
    EXPECT_GE(host.computeUs(), 30000);
    EXPECT_EQ(host.renderer()->frames, frames);
    EXPECT_EQ(result.unit(), "Msample/sec");
    // Samples per microsecond equal millions per second, so no further factor is needed. Starting
    // from double matters: 17 x 132710400 is already beyond a 32-bit int.
    const double expected = double(frames) * host.calculator()->c2() / double(host.computeUs());
    EXPECT_NEAR(result.score(), expected, expected * 1e-5);
    EXPECT_FLOAT_EQ(host.pixelRatio(), 0.75f);
    EXPECT_FLOAT_EQ(host.sampleRatio(), 0.75f);
    const std::vector<std::string> frame = {"beginFrame", "acquire", "runFrame", "release", "readCounters"};
    // Five steps per frame. This has to be an assertion that stops the test, as the comparison
    // below reads five entries without checking the list's length. The order is compared for the
    // first frame.
    ASSERT_EQ(host.calculator()->calls.size(), frame.size() * frames);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), host.calculator()->calls.begin()));
}

TEST(SSSHost, MissingKdTreeFilesAreBuiltAndLoaded)
{
    DataCopy data;
    fs::remove_all(data.media() + "kdtree");
    Host host;
    host.setConfig(config(data.path(), false));
    ASSERT_TRUE(host.init()) << firstResult(host).errorString();
    for (const char* file : {"kdaabb.dat", "kdnodepool.dat", "kdnoderope.dat", "tris.dat"})
        EXPECT_TRUE(fs::is_regular_file(data.media() + "kdtree/" + file)) << file;
    EXPECT_EQ(fs::file_size(data.media() + "kdtree/tris.dat"), fs::file_size(kStaged + sss::kMediaFolder + "kdtree/tris.dat"));
}

TEST(SSSHost, DataThatCannotBeHadFailsTheInitWithTheReason)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer. Cutting irradiance.dat
        // to 40 bytes leaves 40 / 4 = 10 words, and a regular file named kdtree keeps the folder
        // of that name from being created.
        void (*spoil)(const DataCopy&);
        const char* text;
    } cases[] = {
        {"precomputed light missing", [](const DataCopy& d) { fs::remove(d.media() + "triangleSum.dat"); },
         "Could not load"},
        {"precomputed light too short", [](const DataCopy& d) { fs::resize_file(d.media() + "irradiance.dat", 40); },
         "irradiance.dat holds 10 words"},
        {"kd-tree that cannot be written",
         [](const DataCopy& d) {
             fs::remove_all(d.media() + "kdtree");
             // The temporary stream closes at the end of the statement, so the file is complete
             // before init runs. The folder must be gone first, or the open would fail.
             std::ofstream(d.media() + "kdtree") << "a file where the folder goes";
         },
         "Could not save"},
    };
    for (const Case& c : cases) {
        // A fresh copy per case, because the damage is done on disk.
        DataCopy data;
        c.spoil(data);
        Host host;
        host.setConfig(config(data.path(), false));
        EXPECT_FALSE(host.init()) << c.name;
        const tfw::Result result = firstResult(host);
        EXPECT_EQ(result.status(), tfw::Result::FAILED) << c.name;
        EXPECT_NE(result.errorString().find(c.text), std::string::npos) << c.name << ": " << result.errorString();
    }
}

}  // namespace
