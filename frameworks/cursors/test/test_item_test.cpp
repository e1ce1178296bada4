/*
 * Checks the record behind one selectable test: its cells, its variant naming, and the statuses
 * and requirements that limit how it can run. The title and icon come from the test name plus the
 * postfix chosen by variantIndex, while the description and the parent name ignore the variant. A
 * test is enabled as long as its list of incompatibilities is empty. OneRow takes its own copy of
 * the record, so changes to an item must be made before it is wrapped.
 */
#include <gtest/gtest.h>

#include "cursors/test_item.h"
#include "row_reading.h"

using namespace bsvc;
using namespace cursor_test;

namespace {

// A test with a single unnamed variant and no statuses or requirements, so it starts out enabled,
// unchecked and with its plain name as title.
TestItem swell()
{
    TestItem item;
    item.test_name = "cl_swell";
    item.group_name = "game_effects";
    item.api_prefix = "cl_";
    item.test_base = "swell";
    item.variant_postfixes = {""};
    item.imagesFolder = "/opt/images";
    return item;
}

TEST(TestItem, Columns)
{
    EXPECT_EQ(columnNames<TestItem>(),
              (std::vector<std::string>{"_id", "title", "icon", "description", "incompatibilityText", "isEnabled",
                                        "isChecked", "group", "variantOf", "variantName", "isRunalone", "api"}));
    // The twelve columns end at index 11, so 12 and -1 are the nearest indexes outside.
    EXPECT_STREQ(TestItem::columnName(12), "");
    EXPECT_STREQ(TestItem::columnName(-1), "");
    EXPECT_EQ(swell().cell(12).type, Variant::Null);
}

TEST(TestItem, CellsOfAPlainTest)
{
    OneRow<TestItem> row(swell());
    EXPECT_EQ(row.text("title"), "cl_swell");
    EXPECT_EQ(row.text("icon"), "/opt/images/cl_swell.png");
    EXPECT_EQ(row.text("description"), "cl_swell_desc");
    EXPECT_EQ(row.text("incompatibilityText"), "");
    EXPECT_EQ(row.integer("isEnabled"), 1);
    // Flags are integer cells holding 0 or 1, as cells have no boolean type.
    EXPECT_EQ(row.type("isEnabled"), Variant::Integer);
    EXPECT_EQ(row.integer("isChecked"), 0);
    EXPECT_EQ(row.text("group"), "game_effects");
    EXPECT_EQ(row.text("variantOf"), "cl_swell");
    EXPECT_EQ(row.text("variantName"), "");
    EXPECT_EQ(row.integer("isRunalone"), 0);
    // The api cell is the stored prefix as it is, including the underscore.
    EXPECT_EQ(row.text("api"), "cl_");
    EXPECT_EQ(row.type("_id"), Variant::Integer);
}

TEST(TestItem, IdIsTheAddressOfTheRowInTheCursor)
{
    OneRow<TestItem> row(swell());
    // Two rows are needed to compare addresses. They lie next to each other in a vector, so their
    // ids differ by the size of one record. An id is therefore tied to the rows now installed and
    // says nothing about the test itself.
    row.cursor().setRows({swell(), swell()});
    row.cursor().moveToPosition(0);
    std::int64_t first = row.integer("_id");
    row.cursor().moveToPosition(1);
    EXPECT_EQ(row.integer("_id") - first, static_cast<std::int64_t>(sizeof(TestItem)));
}

TEST(TestItem, VariantSelectsThePostfix)
{
    TestItem item = swell();
    item.test_name = "cu_swarm";
    item.variant_postfixes = {"_64k", "_128k"};
    // Selects "_128k". The postfix goes into title, icon and variantName, while variantOf and the
    // description stay at "cu_swarm".
    item.variantIndex = 1;
    item.checked = true;
    OneRow<TestItem> row(item);
    EXPECT_EQ(row.text("title"), "cu_swarm_128k");
    EXPECT_EQ(row.text("icon"), "/opt/images/cu_swarm_128k.png");
    EXPECT_EQ(row.text("variantName"), "_128k");
    EXPECT_EQ(row.text("variantOf"), "cu_swarm");
    EXPECT_EQ(row.text("description"), "cu_swarm_desc");
    EXPECT_EQ(row.integer("isChecked"), 1);
}

TEST(TestItem, VariantIndexOutsideThePostfixesShowsTheTestName)
{
    // With two postfixes, -1 and 2 lie just outside. Both act as if there were no variant instead
    // of throwing.
    for (int index : {-1, 2}) {
        TestItem item = swell();
        item.variant_postfixes = {"_a", "_b"};
        item.variantIndex = index;
        EXPECT_EQ(item.testId(), "cl_swell") << index;
        EXPECT_EQ(item.variantName(), "") << index;
    }
}

TEST(TestItem, StatusesDecideEnabledAndText)
{
    TestItem item = swell();
    item.addStatus("ApiNotSupported");
    item.addStatus("Missing_battery");
    // Adding a status again has no effect, so the list keeps two entries in the order they first
    // arrived.
    item.addStatus("ApiNotSupported");
    EXPECT_EQ(item.incompatibilities, (std::vector<std::string>{"ApiNotSupported", "Missing_battery"}));
    {
        OneRow<TestItem> row(item);
        // Two statuses are held and both keep the test disabled, but the text shows just this one.
        EXPECT_EQ(row.text("incompatibilityText"), "Missing_battery");
        EXPECT_EQ(row.integer("isEnabled"), 0);
    }
    // Goes around addStatus to create a duplicate, so the next call has to remove every copy and
    // not just the first.
    item.incompatibilities.push_back("Missing_battery");
    item.removeStatus("Missing_battery");
    EXPECT_EQ(item.incompatibilities, (std::vector<std::string>{"ApiNotSupported"}));
    item.removeStatus("ApiNotSupported");
    // A new row is built because the earlier one holds a copy from before the removals.
    OneRow<TestItem> row(item);
    EXPECT_EQ(row.text("incompatibilityText"), "");
    EXPECT_EQ(row.integer("isEnabled"), 1);
}

TEST(TestItem, RunaloneRequirement)
{
    // The requirement is placed alone, in the middle and at the end, so a check of just the first
    // entry would fail.
    for (auto requirements : std::vector<std::vector<std::string>>{
             {"runalone"}, {"battery", "runalone", "single_context"}, {"single_context", "runalone"}}) {
        TestItem item = swell();
        item.requirements = requirements;
        EXPECT_TRUE(item.isRunalone());
        EXPECT_EQ(item.cell(10).integer, 1);
    }
    TestItem item = swell();
    // Contains the word as a prefix, which must not count, because entries are compared as a
    // whole.
    item.requirements = {"battery", "runalone_not"};
    EXPECT_FALSE(item.isRunalone());
}

}  // namespace
