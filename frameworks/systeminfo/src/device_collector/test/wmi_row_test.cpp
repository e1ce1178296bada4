/*
 * Checks how values are taken out of a WMI row, which maps property names to values of several
 * kinds. The typed readers return whether they could read the named value, and the tests hold them
 * to leaving the output alone when they could not. The last test covers turning a whole row into a
 * map of texts. Rows are built in place, so no WMI service is needed.
 */
#include "sysinf/wmi_row.h"

#include <gtest/gtest.h>

namespace sysinf {
namespace {

TEST(WmiRow, UInt32ReaderAcceptsOnlyUnsigned32BitValues)
{
    const WmiRow row{{"Unsigned", std::uint32_t{7}}, {"Signed", std::int32_t{7}}, {"Text", std::string("7")},
                     {"Wide", std::uint64_t{7}}, {"Null", std::monostate{}}};
    std::uint32_t value = 99;
    EXPECT_TRUE(wmiGetUInt32(row, "Unsigned", value));
    EXPECT_EQ(7u, value);
    // "Missing" is not in the row, so an absent name is held to the same result as a value of
    // another kind. The output is set back to 99 before each call to show that a refusing reader
    // did not write to it.
    for (const char* name : {"Signed", "Text", "Wide", "Null", "Missing"}) {
        value = 99;
        EXPECT_FALSE(wmiGetUInt32(row, name, value)) << name;
        EXPECT_EQ(99u, value) << name;
    }
}

TEST(WmiRow, Int64ReaderTakesDecimalTextsIn32BitRangeAndUnsigned64BitValues)
{
    struct Case {
        WmiValue value;
        bool read;
        std::int64_t expected;
    } cases[] = {
        {std::string("4200"), true, 4200},
        {std::string("  -17mV"), true, -17},
        {std::string("8589934592"), true, 2147483647},  // 32-bit atol saturates
        {std::string("abc"), true, 0},
        {std::uint64_t{8589934592ull}, true, 8589934592ll},
        {std::uint32_t{5}, false, -1},
        {std::monostate{}, false, -1},
    };
    for (const Case& c : cases) {
        // No accepted case yields -1, so an expected -1 means the output was left untouched.
        std::int64_t out = -1;
        EXPECT_EQ(c.read, wmiGetInt64(WmiRow{{"V", c.value}}, "V", out));
        EXPECT_EQ(c.expected, out);
    }
}

TEST(WmiRow, StringReaderLeavesOutputForOtherKinds)
{
    std::string out = "kept";
    EXPECT_FALSE(wmiGetString(WmiRow{{"V", std::uint32_t{1}}}, "V", out));
    EXPECT_EQ("kept", out);
    EXPECT_TRUE(wmiGetString(WmiRow{{"V", std::string("text")}}, "V", out));
    EXPECT_EQ("text", out);
}

TEST(WmiRow, RowToMapDropsSystemPropertiesSystemNameAndNulls)
{
    const WmiRow row{{"__CLASS", std::string("Win32_Processor")}, {"__PATH", std::string("x")},
                     {"SystemName", std::string("HOST")}, {"Name", std::string("CPU name")},
                     {"NumberOfCores", std::uint32_t{8}}, {"CurrentVoltage", std::int32_t{-1}},
                     {"PowerManagementSupported", false}, {"Size", std::uint64_t{1ull << 40}},
                     {"ProcessorId", std::monostate{}}};
    // A false value is kept as the text "False", while the null ProcessorId gets no entry at all.
    const AttributeMap expected{{"CurrentVoltage", "-1"}, {"Name", "CPU name"}, {"NumberOfCores", "8"},
                                {"PowerManagementSupported", "False"}, {"Size", "1099511627776"}};
    EXPECT_EQ(expected, wmiRowToMap(row));
}

}  // namespace
}  // namespace sysinf
