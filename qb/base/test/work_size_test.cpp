/*
 * Checks the arithmetic, candidate lists, padding check and rounding helpers of qb/work_size.h
 * against fixed expected values. Work sizes are compared mainly through their text form, so a
 * whole list can be held against one string. The table-driven tests use EXPECT checks and attach
 * the row name, so one failing row doesn't hide the others.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lx/testing/log_capture.h"
#include "qb/work_size.h"

using lx::testing::LogCapture;
using qb::WorkSize;

namespace {

// Joins the sizes without a separator, so comparing the result checks order, count and duplicates
// at once; an empty list gives "".
std::string texts(const std::vector<WorkSize>& list)
{
    std::string out;
    for (const WorkSize& w : list) out += w.toString();
    return out;
}

}  // namespace

TEST(QbWorkSize, Arithmetic)
{
    struct Case {
        const char* name;
        WorkSize value;
        const char* expected;
        int dims;
    };
    // The differing dimension counts are deliberate: a / b has two dimensions, with 1000 / 16 = 62
    // (remainder 8) and 720 / 16 = 45 (remainder 0). The square and power-of-two rows need not
    // keep the product: 512 becomes 23 x 22 = 506, and 1000 becomes 32 x 16 = 512.
    const WorkSize a(1000, 720, 3), b(16, 16);
    const Case cases[] = {
        {"division truncates, dims the smaller", a / b, "{62, 45}", 2},
        {"modulo", a % b, "{8, 0}", 2},
        {"division by 0 gives 0", WorkSize(3, 8, 8, 8) / WorkSize(3, 2, 0, 4), "{4, 0, 2}", 3},
        {"sum over all three", WorkSize(1, 2) + WorkSize(3, 4, 5), "{4, 6}", 2},
        {"difference", WorkSize(5, 5, 5) - WorkSize(1, 2, 3), "{4, 3, 2}", 3},
        {"flatten", WorkSize(4, 4, 4).flatten(), "{64}", 1},
        {"square of 512", WorkSize(512).toSquare2D(), "{23, 22}", 2},
        {"power of two 128", WorkSize(128).toPowerOfTwo2D(), "{16, 8}", 2},
        {"power of two 512", WorkSize(16, 32).toPowerOfTwo2D(), "{32, 16}", 2},
        {"power of two 1000", WorkSize(1000).toPowerOfTwo2D(), "{32, 16}", 2},
        {"0 dimensions still write x", WorkSize(), "{1}", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.toString(), c.expected) << c.name;
        // The text alone can't tell zero dimensions from one, since WorkSize() also prints "{1}",
        // so the count is checked separately.
        EXPECT_EQ(c.value.dims(), c.dims) << c.name;
    }
    EXPECT_EQ((WorkSize(5, 5, 5) - WorkSize(1, 2, 3)).z(), 2u);
}

TEST(QbWorkSize, MultipleAndClampLookAtActiveComponentsOnly)
{
    // The 7 is ignored because the left size has two dimensions.
    EXPECT_TRUE(WorkSize(64, 48).isMultipleOf(WorkSize(16, 16, 7)));
    EXPECT_FALSE(WorkSize(64, 40).isMultipleOf(WorkSize(16, 16)));
    // The leading 2 is the dimension count, so z = 5 is inactive and needn't be a multiple of 2.
    EXPECT_TRUE(WorkSize(2, 64, 48, 5).isMultipleOf(WorkSize(16, 16, 2)));

    WorkSize clamped(2, 64, 8, 9);
    clamped.clampTo(WorkSize(16, 16, 1));
    EXPECT_EQ(clamped.x(), 16u);
    EXPECT_EQ(clamped.y(), 8u);
    EXPECT_EQ(clamped.z(), 9u);  // inactive, untouched
}

TEST(QbWorkSize, CandidateLists)
{
    struct Case {
        const char* name;
        std::vector<WorkSize> list;
        const char* expected;
    };
    // The seed entry shows up as the leading "{7}" in the expected texts, which proves that the
    // call appends.
    auto forGlobal1D = [](std::uint64_t limit, std::uint32_t global) {
        std::vector<WorkSize> list{WorkSize(7)};  // appended to, never cleared
        qb::workSizeCandidatesForGlobal1D(limit, global, list);
        return list;
    };
    auto forGlobal2D = [](std::uint64_t limit, std::uint32_t gx, std::uint32_t gy) {
        std::vector<WorkSize> list;
        qb::workSizeCandidatesForGlobal2D(limit, gx, gy, list);
        return list;
    };
    // Order matters: the plain 1D lists descend, while the global 1D lists ascend from 32.
    // Candidates must divide the global size: 96 accepts 32 but not 64, and 48 x 32 rules out x =
    // 32. The product must fit the limit: 4 x 8 = 32 already exceeds 31, and 32 x 16 = 512 exceeds
    // 256.
    const Case cases[] = {
        {"1D 512", qb::workSizeCandidates1D(512, 0), "{512}{256}{128}{64}{32}{16}{8}"},
        {"1D 100 min 16", qb::workSizeCandidates1D(100, 16), "{64}{32}{16}"},
        {"1D below 8", qb::workSizeCandidates1D(7, 0), ""},
        {"1D above 2^32", qb::workSizeCandidates1D(0x1'0000'0000ull, 1u << 31), "{4294967296}{2147483648}"},
        {"2D 512", qb::workSizeCandidates2D(512), "{16, 16}{8, 16}{16, 8}{8, 8}{4, 8}{8, 4}"},
        {"2D 64", qb::workSizeCandidates2D(64), "{8, 8}{4, 8}{8, 4}"},
        {"2D 31", qb::workSizeCandidates2D(31), ""},
        {"global 1D 96", forGlobal1D(256, 96), "{7}{32}"},
        {"global 1D 1024", forGlobal1D(1024, 1024), "{7}{32}{64}{128}{256}{512}{1024}"},
        {"global 2D all", forGlobal2D(1024, 64, 64), "{32, 32}{32, 16}{16, 32}{16, 16}{16, 8}{8, 16}{8, 8}"},
        {"global 2D 48 x 32", forGlobal2D(1024, 48, 32), "{16, 32}{16, 16}{16, 8}{8, 16}{8, 8}"},
        {"global 2D limit 256", forGlobal2D(256, 64, 64), "{16, 16}{16, 8}{8, 16}{8, 8}"},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(c.list), c.expected) << c.name;
}

TEST(QbWorkSize, PaddingCheckLogsOnlyUnevenSizes)
{
    // Must exist before the calls whose messages it collects.
    LogCapture log;
    const WorkSize even = WorkSize::checkPadding(WorkSize(1280, 720, 1), WorkSize(16, 16, 1));
    EXPECT_EQ(even.toString(), "{80, 45, 1}");
    EXPECT_TRUE(log.messages().empty());

    // 1000 leaves a remainder of 8 against 16, so the quotient is still returned truncated to 62,
    // but one message is logged.
    const WorkSize uneven = WorkSize::checkPadding(WorkSize(1000, 720, 1), WorkSize(16, 16, 1));
    EXPECT_EQ(uneven.toString(), "{62, 45, 1}");
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "4 [WorkSize]: Worksize padding may needed: global(1000,720,1), local((16,16,1)"});
}

TEST(QbWorkSize, Rounding)
{
    struct Case {
        const char* name;
        long long value;
        long long expected;
    };
    // The negative rows tell true rounding from truncation toward zero: -7 with step 4 goes up to
    // -4 and down to -8. Exact multiples stay unchanged. The casts bring the results to the
    // table's signed type, since brace initialization rejects narrowing.
    const Case cases[] = {
        {"roundUp 1000 16", qb::roundUp(1000, 16), 1008},
        {"roundUp -7 4", qb::roundUp(-7, 4), -4},
        {"roundUp exact", qb::roundUp(32, 16), 32},
        {"roundDown 1000 16", qb::roundDown(1000, 16), 992},
        {"roundDown -7 4", qb::roundDown(-7, 4), -8},
        {"roundDown -8 4", qb::roundDown(-8, 4), -8},
        {"floorPowerOfTwo 1000", static_cast<long long>(qb::floorPowerOfTwo(1000)), 512},
        {"floorPowerOfTwo 1024", static_cast<long long>(qb::floorPowerOfTwo(1024)), 1024},
        {"floorPowerOfTwo 0", static_cast<long long>(qb::floorPowerOfTwo(0)), 0},
        {"floorPowerOfTwo 1", static_cast<long long>(qb::floorPowerOfTwo(1)), 1},
        {"divideRoundUp 1000 16", static_cast<long long>(qb::divideRoundUp(1000, 16)), 63},
        {"divideRoundUp 1024 16", static_cast<long long>(qb::divideRoundUp(1024, 16)), 64},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}
