#pragma once

// The flow kernels of one mode, one at a time (KernelSteps), for tests parametrized over the
// two modes.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "cl_flow_calculator.h"
#include "qb/cl/testing/device_context.h"
#include "qb/resources.h"
#include "tvl1_reference/tvl1_reference.h"
#include "cl_flow_steps.h"

namespace flow_test {

// An odd level size: the kernels run over the padded size and must leave the rest alone.
constexpr int kW = 37;
constexpr int kH = 21;

struct ModeCase {
    const char* name;
    int mode;
};

inline void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

inline std::string modeName(const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; }

inline const auto kModes = ::testing::Values(ModeCase{"images", CL_FLOWCalculator::kImageMode},
                                             ModeCase{"buffers", CL_FLOWCalculator::kBufferMode});

class StepTest : public qbcl_test::DeviceTest, public ::testing::WithParamInterface<ModeCase> {
protected:
    void SetUp() override
    {
        qbcl_test::DeviceTest::SetUp();
        qb::Resources::instance().setReadPath(CL_FLOW_DATA);
        steps = std::make_unique<KernelSteps>(context.get(), queue, GetParam().mode);
    }

    std::unique_ptr<KernelSteps> steps;
    const tvl1::reference::Settings settings;
    const float lambdaTheta = settings.lambda * settings.theta;
    const float tauTheta = settings.tau / settings.theta;
};

}  // namespace flow_test
