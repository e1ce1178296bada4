/*
 * Checks how a Variant picks its type tag on construction and how it converts to bool, integer,
 * double and text. A table runs each sample value through the four conversions, and separate tests
 * cover tags, NaN, doubles too large for an integer and copying.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "cursors/variant.h"
#include "lx/format.h"

using namespace bsvc;

namespace {

// One sample value with the result expected from each conversion. The label names the test, so it
// must be unique and usable in an identifier.
struct Conversion {
    const char* label;
    Variant value;
    bool asBool;
    std::int64_t asInt;
    double asDouble;
    std::string asString;
};

void PrintTo(const Conversion& c, std::ostream* out) { *out << c.label; }

class VariantConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(VariantConversion, FollowsTheTable)
{
    const Conversion& c = GetParam();
    EXPECT_EQ(c.value.toBool(), c.asBool);
    EXPECT_EQ(c.value.toInt(), c.asInt);
    EXPECT_DOUBLE_EQ(c.value.toDouble(), c.asDouble);
    EXPECT_EQ(c.value.toString(), c.asString);
}

// Numbers are true unless zero. Text and blobs are false just when empty or exactly "no", so "No",
// "0" and "false" are true. Text is never parsed, so "12" converts to the number 0. Doubles lose
// their fraction toward zero, -2.7 to -2, and print through the metric formatter with four
// significant digits, 1234567 as "1.235M".
INSTANTIATE_TEST_SUITE_P(
    Table, VariantConversion,
    ::testing::Values(
        Conversion{"null", Variant(), false, 0, 0.0, ""},
        Conversion{"int_negative", Variant(-42), true, -42, -42.0, "-42"},
        Conversion{"int_zero", Variant(0), false, 0, 0.0, "0"},
        Conversion{"int64_large", Variant(static_cast<long long>(1) << 40), true, 1099511627776LL, 1099511627776.0,
                   "1099511627776"},
        Conversion{"bool_true", Variant(true), true, 1, 1.0, "1"},
        Conversion{"double_negative", Variant(-2.7), true, -2, -2.7, lx::formatNumberMetric(-2.7, 4)},
        Conversion{"double_zero", Variant(0.0), false, 0, 0.0, lx::formatNumberMetric(0.0, 4)},
        Conversion{"double_large", Variant(1234567.0), true, 1234567, 1234567.0, "1.235M"},
        Conversion{"text_no", Variant("no"), false, 0, 0.0, "no"},
        Conversion{"text_No", Variant("No"), true, 0, 0.0, "No"},
        Conversion{"text_0", Variant("0"), true, 0, 0.0, "0"},
        Conversion{"text_false", Variant(std::string("false")), true, 0, 0.0, "false"},
        Conversion{"text_yes", Variant("yes"), true, 0, 0.0, "yes"},
        Conversion{"text_empty", Variant(""), false, 0, 0.0, ""},
        Conversion{"text_number", Variant("12"), true, 0, 0.0, "12"},
        Conversion{"blob_no", Variant(std::string("no"), true), false, 0, 0.0, "no"},
        Conversion{"blob_bytes", Variant(std::string("a\0b", 3), true), true, 0, 0.0, std::string("a\0b", 3)}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return std::string(info.param.label); });

TEST(Variant, ConstructorsSetTheTag)
{
    EXPECT_EQ(Variant().type, Variant::Null);
    EXPECT_EQ(Variant(7).type, Variant::Integer);
    // There is no boolean tag, so false is stored as an integer.
    EXPECT_EQ(Variant(false).type, Variant::Integer);
    EXPECT_EQ(Variant(1.5).type, Variant::Double);
    EXPECT_EQ(Variant("text").type, Variant::String);
    // The second argument separates bytes from text. The content is held in the same field either
    // way.
    EXPECT_EQ(Variant(std::string("bytes"), true).type, Variant::Blob);
    EXPECT_EQ(Variant(std::string("text"), false).type, Variant::String);
    // A null pointer gives an empty text. Building a std::string from it directly would be
    // undefined behaviour.
    EXPECT_EQ(Variant(static_cast<const char*>(nullptr)).text, "");
}

TEST(Variant, NanIsTrueAndTruncatesToZero)
{
    // NaN compares unequal to zero and so counts as true. Casting it to an integer is undefined in
    // C++, so toInt needs a fixed answer for it.
    Variant nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(nan.toBool());
    EXPECT_EQ(nan.toInt(), 0);
}

TEST(Variant, DoublesBeyondTheIntegerRangeSaturate)
{
    // A plain cast of a double outside the 64-bit range is undefined as well, so the conversion
    // stops at the nearest limit.
    EXPECT_EQ(Variant(1e300).toInt(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Variant(-1e300).toInt(), std::numeric_limits<std::int64_t>::min());
}

TEST(Variant, CopyKeepsAllFields)
{
    // The explicit length keeps the zero byte, whereas a plain literal would end after the "x".
    Variant blob(std::string("x\0y", 3), true);
    Variant copy;
    // Assigns over a Null value, so the tag has to change together with the content.
    copy = blob;
    EXPECT_EQ(copy.type, Variant::Blob);
    EXPECT_EQ(copy.text, blob.text);
}

}  // namespace
