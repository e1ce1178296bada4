/*
 * Holds the seed boxes and the parts of the calculator that do not depend on a compute API: the
 * choice of work-group size and the launch sizes. Tuning runs the virtual initLevelSet and compute
 * for every entry in candidates and leaves the index of the quickest in selected. The candidate
 * list therefore has to be filled before tuning starts.
 */
#include "qb_lsseg/lsseg_calculator.h"

#include <limits>

#include "lx/log.h"
#include "qb/exception.h"
#include "qb/timer.h"

const std::array<LSSegSeed, 15> kLSSegSeeds{{
    {115, 100, 70, 10, 25, 40},
    {55, 100, 70, 10, 25, 40},
    {80, 90, 30, 20, 20, 5},
    {115, 159, 70, 10, 5, 10},
    {55, 162, 70, 10, 5, 10},
    {115, 50, 70, 10, 5, 10},
    {55, 50, 70, 10, 5, 10},
    {115, 78, 110, 10, 5, 10},
    {55, 78, 110, 10, 5, 10},
    {95, 140, 131, 5, 5, 5},
    {80, 140, 131, 5, 5, 5},
    {95, 175, 81, 5, 5, 5},
    {80, 175, 81, 5, 5, 5},
    {101, 35, 90, 5, 5, 5},
    {78, 30, 90, 5, 5, 5},
}};

// Integer division drops the remainder: 115 / 2 is 57 and 25 / 2 is 12. An extent smaller than s
// becomes 0, and s must not be 0.
LSSegSeed LSSegSeed::scaled(std::int32_t s) const { return {x / s, y / s, z / s, a / s, b / s, c / s}; }

std::uint32_t QB_LSSegCalculator::pickFastest(std::size_t count,
                                              const std::function<std::uint32_t(std::uint32_t)>& lastCallUs)
{
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t best = kNone;
    std::uint32_t bestIndex = kNone;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t last = lastCallUs(i);
        // The strict comparison keeps the earlier of two equal candidates.
        if (last < best) {
            best = last;
            bestIndex = i;
        }
    }
    // A lone candidate slower than 2^32 - 1 µs still counts.
    if (bestIndex == kNone && count > 0) bestIndex = 0;
    if (bestIndex == kNone) throw qb::Exception(kTuningFailed, "tests/common/qb_lsseg/QB_LSSegCalculator", __LINE__);
    return bestIndex;
}

void QB_LSSegCalculator::tuneWorkGroupSize()
{
    selected = pickFastest(candidates.size(), [this](std::uint32_t i) {
        // Set before the calls below so that compute() can see which candidate is being timed.
        // With an empty list this never runs and pickFastest throws.
        selected = i;
        qb::Timer timer;
        initLevelSet();
        std::uint32_t last = 0;
        // Runs at least once, even if a single call exceeds the budget. The timer accumulates over
        // the calls, so the difference gives the time of one call, and only the last one counts.
        do {
            const std::int64_t before = timer.elapsedUs();
            timer.start();
            compute();
            timer.stop();
            last = static_cast<std::uint32_t>(timer.elapsedUs() - before);
        } while (timer.elapsedUs() < kTuningBudgetUs);
        const qb::WorkSize& size = candidates[i];
        lx::log::logf(lx::log::kInfo, "tune wgs %s x %s x %s", size.x(), size.y(), size.z());
        lx::log::logf(lx::log::kInfo, "\t%s ms", last / 1000.0);
        return last;
    });
    const qb::WorkSize& best = candidates[selected];
    lx::log::logf(lx::log::kInfo, "best wgs %s x %s x %s", best.x(), best.y(), best.z());
    lx::log::Logger::log(lx::log::kInfo, "");
}

void QB_LSSegCalculator::workGroupCandidates(std::uint32_t limit)
{
    // The limit is on the items in a group: 4 x 4 x 4 and 8 x 8 x 1 are 64, 8 x 8 x 4 is 256.
    // Entries are appended to those already present.
    if (limit >= 64) {
        candidates.emplace_back(4, 4, 4);
        candidates.emplace_back(8, 8, 1);
    }
    if (limit >= 256) candidates.emplace_back(8, 8, 4);
}

qb::WorkSize QB_LSSegCalculator::global() const
{
    return qb::WorkSize(static_cast<std::uint64_t>(gridSize[0]), static_cast<std::uint64_t>(gridSize[1]),
                        static_cast<std::uint64_t>(gridSize[2]));
}

qb::WorkSize QB_LSSegCalculator::updateGlobal(const qb::WorkSize& local) const
{
    // Both divisions round up. With 8 layers per item, a depth of 36 needs 5 items, and a local z
    // of 4 raises that to 8. A local size without a z counts as 1.
    const std::uint64_t lz = local.dims() < 3 ? 1 : local.z();
    const auto items = static_cast<std::uint64_t>((gridSize[2] + kUpdateLayers - 1) / kUpdateLayers);
    return qb::WorkSize(static_cast<std::uint64_t>(gridSize[0]), static_cast<std::uint64_t>(gridSize[1]),
                        (items + lz - 1) / lz * lz);
}

qb::WorkSize QB_LSSegCalculator::fixedLocal() const
{
    // The empty size leaves the choice to the runtime.
    if (isCPU) return qb::WorkSize();
    return qb::WorkSize(static_cast<std::uint64_t>(localSize[0]), static_cast<std::uint64_t>(localSize[1]),
                        static_cast<std::uint64_t>(localSize[2]));
}
