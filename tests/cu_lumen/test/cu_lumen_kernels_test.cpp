// The path tracer's kernel texts as OpenCL C on this machine's device: both modules build
// and hold every kernel the calculator looks up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cu_lumen_calculator.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/device_context.h"
#include "qb/resources.h"

namespace {

class CuLumenKernels : public qbcl_test::DeviceTest {
protected:
    CuLumenKernels() { qb::Resources::instance().setReadPath(LUMEN_STAGE_DATA); }
    ~CuLumenKernels() override { qb::Resources::instance().setReadPath(""); }
};

TEST_F(CuLumenKernels, BothTextsBuildWithEveryKernel)
{
    const std::vector<std::string> common = {"src_cl/raytrace_common/rt_types.cl", "src_cl/vcm/vcm_common.h"};
    std::vector<qb::cl::Program*> programs;
    for (const char* file : {"src_cl/vcm/rt_vcmhashgrid.cl", "src_cl/vcm/rt_vcm.cl"}) {
        std::vector<std::string> files = common;
        files.push_back(file);
        programs.push_back(context->createProgram(file, qb::cl::withKernelDialect(files), qb::cl::BuildOptions()));
    }
    for (const std::string& name : CU_LUMENCalculator::kernelNames()) {
        int found = 0;
        for (qb::cl::Program* p : programs) found += int(p->kernels().count(name));
        EXPECT_EQ(found, 1) << name;
    }
}

}  // namespace
