/*
 * Checks the record for one section of the system information page: its picture, its enabled state
 * and the two JSON texts made from its attributes. The title drives most of this, as it selects
 * the picture, decides whether the section can be enabled and determines whether a compact JSON
 * exists. The minor text and the attributes refine the picture for cameras and OpenCL devices. The
 * expected JSON is compared as exact text, so key order and number format count.
 */
#include <gtest/gtest.h>

#include "cursors/system_info_item.h"
#include "row_reading.h"

using namespace bsvc;
using namespace cursor_test;

namespace {

// Builds a section with index 4, which shows up as its "_id", and with ":" as the icon, which is
// the prefix of every picture path below.
SystemInfoItem item(const std::string& title, std::vector<SystemInfoAttribute> attributes = {},
                    const std::string& minor = "")
{
    SystemInfoItem i;
    i.index = 4;
    i.title = title;
    i.major = "major line";
    i.minor = minor;
    i.icon = ":";
    i.attributes = std::move(attributes);
    return i;
}

TEST(SystemInfoItem, Columns)
{
    EXPECT_EQ(columnNames<SystemInfoItem>(),
              (std::vector<std::string>{"_id", "title", "icon", "major", "minor", "isEnabled", "attributesJson",
                                        "compactAttributesJson"}));
    // The single attribute is needed for the isEnabled check, because a section without attributes
    // is disabled.
    OneRow<SystemInfoItem> row(item("cpu", {{"cores", Variant(8)}}, "3.2 GHz"));
    EXPECT_EQ(row.integer("_id"), 4);
    EXPECT_EQ(row.text("title"), "cpu");
    // The icon cell is not the stored icon but the full path, the prefix ":" plus the file chosen
    // for "cpu".
    EXPECT_EQ(row.text("icon"), ":/cpu.png");
    EXPECT_EQ(row.text("major"), "major line");
    EXPECT_EQ(row.text("minor"), "3.2 GHz");
    EXPECT_EQ(row.integer("isEnabled"), 1);
    EXPECT_TRUE(row.cursor().isNull(8));
}

// Title and minor text are the inputs, and file is the expected path without its prefix.
struct Picture {
    const char* title;
    const char* minor;
    const char* file;
};

// Prints both inputs because several cases share the title "camera" and differ just in the minor
// text.
void PrintTo(const Picture& p, std::ostream* out) { *out << '"' << p.title << "\" minor \"" << p.minor << '"'; }

class SystemInfoPicture : public ::testing::TestWithParam<Picture> {};

TEST_P(SystemInfoPicture, ChosenByTitle)
{
    EXPECT_EQ(item(GetParam().title, {}, GetParam().minor).iconPath(), std::string(":") + GetParam().file);
}

// Titles are compared with their case, so "cpu" has a picture and "CPU" falls back to none.png. A
// plain "camera" is settled by its minor text, and an unknown type such as CAMERA_TYPE_SIDE gets
// the fallback too. The OpenCL device has no attributes here and therefore shows the default
// gpu.png.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemInfoPicture,
    ::testing::Values(Picture{"device", "", "/device.png"}, Picture{"display", "", "/display.png"},
                      Picture{"chipset", "", "/chipset.png"}, Picture{"cpu", "", "/cpu.png"},
                      Picture{"gpu", "", "/gpu.png"}, Picture{"OpenCL device", "", "/gpu.png"},
                      Picture{"Cuda device", "", "/gpu.png"}, Picture{"dx", "", "/3d_api.png"},
                      Picture{"gl", "", "/3d_api.png"}, Picture{"gles", "", "/3d_api.png"},
                      Picture{"Vulkan device", "", "/3d_api.png"}, Picture{"DirectX 11", "", "/3d_api.png"},
                      Picture{"DirectX 12", "", "/3d_api.png"}, Picture{"metal", "", "/3d_api.png"},
                      Picture{"memory", "", "/ram.png"}, Picture{"storage", "", "/storage.png"},
                      Picture{"features", "", "/features.png"}, Picture{"battery", "", "/battery.png"},
                      Picture{"frontCamera", "", "/front_camera.png"},
                      Picture{"camera", "CAMERA_TYPE_FRONT", "/front_camera.png"},
                      Picture{"backCamera", "", "/back_camera.png"},
                      Picture{"camera", "CAMERA_TYPE_BACK", "/back_camera.png"},
                      Picture{"camera", "CAMERA_TYPE_SIDE", "/none.png"}, Picture{"os", "", "/windows.png"},
                      Picture{"CPU", "", "/none.png"}, Picture{"", "", "/none.png"}));

TEST(SystemInfoItem, OpenClPictureFollowsTheFirstDeviceType)
{
    // Makes one attribute per value, all named "type", so the order of the values is the order in
    // which they are looked at.
    auto attrs = [](std::vector<std::string> values) {
        std::vector<SystemInfoAttribute> out;
        for (auto& v : values) out.push_back({"type", Variant(v)});
        return out;
    };
    // The unknown "x" is passed over and the CPU entry comes before the GPU entry, so the CPU
    // picture wins.
    EXPECT_EQ(item("OpenCL device", attrs({"x", "CL_DEVICE_TYPE_CPU", "CL_DEVICE_TYPE_GPU"})).iconPath(), ":/cpu.png");
    EXPECT_EQ(item("OpenCL device", attrs({"CL_DEVICE_TYPE_GPU", "CL_DEVICE_TYPE_CPU"})).iconPath(), ":/gpu.png");
    // A list with neither a CPU nor a GPU entry ends at the default picture.
    EXPECT_EQ(item("OpenCL device", attrs({"CL_DEVICE_TYPE_ACCELERATOR"})).iconPath(), ":/gpu.png");
}

TEST(SystemInfoItem, EnabledNeedsAttributesAndARegularSection)
{
    std::vector<SystemInfoAttribute> one{{"a", Variant(1)}};
    EXPECT_TRUE(item("gpu", one).isEnabled());
    // A regular title is not enough, since this section has no attributes.
    EXPECT_FALSE(item("cpu").isEnabled());
    // These titles stay disabled even with an attribute, while the plain "camera" below does not
    // count among them.
    for (const char* flags : {"features", "frontCamera", "backCamera"}) EXPECT_FALSE(item(flags, one).isEnabled());
    EXPECT_TRUE(item("camera", one).isEnabled());
}

TEST(SystemInfoItem, AttributesJsonWritesEveryValueKind)
{
    // Has a Null, integers, a double, a text with quotes, a blob and a repeated name, so each way
    // of writing a value appears once.
    SystemInfoItem i = item("gpu", {{"missing", Variant()},
                                    {"cores", Variant(8)},
                                    {"clock", Variant(1.5)},
                                    {"name", Variant("RTX \"Ti\"")},
                                    {"raw", Variant(std::string("\x01", 1), true)},
                                    {"cores", Variant(16)}});
    // The second "cores" overwrites the first, so 16 stands at the place where 8 was. Integers are
    // written with a decimal part, quotes are escaped, and the blob is left out altogether.
    EXPECT_EQ(i.attributesJson(), R"({"missing":null,"cores":16.0,"clock":1.5,"name":"RTX \"Ti\""})");
    // An ordinary section such as "gpu" has no compact form, whatever its attributes are.
    EXPECT_EQ(i.compactAttributesJson(), "");
    // Without attributes the result is an empty text and not an empty JSON object.
    EXPECT_EQ(item("cpu").attributesJson(), "");
}

TEST(SystemInfoItem, CompactJsonOfFeatures)
{
    // The compact form keeps the integer attributes and drops the text and the double. A zero is
    // kept, since it says that the feature is absent.
    SystemInfoItem features = item("features", {{"wifi", Variant(1)},
                                                {"bluetooth", Variant(0)},
                                                {"label", Variant("x")},
                                                {"ratio", Variant(0.5)}});
    EXPECT_EQ(features.compactAttributesJson(), R"({"wifi":1,"bluetooth":0})");
    EXPECT_FALSE(features.isEnabled());
    // Being disabled does not stop the full JSON. It holds all four attributes and writes 1 as
    // 1.0, unlike the compact form.
    EXPECT_EQ(features.attributesJson(), R"({"wifi":1.0,"bluetooth":0.0,"label":"x","ratio":0.5})");
}

TEST(SystemInfoItem, CompactJsonOfCameras)
{
    // For cameras the name has to be a known one and the value an integer. The two matching names
    // are replaced by "Camera_HDR" and "Camera_Flash", megapixels is an integer under another
    // name, and hasZoom holds a text, so both are dropped.
    SystemInfoItem camera = item("backCamera", {{"hasHdr", Variant(1)},
                                                {"hasFlash", Variant(0)},
                                                {"megapixels", Variant(12)},
                                                {"hasZoom", Variant("yes")}});
    EXPECT_EQ(camera.compactAttributesJson(), R"({"Camera_HDR":1,"Camera_Flash":0})");
    OneRow<SystemInfoItem> row(camera);
    EXPECT_EQ(row.text("compactAttributesJson"), R"({"Camera_HDR":1,"Camera_Flash":0})");
}

TEST(SystemInfoItem, CompactJsonWithNothingQualifyingIsTheEmptyJsonValue)
{
    // The section has an attribute but none that qualifies, so nothing is ever added to the JSON
    // value and it is written as "null". With no attributes at all, as in the next check, the
    // answer is an empty text. Callers see two different results for "nothing to show".
    EXPECT_EQ(item("frontCamera", {{"megapixels", Variant(5)}}).compactAttributesJson(), "null");
    EXPECT_EQ(item("features").compactAttributesJson(), "");
}

}  // namespace
