// cl_dermis end to end: the program's TestRunner loads the plug-in, which loads the bear
// scene, traces it on the OpenCL device for its fixed compute time with a real OpenGL
// context, and the frames are read back as drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "lx/testing/dynamic_symbols.h"
#include "qb/testing/folder_snapshot.h"
#include "qb/testing/pictures.h"
#include "qb/testing/plugin_harness.h"
#include "qb/testing/temp_folder.h"
#include "tfw/result.h"

namespace {

namespace fs = std::filesystem;
using qb::testing::PluginHarness;

// One run of a built-in test: its result, checked, and the frames it drew.
struct Run {
    tfw::Result result;
    std::vector<std::vector<std::uint8_t>> frames;
};

Run run(PluginHarness& harness, const char* testId)
{
    Run r;
    harness.setFrameObserver([&](int) { r.frames.push_back(PluginHarness::readDrawnFrame()); });
    const tfw::ResultGroup group = harness.run(testId, {{"interop", lx::JsonValue(false)}});
    EXPECT_FALSE(group.results().empty()) << testId;
    if (group.results().empty()) return r;
    r.result = group.results().front();
    EXPECT_EQ(r.result.status(), tfw::Result::OK) << testId << ": " << r.result.errorString();
    EXPECT_GT(r.result.score(), 0.0) << testId;
    EXPECT_TRUE(std::isfinite(r.result.score())) << testId;
    EXPECT_EQ(r.result.unit(), "Msample/sec");
    EXPECT_GE(r.frames.size(), 1u) << testId;
    EXPECT_EQ(r.result.computeResult().iterationCount(), static_cast<std::int32_t>(r.frames.size())) << testId;
    std::printf("%s: %g %s over %zu frames\n", testId, r.result.score(), r.result.unit().c_str(), r.frames.size());
    if (!r.frames.empty()) {
        std::set<std::uint32_t> colours;
        const std::vector<std::uint8_t>& last = r.frames.back();
        for (std::size_t i = 0; i < last.size(); i += 4) colours.insert(last[i] | last[i + 1] << 8 | last[i + 2] << 16);
        EXPECT_GT(colours.size(), 100u) << testId << ": a blank frame";
        qb::testing::savePicture(last, PluginHarness::kWidth, PluginHarness::kHeight, harness.writePath(),
                                 std::string(testId) + "_last_frame.png", true);
    }
    return r;
}

TEST(ClDermisPlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness;
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cl_dermis")),
              (std::set<std::string>{"create_test_cl_dermis"}));
}

TEST(ClDermisPlugin, ThreeCamerasScoreAndDrawTheirViews)
{
    PluginHarness harness;
    run(harness, "cl_dermis_3cam");
}

// A data folder without the scene's kd-tree and caches: the first run builds and writes
// them, the second reads them and writes nothing.
TEST(ClDermisPlugin, FirstRunBuildsTheKdTreeAndCachesTheSecondBuildsNothing)
{
    qb::testing::TempFolder data("dermis data");
    fs::copy(PluginHarness::stageFolder() + "/data/data/qb", data.path() + "/qb", fs::copy_options::recursive);
    const std::string media = data.path() + "/qb/media/20/sss/";
    for (const char* built : {"kdtree", "scene.json", "scene_dat"}) fs::remove_all(media + built);

    PluginHarness harness;
    harness.setDataFolder(data.path());
    run(harness, "cl_dermis_1cam");
    for (const char* file : {"kdtree/kdnodepool.dat", "kdtree/tris.dat", "scene.json", "scene_dat/vertexPoints.dat"})
        EXPECT_TRUE(fs::is_regular_file(media + file)) << file << " was not written";

    const auto before = qb::testing::snapshotFolder(media);
    run(harness, "cl_dermis_1cam");
    EXPECT_TRUE(qb::testing::snapshotFolder(media) == before) << "the second run wrote into the data folder";
}

}  // namespace
