/*
 * Checks how values written by name end up in a SystemInfoItem. The names "major" and "minor" fill
 * the two title lines as text, while other names append a typed attribute, and lists become one
 * string. The last case goes through the list form, which makes one item per record and lets a
 * writeItems overload fill it. Titled and its overload exist to drive that path with known values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "sysinf/item_writer.h"

using namespace bsvc;

using sysinf::ItemContext;
using sysinf::ItemListContext;
using sysinf::setItemAttribute;

namespace {

// A record whose writeItems sets the title lines and one attribute.
struct Titled {
    std::string major;
    std::string minor;
    int value;
};

}  // namespace

namespace sysinf {
// Placed in sysinf beside ItemContext, so that an unqualified call with an ItemContext argument
// can find it by argument-dependent lookup, although Titled itself is declared outside that
// namespace.
void writeItems(const Titled& record, ItemContext context)
{
    setItemAttribute(context, "major", record.major);
    setItemAttribute(context, "minor", record.minor);
    setItemAttribute(context, "value", record.value);
}
}  // namespace sysinf

TEST(ItemWriter, ValueTypesGiveTitleTextsAndAttributeKinds)
{
    struct Case {
        const char* what;
        // The lambdas capture nothing and so convert to this plain function pointer. Each row
        // thereby fixes the argument type, and with it the overload, at compile time.
        void (*put)(ItemContext, const std::string&);
        // Expected in both title lines, and for the String kind also as the text of the attribute.
        const char* text;
        Variant::Type kind;
        long long integer;
        double real;
    };
    // The numbers are picked at the edges of the types: 4000000000 is above the signed 32-bit
    // maximum of 2147483647, and 17179869184 is 2 to the power 34, so a detour through int would
    // change them. Titles show doubles with six significant digits, so 3600.123456 reads 3600.12
    // and 0.1f reads 0.1. A bool counts as the integer 1, and text keeps its outer blanks.
    const Case cases[] = {
        {"int", [](ItemContext c, const std::string& n) { setItemAttribute(c, n, -7); }, "-7", Variant::Integer, -7, 0},
        {"unsigned int", [](ItemContext c, const std::string& n) { setItemAttribute(c, n, 4000000000u); }, "4000000000",
         Variant::Integer, 4000000000LL, 0},
        {"int64", [](ItemContext c, const std::string& n) { setItemAttribute(c, n, std::int64_t(-17179869184)); },
         "-17179869184", Variant::Integer, -17179869184LL, 0},
        {"uint64", [](ItemContext c, const std::string& n) { setItemAttribute(c, n, std::uint64_t(17179869184)); },
         "17179869184", Variant::Integer, 17179869184LL, 0},
        {"float", [](ItemContext c, const std::string& n) { setItemAttribute(c, n, 0.1f); }, "0.1", Variant::Double, 0,
         static_cast<double>(0.1f)},
        {"double", [](ItemContext c, const std::string& n) { setItemAttribute(c, n, 2.5); }, "2.5", Variant::Double, 0,
         2.5},
        {"double, six digits", [](ItemContext c, const std::string& n) { setItemAttribute(c, n, 3600.123456); },
         "3600.12", Variant::Double, 0, 3600.123456},
        {"bool", [](ItemContext c, const std::string& n) { setItemAttribute(c, n, true); }, "1", Variant::Integer, 1,
         0},
        {"text", [](ItemContext c, const std::string& n) { setItemAttribute(c, n, std::string("  as is ")); },
         "  as is ", Variant::String, 0, 0},
    };
    // Each row writes the same value under three names. The first two go to the title lines, so
    // exactly one attribute may remain.
    for (const Case& c : cases) {
        SystemInfoItem item;
        c.put(ItemContext{&item}, "major");
        c.put(ItemContext{&item}, "minor");
        c.put(ItemContext{&item}, "value");
        EXPECT_EQ(item.major, c.text) << c.what;
        EXPECT_EQ(item.minor, c.text) << c.what;
        // Stops the test here on a mismatch, because the next lines index element 0.
        ASSERT_EQ(item.attributes.size(), 1u) << c.what;
        const Variant& v = item.attributes[0].value;
        EXPECT_EQ(item.attributes[0].title, "value");
        EXPECT_EQ(v.type, c.kind) << c.what;
        switch (c.kind) {
            case Variant::Integer:
                EXPECT_EQ(v.integer, c.integer) << c.what;
                break;
            case Variant::Double:
                // Compared exactly: the attribute keeps the full value 3600.123456 even where the
                // title is shortened to 3600.12. For the float row the expected value is 0.1f
                // widened to double, which differs from the double 0.1.
                EXPECT_EQ(v.real, c.real) << c.what;
                break;
            default:
                EXPECT_EQ(v.text, c.text) << c.what;
                break;
        }
    }
}

TEST(ItemWriter, ListsAreJoinedByLineFeeds)
{
    SystemInfoItem item;
    ItemContext context{&item};
    setItemAttribute(context, "ints", std::vector<int>{1, -2, 3});
    // The maximum, 18446744073709551615, does not fit a signed 64-bit integer, so the elements
    // must be printed as unsigned.
    setItemAttribute(context, "sizes", std::vector<std::uint64_t>{std::numeric_limits<std::uint64_t>::max(), 1});
    setItemAttribute(context, "names", std::vector<std::string>{" GL_A", "GL_B "});
    // An empty list still appends its attribute, which is why four are expected below.
    setItemAttribute(context, "none", std::vector<std::string>{});
    ASSERT_EQ(item.attributes.size(), 4u);
    // Lists of numbers are stored as text too; the Integer kind is for single values.
    for (const SystemInfoAttribute& a : item.attributes) EXPECT_EQ(a.value.type, Variant::String) << a.title;
    EXPECT_EQ(item.attributes[0].value.text, "1\n-2\n3");
    EXPECT_EQ(item.attributes[1].value.text, "18446744073709551615\n1");
    EXPECT_EQ(item.attributes[2].value.text, " GL_A\nGL_B ");
    EXPECT_EQ(item.attributes[3].value.text, "");
}

TEST(ItemWriter, TitlesAreReplacedAttributesAreAppended)
{
    SystemInfoItem item;
    ItemContext context{&item};
    setItemAttribute(context, "major", std::string("first"));
    setItemAttribute(context, "major", std::string("second"));
    setItemAttribute(context, "name", std::string("a"));
    setItemAttribute(context, "name", std::string("b"));
    // The title names are matched with their case, so "Major" becomes an ordinary attribute and
    // the third one in the item.
    setItemAttribute(context, "Major", std::string("not a title"));
    EXPECT_EQ(item.major, "second");
    EXPECT_EQ(item.minor, "");
    ASSERT_EQ(item.attributes.size(), 3u);
    EXPECT_EQ(item.attributes[0].value.text, "a");
    EXPECT_EQ(item.attributes[1].value.text, "b");
    EXPECT_EQ(item.attributes[2].title, "Major");
}

TEST(ItemWriter, ListFormAppendsOneItemPerElementWithIndexAndIcon)
{
    std::vector<SystemInfoItem> items(1);  // an item already there shifts the indices
    ItemListContext context{&items, ":/icons"};
    // Calls the writeItems overload above once for each of the two records, after setting what the
    // list form itself knows: index, title and icon.
    sysinf::appendSystemInfoItem(context, "display", std::vector<Titled>{{"A", "a", 1}, {"B", "b", 2}});
    // An empty vector appends nothing, so the total stays at 1 + 2 = 3.
    sysinf::appendSystemInfoItem(context, "display", std::vector<Titled>{});
    ASSERT_EQ(items.size(), 3u);
    // Starts at 1 to skip the item that was there before. The index of an item is its position in
    // the whole list, not in the vector it came from.
    for (std::size_t i = 1; i < items.size(); ++i) {
        EXPECT_EQ(items[i].index, static_cast<std::int64_t>(i));
        EXPECT_EQ(items[i].title, "display");
        EXPECT_EQ(items[i].icon, ":/icons");
    }
    EXPECT_EQ(items[1].major, "A");
    EXPECT_EQ(items[2].minor, "b");
    // Of the three values in the record, major and minor went to the title lines, which leaves
    // only "value" as an attribute.
    ASSERT_EQ(items[2].attributes.size(), 1u);
    EXPECT_EQ(items[2].attributes[0].value.integer, 2);
}
