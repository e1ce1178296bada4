/*
 * Checks the text helpers used for formatting and number reading against exact expected strings
 * and values. Most tests run a table of cases through one function, passing the expected text or
 * the case name along so that a failing row can be told from the others. The placeholder formatter
 * writes exponents with two digits, while the msvcDouble, metric and score functions share a
 * three-digit exponent form. The tests keep no state between them and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lx/format.h"
#include "lx/strings.h"

// The letter after the percent sign picks no conversion: %d and %s both take the next argument in
// its default text form, so 3.14159265 comes out with six significant digits. A doubled percent
// sign stays doubled and uses up no argument. Placeholders without an argument stay in the text,
// and surplus arguments are dropped.
TEST(FormatStrHelper, ReplacesPlaceholdersInOrder)
{
    int value = 0;
    const char* nullText = nullptr;
    struct Case {
        std::string got, want;
    } cases[] = {
        {lx::format::str("no placeholder"), "no placeholder"},
        {lx::format::str("%s and %s", 1, "two"), "1 and two"},
        {lx::format::str("%d items", 42), "42 items"},
        {lx::format::str("%s", 3.14159265), "3.14159"},
        {lx::format::str("%s", 1234567.0), "1.23457e+06"},
        {lx::format::str("%s|%s", true, false), "1|0"},
        {lx::format::str("%s", std::string("std")), "std"},
        {lx::format::str("%s", static_cast<unsigned char>(7)), "7"},
        {lx::format::str("%s", 18446744073709551615ull), "18446744073709551615"},
        {lx::format::str("%s %s", "only one"), "only one %s"},
        {lx::format::str("%s", "a", "extra"), "a"},
        {lx::format::str("100%% %s %x", 5), "100%% 5 %x"},
        {lx::format::str("%s", nullText), "(null)"},
        {lx::format::str("%s%s", "%s", "x"), "%sx"},  // arguments are not rescanned
        {lx::format::str("GLFW error: %s: %s\n", 65543, "bad"), "GLFW error: 65543: bad\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    std::string pointer = lx::format::str("%s", static_cast<const void*>(&value));
    // The digits of an address change from run to run, so just the prefix is compared; rfind with
    // position 0 tests for "starts with".
    EXPECT_EQ(pointer.rfind("0x", 0), 0u) << pointer;
    // The helper can also be fed one argument at a time with the % operator, with run() giving the
    // finished text.
    lx::FormatStrHelper helper("%s-%s");
    helper % 1 % 2;
    EXPECT_EQ(helper.run(), "1-2");
}

// The exponent is padded to three digits: 1e6 under %g is 1e+006 rather than 1e+06. Exponents that
// already have three digits, as in 1e+100, and results without an exponent stay as they are.
TEST(Format, MsvcDoubleWidensTheExponent)
{
    struct Case {
        double value;
        const char* conversion;
        const char* want;
    } cases[] = {
        {1e6, "%g", "1e+006"},
        {1234567.0, "%g", "1.23457e+006"},
        {1.5e-7, "%g", "1.5e-007"},
        {1e100, "%g", "1e+100"},
        {1e-300, "%g", "1e-300"},
        {123.0, "%g", "123"},
        {0.5, "%.3f", "0.500"},
        {12345.678, "%e", "1.234568e+004"},
        {-2e10, "%G", "-2E+010"},
        {0.0, "%g", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(lx::format::msvcDouble(c.value, c.conversion), c.want) << c.want;
}

TEST(Format, U64)
{
    EXPECT_EQ(lx::format::u64(0), "0");
    EXPECT_EQ(lx::format::u64(4294967296ull), "4294967296");
    EXPECT_EQ(lx::format::u64(18446744073709551615ull), "18446744073709551615");
}

// The second argument counts significant digits, not decimals: 1234.6 with 4 digits is 1.235k. The
// unit has to be settled after rounding, since 999960 is 999.96k, which rounds to 1000k and must
// read 1M. T is the largest unit, so 4e15 stays 4000T, and small values get no unit.
TEST(Format, NumberMetric)
{
    struct Case {
        double value;
        int digits;
        const char* want;
    } cases[] = {
        {0.0, 4, "0"},
        {12.5, 4, "12.5"},
        {999.0, 4, "999"},
        {1000.0, 4, "1k"},
        {1234.6, 4, "1.235k"},
        {999960.0, 4, "1M"},  // rounding carries into the next unit
        {2.5e6, 4, "2.5M"},
        {-1234.6, 4, "-1.235k"},
        {7.25e9, 3, "7.25G"},
        {3e12, 4, "3T"},
        {4e15, 4, "4000T"},
        {0.000123, 4, "0.000123"},
        {1e-7, 4, "1e-007"},
    };
    for (const Case& c : cases) EXPECT_EQ(lx::formatNumberMetric(c.value, c.digits), c.want) << c.want;
}

// Six significant digits are kept whatever the size: 123456.7 rounds to 123457, and from seven
// integer digits on the exponent form with three digits takes over.
TEST(Format, ScoreKeepsSixSignificantDigits)
{
    struct Case {
        const char* name;
        double value;
        const char* want;
    } cases[] = {
        {"below_one", 0.0896, "0.0896"},
        {"long_fraction", 7.541190425704635, "7.54119"},
        {"thousands", 2098.74, "2098.74"},
        {"rounded_to_six", 123456.7, "123457"},
        {"million_exponent", 1234567.8, "1.23457e+006"},
        {"beyond_32_bits", 1e12, "1e+012"},
        {"zero", 0.0, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(lx::format::score(c.value), c.want) << c.name;
}

// Leading blanks and a sign are accepted and reading stops at the first character that does not
// fit, so "7x" is 7. Text without a number gives 0 rather than an error.
TEST(Strings, AtofReadsTheLeadingNumber)
{
    struct Case {
        const char* text;
        double want;
    } cases[] = {
        {"1.5", 1.5}, {"  -2.25e2 rest", -225.0}, {"+3", 3.0}, {"abc", 0.0},
        {"", 0.0},    {"7x", 7.0},                {".5", 0.5}, {"\t\n42", 42.0},
    };
    for (const Case& c : cases) EXPECT_EQ(lx::atof(lx::substring(c.text)), c.want) << c.text;
    // the view ends where it ends, even inside a longer text
    EXPECT_EQ(lx::atof(lx::substring("12345", 2)), 12.0);
    EXPECT_EQ(lx::atof(lx::cstring(nullptr)), 0.0);
    // A number too large for a double becomes infinity instead of being clamped or read as 0.
    EXPECT_TRUE(std::isinf(lx::atof(lx::substring("1e999"))));
}
