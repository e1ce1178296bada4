/*
 * Checks the parts of the calculator that need no compute device: scaling and placement of the
 * seeds, the tuning choice, the candidate list and the launch size of the update. A back end whose
 * methods only count calls stands in for a real one. Most checks run over tables of named cases,
 * and the name is printed with a failure so that the case can be found.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "phantom.h"
#include "qb_lsseg/lsseg_calculator.h"

namespace {

// A back end that counts the calls of the tuning.
class CountingCalculator : public QB_LSSegCalculator {
public:
    // The synchronisation hooks do nothing, so neither a GL context nor a device is needed.
    void acquireGLObjects() override {}
    void releaseGLObjects() override {}
    void reserved() override {}
    void syncImages() override {}
    void compute() override { ++computeCalls; }
    void initLevelSet() override { ++initCalls; }
    using QB_LSSegCalculator::updateGlobal;

    int computeCalls = 0;
    int initCalls = 0;
};

// Text without a line break comes back whole, since find then returns npos.
std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

}  // namespace

TEST(LSSegSeeds, ScaleDividesEveryValue)
{
    // Odd values show the rounding down: 115 becomes 57, 25 becomes 12 and an extent of 5 becomes
    // 2.
    EXPECT_EQ(kLSSegSeeds[0].scaled(2), (LSSegSeed{57, 50, 35, 5, 12, 20}));
    EXPECT_EQ(kLSSegSeeds[2].scaled(2), (LSSegSeed{40, 45, 15, 10, 10, 2}));
    EXPECT_EQ(kLSSegSeeds[14].scaled(2), (LSSegSeed{39, 15, 45, 2, 2, 2}));
    for (const LSSegSeed& s : kLSSegSeeds) EXPECT_EQ(s.scaled(1), s);
}

// The phantom the media generator writes is what the seeds are placed in: every seed box
// lies wholly inside one of its bright structures.
TEST(LSSegSeeds, EverySeedBoxLiesInABrightStructureOfThePhantom)
{
    for (std::size_t n = 0; n < kLSSegSeeds.size(); ++n) {
        const LSSegSeed& s = kLSSegSeeds[n];
        // Counts the voxels that miss instead of stopping at the first, so a failure shows how far
        // off the box is. The ranges are half-open: a box at 115 with extent 10 covers 115 to 124.
        int outside = 0;
        for (int z = s.z; z < s.z + s.c; ++z)
            for (int y = s.y; y < s.y + s.b; ++y)
                for (int x = s.x; x < s.x + s.a; ++x) outside += lsseg_phantom::isBright(x, y, z) ? 0 : 1;
        EXPECT_EQ(outside, 0) << "seed " << n + 1;
    }
}

TEST(LSSegTuning, PicksTheFastestLastCallAndTheEarliestOfEqualOnes)
{
    // The case at the limit equals the starting value of the search, so it is never smaller than
    // the best so far; index 0 then comes from the fallback for a non-empty list.
    struct Case {
        const char* name;
        std::vector<std::uint32_t> times;
        std::uint32_t expected;
    } const cases[] = {
        {"fastest in the middle", {900, 400, 700}, 1},
        {"equal times keep the earlier", {900, 400, 400}, 1},
        {"all equal", {500, 500, 500}, 0},
        {"one candidate", {123456}, 0},
        {"one candidate at the limit", {0xFFFFFFFFu}, 0},
        {"last is fastest", {3, 2, 1}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> asked;
        // The times come from the table instead of a clock, which makes the result repeatable.
        const std::uint32_t got = QB_LSSegCalculator::pickFastest(c.times.size(), [&](std::uint32_t i) {
            asked.push_back(i);
            return c.times[i];
        });
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(asked.size(), c.times.size()) << c.name << ": every candidate is timed once, in order";
    }
}

TEST(LSSegTuning, AnEmptyCandidateListFailsWithoutRunningAnything)
{
    // No candidate is added, so the list that tuning walks through is empty.
    CountingCalculator calc;
    try {
        calc.tuneWorkGroupSize();
        // Records the failure and returns from the test, so the counts below are checked only
        // after an exception.
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        // Only the first line is compared, which leaves room for further details after it.
        EXPECT_EQ(firstLine(e.what()), "WGS TUNING FAILED");
    }
    // Zero calls show that the exception comes before any candidate is set up or timed.
    EXPECT_EQ(calc.initCalls, 0);
    EXPECT_EQ(calc.computeCalls, 0);
}

TEST(LSSegTuning, CandidatesFollowTheWorkGroupLimit)
{
    // The limits lie on and just below the two thresholds, 64 and 256, where the list grows.
    struct Case {
        const char* name;
        std::uint32_t limit;
        std::vector<std::string> expected;
    } const cases[] = {
        {"below 64", 63, {"{0}"}},
        {"64", 64, {"{0}", "{4, 4, 4}", "{8, 8, 1}"}},
        {"255", 255, {"{0}", "{4, 4, 4}", "{8, 8, 1}"}},
        {"256", 256, {"{0}", "{4, 4, 4}", "{8, 8, 1}", "{8, 8, 4}"}},
        {"4096", 4096, {"{0}", "{4, 4, 4}", "{8, 8, 1}", "{8, 8, 4}"}},
    };
    for (const Case& c : cases) {
        CountingCalculator calc;
        calc.candidates.emplace_back(0);  // an entry already present stays first
        calc.workGroupCandidates(c.limit);
        std::vector<std::string> got;
        for (const qb::WorkSize& w : calc.candidates) got.push_back(w.toString());
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// update_ls's items: the grid's width and height; in z about one item per kUpdateLayers layers,
// rounded up to whole groups, so that every layer is some item's at a few steps an item.
TEST(LSSegUpdateLaunch, ZHasAboutOneItemPerEightLayersInWholeGroups)
{
    // The depth of 36 is the telling one: it needs 5 items at 8 layers each, which groups 4 deep
    // raise to 8 and groups 3 deep to 6. A two-dimensional local size leaves the 5 as it is.
    struct Case {
        const char* name;
        std::array<std::int32_t, 3> grid;
        qb::WorkSize local;
        std::uint64_t items;
    } const cases[] = {
        {"the runtime's local size, halved grid", {96, 112, 96}, qb::WorkSize(), 12},
        {"8 x 8 x 4, full grid", {192, 224, 192}, qb::WorkSize(8, 8, 4), 24},
        {"a depth not a multiple of eight", {40, 48, 36}, qb::WorkSize(8, 8, 1), 5},
        {"rounded up to whole groups", {40, 48, 36}, qb::WorkSize(4, 4, 4), 8},
        {"groups three deep", {40, 48, 36}, qb::WorkSize(40, 4, 3), 6},
        {"a two-dimensional local size", {40, 48, 36}, qb::WorkSize(16, 16), 5},
        {"fewer layers than eight", {16, 16, 5}, qb::WorkSize(), 1},
    };
    for (const Case& c : cases) {
        CountingCalculator calc;
        calc.gridSize = c.grid;
        const qb::WorkSize got = calc.updateGlobal(c.local);
        EXPECT_EQ(got.dims(), 3) << c.name;
        EXPECT_EQ(got.x(), static_cast<std::uint64_t>(c.grid[0])) << c.name;
        EXPECT_EQ(got.y(), static_cast<std::uint64_t>(c.grid[1])) << c.name;
        EXPECT_EQ(got.z(), c.items) << c.name;
        const auto depth = static_cast<std::uint64_t>(c.grid[2]);
        // The most layers an item has to cover, rounded up. A depth of 36 gives 8 steps with 5
        // items and 5 steps with 8 items; more than kUpdateLayers would mean too few items.
        const std::uint64_t steps = (depth + got.z() - 1) / got.z();
        EXPECT_LE(steps, static_cast<std::uint64_t>(QB_LSSegCalculator::kUpdateLayers)) << c.name;
    }
}
