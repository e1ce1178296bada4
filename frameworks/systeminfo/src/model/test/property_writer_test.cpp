/*
 * Checks how a property writer turns nested path segments and values into map entries, and how the
 * text helpers format values. The writer fills a map given by the caller and keeps a current path
 * that push and pop move; each write joins its translated segment to that path. Lists and sections
 * hand a writer to the element's own writeProperties, which is why the small structs here have
 * that member. The last tests cover trimming, byte sizes and LUID text without a writer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sysinf/property_writer.h"
#include "sysinf/value_text.h"

namespace {

// A minimal list element. It writes two keys, so the key count of a list is twice its length plus
// one for the count.
struct Leaf {
    std::string text;
    int id;

    void writeProperties(sysinf::PropertyWriter writer) const
    {
        writer.write("text", text);
        writer.write("id", id);
    }
};

// Records the path its writer starts at.
struct PathProbe {
    // Not owned; the string must outlive the call. Going through a pointer lets the const member
    // below record its result.
    std::string* seen;
    void writeProperties(sysinf::PropertyWriter writer) const { *seen = writer.path(); }
};

// Returns the full key produced for one segment. The map is new and receives a single write, so
// its first entry is that key; reading begin relies on the write having stored something.
std::string keyFor(const std::string& segment)
{
    sysinf::PropertyMap map;
    sysinf::PropertyWriter writer(map);
    writer.push("root");
    writer.write(segment, 1);
    return map.begin()->first;
}

}  // namespace

TEST(PropertyWriter, SegmentsAreTranslated)
{
    // CL_PLATFORM_ and CL_DEVICE_ are cut off and the rest is lowercased, so
    // CL_DEVICE_MAX_COMPUTE_UNITS gives max_compute_units and a bare CL_PLATFORM_ leaves an empty
    // segment. CL_DRIVER_VERSION is matched as a whole name, so a trailing 2 leaves it untouched.
    // Matching is case-sensitive: widthPixels becomes res/x while WidthPixels passes through. One
    // segment can thus turn into two path levels.
    struct Case {
        const char* segment;
        const char* key;
    } cases[] = {
        {"CL_PLATFORM_VENDOR", "root/vendor"},
        {"CL_PLATFORM_MAJOR", "root/major"},
        {"CL_PLATFORM_", "root/"},
        {"CL_DEVICE_MAX_COMPUTE_UNITS", "root/max_compute_units"},
        {"CL_DEVICE_TYPE", "root/type"},
        {"CL_DEVICE_Mixed_9", "root/mixed_9"},
        {"CL_DEVICE", "root/CL_DEVICE"},
        {"cl_device_type", "root/cl_device_type"},
        {"CL_DRIVER_VERSION", "root/driver_version"},
        {"CL_DRIVER_VERSION2", "root/CL_DRIVER_VERSION2"},
        {"widthPixels", "root/res/x"},
        {"heightPixels", "root/res/y"},
        {"xDpi", "root/dpi/x"},
        {"yDpi", "root/dpi/y"},
        {"pictureWidthPixels", "root/pic/x"},
        {"pictureHeightPixels", "root/pic/y"},
        {"pictureResolutionMP", "root/pic/mp"},
        {"videoWidthPixels", "root/vid/x"},
        {"videoHeightPixels", "root/vid/y"},
        {"videoResolutionMP", "root/vid/mp"},
        {"isRemovable", "root/is/removable"},
        {"isConnected", "root/is/connected"},
        {"isCharging", "root/is/charging"},
        {"hasAutofocus", "root/has/autofocus"},
        {"hasFaceDetection", "root/has/face_detection"},
        {"hasFlash", "root/has/flash"},
        {"hasHdr", "root/has/hdr"},
        {"hasTouchFocus", "root/has/touch_focus"},
        {"WidthPixels", "root/WidthPixels"},
        {"GL_MAX_TEXTURE_SIZE", "root/GL_MAX_TEXTURE_SIZE"},
        {"CU_DEVICE_ATTRIBUTE_WARP_SIZE", "root/CU_DEVICE_ATTRIBUTE_WARP_SIZE"},
        {"camera (face)", "root/camera (face)"},
    };
    for (const Case& c : cases) EXPECT_EQ(keyFor(c.segment), c.key) << c.segment;
}

TEST(PropertyWriter, WriteLeavesThePathAsItWas)
{
    sysinf::PropertyMap map;
    sysinf::PropertyWriter writer(map);
    EXPECT_EQ(writer.path(), "");
    writer.push("cpu");
    writer.push("0");
    // The segment is added for this one entry only, so a caller needs pop only for what it pushed
    // itself.
    writer.write("cores", 5);
    EXPECT_EQ(writer.path(), "cpu/0");
    EXPECT_EQ(*map.find("cpu/0/cores"), (sysinf::Property{"5", "int"}));
    writer.pop();
    writer.pop();
    EXPECT_EQ(writer.path(), "");
}

TEST(PropertyWriter, LeafTypesAndJoinedLists)
{
    sysinf::PropertyMap map;
    sysinf::PropertyWriter writer(map);
    // std::size_t is not the same type as std::uint64_t on every platform, so it gets its own row.
    std::size_t count = 3;
    writer.write("int", -1);
    writer.write("uint", 4294967295u);
    // 0.25 is exact in a float, so widening it to double brings in no extra digits.
    writer.write("float", 0.25f);
    writer.write("double", 1234567.0);
    writer.write("i64", std::int64_t{-17179869184});
    writer.write("u64", std::uint64_t{18446744073709551615u});
    writer.write("size", count);
    writer.write("bool", true);
    writer.write("text", std::string("  two  blanks  "));
    // All six blanks of the C locale are trimmed away, yet the key is still written, with empty
    // text.
    writer.write("blank", std::string(" \t\r\n\v\f"));
    writer.write("literal", " lit ");
    writer.write("ints", std::vector<int>{1, -2, 3});
    writer.write("u64s", std::vector<std::uint64_t>{4096, 18446744073709551615u});
    // Items are trimmed one by one and then joined with a blank. " a", "b " and "" give "a b ",
    // whose last blank is the separator before the empty item; the joined text is not trimmed
    // again.
    writer.write("texts", std::vector<std::string>{" a", "b ", ""});
    // An empty list still leaves a key behind, so readers can tell it from a value that was not
    // written.
    writer.write("none", std::vector<std::string>{});
    struct Case {
        const char* key;
        sysinf::Property property;
    } cases[] = {
        {"int", {"-1", "int"}},
        {"uint", {"4294967295", "int"}},
        {"float", {"0.25", "double"}},
        {"double", {"1.23457e+006", "double"}},
        {"i64", {"-17179869184", "long"}},
        {"u64", {"18446744073709551615", "long"}},
        {"size", {"3", "long"}},
        {"bool", {"1", "bool"}},
        {"text", {"two  blanks", "string"}},
        {"blank", {"", "string"}},
        {"literal", {"lit", "string"}},
        {"ints", {"1 -2 3", "string"}},
        {"u64s", {"4096 18446744073709551615", "string"}},
        {"texts", {"a b ", "string"}},
        {"none", {"", "string"}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(map.find(c.key), nullptr) << c.key;
        EXPECT_EQ(*map.find(c.key), c.property) << c.key;
    }
    EXPECT_EQ(map.size(), std::size(cases));
}

TEST(PropertyWriter, SectionsGetApiAndFeatureLevels)
{
    // gl, gles and egl go below api and gain a features level, cl and the other interfaces get
    // only api, and the remaining names stay where they are. "GL" is among these because the match
    // is case-sensitive. Ordinary segment translation still applies, as widthPixels shows.
    struct Case {
        const char* section;
        const char* path;
    } cases[] = {
        {"gl", "api/gl/features"},   {"gles", "api/gles/features"}, {"egl", "api/egl/features"},
        {"cl", "api/cl"},            {"cuda", "api/cuda"},          {"metal", "api/metal"},
        {"vulkan", "api/vulkan"},    {"directx", "api/directx"},    {"features", "features"},
        {"device", "device"},        {"multiGpu", "multiGpu"},      {"GL", "GL"},
        {"widthPixels", "res/x"},
    };
    for (const Case& c : cases) {
        sysinf::PropertyMap map;
        sysinf::PropertyWriter writer(map);
        // Starting below "top" shows that the added levels go under the current path and not at
        // the root.
        writer.push("top");
        std::string seen;
        writer.writeSection(c.section, PathProbe{&seen});
        EXPECT_EQ(seen, std::string("top/") + c.path) << c.section;
        // A section may add several levels, and all of them must be gone again afterwards.
        EXPECT_EQ(writer.path(), "top") << c.section;
    }
}

TEST(PropertyWriter, ListsWriteCountThenUnpaddedIndices)
{
    sysinf::PropertyMap map;
    sysinf::PropertyWriter writer(map);
    std::vector<Leaf> leaves;
    // Eleven elements are the fewest that need a two-digit index. The leading blank in the text is
    // trimmed on writing.
    for (int i = 0; i < 11; ++i) leaves.push_back({" leaf " + std::to_string(i), i});
    writer.writeList("display", leaves);
    writer.writeList("gl", std::vector<Leaf>{{"x", 1}});  // lists get no "api" level
    writer.writeList("empty", std::vector<Leaf>{});
    EXPECT_EQ(writer.path(), "");

    // The count of a list has type "long", whereas the sensor count is an "int".
    EXPECT_EQ(*map.find("display/count"), (sysinf::Property{"11", "long"}));
    EXPECT_EQ(map.getOrDefault("display/10/text", ""), "leaf 10");
    EXPECT_EQ(map.getInt("display/3/id", -1), 3);
    std::vector<std::string> order;
    for (auto it = map.range("display/"); !it.atEnd(); it.next()) order.push_back(it.key());
    // Eleven leaves with two keys each, plus the count.
    ASSERT_EQ(order.size(), 23u);
    // Indices are unpadded and keys sort as text, so element 10 comes between 1 and 2. A reader
    // that needs numeric order has to go by index and count, not by iteration. "count" comes last
    // because letters sort after digits.
    EXPECT_EQ(order[0], "display/0/id");
    EXPECT_EQ(order[2], "display/1/id");
    EXPECT_EQ(order[4], "display/10/id");
    EXPECT_EQ(order[6], "display/2/id");
    EXPECT_EQ(order[22], "display/count");
    EXPECT_TRUE(map.has("gl/0/text"));
    EXPECT_EQ(*map.find("empty/count"), (sysinf::Property{"0", "long"}));
    EXPECT_TRUE(map.range("empty/0").atEnd());
}

TEST(PropertyWriter, SensorsAndFeatures)
{
    sysinf::PropertyMap map;
    sysinf::PropertyWriter writer(map);
    // light is passed first but comes out as index 1: sensors are numbered in name order. The type
    // text is trimmed like other strings.
    writer.writeSensors("sensor", {{"light", " ambient "}, {"accel", "accelerometer"}});
    writer.writeSensors("none", {});
    writer.writeSection("features", std::map<std::string, bool>{{"wifi", true}, {"bluetooth", false}});
    struct Case {
        const char* key;
        sysinf::Property property;
    } cases[] = {
        {"sensor/0/name", {"accel", "string"}},  {"sensor/0/type", {"accelerometer", "string"}},
        {"sensor/1/name", {"light", "string"}},  {"sensor/1/type", {"ambient", "string"}},
        {"sensor/count", {"2", "int"}},          {"none/count", {"0", "int"}},
        {"features/wifi", {"1", "bool"}},        {"features/bluetooth", {"0", "bool"}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(map.find(c.key), nullptr) << c.key;
        EXPECT_EQ(*map.find(c.key), c.property) << c.key;
    }
    // This also shows that features, keyed by name, get no count entry.
    EXPECT_EQ(map.size(), std::size(cases));
}

TEST(TrimWhitespace, RemovesOnlyCLocaleBlanksAtTheEdges)
{
    // Only single-byte blanks are cut. The no-break space, C2 A0 in UTF-8, stays, and so does a
    // NUL byte; that row passes an explicit length because the literal would otherwise end at its
    // first NUL.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  two blanks  ", "two blanks"},
        {"inner  kept", "inner  kept"},
        {" \t\n\v\f\r", ""},
        {"", ""},
        {"\xC2\xA0nbsp\xC2\xA0", "\xC2\xA0nbsp\xC2\xA0"},
        {"\tx\r\n", "x"},
        {"a", "a"},
        {std::string("\0x\0", 3), std::string("\0x\0", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(sysinf::trimWhitespace(c.in), c.out) << c.in;
}

TEST(ValueText, FormatByteSize)
{
    // The unit is the largest power of 1024 that fits, and the quotient is cut, not rounded: 1536
    // bytes are 1 KiB, and 512110190592 bytes are about 476.9 GiB and print as 476. The largest
    // value is one byte short of 8 EiB, hence 7. Negative sizes stay in bytes whatever their
    // magnitude.
    struct Case {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KiB"},
        {1536, "1 KiB"},
        {1048575, "1023 KiB"},
        {17179869184, "16 GiB"},
        {512110190592, "476 GiB"},
        {1099511627776, "1 TiB"},
        {1152921504606846976, "1 EiB"},
        {9223372036854775807, "7 EiB"},
        {-1, "-1 B"},
        {-4096, "-4096 B"},
    };
    for (const Case& c : cases) EXPECT_EQ(sysinf::formatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(ValueText, LuidIsUnsignedDecimal)
{
    EXPECT_EQ(sysinf::luidToString(0), "0");
    // This is 2603 above the 32-bit range, so dropping the high half would print 2603. The next
    // value would print as -1 if treated as signed.
    EXPECT_EQ(sysinf::luidToString(4294969899u), "4294969899");
    EXPECT_EQ(sysinf::luidToString(18446744073709551615u), "18446744073709551615");
}
