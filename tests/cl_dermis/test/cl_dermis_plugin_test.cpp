// cl_dermis end to end: the program's TestRunner loads the plug-in, which loads the bear
// scene, traces it on the OpenCL device for its fixed compute time with a real OpenGL
// context, and the frames are read back as drawn: a full run of each built-in descriptor, and
// the kd-tree and caches the set-up builds.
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

TEST(ClDermisPlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness;
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cl_dermis")),
              (std::set<std::string>{"create_test_cl_dermis"}));
}

// A full run each, as plain tests: CTest keeps their timings (not those of parameterised
// tests here) and starts the long ones first.
TEST(ClDermisPlugin, OneCameraScoresAndDrawsItsView)
{
    PluginHarness harness;
    sss_testing::run(harness, "cl_dermis_1cam");
}

TEST(ClDermisPlugin, ThreeCamerasScoreAndDrawTheirViews)
{
    PluginHarness harness;
    sss_testing::run(harness, "cl_dermis_3cam");
}

// The kd-tree and the caches of the scene, which a run builds and writes into the data folder
// when they are missing.
const char* const kBuiltByARun[] = {"kdtree", "scene.json", "scene_dat"};

// The scattering scene's media folder below a data folder.
std::string mediaFolder(const std::string& data) { return data + "/qb/media/20/sss/"; }

// The stage's test data copied into the folder; its media folder.
std::string copyTheStagedData(const qb::testing::TempFolder& data)
{
    fs::copy(PluginHarness::stageFolder() + "/data/data/qb", data.path() + "/qb", fs::copy_options::recursive);
    return mediaFolder(data.path());
}

// A first run over a data folder without them builds them during its set-up and writes the
// files the stage has (the data generators build them as the host does). With the next test:
// a second run over what a first run wrote builds nothing. Both runs end after their first
// frame, drawn over the tree; the full runs are the camera tests'.
TEST(ClDermisPlugin, AFirstRunBuildsTheKdTreeAndCachesAsStaged)
{
    qb::testing::TempFolder data("dermis data");
    const std::string media = copyTheStagedData(data);
    for (const char* built : kBuiltByARun) fs::remove_all(media + built);

    PluginHarness harness;
    harness.setDataFolder(data.path());
    sss_testing::runToTheFirstFrame(harness, "cl_dermis_1cam");
    for (const char* file : {"kdtree/kdnodepool.dat", "kdtree/tris.dat", "scene.json", "scene_dat/vertexPoints.dat"})
        EXPECT_TRUE(fs::is_regular_file(media + file)) << file << " was not written";
    EXPECT_TRUE(qb::testing::folderContents(media) ==
                qb::testing::folderContents(mediaFolder(PluginHarness::stageFolder() + "/data/data")))
        << "the files written are not the staged ones";
}

// A run over a data folder with them (the staged ones, which a first run writes) reads them
// and writes nothing.
TEST(ClDermisPlugin, ARunOverTheKdTreeAndCachesBuildsNothing)
{
    qb::testing::TempFolder data("dermis data");
    const std::string media = copyTheStagedData(data);

    PluginHarness harness;
    harness.setDataFolder(data.path());
    const auto before = qb::testing::snapshotFolder(media);
    sss_testing::runToTheFirstFrame(harness, "cl_dermis_1cam");
    EXPECT_TRUE(qb::testing::snapshotFolder(media) == before) << "the run wrote into the data folder";
}

}  // namespace
