// The CUDA optical-flow calculator on the executing test driver (the CUDA branch of its
// kernel texts, compiled as C++) against its OpenCL twin on PoCL (the OpenCL branch of the
// same texts) on the same frame pairs: the same flow, and the display tiles that flow and the
// frame give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cl_flow_testing/frame_pairs.h"
#include "cu_flow_calculator.h"
#include "cu_flow_float_twin.h"
#include "qb/cl/testing/device_context.h"
#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/resources.h"

namespace {

namespace ref = tvl1::reference;
using flow_test::FramePair;
using flow_test::kFrameH;
using flow_test::kFrameW;

struct PairCase {
    const char* name;
    bool clip;  // two frames of the clip, else the moving texture
    bool fused, median, stopAtLevel1;
};

// What the CUDA calculator leaves after the pair: the level-0 flow and both display tiles.
struct CudaRun {
    ref::Flow flow{kFrameW, kFrameH};
    ref::Pixels left{kFrameW, kFrameH};
    ref::Pixels right{kFrameW, kFrameH};
};

// The twin's flow within this tolerance of the CUDA calculator's, over every pixel. The two
// run the same kernel text on the same float images and differ only by the compiler: g++ at
// -O2 for the CUDA branch, PoCL's LLVM for the OpenCL one (its own contraction of
// multiply-adds, its own sqrt, atan2 and division), so a last-bit difference here and there
// goes through 5 levels x 5 warps x 20 iterations and now and then flips a thresholding branch
// of the data term. On the machine this was written on: a mean of 2e-6 px on the texture
// pairs and 3.4e-5 px on the clip pair, the worst pixel 1.2e-3 px (the clip). Faults give far
// more: lambda 13 % off in the fused update a mean of 1.7e-3 px on the texture pair and 0.1 px
// on the clip, the median left out 0.016 px or more.
constexpr double kTwinMeanEndPointError = 3e-4;
constexpr float kTwinWorstEndPointError = 0.01f;

::testing::AssertionResult closeToTheTwin(const ref::Flow& cuda, const ref::Flow& twin)
{
    double sum = 0.0;
    float worst = 0.0f;
    int worstX = 0, worstY = 0;
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x) {
            const float e = flow_test::endPointError(cuda, twin, x, y);
            sum += e;
            if (!(e <= worst)) {  // a NaN counts as the worst
                worst = e;
                worstX = x;
                worstY = y;
            }
        }
    const double mean = sum / (double(kFrameW) * kFrameH);
    if (mean < kTwinMeanEndPointError && worst < kTwinWorstEndPointError) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "mean end-point error " << mean << " px, worst " << worst << " px at ("
                                         << worstX << ", " << worstY << ")";
}

// Every pixel of every channel within `bytes` of the expected picture; the first one that is
// not, named.
::testing::AssertionResult samePicture(const ref::Pixels& picture, const ref::Pixels& expected, int bytes)
{
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(picture.at(x, y)[c]) - int(expected.at(x, y)[c])) > bytes)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") channel " << c << ": " << int(picture.at(x, y)[c])
                           << ", expected " << int(expected.at(x, y)[c]);
    return ::testing::AssertionSuccess();
}

class CuFlowOnTheTestDriver : public qbcl_test::DeviceTest, public ::testing::WithParamInterface<PairCase> {
protected:
    void SetUp() override
    {
        qbcl_test::DeviceTest::SetUp();
        qb::Resources::instance().setReadPath(CU_FLOW_DATA);
        qb::cu::Environment* environment = qb::cu::Environment::instance();
        environment->createContexts();
        ASSERT_EQ(environment->contextCount(), 1u) << "the test driver is not on the library path";
        environment->setCurrentDevice(0);
    }
    void TearDown() override
    {
        if (qb::cu::Environment::exists()) {
            qb::cu::Environment::instance()->releaseContexts();
            qb::cu::Environment::release();
        }
        qb::Resources::instance().setReadPath("");
    }

    FramePair pair() const { return GetParam().clip ? flow_test::clipPair(CU_FLOW_DATA) : flow_test::texturePair(); }

    template <typename Calculator, typename Context>
    void run(Calculator& calc, Context& context, const FramePair& pair)
    {
        const PairCase& c = GetParam();
        flow_test::runFramePair(calc, context, left, right, pair, Calculator::kImageMode, c.median, c.fused,
                                c.stopAtLevel1);
    }

    ref::Flow twinFlow(const FramePair& pair)
    {
        flow_test::FloatClFlowTwin calc;
        run(calc, *context, pair);
        ref::Flow flow(kFrameW, kFrameH);
        QB_CL_CHECK(calc.commandQueue()->enqueueReadBuffer(calc.flow(0), flow.values.data(), false));
        return flow;
    }

    CudaRun cudaRun(const FramePair& pair)
    {
        CudaRun out;
        CU_FLOWCalculator calc;
        run(calc, *qb::cu::Environment::instance()->currentContext(), pair);
        EXPECT_EQ(cudaw::cuMemcpyDtoH(out.flow.values.data(), calc.flow(0)->devicePointer, out.flow.values.size() * 4),
                  CUDA_SUCCESS);
        // without interop: the display images into their host copies (no GL texture here)
        calc.syncImages();
        const std::pair<qb::cu::Image2D*, ref::Pixels*> tiles[] = {{calc.leftDisplay(), &out.left},
                                                                   {calc.rightDisplay(), &out.right}};
        for (auto [image, pixels] : tiles) {
            EXPECT_EQ(image->size, pixels->values.size());
            if (image->hostData && image->size == pixels->values.size())
                std::memcpy(pixels->values.data(), image->hostData, image->size);
        }
        return out;
    }

    // the renderer's tile textures (texture mode 1): RGBA8, whatever the pipeline's format
    qb::BaseTexture2D left{qb::ImageFormat::RGBA8, kFrameW, kFrameH};
    qb::BaseTexture2D right{qb::ImageFormat::RGBA8, kFrameW, kFrameH};
};

// The OpenCL twin on the CUDA calculator's float images (cu_flow_float_twin.h), within the
// compilers' tolerance above.
TEST_P(CuFlowOnTheTestDriver, GivesTheOpenCLFlowOfTheFramePair)
{
    const FramePair frames = pair();
    const CudaRun cuda = cudaRun(frames);
    const ref::Flow twin = twinFlow(frames);
    // a real flow, not a zero one: the pair moves by about a pixel or more
    double motion = 0.0;
    for (std::size_t i = 0; i + 1 < twin.values.size(); i += 2)
        motion += std::hypot(twin.values[i], twin.values[i + 1]);
    EXPECT_GT(motion / (double(kFrameW) * kFrameH), 0.3);
    EXPECT_TRUE(closeToTheTwin(cuda.flow, twin));
}

// Over the whole tiles: the left one is the current frame decoded from its planes, the right
// one the colour code of the flow the calculator computed, as the CPU reference converts them
// (equal on the machine this was written on; a byte is allowed where another compiler's float
// maths rounds the other way). A tile written only in part shows: the arrays start as the
// test driver's fill pattern.
TEST_P(CuFlowOnTheTestDriver, DrawsTheFrameAndTheColourCodeOfItsFlowOverTheWholeTiles)
{
    const FramePair frames = pair();
    const CudaRun cuda = cudaRun(frames);
    const flow_test::Frame& f = frames.current;
    const ref::Planes planes{f.y.data(), f.u.data(), f.v.data(), kFrameW, kFrameW / 2, kFrameW / 2, 1, 1};
    EXPECT_TRUE(samePicture(cuda.left, ref::decode(planes, kFrameW, kFrameH), 1)) << "the left tile";
    EXPECT_TRUE(samePicture(cuda.right, ref::colorCode(cuda.flow, 30.0f), 1)) << "the right tile";
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CuFlowOnTheTestDriver,
    ::testing::Values(PairCase{"texture_fused", false, true, true, false},
                      PairCase{"texture_separate", false, false, true, false},
                      PairCase{"texture_no_median_stop_at_level_1", false, true, false, true},
                      PairCase{"clip_fused", true, true, true, false}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

}  // namespace
