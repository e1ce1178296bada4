// The structures cudaw declares for the driver have the toolkit's layout.
#include <gtest/gtest.h>

#include "cuda_layout.h"

TEST(CudawTypes, TheDriverStructuresHaveTheToolkitsLayout)
{
    const CudaLayout ours = cudawLayout();
    const CudaLayout toolkit = toolkitLayout();
    ASSERT_EQ(ours.size(), toolkit.size());
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], toolkit[i]) << ours[i].first;
}
