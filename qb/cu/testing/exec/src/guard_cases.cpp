/*
 * Supports two checks on kernels: which PTX entries write global memory without being on a covered
 * list, and whether a kernel ran with no driver message. The first scans the PTX text; the second
 * reads the driver's record from indices the caller took before launching.
 */
#include "qb/cu/testing/guard_cases.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace qb_cu_testing {

std::vector<std::string> ptxEntriesWritingMemory(const std::string& ptx)
{
    // Matches st.global.f32 or atom.global.add.u32, but not ld.global or st.shared.
    static const std::regex writes(R"(\b(st|atom|red)\.global\b)");
    std::vector<std::string> found;
    for (const FakeEntry& entry : ptxEntries(ptx))
        if (std::regex_search(entry.body, writes)) found.push_back(entry.name);
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> memoryWritersOutside(const std::vector<std::string>& ptxPaths,
                                              const std::vector<std::string>& covered)
{
    const std::set<std::string> have(covered.begin(), covered.end());
    std::set<std::string> missing;
    for (const std::string& path : ptxPaths) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        // A file that can't be read, or is empty, is reported by its path; otherwise it would look
        // like one without writers.
        if (!in || text.str().empty()) {
            missing.insert(path);
            continue;
        }
        for (const std::string& name : ptxEntriesWritingMemory(text.str()))
            if (!have.count(name)) missing.insert(name);
    }
    return {missing.begin(), missing.end()};
}

::testing::AssertionResult launchedWithinBounds(const std::string& kernel, std::size_t firstLaunch,
                                                std::size_t firstMessage)
{
    FakeCudaDriver* record = execDriverRecord();
    const std::vector<std::string>* messages = execDriverMessages();
    if (!record || !messages) return ::testing::AssertionFailure() << "the test driver is not loaded";
    std::string said;
    for (std::size_t i = firstMessage; i < messages->size(); ++i) said += "\n  " + (*messages)[i];
    // A message from firstMessage on fails the check even if the kernel was launched.
    if (!said.empty()) return ::testing::AssertionFailure() << "the driver said:" << said;
    for (std::size_t i = firstLaunch; i < record->launches.size(); ++i)
        if (record->launches[i].function == kernel) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << kernel << " was not launched";
}

}  // namespace qb_cu_testing
