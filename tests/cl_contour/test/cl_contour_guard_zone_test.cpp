// Guard zones for the level-set kernels. They write only 3-D images, which the runtime
// bounds-checks: gauss3x3x3, init_ls, create_ls and update_ls. So no output needs a guard
// zone; the test keeps it that way, naming any kernel that comes to write a buffer (it then
// needs a case between guard zones, as the other workloads have).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cl_contour_fixture.h"
#include "qb/cl/context.h"
#include "qb/cl/testing/guard_zone.h"

namespace {

using contour_test::ContourCalculator;
using contour_test::count;
using contour_test::Size;

TEST_F(ContourCalculator, NoKernelWritesABuffer)
{
    const Size size{16, 16, 16};
    const std::vector<float> volume(count(size), 200.0f);
    start(volume.data(), size, 8);
    const qb::cl::Program* program = context->program(CL_CONTOURCalculator::kProgramName);
    EXPECT_EQ(qb::cl::testing::kernelsWritingBuffers(*program), std::vector<std::string>{});
}

}  // namespace
