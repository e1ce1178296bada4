/*
 * Checks how a chart and its sample series are read from JSON and written back. The read cases
 * mostly put stale data into a record, read a document over it with readError, expect an empty
 * message for success, and then look for anything left over. The write cases pin the key order and
 * the form of empty members. The last case joins both directions: text to record, record to text,
 * and that text into a second record.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "tfw/chart.h"

using tfw_test::keysOf;
using tfw_test::parse;
using tfw_test::readError;

TEST(SamplesRecord, NullElementsReadAsMinusOne)
{
    tfw::Samples s;
    s.setName("old");
    // The document has no name, so "old" must be gone after the read, while the null between the
    // two numbers keeps its place as -1.
    ASSERT_EQ(readError(s, R"({"values": [1, null, 2.5]})"), "");
    EXPECT_EQ(s.name(), "");
    EXPECT_EQ(s.values(), (std::vector<double>{1, -1, 2.5}));
}

TEST(SamplesRecord, ValuesThatAreNoArrayTakeTheJsonCount)
{
    // a missing, null or scalar member counts no elements
    for (const char* json : {R"({"name": "n"})", R"({"values": null})", R"({"values": 4})", R"({"values": "abc"})"}) {
        tfw::Samples s;
        // Three stale elements tell an emptied list from one that was left alone.
        s.values() = {1, 2, 3};
        ASSERT_EQ(readError(s, json), "") << json;
        EXPECT_TRUE(s.values().empty()) << json;
    }
}

TEST(SamplesRecord, WritesNameThenValues)
{
    tfw::Samples s;
    s.setName("delta time");
    s.values() = {12.5, -1};
    const lx::JsonValue json = s.toJsonValue();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"name", "values"}));
    EXPECT_EQ(json, parse(R"({"name": "delta time", "values": [12.5, -1]})"));
    EXPECT_EQ(tfw::Samples().toJsonString(false), R"({"name":"","values":[]})");
}

TEST(ChartRecord, DefaultWritesAllFiveMembers)
{
    // Comparing the exact text pins the key order and shows that the nested domain object is
    // written even when nothing was set in it.
    EXPECT_EQ(tfw::Chart().toJsonString(false),
              R"({"chart_id":"","domain_axis":"","sample_axis":"","domain":{"name":"","values":[]},"values":[]})");
}

TEST(ChartRecord, ReadReplacesEverythingItHeld)
{
    tfw::Chart c;
    c.setChartId("old");
    c.setSampleAxis("old axis");
    c.domain().setName("old domain");
    c.domain().values() = {1, 2};
    // Five series are held and the document brings two, so the read has to shrink the list as well
    // as overwrite it.
    c.values().resize(5);
    c.values()[4].setName("fifth");
    ASSERT_EQ(readError(c, R"({"domain_axis": "t", "values": [{"name": "a", "values": [1]}, {"values": [2, 3]}]})"), "");
    EXPECT_EQ(c.chartId(), "");
    EXPECT_EQ(c.domainAxis(), "t");
    EXPECT_EQ(c.sampleAxis(), "");
    // no "domain" member: the domain series is read from the missing value
    EXPECT_EQ(c.domain().name(), "");
    EXPECT_TRUE(c.domain().values().empty());
    ASSERT_EQ(c.values().size(), 2u);
    EXPECT_EQ(c.values()[0].name(), "a");
    EXPECT_EQ(c.values()[0].values(), std::vector<double>{1});
    EXPECT_EQ(c.values()[1].name(), "");
    EXPECT_EQ(c.values()[1].values(), (std::vector<double>{2, 3}));
}

TEST(ChartRecord, ComputeTimeChartKeepsItsFormThroughText)
{
    const char* text = R"json({"chart_id": "compute time (msecs)", "domain_axis": "iteration", "sample_axis": "milliseconds",
        "domain": {"name": "iteration", "values": [0, 1, 2]},
        "values": [{"name": "delta time", "values": [12.5, 12.1, 12.3]}]})json";
    tfw::Chart c;
    ASSERT_EQ(readError(c, text), "");
    EXPECT_EQ(c.toJsonValue(), parse(text));  // same members, same order

    tfw::Chart back;
    ASSERT_EQ(readError(back, c.toJsonString(false)), "");
    EXPECT_EQ(back.chartId(), "compute time (msecs)");
    EXPECT_EQ(back.domainAxis(), "iteration");
    EXPECT_EQ(back.sampleAxis(), "milliseconds");
    EXPECT_EQ(back.domain().name(), "iteration");
    EXPECT_EQ(back.domain().values(), (std::vector<double>{0, 1, 2}));
    ASSERT_EQ(back.values().size(), 1u);
    EXPECT_EQ(back.values()[0].name(), "delta time");
    // 12.1 and 12.3 have no exact binary form, so this exact comparison also needs the writer to
    // print enough digits to give the same doubles back.
    EXPECT_EQ(back.values()[0].values(), (std::vector<double>{12.5, 12.1, 12.3}));
}
