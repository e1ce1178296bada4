/*
 * Checks the functions that turn WMI rows and other collected values into device records, using
 * hand-made input and no real hardware. Most tests build a row or list, run one transform and
 * compare the fields. Together they fix the fallback rules: which values mean unknown, which
 * properties leave the extra attributes, and how absent input differs from empty input.
 */
#include "sysinf/device_transforms.h"

#include <gtest/gtest.h>

namespace sysinf {
namespace {

// An absent type leaves the property out of the row altogether, which is a different case from a
// type of 0. Capacity is passed as text, speed as a number.
WmiRow memoryRow(const char* capacity, std::optional<std::uint32_t> type, std::optional<std::uint32_t> smbiosType,
                 std::uint32_t speed)
{
    WmiRow row{{"Capacity", std::string(capacity)}, {"Speed", speed}};
    if (type) row["MemoryType"] = *type;
    if (smbiosType) row["SMBIOSMemoryType"] = *smbiosType;
    return row;
}

TEST(ComputerSystem, NamesFromRowsWithFallbacks)
{
    // The model "System Product Name" is not used as the device name; the system type takes its
    // place.
    const WmiRow desktop{{"Manufacturer", std::string("Board Maker")}, {"Model", std::string("System Product Name")},
                         {"SystemType", std::string("x64-based PC")}};
    DeviceInfo device = deviceFromComputerSystem(std::vector<WmiRow>{desktop});
    EXPECT_EQ("x64-based PC", device.name);
    EXPECT_EQ("Board Maker", device.manufacturer);

    // No row list at all gives "error", whereas an empty list, tested next, gives "N/A".
    device = deviceFromComputerSystem(std::nullopt);
    EXPECT_EQ("error", device.name);
    EXPECT_EQ("error", device.manufacturer);

    device = deviceFromComputerSystem(std::vector<WmiRow>{});
    EXPECT_EQ("N/A", device.name);
    EXPECT_EQ("N/A", device.manufacturer);

    // A value that is not a string keeps the fallback; a later row overwrites.
    device = deviceFromComputerSystem(std::vector<WmiRow>{
        {{"Manufacturer", std::uint32_t{1}}, {"Model", std::string("First")}}, {{"Model", std::string("Second")}}});
    EXPECT_EQ("Second", device.name);
    EXPECT_EQ("N/A", device.manufacturer);
}

TEST(Displays, NamesOnlyWhenOnePerMonitor)
{
    // The second rectangle has its right and bottom edges below its left and top. Its width is
    // |-640 - 1920| = 2560 and its height |-400 - 0| = 400.
    const std::vector<MonitorRect> two{{0, 0, 1920, 1080}, {1920, 0, -640, -400}};
    // One name for two monitors can't be matched up, so neither monitor receives it.
    auto displays = displaysFromMonitors(two, std::vector<std::string>{"Only one"});
    ASSERT_EQ(2u, displays.size());
    EXPECT_EQ(kGenericDisplayName, displays[0].name);
    EXPECT_EQ(kGenericDisplayName, displays[1].name);
    EXPECT_EQ(2560, displays[1].widthPixels);  // absolute edge differences
    EXPECT_EQ(400, displays[1].heightPixels);

    // With equal counts, names are paired with monitors by position.
    displays = displaysFromMonitors(two, std::vector<std::string>{"Left", kDefaultDisplayName});
    EXPECT_EQ("Left", displays[0].name);
    EXPECT_EQ(kDefaultDisplayName, displays[1].name);
    EXPECT_EQ(1920, displays[0].widthPixels);
    EXPECT_EQ(1080, displays[0].heightPixels);
    // These rectangles carry no physical size, so the diagonal is reported as unknown.
    EXPECT_EQ(-1.0, displays[0].diagonal);

    displays = displaysFromMonitors(two, std::nullopt);
    EXPECT_EQ(kGenericDisplayName, displays[0].name);
    // Monitors decide the number of displays; a name without a monitor adds none.
    EXPECT_TRUE(displaysFromMonitors({}, std::vector<std::string>{"x"}).empty());
}

struct PhysicalSizeCase {
    const char* name;
    MonitorRect monitor;
    double diagonal, xDpi, yDpi;  // -1: unknown
};

// Density is pixels times 25.4 divided by millimetres, taken separately for each axis. The
// diagonal is the length across both millimetre sides, converted to inches.
TEST(Displays, DiagonalAndDensityFromThePhysicalSize)
{
    // In the first case 1920 * 25.4 / 527 gives 92.5389, and the 604.44 mm diagonal gives 23.7968
    // inches. The second case shows that the pixel width is the edge difference, 3520 - 1920 =
    // 1600, not the right edge. With either physical side at 0, all three results are unknown.
    const PhysicalSizeCase cases[] = {
        {"24-inch full HD", {0, 0, 1920, 1080, 527, 296}, 23.7968, 92.5389, 92.6757},
        {"second monitor right of the first", {1920, 0, 3520, 1000, 488, 274}, 22.0339, 83.2787, 92.7007},
        {"no size reported", {0, 0, 1280, 1024, 0, 0}, -1, -1, -1},
        {"only a width reported", {0, 0, 1280, 1024, 338, 0}, -1, -1, -1},
    };
    for (const PhysicalSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DisplayInfo> displays = displaysFromMonitors({c.monitor}, std::nullopt);
        ASSERT_EQ(1u, displays.size());
        // The expected figures are rounded to four decimals, hence the tolerance.
        EXPECT_NEAR(c.diagonal, displays[0].diagonal, 1e-4);
        EXPECT_NEAR(c.xDpi, displays[0].xDpi, 1e-4);
        EXPECT_NEAR(c.yDpi, displays[0].yDpi, 1e-4);
    }
}

TEST(Processors, InterpretedPropertiesLeaveTheExtraAttributes)
{
    const WmiRow row{{"Name", std::string("CPU 8")}, {"MaxClockSpeed", std::uint32_t{3600}},
                     {"NumberOfCores", std::uint32_t{8}}, {"NumberOfLogicalProcessors", std::uint32_t{16}},
                     {"Manufacturer", std::string("Maker")}, {"SystemName", std::string("HOST")}};
    CpuInfo cpu = cpuFromRow(row);
    EXPECT_EQ("CPU 8", cpu.name);
    EXPECT_EQ(3600.0, cpu.frequency);
    EXPECT_EQ(8, cpu.cores);
    EXPECT_EQ(16, cpu.threads);
    // Name, clock speed and both counts have moved into fields, and SystemName is dropped by
    // wmiRowToMap, so only the manufacturer is left.
    EXPECT_EQ((AttributeMap{{"Manufacturer", "Maker"}}), cpu.extraAttributes);

    // Missing numeric properties read as 0 rather than -1 for a processor.
    cpu = cpuFromRow(WmiRow{{"Name", std::string("Bare")}});
    EXPECT_EQ(0.0, cpu.frequency);
    EXPECT_EQ(0, cpu.cores);
    EXPECT_TRUE(cpu.extraAttributes.empty());
}

TEST(VideoControllers, VendorAndDeviceFromThePnpId)
{
    GpuInfo gpu = gpuFromRow(WmiRow{{"Description", std::string("GPU 1080")}, {"DriverVersion", std::string("31.0")},
                                    {"PNPDeviceID", std::string("PCI\\VEN_10DE&DEV_1B80&SUBSYS_85911043&REV_A1")}});
    EXPECT_EQ("GPU 1080", gpu.name);
    EXPECT_EQ("31.0", gpu.driver);
    // The vendor comes from the digits after VEN_ and the device from those after DEV_, each up to
    // the next separator and prefixed with 0x.
    EXPECT_EQ("0x10DE", gpu.vendor);
    EXPECT_EQ("0x1B80", gpu.ids);
    // Unlike the description and driver version, the PNP id stays among the extras after being
    // interpreted.
    EXPECT_EQ((AttributeMap{{"PNPDeviceID", "PCI\\VEN_10DE&DEV_1B80&SUBSYS_85911043&REV_A1"}}), gpu.extraAttributes);
    EXPECT_EQ(-1, gpu.memory);

    gpu = gpuFromRow(WmiRow{{"Description", std::string("Remote adapter")}});
    EXPECT_EQ("", gpu.vendor);
    EXPECT_EQ("", gpu.ids);
    // A row without a PNP id still ends up with the attribute, as an empty text.
    EXPECT_EQ((AttributeMap{{"PNPDeviceID", ""}}), gpu.extraAttributes);

    // An id shorter than four digits at the end of the text is returned as far as it goes.
    EXPECT_EQ("0x12", pciIdAfter("ROOT\\VEN_12", "VEN_"));
}

TEST(Memory, ModulesGroupLatestFirst)
{
    // Memory type 24 is DDR3.
    const std::vector<WmiRow> rows{memoryRow("8589934592", 24, std::nullopt, 2400),
                                   memoryRow("4294967296", 24, std::nullopt, 2133),
                                   memoryRow("8589934592", 24, std::nullopt, 2400)};
    // Modules of equal size, type and speed are counted as one group. The 4 GiB group is first
    // seen after the 8 GiB one and is listed before it.
    std::vector<MemoryModule> modules;
    for (const WmiRow& row : rows) modules.push_back(memoryModuleFromRow(row));
    const MemoryInfo memory = memoryFromModules(modules);
    EXPECT_EQ("1 x 4 GiB DDR3 2133 MHz, 2 x 8 GiB DDR3 2400 MHz", memory.details);
    // The total covers each module, not each group: 2 * 8589934592 + 4294967296.
    EXPECT_EQ(21474836480, memory.size);

    const MemoryInfo four = memoryFromModules(std::vector<MemoryModule>(4, modules[0]));
    EXPECT_EQ("4 x 8 GiB DDR3 2400 MHz", four.details);

    // No modules give an empty text and a size of 0, not an unknown marker.
    const MemoryInfo none = memoryFromModules({});
    EXPECT_EQ("", none.details);
    EXPECT_EQ(0, none.size);
}

TEST(Memory, TypeNamesPreferTheSmbiosType)
{
    // The two type properties use different code lists: DDR4 is 26 in both, but DDR2 is 21 as a
    // memory type and DDR is 20. A recognised SMBIOS code wins, as {0, 0x22} gives DDR5, while
    // 0x02 leaves the decision to the other property.
    struct Case {
        std::optional<std::uint32_t> memoryType;
        std::optional<std::uint32_t> smbiosType;
        const char* name;
    } cases[] = {
        {20, std::nullopt, "DDR"},
        {21, std::nullopt, "DDR2"},
        {24, std::nullopt, "DDR3"},
        {26, std::nullopt, "DDR4"},
        {1, std::nullopt, "non-DDR memory"},
        {19, std::nullopt, "non-DDR memory"},
        {0, std::nullopt, "Unknown"},  // not DDR3: modern modules report 0 here
        {std::nullopt, std::nullopt, "Unknown"},
        {0, 0x1A, "DDR4"},
        {0, 0x22, "DDR5"},
        {0, 0x23, "LPDDR5"},
        {0, 0x18, "DDR3"},
        {0, 0x0F, "non-DDR memory"},
        {24, 0x02, "DDR3"},  // SMBIOS "Unknown" defers to the memory type
        {0, 0x99, "Unknown"},
    };
    // A 999 in the failure message stands for an absent type, since nullopt can't be printed as a
    // number.
    for (const Case& c : cases)
        EXPECT_EQ(c.name, memoryTypeName(c.memoryType, c.smbiosType))
            << c.memoryType.value_or(999) << "/" << c.smbiosType.value_or(999);

    // Runs the SMBIOS type through the row, the module and the summary: 17179869184 / 2^30 = 16
    // GiB.
    const MemoryModule ddr5 = memoryModuleFromRow(memoryRow("17179869184", 0, 0x22, 4800));
    EXPECT_EQ("1 x 16 GiB DDR5 4800 MHz", memoryFromModules({ddr5}).details);
}

TEST(Memory, UnreadablePropertiesOfAModule)
{
    // Capacity is a 64-bit number here, where the other memory rows hold text; both forms have to
    // be read.
    const MemoryModule module = memoryModuleFromRow(WmiRow{{"Capacity", std::uint64_t{1ull << 30}}});
    EXPECT_EQ(1ull << 30, module.capacity);
    EXPECT_EQ("Unknown", module.type);
    EXPECT_EQ("", module.speed);
    // With no speed, the summary ends after the type and shows no "MHz".
    EXPECT_EQ("1 x 1 GiB Unknown", memoryFromModules({module}).details);
    EXPECT_EQ(0u, memoryModuleFromRow(WmiRow{}).capacity);
}

TEST(Storage, CaptionAndSizeAreTaken)
{
    const StorageInfo storage = storageFromRow(WmiRow{{"Caption", std::string("SSD 1TB")},
                                                      {"Size", std::string("1000202273280")},
                                                      {"MediaType", std::string("Fixed hard disk media")}});
    EXPECT_EQ("SSD 1TB", storage.name);
    // This text value is far above 2147483647, so a conversion that saturates at 32 bits, like the
    // one in wmiGetInt64, would fail here.
    EXPECT_EQ(1000202273280, storage.size);
    // Caption and Size leave the attributes once they are stored in fields; MediaType is not
    // interpreted and remains.
    EXPECT_EQ((AttributeMap{{"MediaType", "Fixed hard disk media"}}), storage.extraAttributes);
    EXPECT_FALSE(storage.isRemovable);
}

TEST(Batteries, RowDefaultsForMissingOrSignedValues)
{
    // Status and chemistry are signed here although unsigned values are expected, so both are
    // ignored and keep their default of 2. The voltage is given as text and is still read.
    const WmiBattery battery = batteryFromRow(WmiRow{{"Name", std::string("Cell")},
                                                     {"BatteryStatus", std::int32_t{6}},
                                                     {"Chemistry", std::int32_t{6}},
                                                     {"DesignCapacity", std::uint32_t{45000}},
                                                     {"DesignVoltage", std::string("11100")}});
    EXPECT_EQ("Cell", battery.name);
    EXPECT_EQ(2u, battery.batteryStatus);
    EXPECT_EQ(2u, battery.chemistry);
    EXPECT_EQ(45000u, battery.designCapacity);
    EXPECT_EQ(11100, battery.designVoltage);

    const auto info = batteriesFrom({battery}, std::nullopt);
    ASSERT_EQ(1u, info.size());
    // The default status 2 means connected but not charging, so a battery with an unreadable
    // status is shown as plugged in.
    EXPECT_TRUE(info[0].isConnected);
    EXPECT_FALSE(info[0].isCharging);
    EXPECT_EQ("Unknown", info[0].technology);
    // Capacity divided by voltage, times 1000: 45000 / 11100 * 1000 = 4054.054.
    EXPECT_NEAR(4054.054, info[0].mah, 0.001);
    // The level comes from the system battery state, which is absent here, so it stays unknown.
    EXPECT_EQ(-1.0, info[0].level);
}

TEST(Batteries, StatusCapacityAndLevel)
{
    // Statuses 6 to 9 mean both connected and charging, 2 and 3 connected only, and the other
    // listed ones neither.
    struct Case {
        std::uint32_t status;
        bool connected;
        bool charging;
    } statuses[] = {{1, false, false}, {2, true, false}, {3, true, false}, {4, false, false}, {5, false, false},
                    {6, true, true},   {7, true, true},  {8, true, true},  {9, true, true},  {11, false, false}};
    for (const Case& c : statuses) {
        WmiBattery battery;
        battery.batteryStatus = c.status;
        const BatteryInfo info = batteriesFrom({battery}, SystemBatteryState{30, 40}).front();
        EXPECT_EQ(c.connected, info.isConnected) << c.status;
        EXPECT_EQ(c.charging, info.isCharging) << c.status;
        // The level is the first state value over the second: 30 / 40.
        EXPECT_EQ(0.75, info.level);
    }

    // Capacity in mAh can't be derived without a voltage, so it is -1 even though the design
    // capacity is known.
    WmiBattery noVoltage;
    noVoltage.designCapacity = 45000;
    EXPECT_EQ(-1.0, batteriesFrom({noVoltage}, std::nullopt).front().mah);
    // A second state value of 0 would be a division by zero, so the level is reported as unknown.
    EXPECT_EQ(-1.0, batteriesFrom({noVoltage}, SystemBatteryState{5, 0}).front().level);
    // A system battery state alone creates no battery entry.
    EXPECT_TRUE(batteriesFrom({}, SystemBatteryState{1, 2}).empty());

    // The array index is the chemistry code. Codes 3 to 8 have names; 0, 1, 2 and 9 check both
    // sides of that range.
    const char* names[] = {"Unknown", "Unknown", "Unknown", "Lead Acid", "Nickel Cadmium", "Nickel Metal Hydride",
                           "Lithium-ion", "Zinc air", "Lithium Polymer", "Unknown"};
    for (std::uint32_t chemistry = 0; chemistry < 10; ++chemistry)
        EXPECT_EQ(names[chemistry], batteryTechnologyName(chemistry)) << chemistry;
}

TEST(Cameras, FrontEntryThenDevices)
{
    // Matching ignores letter case, and a plain "Camera" is not enough to count as a webcam.
    EXPECT_TRUE(isWebcamDescription("Integrated WEBCAM"));
    EXPECT_TRUE(isWebcamDescription("USB Video Device"));
    EXPECT_FALSE(isWebcamDescription("Integrated Camera"));

    const auto cameras = camerasFrom("HD WebCam", {{"HD WebCam", 1280, 720}, {"Capture card", 0, 0}});
    // One front entry made from the name argument, followed by the two devices. The webcam appears
    // twice because the entries are not merged.
    ASSERT_EQ(3u, cameras.size());
    EXPECT_EQ("HD WebCam", cameras[0].name);
    EXPECT_EQ("CAMERA_TYPE_FRONT", cameras[0].type);
    // The front entry is known by name only, so its resolution stays at -1.
    EXPECT_EQ(-1, cameras[0].videoWidthPixels);
    EXPECT_EQ("", cameras[1].type);
    EXPECT_EQ(1280, cameras[1].pictureWidthPixels);
    EXPECT_EQ(720, cameras[1].videoHeightPixels);
    // One device resolution fills both the picture and the video fields: 1280 * 720 / 1000000 =
    // 0.9216.
    EXPECT_DOUBLE_EQ(0.9216, cameras[1].videoResolutionMP);
    EXPECT_DOUBLE_EQ(0.9216, cameras[1].pictureResolutionMP);
    // An empty name adds no front entry, so without devices the list is empty.
    EXPECT_TRUE(camerasFrom("", {}).empty());
}

TEST(Features, FourKeysAlwaysPresent)
{
    // Unavailable features are present with the value false, so a reader can look up these keys
    // without checking for them first.
    const FeatureMap none = featuresFrom(false, false, false, "");
    EXPECT_EQ((FeatureMap{{"accelerometer", false}, {"bluetooth", false}, {"camera (face)", false}, {"wifi", false}}),
              none);
    // The camera feature has no flag of its own; it follows from the camera name given as the last
    // argument.
    const FeatureMap some = featuresFrom(true, false, true, "Webcam");
    EXPECT_TRUE(some.at("wifi"));
    EXPECT_FALSE(some.at("bluetooth"));
    EXPECT_TRUE(some.at("accelerometer"));
    EXPECT_TRUE(some.at("camera (face)"));
}

}  // namespace
}  // namespace sysinf
