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
