/*
 * Checks compareVersions against a table of version pairs and their expected order.
 */
#include <gtest/gtest.h>

#include "datahost/data_host.h"

TEST(CompareVersions, ComparesDottedNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits, below 2; the last pair ties only if
    // huge numbers clamp to 2147483647.
    const Case cases[] = {
        {"2.0.2", "2.0.2", 0}, {"2.0.1", "2.0.2", -1}, {"2.1", "2.0.9", 1},
        {"2.0", "2.0.0", 0},   {"10.0", "9.9", 1},     {"2.0.2-beta", "2.0.2", 0},
        {"", "1.0", -1},       {"4294967297.0", "2.0", 1}, {"99999999999999999999", "2147483647", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(datahost::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}
