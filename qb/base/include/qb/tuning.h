#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qb {

// The rules of the work-size tuners of the compute libraries: every candidate gets one
// untimed run, then timed runs while the budget lasts, within the bounds; the smallest mean
// wins.
namespace tuning {
// Time budget per candidate and the bounds of its timed runs.
inline constexpr std::int64_t kBudgetUs = 10000;
inline constexpr std::uint32_t kMinRuns = 3;
inline constexpr std::uint32_t kMaxRuns = 10;
// Whether another timed run follows after runs runs that took accumulatedUs in all.
bool anotherRun(std::int64_t accumulatedUs, std::uint32_t runs);
// Index of the smallest mean, the earliest among equal ones; means must not be empty.
std::size_t bestCandidate(const std::vector<std::uint32_t>& means);
}  // namespace tuning

}  // namespace qb
