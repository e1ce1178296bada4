/*
 * Exercises the JSON value type from building and lookup through parsing, writing and error
 * reports. Most tests parse a text or build a value in place, then compare the compact output with
 * an exact string, so member order and number spelling are checked along with the content.
 * Non-const access creates what it names, while const access leaves the value alone, which is why
 * several tests hold the value as const. Parsing takes a result object that either records a
 * failure or, for the shared throwing one, raises an exception. Large and deeply nested inputs
 * check lookup, reference stability and the nesting limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "lx/json.h"

using lx::JsonValue;

namespace {

// Uses the throwing result, so a mistake in a test's own JSON ends that test with an exception
// instead of letting it go on with a null value.
JsonValue parse(const char* text)
{
    JsonValue v;
    v.fromString(text, lx::Result::s_throwingResult);
    return v;
}

}  // namespace

// Writing through operator[] turns a null value into an object and adds the missing member;
// push_back likewise turns the new null member "list" into an array. Integers stay integers in the
// output: 1 is not written as 1.0.
TEST(JsonValue, BuildKeepsInsertionOrderAndIntegers)
{
    JsonValue v;
    v["zeta"] = 1;
    v["alpha"] = 2.5;
    v["mid"] = "text";
    v["flag"] = true;
    v["list"].push_back(JsonValue(3));
    v["list"].push_back(JsonValue("x"));
    v["zeta"] = 7;  // replacing keeps the position
    EXPECT_EQ(v.toString(false), R"({"zeta":7,"alpha":2.5,"mid":"text","flag":true,"list":[3,"x"]})");
}

// The text is spelled the way the writer spells it, 1e+300 included, so input and output can be
// compared byte for byte.
TEST(JsonValue, RoundTripKeepsMemberOrderAndTypes)
{
    const char* text = R"({"b":{"y":1,"x":[1,2.5,null,true,"s"]},"a":-3,"c":18446744073709551615,"d":1e+300})";
    JsonValue v = parse(text);
    EXPECT_EQ(v.toString(false), text);
    EXPECT_TRUE(v["a"].isInteger());
    EXPECT_EQ(v["a"].integer(), -3);
    EXPECT_TRUE(v["c"].isInteger());
    // 18446744073709551615 is 2^64 - 1, beyond the signed range, so it has to be held as an
    // unsigned integer; going through a double would lose its last digits.
    EXPECT_EQ(v["c"].uinteger(), 18446744073709551615ull);
    EXPECT_EQ(v["d"].number(), 1e300);
    // The indented form differs from the compact one in blanks alone and must parse back to an
    // equal value.
    JsonValue back = parse(v.toString(true).c_str());
    EXPECT_EQ(back, v);
}

TEST(JsonValue, ConstLookupsOfAbsentMembersAnswerSharedNull)
{
    // The const matters: on a non-const value the same lookups would add the missing members.
    const JsonValue v = parse(R"({"a":{"b":1},"arr":[1]})");
    EXPECT_TRUE(v["missing"].isNull());
    // An absent member answers a null value on which further lookups are valid, so a chain of any
    // length needs no checks in between.
    EXPECT_TRUE(v["missing"]["deeper"][3].isNull());
    EXPECT_TRUE(v.find("missing").isNull());
    EXPECT_TRUE(v["a"]["b"][0].isNull());  // index on a number
    EXPECT_TRUE(v["arr"][1].isNull());      // past the end
    EXPECT_TRUE(v["arr"][-1].isNull());
    // Comparing addresses shows that the answer is the one shared null object and not a fresh
    // copy, so the returned reference does not dangle.
    EXPECT_EQ(&v["missing"], &JsonValue::null());
    EXPECT_EQ(v["arr"].size(), 1u);
    EXPECT_EQ(v["a"]["b"].size(), 0u);  // not an array
    EXPECT_FALSE(v.has("missing"));      // lookups created nothing
}

// Each row gives the three type tests and then what the reads with defaults return. The default
// stands in whenever the type does not match: for the string "t", numberD(-1.0) gives -1 and
// booleanD(true) gives true. A member that is null and one that is absent behave alike.
TEST(JsonValue, TypedReadsWithDefaults)
{
    const JsonValue v = parse(R"({"n":2,"d":0.5,"s":"t","b":false,"z":null})");
    struct Case {
        const char* key;
        bool isNumber, isString, isBoolean;
        double number;
        const char* string;
        bool boolean;
    } cases[] = {
        {"n", true, false, false, 2.0, "def", true},
        {"d", true, false, false, 0.5, "def", true},
        {"s", false, true, false, -1.0, "t", true},
        {"b", false, false, true, -1.0, "def", false},
        {"z", false, false, false, -1.0, "def", true},
        {"absent", false, false, false, -1.0, "def", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const JsonValue& m = v[c.key];
        EXPECT_EQ(m.isNumber(), c.isNumber);
        EXPECT_EQ(m.isString(), c.isString);
        EXPECT_EQ(m.isBoolean(), c.isBoolean);
        EXPECT_EQ(m.numberD(-1.0), c.number);
        EXPECT_STREQ(m.stringD("def"), c.string);
        EXPECT_EQ(m.booleanD(true), c.boolean);
    }
    // The reads without a default fall back to an empty string and to 0, with no conversion
    // between numbers and strings.
    EXPECT_STREQ(v["n"].string(), "");
    EXPECT_EQ(v["s"].number(), 0.0);
}

// A double outside the 64-bit range is clamped to the nearest limit, since a plain C++ cast would
// be undefined there. Values in range are cut toward zero, so -3.9 gives -3 and not -4.
TEST(JsonValue, IntegerReadsSaturate)
{
    const JsonValue v = parse(R"([1e30,-1e30,3.9,-3.9])");
    EXPECT_EQ(v[0].integer(), INT64_MAX);
    EXPECT_EQ(v[1].integer(), INT64_MIN);
    EXPECT_EQ(v[2].integer(), 3);
    EXPECT_EQ(v[3].integer(), -3);
    // NaN has no nearest integer and no JSON spelling, so it reads as 0 and is written as null.
    JsonValue nan(std::nan(""));
    EXPECT_EQ(nan.integer(), 0);
    EXPECT_EQ(nan.toString(false), "null");
}

TEST(JsonValue, ArraysResizeIndexAndGrow)
{
    JsonValue v;
    // Resizing a null value makes it an array, filled with nulls.
    v.resize(3);
    EXPECT_TRUE(v.isArray());
    EXPECT_EQ(v.toString(false), "[null,null,null]");
    v[1] = 5;
    // Index 4 is past the three elements, so the array grows to five and index 3 is filled with
    // null.
    v[4] = "e";  // grows with nulls
    EXPECT_EQ(v.toString(false), R"([null,5,null,null,"e"])");
    // The reference is taken before 100 appends and written through after them. Growth must
    // therefore leave existing elements at their addresses; storage that moves them would leave
    // this reference dangling.
    JsonValue& first = v[0];
    for (int i = 0; i < 100; ++i) v.push_back(JsonValue(i));
    first = true;  // references survive appends
    EXPECT_TRUE(v[0].boolean());
    // The argument lives inside the array that is growing, so its value must still be readable
    // while room is made for the new element.
    v.push_back(v[1]);  // appending an element of the same array
    EXPECT_EQ(v[v.size() - 1].integer(), 5);
}

TEST(JsonValue, MemberReferencesSurviveNewMembersAndSelfAssignment)
{
    JsonValue v;
    // The reference is held while 50 more members are added and is then assigned through, so
    // adding members must not move the existing ones.
    JsonValue& a = v["a"];
    for (int i = 0; i < 50; ++i) v[("k" + std::to_string(i)).c_str()] = i;
    a = "kept";
    EXPECT_STREQ(v["a"].string(), "kept");
    v["nested"]["x"] = 1;
    // The source is part of the value being overwritten. Its contents must be secured before the
    // old members are destroyed, or the assignment would read freed memory.
    v = v["nested"];  // assigning a member to its parent
    EXPECT_EQ(v.toString(false), R"({"x":1})");
}

// The names are out of alphabetical order on purpose: insertion order gives "cab", where a sorted
// container would give "abc".
TEST(JsonValue, ObjectIterationInOrder)
{
    JsonValue v = parse(R"({"c":1,"a":2,"b":3})");
    std::string keys;
    int sum = 0;
    for (auto it = v.beginObject(); it != v.endObject(); it++) {
        keys += it->first;
        sum += static_cast<int>(it->second.integer());
    }
    EXPECT_EQ(keys, "cab");
    EXPECT_EQ(sum, 6);
    // A value that is not an object yields an empty range, so callers may loop over it without
    // testing the type first.
    const JsonValue notObject(3);
    EXPECT_TRUE(notObject.beginObject() == notObject.endObject());
}

// Runs each bad text through both ways of reporting. The list covers empty input, input that stops
// too early, a missing value and extra text after a complete value.
TEST(JsonValue, MalformedInputThrowsOrReports)
{
    const char* bad[] = {"", "{", "{\"a\":}", "[1,2", "nul", "{\"a\":1}x", "\"unterminated"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        JsonValue v;
        EXPECT_THROW(v.fromString(text, lx::Result::s_throwingResult), std::exception);
        lx::Result result;
        // The target starts with contents, so the null check below proves that a failed parse
        // clears the old value instead of leaving it or a partial one behind.
        JsonValue w = parse(R"({"old":1})");
        EXPECT_FALSE(w.fromString(text, result));
        EXPECT_FALSE(result.ok());
        EXPECT_NE(std::string(result.what()), "");
        EXPECT_TRUE(w.isNull());
    }
    lx::Result result;
    JsonValue ok;
    EXPECT_TRUE(ok.fromString("[]", result));
    EXPECT_TRUE(result.ok());
    // The throwing result is shared, so the failures above must not have left an error in it for
    // later callers.
    EXPECT_TRUE(lx::Result::s_throwingResult.ok());
}

// A string is parsed to its end: a NUL byte ends no text, and JSON has none outside strings
// (inside them it must be escaped).
TEST(JsonValue, NulBytesInAStringAreRefused)
{
    using namespace std::string_literals;
    // The s suffix builds each text with its full length, so the bytes after a NUL reach the
    // parser. A plain literal would be cut at the first NUL.
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    } cases[] = {
        {"number then garbage", "123\0garbage"s, false},
        {"object then nul", "{}\0"s, false},
        {"nul alone", "\0"s, false},
        {"nul before the value", "\0[1]"s, false},
        {"nul between members", "{\"a\":1,\0\"b\":2}"s, false},
        {"raw nul in a string", "[\"a\0b\"]"s, false},
        {"escaped nul in a string", "[\"a\\u0000b\"]"s, true},
        {"number", "123"s, true},
        {"object", "{\"a\":[1,2]}"s, true},
        {"blanks around", " [true] \n"s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lx::Result result;
        JsonValue v = parse(R"({"old":1})");
        EXPECT_EQ(v.fromString(c.text, result), c.parses);
        EXPECT_EQ(result.ok(), c.parses);
        // Refusal has to look the same in both modes: the value is reset to null with a recorded
        // error, or an exception is thrown.
        if (!c.parses) {
            EXPECT_TRUE(v.isNull());
            EXPECT_THROW(JsonValue().fromString(c.text, lx::Result::s_throwingResult), std::exception);
        }
    }
    lx::Result result;
    JsonValue v;
    EXPECT_FALSE(v.fromString("123\0garbage"s, result));
    // The offset counts bytes from 0: "123" takes 0 to 2, so the NUL is at 3.
    EXPECT_EQ(std::string(result.what()), "JSON parse error: NUL byte at offset 3");
    ASSERT_TRUE(v.fromString("[\"a\\u0000b\"]"s, result));
    // The escape decodes to a real NUL byte, and str() returns the three bytes with their length,
    // where a C string would end after "a".
    EXPECT_EQ(v[0].str(), "a\0b"s);

    // a C string ends at its terminator
    ASSERT_TRUE(v.fromString("123\0garbage", result));
    EXPECT_EQ(v.toString(false), "123");
}

// Outside text (HTTP bodies, manifests) must not exhaust the stack by its nesting.
TEST(JsonValue, DeepNestingIsRefusedNotACrash)
{
    const auto nested = [](std::size_t depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    lx::Result result;
    JsonValue v;
    // At 200000 levels a parser that recursed without a limit would run out of stack, so the depth
    // must be checked while the text is read. The brackets here are balanced, so the nesting alone
    // is the reason for refusal.
    EXPECT_FALSE(v.fromString(nested(200000, '[', ']'), result));
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(v.isNull());
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    objects += "1" + std::string(100000, '}');
    // Objects count toward the limit as arrays do.
    EXPECT_THROW(v.fromString(objects, lx::Result::s_throwingResult), std::exception);

    // brackets inside strings do not count; ordinary depths still parse
    EXPECT_TRUE(v.fromString("[\"" + std::string(100000, '[') + "\\\"[\"]", result));
    // The string holds 100000 brackets, one quote and one more bracket, 100002 characters. The
    // escaped quote must not be taken for the end of the string, or the bracket after it would
    // count as nesting.
    EXPECT_EQ(v[0].str().size(), 100002u);
    EXPECT_TRUE(v.fromString(nested(500, '[', ']'), result));
    EXPECT_TRUE(result.ok());
}

TEST(JsonValue, FromFile)
{
    const std::string path = ::testing::TempDir() + "lx_json_test.json";
    {
        // The inner scope closes the stream, which flushes the text to disk before the file is
        // read.
        std::ofstream out(path);
        out << R"({"k":[1,2]})";
    }
    lx::Result result;
    JsonValue v;
    EXPECT_TRUE(v.fromFile(path, result));
    EXPECT_EQ(v["k"][1].integer(), 2);
    std::remove(path.c_str());
    // The file has just been removed, so this read fails and has to be recorded in the result,
    // which held a success until now.
    EXPECT_FALSE(v.fromFile(path, result));
    EXPECT_FALSE(result.ok());
}

// A write that needs another kind of container discards the old content: the number 3 is gone once
// a member is set, and the member is gone once an element is appended.
TEST(JsonValue, WriteReplacesNonContainers)
{
    JsonValue v(3);
    v["a"] = 1;  // a number becomes an object
    EXPECT_EQ(v.toString(false), R"({"a":1})");
    v.push_back(JsonValue(2));  // an object becomes an array
    EXPECT_EQ(v.toString(false), "[2]");
    JsonValue s("quote\" and \\ and \n");
    // Quote, backslash and line feed must survive being escaped by the writer and decoded by the
    // parser.
    EXPECT_EQ(parse(s.toString(false).c_str()).str(), "quote\" and \\ and \n");
}

namespace {

std::string memberName(int i) { return "member" + std::to_string(i); }

// {"member0":0,"member1":1,…}
std::string manyMembersText(int count)
{
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += (i ? ",\"" : "\"") + memberName(i) + "\":" + std::to_string(i);
    return text + "}";
}

// Checks that object holds member<i> = i for each i in order, each found by name.
void expectMembersInOrder(const JsonValue& object, const std::vector<int>& numbers)
{
    // A failed ASSERT leaves this helper alone, not the calling test, which goes on to its next
    // step with the failure recorded.
    ASSERT_EQ(object.size(), numbers.size());
    std::size_t position = 0;
    // Walking the object checks the order; the loop after it looks up each name, so a lookup
    // structure that disagrees with the stored order is noticed.
    for (auto it = object.beginObject(); it != object.endObject(); ++it, ++position) {
        ASSERT_EQ(it->first, memberName(numbers[position]));
        ASSERT_EQ(it->second.integer(), numbers[position]);
    }
    EXPECT_EQ(position, numbers.size());
    for (int i : numbers) {
        ASSERT_TRUE(object.has(memberName(i).c_str())) << i;
        ASSERT_EQ(object[memberName(i)].integer(), i);
    }
}

}  // namespace

// With 40000 members a linear search for each name would be very slow, and lookup has to stay
// correct through parsing, building, erasing, adding again and copying.
TEST(JsonValue, ManyMembersAreFoundInOrder)
{
    constexpr int kCount = 40000;
    const std::string text = manyMembersText(kCount);
    JsonValue parsed = parse(text.c_str());
    std::vector<int> numbers;
    for (int i = 0; i < kCount; ++i) numbers.push_back(i);
    expectMembersInOrder(parsed, numbers);
    // The names tried here are near misses: one number past the last member, and the prefix that
    // the existing names share.
    EXPECT_FALSE(parsed.has("member40000"));
    // The cast selects the const lookup; the non-const one would add a member called "member" and
    // spoil the comparison below.
    EXPECT_TRUE(static_cast<const JsonValue&>(parsed)["member"].isNull());
    EXPECT_EQ(parsed.toString(false), text);

    JsonValue built;
    for (int i = 0; i < kCount; ++i) built[memberName(i)] = i;
    EXPECT_EQ(built, parsed);
    // Erases 39999, 39002 and so on down to 119, 41 members spread over the whole object. Erasing
    // from the middle shifts the positions of the later members, so their lookups must still lead
    // to the right ones.
    for (int i = kCount - 1; i >= 0; i -= 997) EXPECT_TRUE(built.erase(memberName(i).c_str()));
    // The same rule applied to the expected numbers: 39999 - i divisible by 997 marks an erased
    // member.
    numbers.erase(std::remove_if(numbers.begin(), numbers.end(), [](int i) { return (kCount - 1 - i) % 997 == 0; }),
                  numbers.end());
    expectMembersInOrder(built, numbers);
    EXPECT_FALSE(built.has(memberName(kCount - 1).c_str()));
    built[memberName(kCount - 1)] = kCount - 1;  // an erased name comes back at the end
    numbers.push_back(kCount - 1);
    expectMembersInOrder(built, numbers);

    // A copy needs a lookup structure of its own that refers to its own members, so order and
    // lookup are checked again on it.
    const JsonValue copy = built;
    expectMembersInOrder(copy, numbers);
}

// On a repeated name the last value wins but the member keeps the position of its first
// appearance: a, b, a with 1, 2, 3 gives a = 3, then b = 2.
TEST(JsonValue, LaterDuplicateNamesReplaceTheValueInTheFirstPlace)
{
    // enough members for a large object, then repeats of some of them
    std::string many = "{", manyKept = "{";
    for (int i = 0; i < 20; ++i) {
        const std::string name = "\"" + memberName(i) + "\":";
        many += name + std::to_string(i) + ",";
        // manyKept already holds the final values of members 0, 3 and 19 at their first positions,
        // which is what the parser must arrive at after the repeats.
        manyKept += name + (i == 0 ? "[0]" : i == 3 ? "\"again\"" : i == 19 ? "null" : std::to_string(i)) + ",";
    }
    // The repeats come in a different order from the originals, with the new name "last" between
    // them, so the parser must match by name and not by position.
    many += R"("member3":"again","member19":null,"last":1,"member0":[0]})";
    manyKept += R"("last":1})";
    struct Case {
        const char* name;
        std::string text, kept;
    } cases[] = {
        {"few", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        {"container replaced", R"({"a":[1,2],"b":0,"a":{"x":1},"a":[]})", R"({"a":[],"b":0})"},
        {"empty name", R"({"":1,"":2})", R"({"":2})"},
        {"many", many, manyKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonValue v = parse(c.text.c_str());
        EXPECT_EQ(v.toString(false), c.kept);
        // Comparing with a value parsed from clean text shows that the replaced members leave no
        // trace in equality either.
        EXPECT_EQ(v, parse(c.kept.c_str()));
    }
    JsonValue parsed = parse(many.c_str());
    // 20 numbered members and "last" make 21; the three repeats add none.
    EXPECT_EQ(parsed.size(), 21u);
    EXPECT_STREQ(parsed["member3"].string(), "again");
    EXPECT_TRUE(parsed.has("member19"));
    // member19 holds null, which is a present member and not an absent one, so assigning to it
    // must reuse its place.
    parsed["member19"] = 19;  // no second member of that name
    EXPECT_EQ(parsed.size(), 21u);
}

// Parsed containers may be stored differently from built ones, so references into them are tested
// separately: both are taken before 1000 additions and written through afterwards.
TEST(JsonValue, ReferencesIntoParsedValuesSurviveAppends)
{
    JsonValue v = parse(("{\"list\":[1,2,3],\"many\":" + manyMembersText(30) + "}").c_str());
    JsonValue& first = v["list"][0];
    JsonValue& member = v["many"]["member7"];
    for (int i = 0; i < 1000; ++i) {
        v["list"].push_back(JsonValue(i));
        v["many"][("added" + std::to_string(i)).c_str()] = i;
    }
    first = "first";
    member = "seventh";
    EXPECT_STREQ(v["list"][0].string(), "first");
    // Three parsed elements come first, so the value 999 lands at index 3 + 999 = 1002.
    EXPECT_EQ(v["list"][1002].integer(), 999);
    EXPECT_STREQ(v["many"]["member7"].string(), "seventh");
    EXPECT_EQ(v["many"]["added999"].integer(), 999);
    EXPECT_EQ(v["many"].size(), 1030u);
    // Shrinking drops elements from the end and leaves the first two, including the one changed
    // through the reference.
    v["list"].resize(2);
    EXPECT_EQ(v["list"].toString(false), R"(["first",2])");
}

TEST(JsonValue, NestingUpToTheLimitParses)
{
    // levels of {"a":[{"a":[…]}]}, the innermost empty
    const auto mixed = [](int levels) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += i % 2 ? "[" : "{\"a\":";
            // Each closing bracket goes in front of the earlier ones, so the closers mirror the
            // openers: two levels open as {"a":[ and close as ]}.
            close.insert(0, i % 2 ? "]" : "}");
        }
        if (levels % 2) open += "[]";  // the innermost object needs a value
        return open + close;
    };
    lx::Result result;
    JsonValue v;
    ASSERT_TRUE(v.fromString(std::string(512, '[') + std::string(512, ']'), result));
    // Counting starts at 1 for the outermost array, and each array that has an element adds one,
    // so reaching the empty innermost array gives 512.
    int depth = 1;
    for (const JsonValue* level = &v; level->size() > 0; level = &(*level)[0]) {
        ASSERT_EQ(level->size(), 1u);
        ++depth;
    }
    EXPECT_EQ(depth, 512);

    std::string siblings = "[";
    // The limit applies to containers open at the same time. These 100 siblings open 51000
    // containers in total, so a counter that failed to go down at each closing bracket would
    // refuse the text.
    for (int i = 0; i < 100; ++i) siblings += (i ? "," : "") + mixed(510);  // 510 + "[]" + the outer array
    ASSERT_TRUE(v.fromString(siblings + "]", result)) << result.what();
    EXPECT_EQ(v.size(), 100u);
    EXPECT_EQ(parse(v.toString(true).c_str()), v);

    // One level more than the array accepted above, which pins the limit at exactly 512.
    EXPECT_FALSE(v.fromString(std::string(513, '[') + std::string(513, ']'), result));
    EXPECT_EQ(std::string(result.what()), "JSON parse error: nested deeper than 512 levels");
    // The outer array brings the 512 mixed levels to 513, so arrays and objects must share one
    // count.
    EXPECT_FALSE(v.fromString("[" + mixed(512) + "]", result));
}

// The full messages are compared, so a change in wording, prefix or position breaks this test.
// Columns count from 1: in {"a":} the closing brace is the sixth character. The number overflow
// message quotes the number but gives no position.
TEST(JsonValue, ParseErrorsSayWhereAndWhat)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"({"a":})", "JSON parse error: [json.exception.parse_error.101] parse error at line 1, column 6: syntax "
                      "error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
        {"[1e400]", "JSON parse error: [json.exception.out_of_range.406] number overflow parsing '1e400'"},
        {"[1]x", "JSON parse error: [json.exception.parse_error.101] parse error at line 1, column 4: syntax error "
                 "while parsing value - invalid literal; last read: '1]x'; expected end of input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        lx::Result result;
        JsonValue v;
        EXPECT_FALSE(v.fromString(c.text, result));
        EXPECT_EQ(std::string(result.what()), c.expected);
    }
}

// Whole values keep ".0" so that they read back as doubles and not as integers. The plain form is
// used for 0.0001 and for 123456789012345.0, and the exponent form from 1e-05 downward and 1e+15
// upward. Infinity has no JSON spelling and becomes null.
TEST(JsonValue, DoublesAreWrittenShortestAndReadBackExactly)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"}, {-0.0, "-0.0"}, {100.0, "100.0"}, {2.5, "2.5"}, {0.1, "0.1"}, {1.0 / 3, "0.3333333333333333"},
        {0.0001, "0.0001"}, {1e-5, "1e-05"}, {123456789012345.0, "123456789012345.0"}, {1e15, "1e+15"},
        {1234567890123456.0, "1.234567890123456e+15"}, {1e23, "1e+23"}, {8.41e21, "8.41e+21"}, {1e300, "1e+300"},
        {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"}, {-1.5e-10, "-1.5e-10"},
        {INFINITY, "null"}, {-INFINITY, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonValue(c.value).toString(false), c.text);
    }

    // any double: reads back bit for bit, and one digit fewer would not
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns reach the whole range of exponents, including very small numbers,
        // where uniformly drawn values would cluster at large ones. Patterns that are NaN or
        // infinite are skipped, as those are written as null.
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        const std::string text = JsonValue(value).toString(false);
        SCOPED_TRACE(text);
        const double back = parse(("[" + text + "]").c_str())[0].number();
        // Comparing bytes is stricter than ==, which would accept 0.0 for -0.0.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0);
        std::string digits;  // significant ones
        for (char ch : text.substr(0, text.find('e')))
            if (ch >= '0' && ch <= '9' && (ch != '0' || !digits.empty())) digits += ch;
        // Trailing zeros carry no precision: 120.0 gives the digits 1200, of which 12 remain.
        // Leading zeros were already skipped in the loop.
        digits.erase(digits.find_last_not_of('0') + 1);
        if (digits.size() > 1) {
            char shorter[40];
            // The %e conversion prints one digit before the point, so a precision of size - 2
            // gives size - 1 digits. For 2.5 the digits are 25, the precision is 0, and the
            // one-digit result no longer reads back as 2.5.
            std::snprintf(shorter, sizeof shorter, "%.*e", static_cast<int>(digits.size()) - 2, value);
            ASSERT_NE(std::strtod(shorter, nullptr), value) << shorter;
        }
    }
}

// A sequence that starts well but is cut short becomes one U+FFFD, so \xE2\x82 before "(" gives a
// single one and the "(" is kept. Bytes that cannot belong to a valid sequence are replaced one by
// one: the surrogate \xED\xA0\x80 gives three. The output is thus valid UTF-8 whatever the input
// was.
TEST(JsonValue, StringsAreEscapedAndIllFormedUtf8Replaced)
{
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        const char* name;
        std::string text, written;
    } cases[] = {
        {"escapes", "q\" b\\ \b\f\n\r\t", R"(q\" b\\ \b\f\n\r\t)"},
        {"other controls", std::string("\x01\x1f\x7f/", 4), "\\u0001\\u001f\x7f/"},
        {"nul", std::string("a\0b", 3), "a\\u0000b"},
        {"well formed", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"lone continuation", "\x80", r},
        {"cut at the end", "a\xC3", "a" + r},
        {"cut by an ASCII byte", "\xE2\x82(", r + "("},
        {"cut four-byte", "\xF0\x9F\x98", r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"overlong", "\xC0\xAF", r + r},
        {"overlong three-byte", "\xE0\x80\xAF", r + r + r},
        {"never in UTF-8", "ok\xFF\xFEok", "ok" + r + r + "ok"},
        {"after a good one", "\xC3\xA9\xE9", "\xC3\xA9" + r},
        {"broken twice", "\xE2(\xA1", r + "(" + r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonValue(c.text).toString(false), "\"" + c.written + "\"");
        if (c.text.find('\0') == std::string::npos) {  // names are C strings
            // Member names go through the same escaping and replacement as string values.
            JsonValue object;
            object[c.text] = 1;
            EXPECT_EQ(object.toString(false), "{\"" + c.written + "\":1}");
        }
    }
    EXPECT_EQ(parse(R"(["\u00e9\ud83d\ude00\u0000"])")[0].str(), std::string("\xC3\xA9\xF0\x9F\x98\x80\0", 7));
}
