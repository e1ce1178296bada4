#pragma once

// Test-only: catches CUDA kernels that write outside the memory they are given. The test
// driver keeps guard zones round every device allocation and fails a launch that touched
// one; a guard case launches one kernel as its workload launches it, on allocations of
// exactly the sizes it writes, so a write past the data shows.

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "qb/cu/testing/exec_driver.h"

namespace qb_cu_testing {

// The entries of a PTX text that write device memory (global stores, atomics, reductions),
// sorted.
std::vector<std::string> ptxEntriesWritingMemory(const std::string& ptx);

// The entries of the PTX files that write device memory but are not in `covered`, sorted;
// a file that cannot be read gives its path.
std::vector<std::string> memoryWritersOutside(const std::vector<std::string>& ptxPaths,
                                              const std::vector<std::string>& covered);

// Success when the launches recorded from `firstLaunch` on include `kernel` and the driver
// said nothing from `firstMessage` on; otherwise what it said.
::testing::AssertionResult launchedWithinBounds(const std::string& kernel, std::size_t firstLaunch,
                                                std::size_t firstMessage);

// One kernel launched as its workload launches it; launch takes the test fixture.
template <typename Fixture>
struct CuGuardCase {
    const char* kernel;
    std::function<void(Fixture&)> launch;
};

// Runs each case and expects its kernel launched and no write outside any allocation.
template <typename Fixture, typename Test>
void expectEveryCaseWithinBounds(Test& fixture, const std::vector<CuGuardCase<Fixture>>& cases)
{
    FakeCudaDriver* record = execDriverRecord();
    const std::vector<std::string>* messages = execDriverMessages();
    ASSERT_TRUE(record && messages) << "the test driver is not loaded";
    for (const CuGuardCase<Fixture>& c : cases) {
        const std::size_t launches = record->launches.size();
        const std::size_t said = messages->size();
        try {
            c.launch(fixture);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "kernel " << c.kernel << ": " << e.what();
        }
        EXPECT_TRUE(launchedWithinBounds(c.kernel, launches, said)) << "kernel " << c.kernel;
    }
}

// Expects a case for every entry of the PTX files that writes device memory.
template <typename Fixture>
void expectEveryMemoryWriterCovered(const std::vector<std::string>& ptxPaths,
                                    const std::vector<CuGuardCase<Fixture>>& cases)
{
    std::vector<std::string> covered;
    for (const CuGuardCase<Fixture>& c : cases) covered.push_back(c.kernel);
    EXPECT_EQ(memoryWritersOutside(ptxPaths, covered), std::vector<std::string>{})
        << "kernels that write device memory but have no guard case";
}

}  // namespace qb_cu_testing
