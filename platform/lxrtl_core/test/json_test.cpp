#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "lx/json.h"

using lx::JsonValue;

namespace {

JsonValue parse(const char* text)
{
    JsonValue v;
    v.fromString(text, lx::Result::s_throwingResult);
    return v;
}

}  // namespace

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

TEST(JsonValue, RoundTripKeepsMemberOrderAndTypes)
{
    const char* text = R"({"b":{"y":1,"x":[1,2.5,null,true,"s"]},"a":-3,"c":18446744073709551615,"d":1e+300})";
    JsonValue v = parse(text);
    EXPECT_EQ(v.toString(false), text);
    EXPECT_TRUE(v["a"].isInteger());
    EXPECT_EQ(v["a"].integer(), -3);
    EXPECT_TRUE(v["c"].isInteger());
    EXPECT_EQ(v["c"].uinteger(), 18446744073709551615ull);
    EXPECT_EQ(v["d"].number(), 1e300);
    JsonValue back = parse(v.toString(true).c_str());
    EXPECT_EQ(back, v);
}

TEST(JsonValue, ConstLookupsOfAbsentMembersAnswerSharedNull)
{
    const JsonValue v = parse(R"({"a":{"b":1},"arr":[1]})");
    EXPECT_TRUE(v["missing"].isNull());
    EXPECT_TRUE(v["missing"]["deeper"][3].isNull());
    EXPECT_TRUE(v.find("missing").isNull());
    EXPECT_TRUE(v["a"]["b"][0].isNull());  // index on a number
    EXPECT_TRUE(v["arr"][1].isNull());      // past the end
    EXPECT_TRUE(v["arr"][-1].isNull());
    EXPECT_EQ(&v["missing"], &JsonValue::null());
    EXPECT_EQ(v["arr"].size(), 1u);
    EXPECT_EQ(v["a"]["b"].size(), 0u);  // not an array
    EXPECT_FALSE(v.has("missing"));      // lookups created nothing
}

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
    EXPECT_STREQ(v["n"].string(), "");
    EXPECT_EQ(v["s"].number(), 0.0);
}

TEST(JsonValue, IntegerReadsSaturate)
{
    const JsonValue v = parse(R"([1e30,-1e30,3.9,-3.9])");
    EXPECT_EQ(v[0].integer(), INT64_MAX);
    EXPECT_EQ(v[1].integer(), INT64_MIN);
    EXPECT_EQ(v[2].integer(), 3);
    EXPECT_EQ(v[3].integer(), -3);
    JsonValue nan(std::nan(""));
    EXPECT_EQ(nan.integer(), 0);
    EXPECT_EQ(nan.toString(false), "null");
}

TEST(JsonValue, ArraysResizeIndexAndGrow)
{
    JsonValue v;
    v.resize(3);
    EXPECT_TRUE(v.isArray());
    EXPECT_EQ(v.toString(false), "[null,null,null]");
    v[1] = 5;
    v[4] = "e";  // grows with nulls
    EXPECT_EQ(v.toString(false), R"([null,5,null,null,"e"])");
    JsonValue& first = v[0];
    for (int i = 0; i < 100; ++i) v.push_back(JsonValue(i));
    first = true;  // references survive appends
    EXPECT_TRUE(v[0].boolean());
    v.push_back(v[1]);  // appending an element of the same array
    EXPECT_EQ(v[v.size() - 1].integer(), 5);
}

TEST(JsonValue, MemberReferencesSurviveNewMembersAndSelfAssignment)
{
    JsonValue v;
    JsonValue& a = v["a"];
    for (int i = 0; i < 50; ++i) v[("k" + std::to_string(i)).c_str()] = i;
    a = "kept";
    EXPECT_STREQ(v["a"].string(), "kept");
    v["nested"]["x"] = 1;
    v = v["nested"];  // assigning a member to its parent
    EXPECT_EQ(v.toString(false), R"({"x":1})");
}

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
    const JsonValue notObject(3);
    EXPECT_TRUE(notObject.beginObject() == notObject.endObject());
}

TEST(JsonValue, MalformedInputThrowsOrReports)
{
    const char* bad[] = {"", "{", "{\"a\":}", "[1,2", "nul", "{\"a\":1}x", "\"unterminated"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        JsonValue v;
        EXPECT_THROW(v.fromString(text, lx::Result::s_throwingResult), std::exception);
        lx::Result result;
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
    EXPECT_TRUE(lx::Result::s_throwingResult.ok());
}

// Outside text (HTTP bodies, manifests) must not exhaust the stack by its nesting.
TEST(JsonValue, DeepNestingIsRefusedNotACrash)
{
    const auto nested = [](std::size_t depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    lx::Result result;
    JsonValue v;
    EXPECT_FALSE(v.fromString(nested(200000, '[', ']'), result));
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(v.isNull());
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    objects += "1" + std::string(100000, '}');
    EXPECT_THROW(v.fromString(objects, lx::Result::s_throwingResult), std::exception);

    // brackets inside strings do not count; ordinary depths still parse
    EXPECT_TRUE(v.fromString("[\"" + std::string(100000, '[') + "\\\"[\"]", result));
    EXPECT_EQ(v[0].str().size(), 100002u);
    EXPECT_TRUE(v.fromString(nested(500, '[', ']'), result));
    EXPECT_TRUE(result.ok());
}

TEST(JsonValue, FromFile)
{
    const std::string path = ::testing::TempDir() + "lx_json_test.json";
    {
        std::ofstream out(path);
        out << R"({"k":[1,2]})";
    }
    lx::Result result;
    JsonValue v;
    EXPECT_TRUE(v.fromFile(path, result));
    EXPECT_EQ(v["k"][1].integer(), 2);
    std::remove(path.c_str());
    EXPECT_FALSE(v.fromFile(path, result));
    EXPECT_FALSE(result.ok());
}

TEST(JsonValue, WriteReplacesNonContainers)
{
    JsonValue v(3);
    v["a"] = 1;  // a number becomes an object
    EXPECT_EQ(v.toString(false), R"({"a":1})");
    v.push_back(JsonValue(2));  // an object becomes an array
    EXPECT_EQ(v.toString(false), "[2]");
    JsonValue s("quote\" and \\ and \n");
    EXPECT_EQ(parse(s.toString(false).c_str()).str(), "quote\" and \\ and \n");
}
