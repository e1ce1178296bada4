/*
 * Turns SystemInfo models into the flat list of items and checks the order, titles, indices, major
 * and minor lines and attributes that come out. A test fills just the members it needs, sends the
 * model through itemsOf and then mostly looks an item up by its position. Those positions rest on
 * one rule: a default model still gives the items device, os and memory. A lone section that
 * stands before memory in the order is therefore items[2], and one that stands after it is
 * items[3]. A change to the order of sections moves these numbers in many tests at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "item_reading.h"
#include "sysinf/system_info_items.h"

using namespace bsvc;

using Strings = std::vector<std::string>;
using sysinf::SystemInfo;

namespace {

// Starts from an empty list on each call, so the indices of the result count from 0. The writer
// appends through the pointer in the context, which is why the list has to exist before the call
// and outlive it.
std::vector<SystemInfoItem> itemsOf(const SystemInfo& info, const std::string& icon = ":")
{
    std::vector<SystemInfoItem> items;
    sysinf::writeItems(info, sysinf::ItemListContext{&items, icon});
    return items;
}

// Derives the texts from the name so that an item can be traced to its source: platform("Two", 2)
// has the devices "Two device 0" and "Two device 1". With devices 0 the platform stays without
// any, a case that FlagsAndEmptyListsLeaveItemsOut needs.
sysinf::ClPlatformInfo platform(const std::string& name, int devices)
{
    sysinf::ClPlatformInfo p;
    p.name = name;
    p.vendor = name + " vendor";
    p.extensions = {"cl_khr_icd", "cl_khr_fp64"};
    for (int i = 0; i < devices; ++i) {
        sysinf::ClDeviceInfo d;
        d.name = name + " device " + std::to_string(i);
        d.type = "CL_DEVICE_TYPE_GPU";
        // Three different sizes, so that a wrong order would show in the joined text
        // "1024\n512\n64".
        d.maxWorkItemSizes = {{1024, 512, 64}};
        // Image formats are present but give no attribute: the titles expected in
        // OpenClDevicesOfEveryPlatform have no entry for them.
        d.image_formats.resize(2);
        // The key itself becomes the title of the attribute, and the number its integer value.
        d.numericValues["CL_DEVICE_MAX_COMPUTE_UNITS"] = 16;
        p.devices.push_back(d);
    }
    return p;
}

// Every section present, one element each, so that the order of all twenty steps shows.
SystemInfo everySection()
{
    SystemInfo m;
    m.display.resize(1);
    m.cpu.resize(1);
    m.gpu.resize(1);
    m.hasMultiGpu = true;
    m.storage.resize(1);
    m.battery.resize(1);
    // The second camera keeps its default type, which is enough for a "backCamera" item; only the
    // first needs a type to become "frontCamera".
    m.camera.resize(2);
    m.camera[0].type = "CAMERA_TYPE_FRONT";
    m.hasCl = true;
    m.cl.platforms = {platform("P", 1)};
    m.hasCuda = true;
    m.cuda.devices.resize(1);
    m.hasEgl = true;
    // Three configurations still give a single "egl" item, unlike the device lists, which give one
    // item per element.
    m.egl.configs.resize(3);
    m.hasGles = true;
    m.hasGl = true;
    m.hasVulkan = true;
    m.vulkan.devices.resize(1);
    m.hasDirectx = true;
    m.directx.dx11Devices.resize(1);
    m.directx.dx12Devices.resize(1);
    m.hasMetal = true;
    m.metal.devices.resize(1);
    m.hasFeatures = true;
    m.features = {{"wifi", true}};
    m.hasSensor = true;
    m.sensor = {{"gyro", "GYROSCOPE"}};
    return m;
}

}  // namespace

// The index runs on through the whole list and does not restart with a section: "memory" has 6 and
// "sensor", the last of the 22 items, has 21.
TEST(SystemInfoItems, RootOrderTitlesIndicesAndIcon)
{
    // An icon other than the default ":" of itemsOf shows that the text from the context reaches
    // the items unchanged.
    const std::vector<SystemInfoItem> items = itemsOf(everySection(), "/pics");
    EXPECT_EQ(itemTitles(items),
              (Strings{"device",      "os",           "display",  "cpu",         "gpu",           "multiGpu",
                       "memory",      "storage",      "battery",  "frontCamera", "backCamera",    "OpenCL device",
                       "Cuda device", "egl",          "gles",     "gl",          "Vulkan device", "DirectX 11",
                       "DirectX 12",  "Metal device", "features", "sensor"}));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].index, static_cast<std::int64_t>(i));
        EXPECT_EQ(items[i].icon, "/pics");
    }
}

// A section drops out in one of two ways, by a cleared flag or by an empty list, and the items
// after it close up. The first half mixes both ways, the second shows that a set flag without
// devices gives nothing either.
TEST(SystemInfoItems, FlagsAndEmptyListsLeaveItemsOut)
{
    SystemInfo m = everySection();
    m.hasMultiGpu = m.hasCl = m.hasCuda = m.hasEgl = m.hasGles = m.hasGl = false;
    m.hasVulkan = m.hasMetal = m.hasFeatures = m.hasSensor = false;
    // Empties one DirectX list while hasDirectx stays set, so "DirectX 12" has to appear without
    // "DirectX 11".
    m.directx.dx11Devices.clear();
    m.hasDirectx12 = false;  // plays no part: the DirectX 12 adapters follow hasDirectx
    m.display.clear();
    m.battery.clear();
    EXPECT_EQ(itemTitles(itemsOf(m)),
              (Strings{"device", "os", "cpu", "gpu", "memory", "storage", "frontCamera", "backCamera", "DirectX 12"}));
    // dx12Devices still holds its adapter here; the cleared flag alone takes the item away.
    m.hasDirectx = false;
    // OpenCL items stand for devices, not platforms, so a platform with no device leaves no trace
    // even though hasCl is set.
    m.cl.platforms = {platform("empty", 0)};
    m.hasCl = true;
    EXPECT_EQ(itemTitles(itemsOf(m)),
              (Strings{"device", "os", "cpu", "gpu", "memory", "storage", "frontCamera", "backCamera"}));
}

// Without stored titles a display takes its major line from the name and its minor line from the
// pixel sizes, here 1920 and 1080 as "1920x1080". The second display is the one examined, because
// a mix-up of the two elements would show there.
TEST(SystemInfoItems, DisplaysWithDerivedTitles)
{
    SystemInfo m;
    for (const char* name : {"Panel A", "Panel B"}) {
        sysinf::DisplayInfo d;
        d.name = name;
        d.widthPixels = 1920;
        d.heightPixels = 1080;
        // Extra attributes come before the fixed ones, so "vendor" is expected ahead of "name".
        d.extraAttributes = {{"vendor", "ACM"}};
        m.display.push_back(d);
    }
    const std::vector<SystemInfoItem> items = itemsOf(m);
    ASSERT_EQ(items.size(), 5u);  // device, os, the two displays, memory
    const SystemInfoItem& second = items[3];
    EXPECT_EQ(second.title, "display");
    // Counted from 0: device, os, "Panel A", then "Panel B" at 3.
    EXPECT_EQ(second.index, 3);
    EXPECT_EQ(second.major, "Panel B");
    EXPECT_EQ(second.minor, "1920x1080");
    EXPECT_EQ(attributeTitles(second),
              (Strings{"vendor", "name", "diagonal", "widthPixels", "heightPixels", "xDpi", "yDpi"}));
    // The diagonal and the densities are left at their defaults. They are listed all the same and
    // keep the type Double, while the pixel sizes are Integer; a reader of the items depends on
    // these types.
    EXPECT_EQ(attribute(second, "diagonal").value.type, Variant::Double);
    EXPECT_EQ(attribute(second, "widthPixels").value.type, Variant::Integer);
    EXPECT_EQ(attribute(second, "widthPixels").value.integer, 1920);
    EXPECT_EQ(attribute(second, "xDpi").value.type, Variant::Double);
}

// Two rules for the lines meet here: the os item has hasTitles set and shows its stored texts,
// while the cpu item derives its own from name, cores and threads.
TEST(SystemInfoItems, StoredTitlesWinAndTextsAreNotTrimmed)
{
    SystemInfo m;
    m.cpu.resize(1);
    // The blanks at both ends must survive in the major line as well as in the "name" attribute.
    m.cpu[0].name = "  Octo ";
    m.cpu[0].cores = 8;
    m.cpu[0].threads = 16;
    m.os.hasTitles = true;
    m.os.major = "Linux";
    m.os.minor = "6.1";
    // A long name that differs from the stored major text would show up at once if it were
    // preferred to it.
    m.os.longName = "not shown as title";
    const std::vector<SystemInfoItem> items = itemsOf(m);
    const SystemInfoItem& os = items[1];
    EXPECT_EQ(os.major, "Linux");
    EXPECT_EQ(os.minor, "6.1");
    const SystemInfoItem& cpu = items[2];
    EXPECT_EQ(cpu.major, "  Octo ");
    EXPECT_EQ(cpu.minor, "Number of cores: 8 Number of logical processors: 16");
    EXPECT_EQ(attribute(cpu, "name").value.text, "  Octo ");
    // "frequency" is listed although the test did not set it: an unset member does not shorten the
    // list.
    EXPECT_EQ(attributeTitles(cpu), (Strings{"name", "cores", "threads", "frequency"}));
}

// The amount of memory is shown as a derived text and kept as a raw number: 17179869184 bytes
// divided by 1073741824 is 16, hence "16 GiB" in both the major line and "name", while "size"
// keeps the bytes. The multi-GPU item precedes memory and so moves it from index 2 to 3.
TEST(SystemInfoItems, MemoryAndMultiGpu)
{
    SystemInfo m;
    m.memory.size = 17179869184;
    m.memory.details = "2 x 8 GiB DDR4";
    m.hasMultiGpu = true;
    m.multiGpu.name = "sli";
    m.multiGpu.gpuCount = 2;
    m.multiGpu.enabled = true;
    const std::vector<SystemInfoItem> items = itemsOf(m);
    const SystemInfoItem& multiGpu = items[2];
    EXPECT_EQ(multiGpu.title, "multiGpu");
    // Both lines stay empty although the name is set; it is found only among the attributes.
    EXPECT_EQ(multiGpu.major, "");
    EXPECT_EQ(multiGpu.minor, "");
    EXPECT_EQ(attributeTitles(multiGpu), (Strings{"name", "driver", "error", "gpuCount", "enabled"}));
    EXPECT_EQ(attribute(multiGpu, "name").value.text, "sli");
    // A bool is carried as an integer, so true reads as 1.
    EXPECT_EQ(attribute(multiGpu, "enabled").value.integer, 1);
    const SystemInfoItem& memory = items[3];
    EXPECT_EQ(memory.major, "16 GiB");
    EXPECT_EQ(memory.minor, "2 x 8 GiB DDR4");
    EXPECT_EQ(attribute(memory, "name").value.text, "16 GiB");
    EXPECT_EQ(attribute(memory, "size").value.integer, 17179869184);
}

// The minor line is the level times 100, a percent sign and the connection state. The number is
// rounded to six significant digits, so 0.123456789 gives 12.3456789 and then "12.3457%". A level
// below zero is not clamped or hidden: -1.0 is shown as "-100%".
TEST(SystemInfoItems, BatteryLines)
{
    struct Case {
        double level;
        bool connected;
        const char* minor;
    };
    const Case cases[] = {
        {0.5, true, "50%, connected"},
        {-1.0, false, "-100%, disconnected"},
        {0.123456789, true, "12.3457%, connected"},
    };
    for (const Case& c : cases) {
        SystemInfo m;
        sysinf::BatteryInfo b;
        b.technology = "Li-ion";
        b.level = c.level;
        b.isConnected = c.connected;
        m.battery = {b};
        const std::vector<SystemInfoItem> items = itemsOf(m);
        // Storage is empty here, so the battery follows device, os and memory directly.
        const SystemInfoItem& item = items[3];
        EXPECT_EQ(item.title, "battery");
        EXPECT_EQ(item.major, "Li-ion");
        EXPECT_EQ(item.minor, c.minor);
        EXPECT_EQ(attributeTitles(item), (Strings{"level", "mah", "technology", "isCharging", "isConnected"}));
    }
}

// Only the exact text CAMERA_TYPE_FRONT gives "frontCamera". The back type, an empty type and the
// lower-case spelling all end as "backCamera", so the comparison respects case and the back camera
// is the fallback.
TEST(SystemInfoItems, CameraTitlesAndLines)
{
    struct Case {
        const char* type;
        bool hasTitles;
        const char* title;
        const char* minor;
    };
    const Case cases[] = {
        {"CAMERA_TYPE_FRONT", false, "frontCamera", ""},
        {"CAMERA_TYPE_BACK", false, "backCamera", ""},
        {"", false, "backCamera", ""},
        {"camera_type_front", true, "backCamera", "12 MP"},
    };
    for (const Case& c : cases) {
        SystemInfo m;
        sysinf::CameraInfo camera;
        camera.type = c.type;
        camera.name = "Webcam";
        camera.hasTitles = c.hasTitles;
        // Set in every case, yet the major line is expected empty even with hasTitles true. The
        // stored minor text does appear, but just in the case that sets hasTitles.
        camera.major = "stored major";
        camera.minor = "12 MP";
        camera.hasHdr = true;
        m.camera = {camera};
        const std::vector<SystemInfoItem> items = itemsOf(m);
        const SystemInfoItem& item = items[3];
        EXPECT_EQ(item.title, c.title) << c.type;
        EXPECT_EQ(item.major, "") << c.type;
        EXPECT_EQ(item.minor, c.minor) << c.type;
        EXPECT_EQ(attribute(item, "hasHdr").value.integer, 1);
        // A picture size that was not filled in reads as -1 and is still listed.
        EXPECT_EQ(attribute(item, "pictureWidthPixels").value.integer, -1);
    }
}

// One item per device, platform after platform, and each repeats the attributes of its own
// platform before those of the device. The model's driverPath appears in none of the expected
// titles.
TEST(SystemInfoItems, OpenClDevicesOfEveryPlatform)
{
    SystemInfo m;
    m.hasCl = true;
    m.cl.driverPath = "libOpenCL.so.1";
    m.cl.platforms = {platform("One", 1), platform("Two", 2)};
    // Only the last device carries an error, which lets the loop below check that the "error"
    // attribute is present there and absent from the other two.
    m.cl.platforms[1].devices[1].error = "CL_OUT_OF_RESOURCES";
    const std::vector<SystemInfoItem> items = itemsOf(m);
    // Device, os and memory, then 1 device of "One" and 2 of "Two".
    ASSERT_EQ(items.size(), 6u);
    const Strings platformPairs{"CL_PLATFORM_VENDOR",  "CL_PLATFORM_NAME",       "CL_PLATFORM_VERSION",
                                "CL_PLATFORM_PROFILE", "CL_PLATFORM_EXTENSIONS", "CL_PLATFORM_MAJOR",
                                "CL_PLATFORM_MINOR"};
    Strings devicePairs{"CL_DEVICE_NAME",
                        "CL_DEVICE_VENDOR",
                        "CL_DEVICE_TYPE",
                        "CL_DRIVER_VERSION",
                        "CL_DEVICE_PROFILE",
                        "CL_DEVICE_VERSION",
                        "CL_DEVICE_OPENCL_C_VERSION",
                        "CL_DEVICE_MAX_WORK_ITEM_SIZES",
                        "CL_DEVICE_MAX_COMPUTE_UNITS"};
    const char* majors[] = {"One device 0", "Two device 0", "Two device 1"};
    const char* minors[] = {"One", "Two", "Two"};
    for (int i = 0; i < 3; ++i) {
        const SystemInfoItem& item = items[3 + i];
        EXPECT_EQ(item.title, "OpenCL device");
        EXPECT_EQ(item.major, majors[i]);
        EXPECT_EQ(item.minor, minors[i]);
        Strings expected = platformPairs;
        for (const std::string& d : devicePairs) {
            expected.push_back(d);
            // The error belongs after the last fixed device attribute and before the numeric
            // values, so it is put in right behind the work item sizes and not at the end.
            if (i == 2 && d == "CL_DEVICE_MAX_WORK_ITEM_SIZES") expected.push_back("error");
        }
        EXPECT_EQ(attributeTitles(item), expected) << i;
    }
    // A list becomes one text with a line break between its elements and none after the last.
    EXPECT_EQ(attribute(items[3], "CL_PLATFORM_EXTENSIONS").value.text, "cl_khr_icd\ncl_khr_fp64");
    EXPECT_EQ(attribute(items[3], "CL_DEVICE_MAX_WORK_ITEM_SIZES").value.text, "1024\n512\n64");
    EXPECT_EQ(attribute(items[3], "CL_DEVICE_MAX_COMPUTE_UNITS").value.integer, 16);
    // The platform's version numbers were not set, and the attribute shows the default -1 instead
    // of being left out.
    EXPECT_EQ(attribute(items[3], "CL_PLATFORM_MAJOR").value.integer, -1);
}

// A Cuda item leaves major and minor empty; its name is only in the attribute "cuDeviceGetName".
// The driver version is stored once for the section but repeated on each device, and the values
// from the attributes member follow the four fixed ones under their own keys.
TEST(SystemInfoItems, CudaDevicesHaveNoTitleLines)
{
    SystemInfo m;
    m.hasCuda = true;
    m.cuda.driverVersion = 12040;
    sysinf::CudaDeviceInfo d;
    d.name = "Card";
    d.ccMajor = 8;
    d.ccMinor = 6;
    d.attributes = {{"CU_DEVICE_ATTRIBUTE_WARP_SIZE", 32}};
    // Two equal devices must stay two items, which gives 3 + 2 = 5 in all.
    m.cuda.devices = {d, d};
    const std::vector<SystemInfoItem> items = itemsOf(m);
    ASSERT_EQ(items.size(), 5u);
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(items[i].title, "Cuda device");
        EXPECT_EQ(items[i].major, "");
        EXPECT_EQ(items[i].minor, "");
        EXPECT_EQ(attributeTitles(items[i]), (Strings{"cuDeviceGetName", "cuDriverGetVersion", "ccMajor", "ccMinor",
                                                      "CU_DEVICE_ATTRIBUTE_WARP_SIZE"}));
    }
    EXPECT_EQ(attribute(items[3], "CU_DEVICE_ATTRIBUTE_WARP_SIZE").value.integer, 32);
}

// The vendor and the version text form the two lines; the separate version numbers do not replace
// "3.1 Mesa".
TEST(SystemInfoItems, OpenGlRecordOfVersion31)
{
    SystemInfo m;
    m.hasGl = true;
    m.gl.vendor = "Mesa";
    m.gl.version = "3.1 Mesa";
    m.gl.majorVersion = 3;
    m.gl.minorVersion = 1;
    m.gl.extensions = {"GL_ARB_a", "GL_ARB_b"};
    m.gl.maxComputeWorkGroupCount = {{65535, 65535, 65535}};
    m.gl.compressedTextureFormats = {"GL_COMPRESSED_RGB_S3TC_DXT1_EXT"};
    m.gl.limits = {{"GL_MAX_TEXTURE_SIZE", 16384}};
    const std::vector<SystemInfoItem> items = itemsOf(m);
    const SystemInfoItem& gl = items[3];
    EXPECT_EQ(gl.title, "gl");
    EXPECT_EQ(gl.major, "Mesa");
    EXPECT_EQ(gl.minor, "3.1 Mesa");
    EXPECT_EQ(attribute(gl, "GL_MAX_COMPUTE_WORK_GROUP_COUNT").value.text, "65535\n65535\n65535");
    EXPECT_EQ(attribute(gl, "GL_EXTENSIONS").value.text, "GL_ARB_a\nGL_ARB_b");
    // The count is not a member of the model's record but the length of the list of compressed
    // formats, here one.
    EXPECT_EQ(attribute(gl, "GL_NUM_COMPRESSED_TEXTURE_FORMATS").value.integer, 1);
    EXPECT_EQ(attribute(gl, "GL_MAX_TEXTURE_SIZE").value.integer, 16384);
    // The shader compiler comes last, even after the limits, whose number varies with the model.
    EXPECT_EQ(attributeTitles(gl).back(), "GL_SHADER_COMPILER");
    for (const std::string& t : attributeTitles(gl)) EXPECT_NE(t, "GL_SHADING_LANGUAGE_VERSION");
}

TEST(SystemInfoItems, DirectxAdaptersOfBothLists)
{
    SystemInfo m;
    m.hasDirectx = true;
    sysinf::DirectxDeviceInfo a;
    a.name = "Adapter";
    a.luid = 74565;
    a.featureLevelMajor = 11;
    a.featureLevelMinor = 1;
    // The list holds a copy, so changing the feature level of the same variable below leaves this
    // adapter at 11.1.
    m.directx.dx11Devices = {a};
    a.featureLevelMajor = 12;
    a.featureLevelMinor = 0;
    m.directx.dx12Devices = {a};
    const std::vector<SystemInfoItem> items = itemsOf(m);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[3].title, "DirectX 11");
    EXPECT_EQ(items[3].major, "Adapter");
    EXPECT_EQ(items[3].minor, "Feature level: 11.1");
    EXPECT_EQ(items[4].title, "DirectX 12");
    EXPECT_EQ(items[4].minor, "Feature level: 12.0");
    // The name and the feature level serve for the two lines and are not repeated as attributes,
    // which leaves the luid alone.
    EXPECT_EQ(attributeTitles(items[4]), (Strings{"luid"}));
    // The number is given as text, unlike most other numbers in these tests.
    EXPECT_EQ(attribute(items[4], "luid").value.text, "74565");
}

// Features are collected in one item and sensors in another, with one attribute per entry. The
// entries are sorted by name, whatever the order in which they were filled in: wifi is given first
// and comes out last.
TEST(SystemInfoItems, FeaturesAndSensorsInNameOrder)
{
    SystemInfo m;
    m.hasFeatures = true;
    m.features = {{"wifi", false}, {"bluetooth", true}, {"camera (face)", false}};
    m.hasSensor = true;
    m.sensor = {{"gyro", "GYROSCOPE"}};
    const std::vector<SystemInfoItem> items = itemsOf(m);
    ASSERT_EQ(items.size(), 5u);
    const SystemInfoItem& features = items[3];
    EXPECT_EQ(features.title, "features");
    EXPECT_EQ(attributeTitles(features), (Strings{"bluetooth", "camera (face)", "wifi"}));
    EXPECT_EQ(features.attributes[0].value.type, Variant::Integer);
    // After sorting, position 0 is bluetooth (true, so 1) and position 2 is wifi (false, so 0).
    EXPECT_EQ(features.attributes[0].value.integer, 1);
    EXPECT_EQ(features.attributes[2].value.integer, 0);
    const SystemInfoItem& sensor = items[4];
    EXPECT_EQ(sensor.title, "sensor");
    // An assertion that ends the test, since the lines below access element 0.
    ASSERT_EQ(sensor.attributes.size(), 1u);
    EXPECT_EQ(sensor.attributes[0].title, "gyro");
    EXPECT_EQ(sensor.attributes[0].value.text, "GYROSCOPE");
}
