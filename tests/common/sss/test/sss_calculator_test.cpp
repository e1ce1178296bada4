// The calculator base: mesh names, the scene's scattering materials, the set-up checks of
// initialize, the camera record and the counter ratios.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qb/exception.h"
#include "qb/scene/scene_loader.h"
#include "sss/sss_calculator.h"

namespace {

// A back end that records the steps the base calls.
class RecordingCalculator : public QB_SSSCalculator {
public:
    // Steps in the order the base makes them. The tests compare the whole list, so an extra,
    // missing or reordered step fails, and an empty list shows that the back end was not touched.
    std::vector<std::string> calls;

    void acquireGLObjects() override { calls.push_back("acquireGLObjects"); }
    void releaseGLObjects() override { calls.push_back("releaseGLObjects"); }
    // The flag is read during the call, so the log tells a warm-up frame from a normal one even
    // though the base has cleared the flag by the time a test looks.
    void runFrame() override { calls.push_back(warmingUp() ? "runFrame warm-up" : "runFrame"); }
    void precomputeTriangleData() override { calls.push_back("precomputeTriangleData"); }
    void readCounters(float&, float&) override { calls.push_back("readCounters"); }
    void releaseResources() override { calls.push_back("releaseResources"); }
    void uploadCameras(std::vector<qb::Camera*>) override { calls.push_back("uploadCameras"); }
    void uploadCameraParams(const std::vector<qb::math::Vector4>&) override { calls.push_back("uploadCameraParams"); }
    void buildKernels() override { calls.push_back("buildKernels"); }
    void createSceneBuffers() override { calls.push_back("createSceneBuffers"); }
    void createWorkBuffers() override { calls.push_back("createWorkBuffers"); }
    void setKernelArgs() override { calls.push_back("setKernelArgs"); }
};

qb::MeshDesc mesh(const std::string& name, std::int32_t indicesOffset, std::int32_t indicesCount, std::int32_t offset,
                  std::int32_t count)
{
    qb::MeshDesc m;
    m.name = name;
    // The key runs index offset, index count, vertex offset, vertex count. Triangles follow from
    // the second value: 36 indices make 12 triangles.
    m.vertexKey = {indicesOffset, indicesCount, offset, count};
    return m;
}

// An indexed floor (12 triangles over 8 vertices), an indexed scattering mesh (20 triangles
// over 12 vertices) and a triangle-soup one (10 triangles); 42 static triangles.
qb::SceneDesc threeMeshScene()
{
    qb::SceneDesc desc;
    desc.meshes = {mesh("floorShape", 0, 36, 0, 8), mesh("sss_skin1_body", 36, 60, 8, 12),
                   mesh("sss_marble_base_x_y_z", 96, 30, 20, 30)};
    // Holds triangles here, despite the field's name: (36 + 60 + 30) / 3 = 42. The range check and
    // the array sizes tested below are measured against it.
    desc.vertexCountStatic = 42;
    desc.meshCountStatic = 3;
    return desc;
}

// A field counts once an underscore closes it, so the text after the last underscore is dropped:
// sss_marble yields just sss. Two underscores in a row keep an empty field. a_b_c_d_e_f_g closes
// six fields, and the limit cuts off the sixth, f.
TEST(SSSMeshNames, FieldsFromTheLeftAtMostFive)
{
    const struct {
        const char* name;
        std::vector<std::string> fields;
    } cases[] = {
        {"sss_skin1_body", {"sss", "skin1"}},
        {"sss_marble", {"sss"}},
        {"sss_marble_x", {"sss", "marble"}},
        {"a_b_c_d_e_f_g", {"a", "b", "c", "d", "e"}},
        {"sss__x", {"sss", ""}},
        {"floorShape", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(meshNameFields(c.name), c.fields) << c.name;
}

TEST(SSSPrepareScene, RangesFromIndexCountsAndConsecutiveSamplePoints)
{
    qb::SceneLoader loader;
    loader.meshInfo() = threeMeshScene();
    RecordingCalculator calculator;
    calculator.setSceneLoader(&loader);
    calculator.prepareScene();

    const auto& materials = calculator.materials();
    ASSERT_EQ(materials.size(), 2u);
    // the floor's 12 triangles come first in the packed order, whatever its vertex count
    EXPECT_EQ(materials[0].firstTriangle, 12);
    EXPECT_EQ(materials[0].triangleCount, 20);
    // 12 + 20 = 32, and the 10 triangles from there end exactly at the 42 static ones.
    EXPECT_EQ(materials[1].firstTriangle, 32);
    EXPECT_EQ(materials[1].triangleCount, 10);
    EXPECT_EQ(materials[0].firstSample, 0);
    // Each scattering mesh gets its own block of sample points: 0 to 8191 for the first, from 8192
    // on for the second. The floor has no material and takes no block, hence two blocks in the
    // total.
    EXPECT_EQ(materials[1].firstSample, QB_SSSCalculator::kSamplePointsPerMaterial);
    EXPECT_EQ(materials[0].sampleCount, 8192);
    EXPECT_EQ(calculator.totalSamplePoints(), 2 * 8192);
    // looked up and derived
    EXPECT_EQ(materials[0].eta, 1.3f);
    EXPECT_EQ(materials[1].eta, 1.5f);
    EXPECT_GT(materials[1].D.x, 0.0f);
    // prepareScene works on host data alone; the back end's steps belong to initialize.
    EXPECT_TRUE(calculator.calls.empty());
}

TEST(SSSPrepareScene, ScenesTheBackEndsCannotUseAreRejected)
{
    // The first field must equal sss, so sssShape_x, whose first field is sssShape, does not count
    // as scattering. sss_marble has no closed second field, which leaves an empty material name.
    // In the out-of-range case the floor fills triangles 0 and 1 and the arm would need 2 and 3,
    // while the scene declares 2. A key of -1 values must be reported as such, not as out of
    // range.
    const struct {
        const char* name;
        std::vector<qb::MeshDesc> meshes;
        std::int32_t staticTriangles;
        const char* message;
    } cases[] = {
        {"no scattering mesh", {mesh("floorShape", 0, 36, 0, 8), mesh("sssShape_x", 36, 3, 8, 3)}, 13,
         "no scattering mesh"},
        {"empty mesh list", {}, 0, "no scattering mesh"},
        {"material in the wrong case", {mesh("sss_Skin1_body", 0, 3, 0, 3)}, 1, "Unknown scattering material \"Skin1\""},
        {"no material field", {mesh("sss_marble", 0, 3, 0, 3)}, 1, "Unknown scattering material \"\""},
        {"scattering mesh past the static triangles", {mesh("floorShape", 0, 6, 0, 6), mesh("sss_skin1_arm", 6, 6, 6, 6)}, 2,
         "lies outside the 2 static triangles"},
        {"no index range", {mesh("sss_skin1_arm", -1, -1, -1, -1)}, 0, "has no index range"},
    };
    for (const auto& c : cases) {
        qb::SceneLoader loader;
        loader.meshInfo().meshes = c.meshes;
        loader.meshInfo().vertexCountStatic = c.staticTriangles;
        RecordingCalculator calculator;
        calculator.setSceneLoader(&loader);
        // initialize is called instead of prepareScene so that the log can show whether a back-end
        // step ran. The precomputed arrays are left unset, so these messages also need the scene
        // checks to come before the array size checks.
        EXPECT_THAT([&] { calculator.initialize(); }, testing::ThrowsMessage<qb::Exception>(testing::HasSubstr(c.message)))
            << c.name;
        EXPECT_TRUE(calculator.calls.empty()) << c.name << ": the back end was set up";
    }
}

TEST(SSSInitialize, PrecomputedArraysMustCoverEveryViewBeforeTheBackEndStarts)
{
    qb::SceneLoader loader;
    loader.meshInfo() = threeMeshScene();  // 2 materials, 42 static triangles
    const struct {
        const char* name;
        bool threeCamera;
        // Words needed: sums take one per material and view, weights and irradiance one per static
        // triangle and view. With three views that is 2 x 3 = 6 and 42 x 3 = 126.
        std::size_t sums, weights, irradiance;
        const char* missing;  // nullptr: accepted
    } cases[] = {
        {"one view, exact sizes", false, 2, 42, 42, nullptr},
        {"three views, exact sizes", true, 6, 126, 126, nullptr},
        {"three views, sums of one", true, 2, 126, 126, "triangleSum.dat holds 2 words, the scene needs 6"},
        {"three views, weights of one", true, 6, 42, 126, "triangleWeights.dat holds 42 words, the scene needs 126"},
        {"one view, irradiance short", false, 2, 42, 41, "irradiance.dat holds 41 words, the scene needs 42"},
    };
    for (const auto& c : cases) {
        RecordingCalculator calculator;
        calculator.setSceneLoader(&loader);
        calculator.setThreeCamera(c.threeCamera);
        calculator.setTriangleSums(std::vector<std::uint32_t>(c.sums));
        calculator.setTriangleWeights(std::vector<std::uint32_t>(c.weights));
        calculator.setIrradiance(std::vector<std::uint32_t>(c.irradiance));
        EXPECT_EQ(calculator.cameraCount(), c.threeCamera ? 3 : 1) << c.name;
        if (!c.missing) {
            calculator.initialize();
            // The kernel arguments come last, once the kernels and both sets of buffers exist.
            // Camera upload and warm-up are not part of initialize.
            const std::vector<std::string> steps = {"buildKernels", "createSceneBuffers", "createWorkBuffers",
                                                    "setKernelArgs"};
            EXPECT_EQ(calculator.calls, steps) << c.name;
            continue;
        }
        EXPECT_THAT([&] { calculator.initialize(); }, testing::ThrowsMessage<qb::Exception>(testing::HasSubstr(c.missing)))
            << c.name;
        EXPECT_TRUE(calculator.calls.empty()) << c.name;
    }
}

TEST(SSSCalculator, WarmUpRunsOneFrameFlaggedAndTheFrameIndexStartsAtOne)
{
    RecordingCalculator calculator;
    EXPECT_EQ(calculator.frameIndex(), 1);
    // The base raises the flag, runs one frame and lowers it again; the frame run directly
    // afterwards must be logged without the mark.
    calculator.warmUp();
    calculator.runFrame();
    EXPECT_EQ(calculator.calls, (std::vector<std::string>{"runFrame warm-up", "runFrame"}));
    EXPECT_FALSE(calculator.warmingUp());
}

float floatAt(const SSSCameraRecord& record, std::size_t offset)
{
    float value;
    // Reads by byte offset rather than by field name, so the checks pin the memory layout. memcpy
    // avoids the aliasing and alignment rules that a cast to a float pointer would run into.
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&record) + offset, sizeof value);
    return value;
}

TEST(SSSPackCamera, EyeThenCornerDirectionsBottomLeftBottomRightTopLeftTopRight)
{
    // at (1, 2, 3) looking down -z with y up: right is +x, up is +y
    qb::Camera camera;
    camera.setView({1, 2, 3, 1}, {1, 2, 0, 1}, {0, 1, 0, 0});
    camera.setPerspective(60.0f, 2.0f, 0.1f, 100.0f, false);
    camera.updateCornerRays();
    SSSCameraRecord record;
    QB_SSSCalculator::packCamera(camera, record);

    // Five vectors of four floats: 5 x 16 = 80 bytes, the eye at 0 and the corners at 16, 32, 48
    // and 64.
    EXPECT_EQ(sizeof record, 80u);
    EXPECT_FLOAT_EQ(floatAt(record, 0), 1.0f);
    EXPECT_FLOAT_EQ(floatAt(record, 4), 2.0f);
    EXPECT_FLOAT_EQ(floatAt(record, 8), 3.0f);
    EXPECT_FLOAT_EQ(floatAt(record, 12), 1.0f);
    const struct {
        const char* corner;
        std::size_t offset;
        float xSign, ySign;
    } corners[] = {{"bottom left", 16, -1, -1}, {"bottom right", 32, 1, -1}, {"top left", 48, -1, 1}, {"top right", 64, 1, 1}};
    for (const auto& c : corners) {
        EXPECT_GT(floatAt(record, c.offset) * c.xSign, 0.0f) << c.corner;
        EXPECT_GT(floatAt(record, c.offset + 4) * c.ySign, 0.0f) << c.corner;
        EXPECT_LT(floatAt(record, c.offset + 8), 0.0f) << c.corner << " looks ahead";
        EXPECT_EQ(floatAt(record, c.offset + 12), 0.0f) << c.corner << " is a direction";
    }
    // wider than high: the horizontal extent is twice the vertical one
    EXPECT_NEAR(floatAt(record, 32) / floatAt(record, 48 + 4), 2.0f, 1e-4f);
}

TEST(SSSCounters, RatiosOfCoveredPixelsAndSamples)
{
    const struct {
        const char* name;
        // c1 counts uncovered pixels and c2 lit samples. For 100 pixels with c1 = 20, 80 are
        // covered, giving 80 / 100 = 0.8 and 8000 / (80 x 256) = 0.390625. With nothing covered
        // that last divisor is 0, and the sample ratio must come out as 0 rather than NaN.
        std::int32_t pixels, c1, c2, samples;
        float pixelRatio, sampleRatio;
    } cases[] = {
        {"a fifth uncovered", 100, 20, 8000, 256, 0.8f, 8000.0f / (80.0f * 256.0f)},
        {"all covered, all sampled", 921600, 0, 921600 * 256, 256, 1.0f, 1.0f},
        {"nothing covered", 100, 100, 0, 256, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        // Both start outside the 0 to 1 range of a ratio, so an output that counterRatios fails to
        // write shows up.
        float pixelRatio = -1.0f;
        float sampleRatio = -1.0f;
        QB_SSSCalculator::counterRatios(c.pixels, c.c1, c.c2, c.samples, pixelRatio, sampleRatio);
        EXPECT_FLOAT_EQ(pixelRatio, c.pixelRatio) << c.name;
        EXPECT_FLOAT_EQ(sampleRatio, c.sampleRatio) << c.name;
    }
}

}  // namespace
