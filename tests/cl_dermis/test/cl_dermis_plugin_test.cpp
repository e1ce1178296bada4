// cl_dermis end to end: the program's TestRunner loads the plug-in, which loads the bear
// scene, traces it on the OpenCL device for its fixed compute time with a real OpenGL
// context, and the frames are read back as drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "lx/testing/dynamic_symbols.h"
#include "qb/testing/folder_snapshot.h"
#include "qb/testing/plugin_harness.h"
#include "qb/testing/temp_folder.h"
#include "sss_testing/plugin_run.h"

namespace {

namespace fs = std::filesystem;
using qb::testing::PluginHarness;

using sss_testing::run;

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
