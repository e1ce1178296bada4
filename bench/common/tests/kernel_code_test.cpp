#include "bench/kernel_code.h"

#include <gtest/gtest.h>

#include "bench/bench_support.h"

namespace {

// A listing as objdump prints it: a symbol line, then one instruction per line.
const char* const kListing =
    "0000000000001000 <scale>:\n"
    "    1000:\tvmovups (%rdi),%ymm0\n"            // a move: not arithmetic
    "    1004:\tvfmadd213ps %ymm2,%ymm1,%ymm0\n"   // packed float
    "    100a:\tvpaddd %zmm3,%zmm4,%zmm5\n"        // packed integer, 512 bits
    "    1010:\tvaddss %xmm1,%xmm0,%xmm0\n"        // scalar
    "    1014:\tvmulps %xmm1,%xmm0,%xmm0\n"        // packed, but only 128 bits
    "    1018:\tvgatherdps %ymm6,(%rax,%ymm7,4),%ymm8\n"
    "    101e:\tvpermps %ymm0,%ymm1,%ymm2\n"       // a shuffle: not arithmetic
    "    1022:\tvpxor %ymm3,%ymm3,%ymm3\n"         // a register cleared: not arithmetic
    "    1023:\tvxorps %ymm3,%ymm4,%ymm3\n"        // packed (a sign flip, say)
    "    1024:\tret\n";

TEST(KernelCode, CountsOnlyWideArithmeticAsPacked)
{
    const bench::PackedCode code = bench::countPackedCode(kListing);
    EXPECT_EQ(code.instructions, 10);
    EXPECT_EQ(code.packedArithmetic, 3);
    EXPECT_EQ(code.gathers, 1);
}

// The device's own binary of a kernel it vectorises is found and read as packed; a kernel it
// never built has no binary.
TEST(KernelCode, FindsTheBinaryTheDeviceBuilt)
{
    bench::captureKernelBinaries();
    cl_platform_id platform;
    cl_device_id device;
    ASSERT_TRUE(bench::findDevice(platform, device)) << "no OpenCL device";
    cl_int status = CL_SUCCESS;
    cl_context context = clew::clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    cl_command_queue queue = clew::clCreateCommandQueue(context, device, 0, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    const char* source = "kernel void scale(global float* a) { size_t i = get_global_id(0); a[i] = a[i] * 3.0f + 1.0f; }";
    cl_program program = clew::clCreateProgramWithSource(context, 1, &source, nullptr, &status);
    ASSERT_EQ(clew::clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS);
    cl_kernel kernel = clew::clCreateKernel(program, "scale", &status);
    ASSERT_EQ(status, CL_SUCCESS);
    std::vector<float> values(1024, 1.0f);
    cl_mem buffer = clew::clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, values.size() * sizeof(float),
                                   values.data(), &status);
    ASSERT_EQ(status, CL_SUCCESS);
    clew::clSetKernelArg(kernel, 0, sizeof buffer, &buffer);
    const size_t global = values.size(), local = 64;
    ASSERT_EQ(clew::clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, &local, 0, nullptr, nullptr), CL_SUCCESS);
    ASSERT_EQ(clew::clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, values.size() * sizeof(float), values.data(), 0, nullptr,
                                  nullptr),
              CL_SUCCESS);
    EXPECT_EQ(values[1023], 4.0f);

    const std::vector<bench::KernelBinary> binaries = bench::kernelBinaries("scale");
    ASSERT_EQ(binaries.size(), 1u);
    EXPECT_EQ(binaries[0].variant.rfind("64-1-1", 0), 0u) << binaries[0].variant;
    EXPECT_GT(binaries[0].code.packedArithmetic, 0);
    EXPECT_GT(binaries[0].code.instructions, binaries[0].code.packedArithmetic);
    EXPECT_TRUE(bench::kernelBinaries("neverBuilt").empty());

    clew::clReleaseMemObject(buffer);
    clew::clReleaseKernel(kernel);
    clew::clReleaseProgram(program);
    clew::clReleaseCommandQueue(queue);
    clew::clReleaseContext(context);
}

}  // namespace
