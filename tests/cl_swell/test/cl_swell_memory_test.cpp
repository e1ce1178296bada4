// Ten cl_swell runs through the program's TestRunner in one process: what a run takes (OpenCL
// context, programs, memory objects, GL textures and programs, the test object) is given back
// when its test is unloaded, so the resident memory stays near the first run's.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "qb/testing/plugin_harness.h"
#include "qb/testing/temp_folder.h"
#include "lx/testing/child_memory.h"
#include "tfw/result.h"

namespace {

using qb::testing::PluginHarness;

constexpr int kRuns = 10;
// What later runs may hold beyond the first: allocator slack (the driver's and the compiler's
// threads leave their arenas fragmented) and caches that fill once. Here a first run ends
// near 150 MB; freed memory kept by the allocator alone brought ten runs to +150 MB.
constexpr std::uint64_t kBoundBytes = 120ull << 20;

double megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// The kernel cache on, as on a user's machine, in a folder of this process alone (the suite
// turns the shared one off): the first run compiles, the later ones load what it compiled.
class PrivateKernelCache {
public:
    PrivateKernelCache()
    {
        ::setenv("POCL_KERNEL_CACHE", "1", 1);
        ::setenv("POCL_CACHE_DIR", folder_.path().c_str(), 1);
    }

private:
    qb::testing::TempFolder folder_{"swell kernel cache"};
};

TEST(ClSwellMemory, TenRunsStayWithinABoundOfTheFirstRun)
{
    const PrivateKernelCache cache;  // before the runtime starts
    PluginHarness harness;
    // no warm-up: its calibration only repeats the frames' kernels (a second or more a run)
    // and creates nothing
    const qb::testing::RawConfig config = {{"iterCount", lx::JsonValue(2)},
                                           {"warmup", lx::JsonValue(false)},
                                           {"interop", lx::JsonValue(false)},
                                           {"collectInterval", lx::JsonValue(0)}};
    std::vector<std::uint64_t> resident;
    for (int run = 0; run < kRuns; ++run) {
        const tfw::ResultGroup group = harness.run("cl_swell", config);
        ASSERT_FALSE(group.results().empty());
        ASSERT_EQ(group.results().front().status(), tfw::Result::OK) << group.results().front().errorString();
        resident.push_back(lx::testing::residentBytes());
    }
    const std::uint64_t first = resident.front();
    const std::uint64_t worst = *std::max_element(resident.begin() + 1, resident.end());
    std::printf("resident memory after each run (MB):");
    for (std::uint64_t bytes : resident) std::printf(" %.0f", megabytes(bytes));
    std::printf("\nfirst run: %.0f MB, worst later run: %.0f MB, bound: first + %.0f MB\n", megabytes(first),
                megabytes(worst), megabytes(kBoundBytes));
    EXPECT_LE(worst, first + kBoundBytes);
}

}  // namespace
