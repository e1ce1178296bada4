// cu_contour on the executing test CUDA driver (loaded as libcuda.so.1 from the library path):
// the CUDA back end smooths the whole volume as the host reference does and computes the level
// set its OpenCL twin computes from the same volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cl_contour_calculator.h"
#include "cu_contour_calculator.h"
#include "qb/cl/testing/device_context.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/resources.h"
#include "qb_lsseg_reference/lsseg_reference.h"

namespace {

using Size = std::array<std::int32_t, 3>;

// The twin's own reference test bounds: after seeding, and after the update steps.
constexpr float kSeededTolerance = 1e-4f;
constexpr float kUpdatedTolerance = 1e-3f;
constexpr int kUpdates = 6;
// The smoothed volume against the host's: a few float steps of its largest values (about 256).
constexpr float kSmoothedTolerance = 1e-4f;

std::size_t count(const Size& s) { return static_cast<std::size_t>(s[0]) * s[1] * s[2]; }

// A bright blob over a dark background with a deterministic ripple.
std::vector<float> noisyVolume(const Size& s)
{
    std::vector<float> v(count(s));
    for (int z = 0; z < s[2]; ++z)
        for (int y = 0; y < s[1]; ++y)
            for (int x = 0; x < s[0]; ++x) {
                const float r2 = static_cast<float>((x - 20) * (x - 20) + (y - 22) * (y - 22) + (z - 18) * (z - 18));
                v[x + static_cast<std::size_t>(s[0]) * (y + static_cast<std::size_t>(s[1]) * z)] =
                    60.0f + 170.0f * std::exp(-r2 / 150.0f) + static_cast<float>((x * 37 + y * 17 + z * 101) % 23);
            }
    return v;
}

// The largest difference over every voxel; NaN where either holds one.
float maxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ(a.size(), b.size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float d = std::fabs(a[i] - b[i]);
        if (!(d <= worst)) worst = d;
    }
    return worst;
}

// A volume-sized array read back whole through the driver.
std::vector<float> arrayValues(CUarray array, const Size& s)
{
    std::vector<float> values(count(s), std::nanf(""));
    CUDA_MEMCPY3D copy{};
    copy.srcMemoryType = CU_MEMORYTYPE_ARRAY;
    copy.srcArray = array;
    copy.dstMemoryType = CU_MEMORYTYPE_HOST;
    copy.dstHost = values.data();
    copy.WidthInBytes = static_cast<std::size_t>(s[0]) * sizeof(float);
    copy.dstPitch = copy.WidthInBytes;
    copy.Height = copy.dstHeight = static_cast<std::size_t>(s[1]);
    copy.Depth = static_cast<std::size_t>(s[2]);
    EXPECT_EQ(cudaw::cuMemcpy3D(&copy), CUDA_SUCCESS);
    return values;
}

// Both back ends set up as the host does, without OpenGL, over one volume.
class ContourTwins : public qbcl_test::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        if (HasFatalFailure()) return;
        qb::Resources::instance().setReadPath(CONTOUR_DATA_DIR);
        environment = qb::cu::Environment::instance();
        environment->createContexts();
        ASSERT_EQ(environment->contextCount(), 1u) << "the test driver is not on the library path";
        environment->setCurrentDevice(0);
    }
    void TearDown() override
    {
        cu.reset();
        cl.reset();
        if (environment) {
            environment->releaseContexts();
            qb::cu::Environment::release();
        }
        qb::Resources::instance().setReadPath("");
    }

    template <typename Calc>
    void setUp(Calc& calc, std::vector<float>& readBack)
    {
        readBack.assign(count(size), 0.0f);
        calc.volumeData = volume.data();
        calc.readBack = readBack.data();
        calc.volumeSize = size;
        calc.gridSize = size;
        calc.scale = 4;  // puts the seeds inside this small grid
        calc.iterations = kUpdates;
    }

    void start()
    {
        volume = noisyVolume(size);
        cl = std::make_unique<CL_CONTOURCalculator>();
        setUp(*cl, clLevelSet);
        cl->init(*context, false);
        cu = std::make_unique<CU_CONTOURCalculator>();
        setUp(*cu, cuLevelSet);
        cu->init(*environment->currentContext(), false);
    }

    const Size size{40, 48, 36};
    std::vector<float> volume;
    qb::cu::Environment* environment = nullptr;
    std::unique_ptr<CL_CONTOURCalculator> cl;
    std::unique_ptr<CU_CONTOURCalculator> cu;
    std::vector<float> clLevelSet, cuLevelSet;
};

// The volume reaches the device whole and gauss3x3x3 smooths every voxel of it, edges and
// last slice included, as the host reference does.
TEST_F(ContourTwins, TheSmoothedVolumeIsTheReferenceOneEverywhere)
{
    start();
    std::vector<float> reference(count(size));
    lsseg_reference::gauss3x3x3(volume.data(), reference.data(), size);
    EXPECT_LT(maxDifference(arrayValues(cu->smoothed().array, size), reference), kSmoothedTolerance);
}

// For each of the update kernel's block sizes: the seeded level set, then the level set after
// the update steps, agree with the OpenCL back end's within its reference bounds.
TEST_F(ContourTwins, TheCUDALevelSetIsTheOpenCLOneAfterSeedingAndAfterTheUpdates)
{
    start();
    ASSERT_EQ(cu->candidates.size(), 3u);
    cl->syncImages();
    cu->syncImages();
    EXPECT_LT(maxDifference(cuLevelSet, clLevelSet), kSeededTolerance) << "after seeding";
    const std::vector<float> seeded = clLevelSet;
    ASSERT_TRUE(std::any_of(seeded.begin(), seeded.end(), [](float v) { return v < 0.0f; })) << "no seed inside";

    cl->compute();
    cl->syncImages();
    ASSERT_GT(maxDifference(clLevelSet, seeded), 0.1f) << "the updates changed nothing";
    for (std::uint32_t i = 0; i < cu->candidates.size(); ++i) {
        const qb::WorkSize& block = cu->candidates[i];
        SCOPED_TRACE(std::to_string(block.x()) + " x " + std::to_string(block.y()) + " x " + std::to_string(block.z()));
        cu->selected = i;
        cu->initLevelSet();
        cu->compute();
        cu->syncImages();
        EXPECT_LT(maxDifference(cuLevelSet, clLevelSet), kUpdatedTolerance) << "after " << kUpdates << " updates";
    }
}

}  // namespace
