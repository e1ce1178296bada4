// The CUDA optical-flow calculator on the executing test driver against its OpenCL twin on
// the same OpenCL device: the same flow of the same frame pairs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cl_flow_calculator.h"
#include "cl_flow_frame_pairs.h"
#include "cu_flow_calculator.h"
#include "qb/cl/testing/device_context.h"
#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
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

    template <typename Calculator, typename Context>
    void run(Calculator& calc, Context& context, const FramePair& pair)
    {
        const PairCase& c = GetParam();
        flow_test::runFramePair(calc, context, left, right, pair, Calculator::kImageMode, c.median, c.fused,
                                c.stopAtLevel1);
    }

    ref::Flow openclFlow(const FramePair& pair)
    {
        CL_FLOWCalculator calc;
        run(calc, *context, pair);
        ref::Flow flow(kFrameW, kFrameH);
        QB_CL_CHECK(calc.commandQueue()->enqueueReadBuffer(calc.flow(0), flow.values.data(), false));
        return flow;
    }

    ref::Flow cudaFlow(const FramePair& pair)
    {
        CU_FLOWCalculator calc;
        run(calc, *qb::cu::Environment::instance()->currentContext(), pair);
        ref::Flow flow(kFrameW, kFrameH);
        EXPECT_EQ(cudaw::cuMemcpyDtoH(flow.values.data(), calc.flow(0)->devicePointer, flow.values.size() * 4),
                  CUDA_SUCCESS);
        return flow;
    }

    qb::BaseTexture2D left{CU_FLOWCalculator::kImageFormat, kFrameW, kFrameH};
    qb::BaseTexture2D right{CU_FLOWCalculator::kImageFormat, kFrameW, kFrameH};
};

// Within the OpenCL twin's own tolerance against its CPU reference.
TEST_P(CuFlowOnTheTestDriver, GivesTheOpenCLFlowOfTheFramePair)
{
    const PairCase& c = GetParam();
    const FramePair pair = c.clip ? flow_test::clipPair(CU_FLOW_DATA) : flow_test::texturePair();
    const ref::Flow cuda = cudaFlow(pair);
    const ref::Flow opencl = openclFlow(pair);
    // a real flow, not a zero one: the pair moves by about a pixel or more
    double motion = 0.0;
    for (std::size_t i = 0; i + 1 < opencl.values.size(); i += 2)
        motion += std::hypot(opencl.values[i], opencl.values[i + 1]);
    EXPECT_GT(motion / (double(kFrameW) * kFrameH), 0.3);
    flow_test::expectCloseFlows(cuda, opencl);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CuFlowOnTheTestDriver,
    ::testing::Values(PairCase{"texture_fused", false, true, true, false},
                      PairCase{"texture_separate", false, false, true, false},
                      PairCase{"texture_no_median_stop_at_level_1", false, true, false, true},
                      PairCase{"clip_fused", true, true, true, false}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

}  // namespace
