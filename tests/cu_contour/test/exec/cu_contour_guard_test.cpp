// Guard cases for the level-set kernels. They write only 3-D arrays through surface objects,
// whose stores trap outside the array: gauss3x3x3, init_ls, create_ls and update_ls. So no
// kernel writes device memory that a guard zone would watch; the test keeps it that way,
// naming any entry of the staged PTX that comes to write it (it then needs a guard case, as
// the other workloads have).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "qb/cu/testing/guard_cases.h"

namespace {

std::vector<std::string> levelSetModuleFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(CONTOUR_DATA_DIR) + "src_cu/lsseg"))
        if (entry.path().extension() == ".ptx") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CuContourGuardCases, NoKernelWritesDeviceMemory)
{
    const std::vector<std::string> files = levelSetModuleFiles();
    ASSERT_FALSE(files.empty()) << "no staged PTX";
    EXPECT_EQ(qb_cu_testing::memoryWritersOutside(files, {}), std::vector<std::string>{});
}

}  // namespace
