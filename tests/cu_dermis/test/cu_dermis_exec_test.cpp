// The CUDA back end on the executing test driver beside the OpenCL back end on the machine's
// OpenCL device, both over the generated bear scene with the same seeds and camera: the
// first frame's hit data are the same bytes, the counters the same, and the CUDA frame lands
// in the output image.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "cl_dermis_calculator.h"
#include "cu_dermis_calculator.h"
#include "exec_fixture.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/testing/device_context.h"
#include "qb/cm_common/ray_records.h"
#include "qb/cu/memory.h"
#include "qb/device_objects.h"
#include "sss_testing/staged_scene.h"

namespace {

constexpr std::int32_t kWidth = 80;
constexpr std::int32_t kHeight = 128;
constexpr std::size_t kPixels = std::size_t(kWidth) * kHeight;

using sss_testing::HitData;

// One back end's first frame.
struct Frame {
    std::vector<HitData> hitData;
    std::vector<qb::cm::HitRecord> primaryHits;
    std::array<std::int32_t, 2> counters{};
};

// A back end set up as the host sets it up, over the scene with the seeds and the first camera.
template <class Calculator, class Context>
void setUpOneView(Calculator& calculator, Context& context, sss_testing::StagedScene& scene, qb::BaseTexture2D& texture,
                  const std::vector<std::uint32_t>& seeds, std::vector<qb::FreeCamera>& cameras)
{
    sss_testing::setUp(calculator, scene, &texture, seeds.data(), false);
    calculator.init(context);
    sss_testing::setUpCameras(cameras, scene, false, kWidth, kHeight);
    calculator.uploadCameraParams(sssViewParameters());
    calculator.uploadCameras(sss_testing::pointers(cameras));
}

// One frame and its counters.
template <class Calculator>
void runFrame(Calculator& calculator)
{
    calculator.runFrame();
    float pixel = 0, sample = 0;
    calculator.readCounters(pixel, sample);
}

// The machine's OpenCL device, outside a test of its own.
class OpenCLDevice : public qbcl_test::DeviceTest {
public:
    void SetUp() override { DeviceTest::SetUp(); }
    void TearDown() override { DeviceTest::TearDown(); }
    void TestBody() override {}
    qb::cl::Context& clContext() { return *context; }
};

class CuDermisExecTest : public exec_fixture::ExecDriverTest {
protected:
    CuDermisExecTest() : ExecDriverTest(DERMIS_STAGE_DATA "/") {}

    static void SetUpTestSuite() { scene_ = new sss_testing::StagedScene(DERMIS_STAGE_DATA); }
    static void TearDownTestSuite()
    {
        delete scene_;
        scene_ = nullptr;
    }

    // The OpenCL back end's first frame on the machine's device, the reference. Without the
    // warm-up: its tuning changes only work-group sizes, on which a frame's bytes do not depend.
    Frame openCLFrame()
    {
        OpenCLDevice device;
        device.SetUp();
        // the build options the test driver builds the CUDA module's text with
        device.clContext().fastMath = false;
        device.clContext().compileClStd = false;
        Frame f;
        qb::BaseTexture2D texture(qb::ImageFormat::RGBA8, kWidth, kHeight);
        std::vector<qb::FreeCamera> cameras;
        CL_DERMISCalculator calculator;
        setUpOneView(calculator, device.clContext(), *scene_, texture, sss_testing::seedWords(kWidth, kHeight), cameras);
        runFrame(calculator);
        f.hitData.resize(kPixels);
        f.primaryHits.resize(kPixels);
        EXPECT_EQ(calculator.queue()->enqueueReadBuffer(calculator.hitData(), true, 0, kPixels * 96, f.hitData.data()),
                  CL_SUCCESS);
        EXPECT_EQ(calculator.queue()->enqueueReadBuffer(calculator.primaryHits(), true, 0, kPixels * 16,
                                                        f.primaryHits.data()),
                  CL_SUCCESS);
        f.counters = calculator.lastCounters();
        calculator.releaseResources();
        device.TearDown();
        return f;
    }

    static sss_testing::StagedScene* scene_;
};

sss_testing::StagedScene* CuDermisExecTest::scene_ = nullptr;

}  // namespace

TEST_F(CuDermisExecTest, TheFirstFramesHitDataAreTheOpenCLBackEndsOnTheSameCamera)
{
    const Frame want = openCLFrame();

    qb::BaseTexture2D texture(qb::ImageFormat::RGBA8, kWidth, kHeight);
    std::vector<qb::FreeCamera> cameras;
    CU_DERMISCalculator calculator;
    const std::vector<std::uint32_t> seeds = sss_testing::seedWords(kWidth, kHeight);
    setUpOneView(calculator, *context, *scene_, texture, seeds, cameras);
    // as the host runs it: after the warm-up (whose tuning runs the kernels a number of times
    // that depends on their timing) the seeds are set back to the host's, then one measured frame
    calculator.warmUp();
    EXPECT_EQ(cudaw::cuMemcpyHtoD(calculator.seedBuffer()->devicePointer, seeds.data(), seeds.size() * 4), CUDA_SUCCESS);
    runFrame(calculator);
    const std::vector<HitData> hitData = download<HitData>(calculator.hitData(), kPixels);
    const std::vector<qb::cm::HitRecord> primaryHits = download<qb::cm::HitRecord>(calculator.primaryHits(), kPixels);

    // a frame worth comparing: the scattering mesh, other surfaces and the background in view
    std::set<std::int32_t> materials;
    std::size_t missed = 0;
    for (const HitData& h : want.hitData) {
        materials.insert(h.material);
        missed += h.triangle < 0;
    }
    EXPECT_GE(materials.size(), 2u) << "no scattering mesh in view";
    EXPECT_GT(missed, 0u);
    EXPECT_LT(missed, kPixels);

    ASSERT_EQ(hitData.size(), want.hitData.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < kPixels; ++i) {
        if (std::memcmp(&hitData[i], &want.hitData[i], sizeof(HitData)) == 0) continue;
        if (++differing <= 5)
            ADD_FAILURE() << "pixel " << i << ": triangle " << hitData[i].triangle << " / " << want.hitData[i].triangle
                          << ", material " << hitData[i].material << " / " << want.hitData[i].material
                          << " toEye " << hitData[i].toEye[0] << "," << hitData[i].toEye[1] << "," << hitData[i].toEye[2]
                          << " / " << want.hitData[i].toEye[0] << "," << want.hitData[i].toEye[1] << ","
                          << want.hitData[i].toEye[2] << " pos " << hitData[i].position[0] << " / " << want.hitData[i].position[0];
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(std::memcmp(primaryHits.data(), want.primaryHits.data(), kPixels * 16), 0) << "primary hits";
    EXPECT_EQ(calculator.lastCounters()[0], want.counters[0]) << "pixels off the scattering meshes";
    EXPECT_GT(calculator.lastCounters()[1], 0) << "no lit sample evaluated";

    // the frame reached the output image's host copy
    std::set<std::uint32_t> colours;
    const auto* texels = static_cast<const std::uint8_t*>(calculator.outputImage()->hostData);
    ASSERT_NE(texels, nullptr);
    for (std::size_t i = 0; i < kPixels; ++i)
        colours.insert(texels[4 * i] | texels[4 * i + 1] << 8 | texels[4 * i + 2] << 16 | std::uint32_t(texels[4 * i + 3]) << 24);
    EXPECT_GT(colours.size(), 20u) << "a blank frame";
    calculator.releaseResources();
}
