#include <gtest/gtest.h>

#include <climits>

#include "enum_names/enum_names.h"

namespace {

// Duplicates on purpose: the first entry of a value wins, a later name is never returned.
const enum_names::EnumName kTable[] = {
    {"FIRST", 4},
    {"ZERO", 0},
    {"SHADOWED", 4},
    {"NEGATIVE", -7},
    {"AFTER_SHADOW", 9},
    {nullptr, 0},
};

const enum_names::EnumName kEmpty[] = {{nullptr, 0}};

}  // namespace

TEST(EnumNames, FirstMatchingEntryOrDecimal)
{
    struct Case {
        std::int32_t value;
        const char* expected;
    } cases[] = {
        {4, "FIRST"},
        {0, "ZERO"},
        {-7, "NEGATIVE"},
        {9, "AFTER_SHADOW"},
        {5, "5"},
        {-1, "-1"},
        {37808, "37808"},
        {INT32_MIN, "-2147483648"},
        {INT32_MAX, "2147483647"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(enum_names::enumToString(kTable, c.value), c.expected) << c.value;
        EXPECT_EQ(enum_names::lookupCodeName(kTable, c.value), c.expected) << c.value;
    }
}

TEST(EnumNames, WalkStopsAtTheNamelessEntry)
{
    // The terminator's value (0 here) is not a name: an empty table answers decimal text.
    EXPECT_EQ(enum_names::enumToString(kEmpty, 0), "0");
    // Entries after the terminator are never reached.
    const enum_names::EnumName cut[] = {{"A", 1}, {nullptr, 2}, {"HIDDEN", 2}, {nullptr, 0}};
    EXPECT_EQ(enum_names::enumToString(cut, 2), "2");
    EXPECT_EQ(enum_names::enumToString(cut, 1), "A");
}
