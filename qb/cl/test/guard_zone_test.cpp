// The guard-zone checks the kernel tests rely on, on kernels that write where they should not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qb/cl/buffer.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/device_context.h"
#include "qb/cl/testing/guard_zone.h"
#include "qb/cl/testing/run_kernel.h"

namespace {

using qb::cl::testing::GuardZones;

// Over 16 items, inside writes elements 0 to 15, onePastTheEnd 1 to 16 and oneBeforeTheStart -1 to
// 14. The cast to int matters there, as get_global_id is unsigned and 0 - 1 would wrap.
const char* const kSource = R"(
kernel void inside(global int* out) { out[get_global_id(0)] = 7; }
kernel void onePastTheEnd(global int* out) { out[get_global_id(0) + 1] = 7; }
kernel void oneBeforeTheStart(global int* out) { out[(int)get_global_id(0) - 1] = 7; }
kernel void readsOnly(global const float* in, int n, float k) { if (in[0] > k + n) {} }
kernel void mixed(global const float* in, global float* out, read_only image2d_t picture, int n)
{
    out[get_global_id(0)] = in[get_global_id(0)] + n;
}
)";

constexpr int kItems = 16;
// 64 bytes, so the first byte past the region has offset 64.
constexpr std::uint64_t kBytes = kItems * sizeof(int);

class GuardZoneTest : public qbcl_test::DeviceTest {
protected:
    // Launches one of the int kernels over kItems on a guarded "out".
    ::testing::AssertionResult launch(const char* kernel)
    {
        // Program and zones are new for each launch, so damage done by one kernel cannot show up
        // in the next result. The canaries are checked after the kernel has run.
        qb::cl::Program program(context.get(), {kSource}, "");
        GuardZones zones(context.get(), queue);
        qb::cl::Buffer* out = zones.guarded("out", kBytes);
        qb::cl::testing::runKernel(queue, program.kernel(kernel), qb::WorkSize(kItems), qb::WorkSize(), out);
        return zones.intact();
    }
};

TEST_F(GuardZoneTest, AWriteOutsideTheRegionIsNamedByItsOffset)
{
    EXPECT_TRUE(launch("inside"));
    // Item 15 writes element 16, bytes 64 to 67. All four count as damaged, which requires the
    // canary to differ there from the bytes of the int 7.
    const ::testing::AssertionResult past = launch("onePastTheEnd");
    EXPECT_FALSE(past);
    EXPECT_NE(std::string(past.message()).find("out: 4 canary byte(s) damaged; the first at offset +64"),
              std::string::npos)
        << past.message();
    const ::testing::AssertionResult before = launch("oneBeforeTheStart");
    EXPECT_FALSE(before);
    EXPECT_NE(std::string(before.message()).find("offset -4"), std::string::npos) << before.message();
}

TEST_F(GuardZoneTest, WritableBuffersAreTheNonConstGlobalPointers)
{
    // This option makes the compiler keep the argument qualifiers that tell const pointers from
    // writable ones.
    qb::cl::Program program(context.get(), {kSource}, "-cl-kernel-arg-info");
    // Argument 0 is const, 2 is an image and 3 a plain value, which leaves 1.
    EXPECT_EQ(qb::cl::testing::writableBufferArguments(*program.kernel("mixed")), std::vector<cl_uint>{1});
    EXPECT_EQ(qb::cl::testing::writableBufferArguments(*program.kernel("readsOnly")), std::vector<cl_uint>{});
    // The names are expected in alphabetical order, not in source order, and readsOnly is absent.
    EXPECT_EQ(qb::cl::testing::kernelsWritingBuffers(program),
              (std::vector<std::string>{"inside", "mixed", "oneBeforeTheStart", "onePastTheEnd"}));
}

}  // namespace
