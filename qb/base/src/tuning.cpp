/*
 * Decides how long to keep measuring and which candidate was fastest.
 */
#include "qb/tuning.h"

namespace qb {
namespace tuning {

bool anotherRun(std::int64_t accumulatedUs, std::uint32_t runs)
{
    // The minimum number of runs wins over a spent time budget.
    return (accumulatedUs < kBudgetUs && runs < kMaxRuns) || runs < kMinRuns;
}

std::size_t bestCandidate(const std::vector<std::uint32_t>& means)
{
    // The strict comparison keeps the earliest of equals: {30, 20, 20} gives 1. An empty list
    // gives 0 as well, so callers must check for it.
    std::size_t best = 0;
    for (std::size_t i = 1; i < means.size(); ++i)
        if (means[i] < means[best]) best = i;
    return best;
}

}  // namespace tuning
}  // namespace qb
