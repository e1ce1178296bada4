/*
 * Pins down the text helpers for keys and names: taking the part after the last slash, trimming
 * the ends, and replacing runs of set characters.
 */
#include <gtest/gtest.h>

#include "sysinf/key_text.h"

using sysinf::collapseRuns;
using sysinf::kBlankSet;
using sysinf::lastKeySegment;
using sysinf::trim;

TEST(KeyText, LastKeySegment)
{
    EXPECT_EQ(lastKeySegment("display/0/res/x"), "x");
    EXPECT_EQ(lastKeySegment("device"), "device");
    EXPECT_EQ(lastKeySegment("features/server/"), "");
    EXPECT_EQ(lastKeySegment(""), "");
}

TEST(KeyText, TrimAndCollapseRuns)
{
    struct Case {
        const char* text;
        const char* trimmed;
        const char* collapsed;
    };
    // Collapsing drops the runs at both ends instead of turning them into a blank, and a mixed run
    // such as blank, tab, blank counts as one. Trimming leaves inner runs alone.
    const Case cases[] = {
        {"  Intel(R)   HD \t Graphics \n", "Intel(R)   HD \t Graphics", "Intel(R) HD Graphics"},
        {" \t\r\n ", "", ""},
        {"", "", ""},
        {"x", "x", "x"},
        {"a\r\n\r\nb", "a\r\n\r\nb", "a b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim(c.text, kBlankSet), c.trimmed) << '"' << c.text << '"';
        EXPECT_EQ(collapseRuns(c.text, " ", kBlankSet), c.collapsed) << '"' << c.text << '"';
    }
}

TEST(KeyText, ReplacementIsNotSearchedAgain)
{
    // A replacement made of set characters must not loop or grow.
    EXPECT_EQ(collapseRuns("a  b   c", "  ", " "), "a  b  c");
    // The whole run is replaced once, so two dashes give one underscore.
    EXPECT_EQ(collapseRuns("a--b", "_", "-"), "a_b");
    EXPECT_EQ(collapseRuns("a b", "", " "), "ab");
}
