/*
 * Checks the row records for sessions, configurations, languages and system attributes, partly by
 * direct calls and partly through a OneRow cursor that finds columns by name. The expected name
 * lists also pin the column order, on which reads by index such as cell(0) depend. Session titles
 * depend on the local time zone, so that test swaps the process-wide TZ variable through a scoped
 * guard.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "cursors/configuration.h"
#include "cursors/language.h"
#include "cursors/session.h"
#include "cursors/system_info_item.h"
#include "row_reading.h"

using namespace bsvc;
using namespace cursor_test;

namespace {

// Sets TZ for one test and restores it afterwards.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        // The old value is copied into old_ before setenv runs, because the pointer from getenv
        // may no longer be valid after the variable changes.
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again, so that later local time conversions use the new
        // zone.
        tzset();
    }
    // Guards in one scope are destroyed in reverse order, so each one puts back what it found and
    // the last one restores the value from before the test.
    ~TimeZone()
    {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Kept apart from old_ because an unset TZ and an empty TZ mean different things and must be
    // restored differently.
    bool hadOld_ = false;
    std::string old_;
};

// The id doubles as the start time in milliseconds since the epoch, from which the title is built.
Session session(long long id)
{
    Session s;
    s.id = id;
    s.configurationName = "NVIDIA: GeForce";
    s.isFinished = true;
    return s;
}

TEST(Session, Columns)
{
    EXPECT_EQ(columnNames<Session>(), (std::vector<std::string>{"_id", "title", "configuration"}));
    OneRow<Session> row(session(1700000000123LL));
    // The value does not fit in 32 bits, so it also shows that ids pass through the cursor at full
    // width.
    EXPECT_EQ(row.integer("_id"), 1700000000123LL);
    EXPECT_EQ(row.text("configuration"), "NVIDIA: GeForce");
    EXPECT_TRUE(row.cursor().isNull(3));
}

TEST(Session, TitleIsTheLocalStartSecond)
{
    TimeZone utc("UTC0");
    // 1700000000 s is 2023-11-14 22:13:20 UTC; the milliseconds are dropped
    EXPECT_EQ(session(1700000000000LL).title(), "2023-11-14 22:13:20");
    EXPECT_EQ(session(1700000000999LL).title(), "2023-11-14 22:13:20");
    EXPECT_EQ(session(0).title(), "1970-01-01 00:00:00");
    // POSIX zone strings count hours west of UTC as positive, so "XYZ-2" lies two hours east and
    // 22:13:20 becomes 00:13:20 on the next day.
    TimeZone plusTwo("XYZ-2");
    EXPECT_EQ(session(1700000000000LL).title(), "2023-11-15 00:13:20");
}

TEST(Session, PseudoSessionIsBestResults)
{
    // The id -1 is not read as a time but selects a fixed title.
    OneRow<Session> row(session(-1));
    EXPECT_EQ(row.text("title"), "BestResults");
}

// A checked configuration with three APIs. It leaves the enabled flag and the error at their
// defaults, so tests set those themselves.
Configuration gpu()
{
    Configuration c;
    c.setName("NVIDIA: GeForce RTX");
    c.setType("GPU");
    c.setApis({tfw::ApiDefinition(tfw::ApiDefinition::GL, 4, 6), tfw::ApiDefinition(tfw::ApiDefinition::CL, 3, 0),
               tfw::ApiDefinition(tfw::ApiDefinition::CUDA, 8, 6)});
    c.setId(2);
    c.setChecked(true);
    return c;
}

TEST(Configuration, Defaults)
{
    Configuration c;
    EXPECT_TRUE(c.isEnabled());
    EXPECT_FALSE(c.isChecked());
    EXPECT_FALSE(c.id().has_value());
    EXPECT_EQ(c.apiTypeMask(), 0);
    // An absent id still gives an integer cell, with -1 in place of the id.
    EXPECT_EQ(c.cell(0).integer, -1);
    // The icon is this prefix plus the type in lower case, so "dGPU" gives "asset:/config_dgpu"
    // and an empty type leaves the bare prefix.
    EXPECT_EQ(c.icon(), "asset:/config_");
}

TEST(Configuration, Columns)
{
    EXPECT_EQ(columnNames<Configuration>(), (std::vector<std::string>{"_id", "title", "icon", "type", "error",
                                                                      "isEnabled", "isChecked", "api"}));
    Configuration c = gpu();
    c.setError("STATUS_OCL10");
    c.setEnabled(false);
    OneRow<Configuration> row(c);
    EXPECT_EQ(row.integer("_id"), 2);
    EXPECT_EQ(row.text("title"), "NVIDIA: GeForce RTX");
    EXPECT_EQ(row.text("icon"), "asset:/config_gpu");
    EXPECT_EQ(row.text("type"), "GPU");
    EXPECT_EQ(row.text("error"), "STATUS_OCL10");
    EXPECT_EQ(row.integer("isEnabled"), 0);
    EXPECT_EQ(row.integer("isChecked"), 1);
    EXPECT_EQ(row.text("api"), "GL|CL|CUDA");
    EXPECT_TRUE(row.cursor().isNull(8));
}

TEST(Configuration, MaskAndIconOfOpenClKinds)
{
    Configuration c = gpu();
    // Each API adds its own bit, here 1 + 16 + 64 = 81. The version plays no part: CL 3.0 here and
    // CL 1.2 below both give 16.
    EXPECT_EQ(c.apiTypeMask(), 1 | 16 | 64);
    c.setType("dGPU");
    EXPECT_EQ(c.icon(), "asset:/config_dgpu");
    // Replaces the earlier list instead of adding to it, so the names and bits of the other two
    // APIs disappear.
    c.setApis({tfw::ApiDefinition(tfw::ApiDefinition::CL, 1, 2)});
    EXPECT_EQ(c.apiNames(), "CL");
    EXPECT_EQ(c.apiTypeMask(), 16);
}

TEST(Language, OneColumnAnsweredForEveryIndex)
{
    EXPECT_EQ(Language::columnCount(), 1);
    OneRow<Language> row(Language{"pt-BR"});
    // This record ignores the column index, so even -1 and 7 answer with the title where other
    // records give a Null cell.
    for (int column : {-1, 0, 1, 7}) {
        EXPECT_STREQ(row.cursor().getColumnName(column), "title");
        EXPECT_EQ(row.cursor().getType(column), Variant::String);
    }
    EXPECT_EQ(row.text("title"), "pt-BR");
}

TEST(SystemInfoAttribute, ColumnsKeepTheValueType)
{
    EXPECT_EQ(columnNames<SystemInfoAttribute>(), (std::vector<std::string>{"_id", "title", "value"}));
    // One value each of Null, integer, double and text. The cell must keep the type of the value
    // and not turn it into text for display.
    for (const Variant& value : {Variant(), Variant(3), Variant(2.5), Variant("Intel")}) {
        OneRow<SystemInfoAttribute> row(SystemInfoAttribute{"vendor", value});
        EXPECT_EQ(row.text("title"), "vendor");
        EXPECT_EQ(row.type("value"), value.type);
        EXPECT_EQ(row.text("value"), value.toString());
        EXPECT_NE(row.integer("_id"), 0);
    }
}

}  // namespace
