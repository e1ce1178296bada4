// The CUDA subdivision calculator over the recording fake driver, with the PTX module the
// build stages: the launches of one step in order with their shapes and counts, a kernel
// missing from the module, and failing copies.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "cu_facet_calculator.h"
#include "qb/cu/environment.h"
#include "qb/cu/testing/fake_cuda_driver.h"
#include "qb/exception.h"
#include "qb/resources.h"
#include "qb/testing/temp_folder.h"
#include "subdiv/cc_skinning.h"
#include "subdiv/cc_table_builder.h"
#include "subdiv_fixtures.h"

using qb_cu_testing::FakeCudaDriver;
using qb_cu_testing::FakeLaunch;

namespace {

// Relative to the read path. The missing-kernel test writes its altered module under this same
// name in another folder, so that the loader picks it up.
constexpr const char* kModuleFile = "src_cu/subdiv/subdiv_v75_m64_cc53.ptx";

// Arguments are recorded as raw bytes, hence the memcpy. A wrong size is reported as a failure,
// and the min keeps the copy inside both objects; an index past the last argument throws.
std::int32_t intArgument(const FakeLaunch& launch, std::size_t index)
{
    std::int32_t value = 0;
    const std::vector<std::uint8_t>& bytes = launch.arguments.at(index);
    EXPECT_EQ(bytes.size(), sizeof value) << launch.function << " argument " << index;
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value;
}

// Two cubes at levels 2 and 1: the differing parity makes the second mesh start in the other work
// set, and only the first has bones.
class CuFacetCalculatorTest : public ::testing::Test {
protected:
    CuFacetCalculatorTest() : displacement(64, 64, qb::Image::GREY8)
    {
        qb::Resources::instance().setReadPath(FACET_DATA_DIR);
        // the shared-corner cube as both meshes, the snake skinned to bone 0
        for (int i = 0; i < 2; ++i) tables.push_back(subdivtest::Table(subdivtest::Cube(false)));
        scene.meshTables(0) = tables[0];
        scene.meshTables(1) = tables[1];
        scene.params()[0].level = 2;
        scene.params()[1].level = 1;
        CCSubdivTableBuilder builder;
        builder.setScene(&scene);
        builder.countElements();
        builder.buildTables();
        builder.computeLevelSizes();
        // The bone data give mesh 0 its bone slots and so its transform launch; mesh 1 stays
        // without either.
        subdiv::appendStaticSkinning(scene.meshTables(0));
    }
    // The calculator goes first because it points to objects of the environment. The read path is
    // reset because Resources is one instance shared by all tests.
    ~CuFacetCalculatorTest() override
    {
        calculator.reset();
        if (qb::cu::Environment::exists()) {
            qb::cu::Environment::instance()->releaseContexts();
            qb::cu::Environment::release();
        }
        qb::Resources::instance().setReadPath("");
    }
    // Follows the order the calculator needs: context, inputs, init, buffers. Exceptions pass
    // through to the test, which is how the failure cases observe them.
    CU_CCSubdivCalculator& initialised()
    {
        qb::cu::Environment::instance()->createContexts();
        qb::cu::Environment::instance()->setCurrentDevice(0);
        calculator = std::make_unique<CU_CCSubdivCalculator>();
        calculator->setMeshInfos(&scene.params());
        calculator->setMeshTables(&scene.meshTablesList());
        calculator->setDisplacementMap(&displacement);
        // No interop and no OpenGL buffers, so every output is plain device memory.
        calculator->setGraphicsBuffers(false, nullptr, nullptr, nullptr, nullptr, nullptr);
        calculator->init();
        calculator->createResourceBuffers();
        calculator->createComputeBuffers();
        return *calculator;
    }

    // Declared first, so it is built before the other members and outlives them, and is still
    // there while the destructor releases the contexts.
    FakeCudaDriver driver;
    qb::Image displacement;
    std::vector<CCIndexTable> tables;
    CCSubdivScene scene;
    std::unique_ptr<CU_CCSubdivCalculator> calculator;
};

}  // namespace

TEST_F(CuFacetCalculatorTest, OneStepLaunchesEveryMeshsKernelsInOrderWithTheirCounts)
{
    CU_CCSubdivCalculator& calc = initialised();
    ASSERT_EQ(calc.workSizeCandidates().size(), 5u) << "16 to 256 below the 512 threads a group";
    // Drops anything recorded during set-up, so that the indices below count from the step's first
    // launch.
    driver.launches.clear();
    calc.subdivide();
    calc.synchronize();

    const std::vector<std::string> level = {"ccFaceRule",      "ccEdgeRule",      "ccVertexRule",
                                            "faceTableUpdate", "edgeTableUpdate", "vertexTableUpdate"};
    std::vector<std::string> expected = {"copyFaceNum", "copyEdgeNum", "copyVertexIndexNum", "copyVertexNum", "transform"};
    for (int j = 0; j < 2; ++j) expected.insert(expected.end(), level.begin(), level.end());
    // Mesh 1 has neither transform nor vertexShift, which belong to mesh 0, and runs a single
    // level.
    expected.insert(expected.end(), {"vertexShift", "triangleIndicesCreate", "copyFaceNum", "copyEdgeNum",
                                     "copyVertexIndexNum", "copyVertexNum"});
    expected.insert(expected.end(), level.begin(), level.end());
    expected.push_back("triangleIndicesCreate");
    std::vector<std::string> names;
    for (const FakeLaunch& l : driver.launches) names.push_back(l.function);
    ASSERT_EQ(names, expected);

    // threads of each launch (its last count argument) and the grid: one extra group of 16
    struct Count {
        std::size_t launch, argument;
        int threads;
    };
    // Launches 0 to 3 are the copies, 4 is transform, 5 to 10 level 0, 11 to 16 level 1, then 17
    // and 18 finish mesh 0. Argument positions also count from 0 and must follow any change to a
    // kernel's argument list.
    const Count counts[] = {{0, 8, 6},     // copyFaceNum: the cube's faces
                            {1, 6, 12},    // copyEdgeNum
                            {2, 2, 48},    // copyVertexIndexNum: 2 x 24 adjacency entries
                            {3, 17, 8},    // copyVertexNum
                            {5, 1, 6},     // ccFaceRule at level 0
                            {11, 1, 24},   // ccFaceRule at level 1: C faces
                            {12, 1, 48},   // ccEdgeRule at level 1: 4 E edges
                            {13, 1, 26},   // ccVertexRule at level 1: V + E + F vertices
                            {17, 4, 98},   // vertexShift on the 98 final vertices
                            {18, 4, 96}};  // triangleIndicesCreate on 96 quads
    for (const Count& c : counts) {
        const FakeLaunch& l = driver.launches.at(c.launch);
        SCOPED_TRACE(l.function + " #" + std::to_string(c.launch));
        EXPECT_EQ(intArgument(l, c.argument), c.threads);
        EXPECT_EQ(l.block[0], 16u);
        // For 48 threads this is 4 groups of 16, although 3 would hold them.
        EXPECT_EQ(l.grid[0], unsigned(c.threads / 16 + 1)) << "a whole extra group";
    }
    // mesh 1's triangles start after mesh 0's 96 quads, its vertices after its 98 (counted 98)
    const FakeLaunch& last = driver.launches.back();
    EXPECT_EQ(intArgument(last, 0), 96);
    EXPECT_EQ(intArgument(last, 1), 98);
}

TEST_F(CuFacetCalculatorTest, AKernelMissingFromTheModuleFailsInit)
{
    qb::testing::TempFolder data{"facet data"};
    std::stringstream text;
    text << std::ifstream(std::string(FACET_DATA_DIR) + kModuleFile).rdbuf();
    // The escaped bracket ties the match to the complete entry name. The assertion below makes
    // sure there was something to rename; otherwise init would succeed for the wrong reason.
    const std::regex entry("\\.entry ccEdgeRule\\(");
    ASSERT_TRUE(std::regex_search(text.str(), entry));
    const std::string renamed = std::regex_replace(text.str(), entry, ".entry ccEdgeRule_gone(");
    std::filesystem::create_directories(data.file("src_cu/subdiv"));
    std::ofstream(data.file(kModuleFile)) << renamed;
    qb::Resources::instance().setReadPath(data.path() + "/");
    try {
        initialised();
        ADD_FAILURE() << "init succeeded";
    } catch (const qb::Exception& e) {
        // rfind from position 0 tests for a prefix, so the message may go on with further details.
        EXPECT_EQ(std::string(e.what()).rfind("kernel ccEdgeRule missing from module subdiv", 0), 0u) << e.what();
    }
    EXPECT_TRUE(driver.launches.empty());
}

TEST_F(CuFacetCalculatorTest, FailingBoneAndResultCopiesThrow)
{
    CU_CCSubdivCalculator& calc = initialised();
    // 16 x 32 floats are 2048 bytes, the size of the bone matrix buffer.
    std::vector<float> bones(16 * 32, 0.0f);
    driver.failCall("cuMemcpyHtoD", CUDA_ERROR_ILLEGAL_ADDRESS);
    EXPECT_THROW(calc.uploadBoneMatrices(bones.data(), 0), qb::Exception);
    // Mesh 0 fills 98 vertices; mesh 1 has 80 places although its level makes only 26. Indices are
    // six per quad for 96 and 24 quads.
    std::vector<qb::math::Vector4> v(98 + 80);
    std::vector<PXL::Vector2D> uv(v.size());
    std::vector<std::int32_t> indices(6 * (96 + 24));
    driver.failCall("cuMemcpyDtoH", CUDA_ERROR_ILLEGAL_ADDRESS);
    EXPECT_THROW(calc.readResults(v.data(), v.data(), v.data(), uv.data(), indices.data()), qb::Exception);
    // The injected failure applied to one copy only, so the same call now succeeds and the
    // calculator remains usable.
    EXPECT_NO_THROW(calc.readResults(v.data(), v.data(), v.data(), uv.data(), indices.data()));
}

TEST_F(CuFacetCalculatorTest, TooSmallADisplacementMapIsRefused)
{
    // 64 values instead of the 4096 needed. init still succeeds; the exception comes from
    // createResourceBuffers.
    displacement = qb::Image(8, 8, qb::Image::GREY8);
    EXPECT_THROW(initialised(), qb::Exception);
}
