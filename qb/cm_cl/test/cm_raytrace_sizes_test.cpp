// The ray-casting module's local sizes per pass and its tuning candidates.
#include <gtest/gtest.h>

#include "qb/cm_cl/cm_raytrace.h"

namespace {

using cm::CM_Raytrace;
using qb::WorkSize;

// Puts the number of dimensions in front, so that sizes are told apart by dimension as well as by
// extent.
std::string text(const WorkSize& s) { return std::to_string(s.dims()) + ":" + s.toString(); }

// One row: the global range, the tuned 2-D size, and what the two functions have to return for
// them.
struct LocalCase {
    const char* name;
    WorkSize range;
    WorkSize tuned;
    WorkSize first;
    WorkSize intersection;
};

TEST(RaytraceSizes, LocalSizesFollowTheRangesDimension)
{
    const LocalCase cases[] = {
        {"1-D after (16, 8)", WorkSize(4096), WorkSize(16, 8), WorkSize(64), WorkSize(128)},
        {"1-D untuned", WorkSize(4096), WorkSize(), WorkSize(64), WorkSize(1)},
        {"2-D", WorkSize(64, 32), WorkSize(8, 16), WorkSize(8, 8), WorkSize(8, 16)},
        {"3-D", WorkSize(8, 8, 8), WorkSize(8, 8), WorkSize(), WorkSize()},
    };
    for (const LocalCase& c : cases) {
        EXPECT_EQ(text(CM_Raytrace::firstLocalSize(c.range)), text(c.first)) << c.name;
        EXPECT_EQ(text(CM_Raytrace::intersectionLocalSize(c.range, c.tuned)), text(c.intersection)) << c.name;
    }
}

TEST(RaytraceSizes, CandidatesFollowTheKernelsLimit)
{
    // A candidate stays while its product is within the limit: at 64 the two of 128 items drop
    // out, at 32 so does {8, 8}, and at 16 nothing is left, as the smallest has 32 items.
    auto texts = [](std::uint64_t limit) {
        std::vector<std::string> out;
        for (const WorkSize& s : CM_Raytrace::tuningCandidates(limit)) out.push_back(s.toString());
        return out;
    };
    EXPECT_EQ(texts(256), std::vector<std::string>({"{16, 8}", "{8, 16}", "{8, 8}", "{8, 4}", "{4, 8}"}));
    EXPECT_EQ(texts(64), std::vector<std::string>({"{8, 8}", "{8, 4}", "{4, 8}"}));
    EXPECT_EQ(texts(32), std::vector<std::string>({"{8, 4}", "{4, 8}"}));
    EXPECT_EQ(texts(16), std::vector<std::string>());
}

}  // namespace
