/*
 * Checks the typed lookups of JSON object members and the conversion of JSON numbers to 32-bit
 * integers. The lookup cases share one constant sample object and cover three forms: a scalar
 * without a default throws, a scalar with a default falls back to it, and a list throws for a
 * wrong container or a wrong element. The integer cases go through the records, since the same
 * conversion has to hold for optional members, required members and list elements.
 */
#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "test_support.h"
#include "tfw/descriptor.h"
#include "tfw/json_fields.h"
#include "tfw/result.h"

using tfw_test::parse;

namespace {

// Parsed once, on the first call, and shared by the lookup tests, which do not change it. "digits"
// is a number in quotation marks, there to show that text is not converted.
const lx::JsonValue& sample()
{
    static const lx::JsonValue value = parse(R"({
        "flag": true, "count": 3, "ratio": 2.5, "name": "cube", "nothing": null,
        "digits": "123", "flags": [true, false], "numbers": [1, 2.5], "names": ["a", "b"],
        "empty": [], "mixedBools": [true, 1], "mixedNumbers": [1, "2"], "mixedNames": ["a", 2]})");
    return value;
}

// Runs f and gives the text of the runtime_error it throws, or an empty string if it returns
// normally. Exceptions of other kinds are not caught here and so fail the calling test.
template <typename F>
std::string messageOf(F f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(FieldLookups, ScalarsWithoutDefaultNameTheKeyWhenMissingNullOrMistyped)
{
    const lx::JsonValue& o = sample();
    EXPECT_TRUE(tfw::fieldBool(o, "flag"));
    EXPECT_EQ(tfw::fieldNumber(o, "count"), 3.0);
    EXPECT_EQ(tfw::fieldNumber(o, "ratio"), 2.5);
    EXPECT_EQ(tfw::fieldString(o, "name"), "cube");

    struct Case {
        const char* key;
        int lookup;  // 0 bool, 1 number, 2 string
    };
    // No conversion between types takes place: the count 3 is no bool, "123" is no number and true
    // does not pass for 1. All of these give the same message as a missing key.
    const Case failing[] = {{"absent", 0}, {"nothing", 0}, {"count", 0},   {"absent", 1}, {"nothing", 1},
                            {"digits", 1}, {"flag", 1},    {"absent", 2},  {"nothing", 2}, {"count", 2}};
    for (const Case& c : failing) {
        const std::string message = messageOf([&] {
            if (c.lookup == 0) tfw::fieldBool(o, c.key);
            if (c.lookup == 1) tfw::fieldNumber(o, c.key);
            if (c.lookup == 2) tfw::fieldString(o, c.key);
        });
        EXPECT_EQ(message, std::string("'") + c.key + "' not set or invalid type") << c.key << " " << c.lookup;
    }
}

TEST(FieldLookups, ScalarsWithDefaultGiveTheDefaultUnlessTheTypeMatches)
{
    const lx::JsonValue& o = sample();
    // With a default, the four ways to fail (missing, null, text, bool) all end in 7 instead of an
    // exception.
    for (const char* key : {"absent", "nothing", "digits", "flag"}) EXPECT_EQ(tfw::fieldNumber(o, key, 7), 7.0) << key;
    EXPECT_EQ(tfw::fieldNumber(o, "count", 7), 3.0);
    EXPECT_FALSE(tfw::fieldBool(o, "count", false));
    EXPECT_FALSE(tfw::fieldBool(o, "flags", false));
    EXPECT_TRUE(tfw::fieldBool(o, "flag", false));
    EXPECT_EQ(tfw::fieldString(o, "count", "x"), "x");
    EXPECT_EQ(tfw::fieldString(o, "nothing", "x"), "x");
    EXPECT_EQ(tfw::fieldString(o, "digits", "x"), "123");
}

TEST(FieldLookups, ListsCheckTheArrayAndEveryElement)
{
    const lx::JsonValue& o = sample();
    EXPECT_EQ(tfw::fieldBools(o, "flags"), (std::vector<bool>{true, false}));
    EXPECT_EQ(tfw::fieldNumbers(o, "numbers"), (std::vector<double>{1, 2.5}));
    EXPECT_EQ(tfw::fieldStrings(o, "names"), (std::vector<std::string>{"a", "b"}));
    // An empty array is a valid list of either kind, because there is no element that could have
    // the wrong type.
    EXPECT_TRUE(tfw::fieldNumbers(o, "empty").empty());
    EXPECT_TRUE(tfw::fieldBools(o, "empty").empty());

    struct Case {
        const char* key;
        int lookup;  // 0 bools, 1 numbers, 2 strings
        std::string message;
    };
    // In the mixed lists the first element is right and the second wrong, so the check has to go
    // beyond the first. The element messages do not name the key, unlike those for a member that
    // is no array.
    const Case failing[] = {
        {"mixedBools", 0, "array element is not boolean value"},
        {"mixedNumbers", 1, "array element is not number value"},
        {"mixedNames", 2, "array element is not type of string"},
        {"names", 1, "array element is not number value"},
        {"absent", 0, "'absent' not set or not array type"},
        {"nothing", 1, "'nothing' not set or not array type"},
        {"name", 2, "'name' not set or not array type"},
        {"count", 1, "'count' not set or not array type"},
    };
    for (const Case& c : failing) {
        const std::string message = messageOf([&] {
            if (c.lookup == 0) tfw::fieldBools(o, c.key);
            if (c.lookup == 1) tfw::fieldNumbers(o, c.key);
            if (c.lookup == 2) tfw::fieldStrings(o, c.key);
        });
        EXPECT_EQ(message, c.message) << c.key;
    }
}

// Integer fields are truncated toward zero; numbers outside the 32-bit range saturate and
// NaN reads as 0 instead of converting with undefined behaviour.
TEST(IntegerFields, TruncateTowardZeroAndSaturate)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const std::int32_t min = std::numeric_limits<std::int32_t>::min();
    struct Case {
        lx::JsonValue number;
        std::int32_t expected;
    };
    // The fractions at the edges matter: 2147483647.9 is cut to the maximum, and -0.5 gives 0
    // rather than -1. The last two numbers are passed as signed and unsigned 64-bit integers, so
    // the limit is also tested for values that are not doubles.
    const Case cases[] = {
        {7.99, 7},
        {-0.5, 0},
        {2.9, 2},
        {-2.9, -2},
        {2147483647.0, max},
        {2147483647.9, max},
        {-2147483648.0, min},
        {-2147483648.9, min},
        {1e12, max},
        {-1e12, min},
        {1e300, max},
        {inf, max},
        {-inf, min},
        {std::nan(""), 0},
        {static_cast<long long>(5000000000LL), max},
        {18446744073709551615ULL, max},
    };
    for (const Case& c : cases) {
        // The object is built in memory because JSON text has no notation for infinity or NaN.
        lx::JsonValue config = lx::JsonValue::object();
        config["red_size"] = c.number;
        tfw::Config record;
        record.fromJsonValue(config);
        EXPECT_EQ(record.redSize(), c.expected) << c.number.number();

        // the same rule for required fields and list elements
        lx::JsonValue gfx = lx::JsonValue::object();
        // The first access creates the member and push_back makes it a one-element array. A new
        // GfxResult is used for each number, since its lists append on reading.
        gfx["frametimes"].push_back(c.number);
        tfw::GfxResult part;
        part.fromJsonValue(gfx);
        ASSERT_EQ(part.frametimes().size(), 1u);
        EXPECT_EQ(part.frametimes()[0], c.expected) << c.number.number();
    }
}

TEST(IntegerFields, ParsedTextOutsideTheRangeSaturates)
{
    tfw::Descriptor d;
    // The out-of-range numbers come from text this time: -1e40 ends at the minimum, while
    // 99999999999 and 1e308 both end at the maximum. None of them makes the read fail.
    ASSERT_TRUE(d.fromJsonString(R"({"version": -1e40, "test_id": "t", "factory_method": "f",
                                     "env": {"width": 99999999999, "height": 1e308}})"));
    EXPECT_EQ(d.version(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(d.environment().width(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(d.environment().height(), std::numeric_limits<std::int32_t>::max());
}
