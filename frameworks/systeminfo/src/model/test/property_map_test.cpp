/*
 * Checks how a property map keeps values as text plus a type name, and what comes back out of it.
 * Values go in through set, getters parse the stored text again, range walks the keys that share a
 * prefix, and the JSON functions write a map out or merge an object into one. Two helpers support
 * this: one gives the stored form of a double, the other flattens a range into a key list. No map
 * is shared between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sysinf/property_map.h"

namespace {

// Goes through set instead of filling in the fields, so the comparison sees the text that set
// itself produces.
sysinf::Property stored(double value)
{
    sysinf::Property property;
    property.set(value);
    return property;
}

// A range may be empty, so atEnd is tested before the first key is read. Keys arrive in map order,
// which lets callers compare whole vectors.
std::vector<std::string> visited(const sysinf::PropertyMap& map, const std::string& prefix)
{
    std::vector<std::string> keys;
    for (sysinf::PropertyIterator it = map.range(prefix); !it.atEnd(); it.next()) keys.push_back(it.key());
    return keys;
}

}  // namespace

TEST(Property, TextAndTypeOfEveryValueType)
{
    struct Case {
        sysinf::Property property;
        const char* text;
        const char* type;
    };
    // The generic parameter keeps the argument's own type, so each case reaches the set overload
    // for that type. A string literal arrives as const char*, which C++ would rather convert to
    // bool than to std::string; the "literal" row would then read "1" and "bool".
    auto make = [](auto value) {
        sysinf::Property property;
        property.set(value);
        return property;
    };
    // The type name follows the C++ type and not the size of the value: 4294967295u is still
    // "int", while 5 as unsigned long long is "long". The lowest 64-bit value is spelled as a
    // subtraction because its positive half does not fit a signed literal.
    const Case cases[] = {
        {make(true), "1", "bool"},
        {make(false), "0", "bool"},
        {make(-42), "-42", "int"},
        {make(4294967295u), "4294967295", "int"},
        {make(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808", "long"},
        {make(std::uint64_t{18446744073709551615u}), "18446744073709551615", "long"},
        {make(static_cast<long long>(17179869184)), "17179869184", "long"},
        {make(static_cast<unsigned long long>(5)), "5", "long"},
        {make(std::size_t{7}), "7", "long"},
        {make(3600.0), "3600", "double"},
        {make(std::string("  kept as is ")), "  kept as is ", "string"},
        {make("literal"), "literal", "string"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.property.text, c.text);
        EXPECT_EQ(c.property.type, c.type) << c.text;
    }
}

TEST(Property, DoublesUseGeneralNotationWithThreeDigitExponent)
{
    // Six significant digits are kept and trailing zeros dropped. 999999 still fits and stays
    // plain, 1234567 does not and becomes 1.23457e+006. On the small side 0.0001 stays plain and
    // 0.00001 turns into 1e-005. The exponent is padded to three digits, so 1e100 needs no
    // padding.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {3600.0, "3600"},          {15.6, "15.6"},           {-1.0, "-1"},
        {0.1234567, "0.123457"},   {1234567.0, "1.23457e+006"}, {0.00001, "1e-005"},
        {1e6, "1e+006"},           {999999.0, "999999"},     {0.0001, "0.0001"},
        {4294967296.0, "4.29497e+009"}, {1e100, "1e+100"},   {0.0, "0"},
        {-2.5e-7, "-2.5e-007"},
    };
    for (const Case& c : cases) EXPECT_EQ(stored(c.value).text, c.text) << c.value;
}

TEST(PropertyMap, GettersReadTheLeadingNumberOrFallBack)
{
    sysinf::PropertyMap map;
    map.set("uint", 4294967295u);
    map.set("word", std::string("true"));
    map.set("mixed", std::string("12abc"));
    map.set("real", std::string("2.5"));
    map.set("spaced", std::string("  7"));
    map.set("empty", std::string());
    map.set("letter", std::string("x1"));
    map.set("one", true);
    map.set("two", 2);
    map.set("big", std::string("9223372036854775807"));
    map.set("exp", 1e6);
    map.set("neg", -3);

    EXPECT_EQ(map.getInt("uint", -5), -5);  // out of range
    EXPECT_EQ(map.getInt64("uint", -5), 4294967295);
    // "true" has no leading number, so the answer is whatever fallback was passed. Asking with
    // both fallbacks tells this apart from a parsed result.
    EXPECT_EQ(map.getBool("word", false), false);
    EXPECT_EQ(map.getBool("word", true), true);
    EXPECT_EQ(map.getInt("mixed", 0), 12);
    // An integer read of "2.5" gives the whole part, neither rounded up nor replaced by the
    // fallback.
    EXPECT_EQ(map.getInt("real", 0), 2);
    EXPECT_DOUBLE_EQ(map.getDouble("real", 0), 2.5);
    // The blanks are kept in the stored text and skipped only when a number is read.
    EXPECT_EQ(map.getInt("spaced", 0), 7);
    // A present key with empty text counts as unreadable for the numeric getters. getOrDefault
    // differs: it falls back only when the key is absent, so the same key gives "" there.
    EXPECT_EQ(map.getInt("empty", 9), 9);
    EXPECT_EQ(map.getDouble("letter", 9.5), 9.5);
    EXPECT_EQ(map.getBool("one", false), true);
    EXPECT_EQ(map.getBool("two", false), false);  // only 0 and 1 are bools
    EXPECT_EQ(map.getBool("two", true), true);
    // The value fits 64 bits but not an int, and the result is the fallback, not a clamped or
    // wrapped number.
    EXPECT_EQ(map.getInt("big", 1), 1);
    EXPECT_EQ(map.getInt64("big", 1), 9223372036854775807);
    // The stored text is "1e+006", so the reader has to accept the three-digit exponent that set
    // writes.
    EXPECT_DOUBLE_EQ(map.getDouble("exp", 0), 1e6);
    EXPECT_EQ(map.getInt("neg", 0), -3);
    EXPECT_EQ(map.getInt("absent", 11), 11);
    EXPECT_EQ(map.getOrDefault("absent", "fallback"), "fallback");
    EXPECT_EQ(map.getOrDefault("empty", "fallback"), "");
    EXPECT_EQ(map.find("absent"), nullptr);
    ASSERT_NE(map.find("one"), nullptr);
    // asBool takes no fallback, so text that is not a bool, such as "true" or "2", reads as false.
    EXPECT_TRUE(map.find("one")->asBool());
    EXPECT_FALSE(map.find("word")->asBool());
    EXPECT_FALSE(map.find("two")->asBool());
}

TEST(PropertyMap, StoringAgainReplacesTextAndType)
{
    sysinf::PropertyMap map;
    map.set("cpu/0/name", std::string("9999"));
    // The second set changes the type from string to int as well as the text; a leftover type
    // would describe the wrong value.
    map.set("cpu/0/name", 8);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(*map.find("cpu/0/name"), (sysinf::Property{"8", "int"}));
}

TEST(PropertyIterator, PrefixIsMatchedAsPlainText)
{
    sysinf::PropertyMap map;
    // The slash sorts before the digits, so the keys below display/1/ come ahead of
    // display/10/name, and display/ comes ahead of displayed.
    for (const char* key : {"display/0/name", "display/1/name", "display/1/res/x", "display/10/name", "display/2/name",
                            "displayed", "gpu/0/name"}) {
        map.set(key, std::string("x"));
    }
    // A prefix knows nothing of path levels: "display/1" also takes in display/10/name, so
    // selecting one list element needs the closing slash. "display/3" falls between existing keys,
    // "zzz" sorts after all of them, and "gpu/0/name/" is longer than the key it resembles; all
    // three give an empty range.
    struct Case {
        std::string prefix;
        std::vector<std::string> keys;
    } cases[] = {
        {"display/1", {"display/1/name", "display/1/res/x", "display/10/name"}},
        {"display/1/", {"display/1/name", "display/1/res/x"}},
        {"display/10", {"display/10/name"}},
        {"display/3", {}},
        {"gpu/0/name", {"gpu/0/name"}},
        {"gpu/0/name/", {}},
        {"zzz", {}},
        {"display", {"display/0/name", "display/1/name", "display/1/res/x", "display/10/name", "display/2/name",
                     "displayed"}},
    };
    for (const Case& c : cases) EXPECT_EQ(visited(map, c.prefix), c.keys) << c.prefix;
    EXPECT_EQ(visited(map, "").size(), map.size());

    sysinf::PropertyIterator it = map.range("gpu/");
    ASSERT_FALSE(it.atEnd());
    EXPECT_EQ(it.property().text, "x");
    // The temporary map lives until the end of this full expression, so the iterator does not
    // outlast it.
    EXPECT_TRUE(sysinf::PropertyMap().range().atEnd());
}

TEST(PropertiesJson, EmptyMapIsNullAndValuesAreStrings)
{
    EXPECT_EQ(sysinf::propertiesToJson(sysinf::PropertyMap(), false), "null");
    sysinf::PropertyMap map;
    map.set("b", true);
    map.set("a/x", 3600);
    map.set("c", std::string("quote \" and \\ kept"));
    // Keys come out sorted, not in the order they were set, and numbers and bools are written as
    // quoted text.
    EXPECT_EQ(sysinf::propertiesToJson(map, false), R"({"a/x":"3600","b":"1","c":"quote \" and \\ kept"})");
    std::string indented = sysinf::propertiesToJson(map, true);
    EXPECT_NE(indented.find('\n'), std::string::npos);
}

TEST(PropertiesJson, RoundTripKeepsTextsAndReadsBackAsStrings)
{
    sysinf::PropertyMap map;
    // Edge blanks, quotes and a two-byte UTF-8 character must all survive escaping and parsing
    // unchanged.
    map.set("device/name", std::string("  Box, \"quoted\" \xC3\xA9 "));
    map.set("display/count", std::uint64_t{2});
    map.set("display/0/dpi/x", 96.5);
    map.set("memory/size", std::int64_t{17179869184});
    map.set("features/camera (face)", true);
    // What travels is the stored text "1.23457e+006", so the digits already dropped by set do not
    // come back.
    map.set("cpu/0/frequency", 1234567.0);

    sysinf::PropertyMap back;
    sysinf::propertiesFromJson(back, sysinf::propertiesToJson(map, true));
    // Equal sizes together with the lookup of each original key show that no key was added or
    // lost.
    ASSERT_EQ(back.size(), map.size());
    for (const auto& entry : map) {
        const sysinf::Property* property = back.find(entry.first);
        ASSERT_NE(property, nullptr) << entry.first;
        EXPECT_EQ(property->text, entry.second.text) << entry.first;
        EXPECT_EQ(property->type, "string") << entry.first;
    }
}

TEST(PropertiesJson, MergeTakesScalarsAndLeavesOtherKeys)
{
    sysinf::PropertyMap map;
    map.set("keep", std::string("old"));
    map.set("nulled", std::string("old"));
    map.set("replaced", 5);
    // Null leaves the old value in place, and objects and arrays are skipped. Bools become "1" or
    // "0", and numbers get type "double" even when whole, as with 7.
    sysinf::propertiesFromJson(map, R"({
        "nulled": null, "replaced": "new", "flag": true, "off": false, "real": 0.5,
        "small": 7, "neg": -12, "obj": {"a": 1}, "arr": [1, 2],
        "display/major": "Server title"})");
    struct Case {
        const char* key;
        const char* text;
        const char* type;
    } cases[] = {
        {"keep", "old", "string"},   {"nulled", "old", "string"}, {"replaced", "new", "string"},
        {"flag", "1", "bool"},       {"off", "0", "bool"},        {"real", "0.5", "double"},
        {"small", "7", "double"},    {"neg", "-12", "double"},    {"display/major", "Server title", "string"},
    };
    for (const Case& c : cases) {
        const sysinf::Property* property = map.find(c.key);
        ASSERT_NE(property, nullptr) << c.key;
        EXPECT_EQ(*property, (sysinf::Property{c.text, c.type})) << c.key;
    }
    EXPECT_FALSE(map.has("obj"));
    EXPECT_FALSE(map.has("arr"));
    // The equal count also rules out nested values stored under some other key, such as a
    // flattened obj/a.
    EXPECT_EQ(map.size(), std::size(cases));
}

// A number whose six-digit text would read back as another number keeps all its digits.
TEST(PropertiesJson, MergedNumbersReadBackAsTheSameNumber)
{
    sysinf::PropertyMap map;
    sysinf::propertiesFromJson(map, R"({"count": 4294967296, "million": 1000000, "whole": 4294967296.0,
        "fraction": 1234567.5, "max": 18446744073709551615, "min": -9223372036854775808, "tiny": 1.5e-7,
        "huge": 1e300})");
    // Six digits would give 4.29497e+009, which reads back as 4294970000.
    EXPECT_EQ(map.getOrDefault("count", ""), "4294967296");
    EXPECT_EQ(map.getInt64("count", 0), 4294967296);
    EXPECT_EQ(map.getInt64("million", 0), 1000000);
    EXPECT_EQ(map.getInt64("whole", 0), 4294967296);
    EXPECT_EQ(map.getDouble("fraction", 0), 1234567.5);
    // This value has no exact double; the nearest is 18446744073709551616, so going through a
    // double would change the last digit.
    EXPECT_EQ(map.getOrDefault("max", ""), "18446744073709551615");
    EXPECT_EQ(map.getInt64("min", 0), -9223372036854775807 - 1);
    // 1.5e-7 loses nothing in six digits, so it keeps the short form.
    EXPECT_EQ(map.getOrDefault("tiny", ""), "1.5e-007");
    EXPECT_EQ(map.getDouble("huge", 0), 1e300);
    for (const auto& entry : map) EXPECT_EQ(entry.second.type, "double") << entry.first;
}

TEST(PropertiesJson, TextThatIsNoObjectMergesNothing)
{
    // The list mixes text that does not parse, including an object cut off midway, with valid JSON
    // whose top level is not an object. In each case the call must return normally and leave the
    // map as it was.
    for (const char* text : {"", "not json", "{\"a\": ", "[1, 2]", "42", "\"text\"", "null"}) {
        sysinf::PropertyMap map;
        map.set("keep", 1);
        sysinf::propertiesFromJson(map, text);
        EXPECT_EQ(map.size(), 1u) << text;
        EXPECT_EQ(map.getOrDefault("keep", ""), "1") << text;
    }
}
