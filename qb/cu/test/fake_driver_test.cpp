// The recording fake driver itself: what it reads from PTX text and how it answers calls it
// does not model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qb/cu/testing/fake_cuda_driver.h"

using namespace qb_cu_testing;

TEST(FakeCudaDriverPtx, EntriesWithTheirParameterSizes)
{
    const std::string text = R"(
.version 8.8
.target sm_75
.address_size 64

.visible .entry spectrum(
	.param .u64 .ptr .global .align 8 spectrum_param_0,
	.param .f32 spectrum_param_1,
	.param .align 16 .b8 spectrum_param_2[16],
	.param .u32 spectrum_param_3
)
{
	ret;
}
.func helper(.param .b32 x)
{
	ret;
}
.visible .entry noArguments()
{
	ret;
}
)";
    const std::vector<FakeEntry> entries = ptxEntries(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "spectrum");
    EXPECT_EQ(entries[0].parameterBytes, (std::vector<std::size_t>{8, 4, 16, 4}));
    EXPECT_EQ(entries[1].name, "noArguments");
    EXPECT_TRUE(entries[1].parameterBytes.empty());
}

TEST(FakeCudaDriverAnswers, CallsItDoesNotModelAreRecordedAndRefused)
{
    FakeCudaDriver driver;
    CUevent event = nullptr;
    EXPECT_EQ(cudaw::cuEventCreate(&event, 0), CUDA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(cudaw::cuMemsetD8(0, 0, 1), CUDA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(driver.unexpectedCalls, (std::vector<std::string>{"cuEventCreate", "cuMemsetD8"}));
}

TEST(FakeCudaDriverAnswers, TheLoadersEntriesComeBackAfterwards)
{
    { FakeCudaDriver loadsTheStubLibrary; }
    const auto before = cudaw::cuInit;
    ASSERT_NE(before, nullptr);
    {
        FakeCudaDriver driver;
        EXPECT_NE(cudaw::cuInit, before);
        EXPECT_EQ(cudaw::cuInit(0), CUDA_SUCCESS);
        driver.failCall("cuInit", CUDA_ERROR_NO_DEVICE, 2);
        EXPECT_EQ(cudaw::cuInit(0), CUDA_SUCCESS);
        EXPECT_EQ(cudaw::cuInit(0), CUDA_ERROR_NO_DEVICE);
        EXPECT_EQ(cudaw::cuInit(0), CUDA_SUCCESS);
    }
    EXPECT_EQ(cudaw::cuInit, before);
}

// 3-D arrays are recorded with their depth and flags, and cuMemcpy3D moves whole slices
// between host memory and the array (a surface object needs the load/store flag).
TEST(FakeCudaDriverAnswers, ThreeDArraysKeepTheirDepthAndCopySlices)
{
    FakeCudaDriver driver;
    CUDA_ARRAY3D_DESCRIPTOR descriptor{};
    descriptor.Width = 3;
    descriptor.Height = 2;
    descriptor.Depth = 4;
    descriptor.Format = CU_AD_FORMAT_FLOAT;
    descriptor.NumChannels = 1;
    CUarray plain = nullptr;
    ASSERT_EQ(cudaw::cuArray3DCreate(&plain, &descriptor), CUDA_SUCCESS);
    descriptor.Flags = CUDA_ARRAY3D_SURFACE_LDST;
    CUarray storable = nullptr;
    ASSERT_EQ(cudaw::cuArray3DCreate(&storable, &descriptor), CUDA_SUCCESS);
    EXPECT_EQ(driver.arrayDepths, (std::vector<std::size_t>{4, 4}));
    EXPECT_EQ(driver.arrayFlags, (std::vector<unsigned int>{0, CUDA_ARRAY3D_SURFACE_LDST}));
    EXPECT_EQ(driver.arrayBytes(storable).size(), 3u * 2 * 4 * 4);

    CUDA_RESOURCE_DESC resource{};
    resource.resType = CU_RESOURCE_TYPE_ARRAY;
    resource.res.array.hArray = plain;
    CUsurfObject surface = 0;
    EXPECT_EQ(cudaw::cuSurfObjectCreate(&surface, &resource), CUDA_ERROR_INVALID_VALUE);
    resource.res.array.hArray = storable;
    EXPECT_EQ(cudaw::cuSurfObjectCreate(&surface, &resource), CUDA_SUCCESS);

    std::vector<float> host(3 * 2 * 4);
    for (std::size_t i = 0; i < host.size(); ++i) host[i] = 0.5f * static_cast<float>(i) - 2.0f;
    CUDA_MEMCPY3D up{};
    up.srcMemoryType = CU_MEMORYTYPE_HOST;
    up.srcHost = host.data();
    up.dstMemoryType = CU_MEMORYTYPE_ARRAY;
    up.dstArray = storable;
    up.WidthInBytes = 3 * 4;
    up.Height = 2;
    up.Depth = 4;
    ASSERT_EQ(cudaw::cuMemcpy3D(&up), CUDA_SUCCESS);
    std::vector<float> back(host.size(), 0.0f);
    CUDA_MEMCPY3D down{};
    down.srcMemoryType = CU_MEMORYTYPE_ARRAY;
    down.srcArray = storable;
    down.dstMemoryType = CU_MEMORYTYPE_HOST;
    down.dstHost = back.data();
    down.WidthInBytes = 3 * 4;
    down.Height = 2;
    down.Depth = 4;
    ASSERT_EQ(cudaw::cuMemcpy3D(&down), CUDA_SUCCESS);
    EXPECT_EQ(back, host);
    EXPECT_EQ(driver.callCount("cuMemcpy3D"), 2);

    down.Depth = 5;
    EXPECT_EQ(cudaw::cuMemcpy3D(&down), CUDA_ERROR_INVALID_VALUE) << "more slices than the array has";
    EXPECT_TRUE(driver.unexpectedCalls.empty());
}
