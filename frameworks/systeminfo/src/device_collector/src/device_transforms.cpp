/*
 * Turns rows of named, typed values into the hardware records of the model, without querying the
 * system itself. The processor, video controller and disk transforms copy a whole row into a text
 * map and move the known properties out, so that the rest stays as extra attributes. Memory and
 * batteries take two stages: the typed readers turn one row into an intermediate struct, then all
 * structs together give the final records. No state is kept between calls, and a missing property
 * leaves a default instead of raising an error.
 */
#include "sysinf/device_transforms.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "sysinf/value_text.h"

namespace sysinf {

namespace {

constexpr double kMillimetresPerInch = 25.4;

// Text without a leading number gives 0, so a property missing from the row ends up as 0.
int atoiText(const std::string& text) { return std::atoi(text.c_str()); }

// Empty or non-numeric text gives 0, and text beyond the 64-bit range is clamped to its nearest
// end.
std::int64_t int64Text(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// A property of another kind counts as missing too, for example a number delivered as signed.
std::optional<std::uint32_t> optionalUInt32(const WmiRow& row, const std::string& name)
{
    std::uint32_t value = 0;
    if (!wmiGetUInt32(row, name, value)) return std::nullopt;
    return value;
}

std::string lowerCase(std::string text)
{
    // tolower is undefined for negative char values, so each byte is passed as unsigned.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// SMBIOS memory device types (type 17, byte 0x12) of the DDR families; 3 to 0x11 and 0x1F
// are the older and non-volatile kinds; 0 to 2 and reserved values say nothing.
const char* smbiosMemoryTypeName(std::uint32_t type)
{
    switch (type) {
    case 0x12: return "DDR";
    case 0x13: return "DDR2";
    case 0x14: return "DDR2 FB-DIMM";
    case 0x18: return "DDR3";
    case 0x19: return "FBD2";
    case 0x1A: return "DDR4";
    case 0x1B: return "LPDDR";
    case 0x1C: return "LPDDR2";
    case 0x1D: return "LPDDR3";
    case 0x1E: return "LPDDR4";
    case 0x20: return "HBM";
    case 0x21: return "HBM2";
    case 0x22: return "DDR5";
    case 0x23: return "LPDDR5";
    case 0x24: return "HBM3";
    default:
        // These kinds get a name, so memoryTypeName stops at them. A null result makes it try the
        // other code instead.
        if ((type >= 0x03 && type <= 0x11) || type == 0x1F) return "non-DDR memory";
        return nullptr;
    }
}

// Instrumentation memory type codes.
const char* wmiMemoryTypeName(std::uint32_t type)
{
    // The numbering differs from the SMBIOS table in places: 20 is DDR here but DDR2 FB-DIMM
    // (0x14) there, while 24 to 26 agree. The two codes must therefore go to their own tables.
    switch (type) {
    case 20: return "DDR";
    case 21: return "DDR2";
    case 22: return "DDR2 FB-DIMM";
    case 24: return "DDR3";
    case 25: return "FBD2";
    case 26: return "DDR4";
    default:
        // 0, 23 and everything above 26 give null, which memoryTypeName turns into "Unknown".
        if (type >= 1 && type <= 19) return "non-DDR memory";
        return nullptr;
    }
}

}  // namespace

DeviceInfo deviceFromComputerSystem(const WmiRows& rows)
{
    std::string manufacturer = "N/A";
    std::string model = "N/A";
    std::string systemType = "N/A";
    if (!rows) {
        // Only a failed query ends here. A query that worked but found no rows keeps "N/A".
        manufacturer = model = systemType = "error";
    } else {
        // The reader leaves the text alone when a property is missing, so with several rows the
        // last one that has the property decides.
        for (const WmiRow& row : *rows) {
            wmiGetString(row, "Manufacturer", manufacturer);
            wmiGetString(row, "Model", model);
            wmiGetString(row, "SystemType", systemType);
        }
        // Done after the loop, when the system type is final. A row with this model and the type
        // "x64-based PC" gives the name "x64-based PC"; without a type the name becomes "N/A".
        if (model == "System Product Name") model = systemType;
    }
    DeviceInfo device;
    device.name = model;
    device.manufacturer = manufacturer;
    return device;
}

std::vector<DisplayInfo> displaysFromMonitors(const std::vector<MonitorRect>& monitors,
                                              const std::optional<std::vector<std::string>>& names)
{
    // All or nothing: with two monitors and three names it is unknown which name belongs where, so
    // both get the generic name.
    const bool useNames = names && names->size() == monitors.size();
    std::vector<DisplayInfo> displays;
    for (std::size_t index = 0; index < monitors.size(); ++index) {
        const MonitorRect& rect = monitors[index];
        DisplayInfo display;
        display.name = useNames ? (*names)[index] : kGenericDisplayName;
        // The absolute value keeps the size positive when the edges come in reverse order.
        display.widthPixels = std::abs(rect.right - rect.left);
        display.heightPixels = std::abs(rect.bottom - rect.top);
        // Both sides are needed, since each is a divisor below. For example, 1920 x 1080 pixels on
        // 508 x 254 mm is 20 x 10 inches, giving a diagonal of about 22.4 inches and densities of
        // 96 and 108.
        if (rect.widthMillimetres > 0 && rect.heightMillimetres > 0) {
            const double widthInches = rect.widthMillimetres / kMillimetresPerInch;
            const double heightInches = rect.heightMillimetres / kMillimetresPerInch;
            display.diagonal = std::hypot(widthInches, heightInches);
            display.xDpi = display.widthPixels / widthInches;
            display.yDpi = display.heightPixels / heightInches;
        }
        displays.push_back(display);
    }
    return displays;
}

CpuInfo cpuFromRow(const WmiRow& row)
{
    CpuInfo cpu;
    cpu.extraAttributes = wmiRowToMap(row);
    cpu.name = takeAttribute(cpu.extraAttributes, "Name");
    cpu.frequency = atoiText(takeAttribute(cpu.extraAttributes, "MaxClockSpeed"));
    cpu.cores = atoiText(takeAttribute(cpu.extraAttributes, "NumberOfCores"));
    cpu.threads = atoiText(takeAttribute(cpu.extraAttributes, "NumberOfLogicalProcessors"));
    return cpu;
}

std::string pciIdAfter(const std::string& pnpId, const std::string& marker)
{
    std::size_t at = pnpId.find(marker);
    if (at == std::string::npos) return {};
    // For "VEN_" found at index 4 the text is read from index 8, so "10DE" gives "0x10DE". Fewer
    // than four characters left are taken as they are; a marker at the very end gives just "0x".
    return "0x" + pnpId.substr(at + marker.size(), 4);
}

GpuInfo gpuFromRow(const WmiRow& row)
{
    GpuInfo gpu;
    gpu.extraAttributes = wmiRowToMap(row);
    gpu.name = takeAttribute(gpu.extraAttributes, "Description");
    gpu.driver = takeAttribute(gpu.extraAttributes, "DriverVersion");
    // The index operator adds an empty entry when the row has no such property, so the key is
    // present in the extra attributes either way, and both ids are then empty.
    const std::string& pnpId = gpu.extraAttributes["PNPDeviceID"];
    gpu.vendor = pciIdAfter(pnpId, "VEN_");
    gpu.ids = pciIdAfter(pnpId, "DEV_");
    return gpu;
}

std::string memoryTypeName(std::optional<std::uint32_t> memoryType, std::optional<std::uint32_t> smbiosMemoryType)
{
    // The SMBIOS type wins when it has a name. With SMBIOS type 2, which says nothing, and memory
    // type 24 the result is "DDR3".
    if (smbiosMemoryType) {
        if (const char* name = smbiosMemoryTypeName(*smbiosMemoryType)) return name;
    }
    if (memoryType) {
        if (const char* name = wmiMemoryTypeName(*memoryType)) return name;
    }
    return "Unknown";
}

MemoryModule memoryModuleFromRow(const WmiRow& row)
{
    MemoryModule module;
    // A decimal text, as 64-bit properties are delivered, or a plain 64-bit number.
    if (auto value = row.find("Capacity"); value != row.end()) {
        // Any other kind of value leaves the capacity at 0.
        if (auto text = std::get_if<std::string>(&value->second))
            module.capacity = static_cast<std::uint64_t>(int64Text(*text));
        else if (auto number = std::get_if<std::uint64_t>(&value->second))
            module.capacity = *number;
    }
    module.type = memoryTypeName(optionalUInt32(row, "MemoryType"), optionalUInt32(row, "SMBIOSMemoryType"));
    // A speed of 0 is treated as unknown and leaves the text empty, so the details omit it.
    if (auto speed = optionalUInt32(row, "Speed"); speed && *speed > 0)
        module.speed = std::to_string(*speed) + " MHz";
    return module;
}

MemoryInfo memoryFromModules(const std::vector<MemoryModule>& modules)
{
    struct Group {
        MemoryModule module;
        // A new group already counts the module that created it.
        int count = 1;
    };
    std::vector<Group> groups;
    std::uint64_t size = 0;
    for (const MemoryModule& module : modules) {
        size += module.capacity;
        // Modules group only when type, speed and capacity are all equal; two modules of one size
        // at different speeds stay apart.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.module == module; });
        // A new group goes to the front, while a repeated module is counted where its group
        // stands. With 8 GiB, 8 GiB, 4 GiB the 4 GiB group comes first with count 1, then the 8
        // GiB group with count 2; the order 8, 4, 8 gives the same result.
        if (group != groups.end())
            ++group->count;
        else
            groups.insert(groups.begin(), Group{module});
    }
    MemoryInfo memory;
    memory.size = static_cast<std::int64_t>(size);
    for (const Group& group : groups) {
        if (!memory.details.empty()) memory.details += ", ";
        memory.details += std::to_string(group.count) + " x " +
                          formatByteSize(static_cast<std::int64_t>(group.module.capacity)) + " " + group.module.type;
        if (!group.module.speed.empty()) memory.details += " " + group.module.speed;
    }
    return memory;
}

StorageInfo storageFromRow(const WmiRow& row)
{
    StorageInfo storage;
    storage.extraAttributes = wmiRowToMap(row);
    storage.name = takeAttribute(storage.extraAttributes, "Caption");
    // A disk row without a size gets size 0.
    storage.size = int64Text(takeAttribute(storage.extraAttributes, "Size"));
    return storage;
}

WmiBattery batteryFromRow(const WmiRow& row)
{
    // The struct's defaults stay where a property is missing. A row without a status keeps 2,
    // which batteriesFrom takes as connected, and one without a chemistry keeps 2, which is named
    // "Unknown".
    WmiBattery battery;
    wmiGetString(row, "Name", battery.name);
    wmiGetString(row, "Caption", battery.caption);
    wmiGetString(row, "Description", battery.description);
    wmiGetUInt32(row, "BatteryStatus", battery.batteryStatus);
    wmiGetUInt32(row, "Chemistry", battery.chemistry);
    wmiGetUInt32(row, "DesignCapacity", battery.designCapacity);
    wmiGetUInt32(row, "EstimatedChargeRemaining", battery.estimatedChargeRemaining);
    wmiGetInt64(row, "DesignVoltage", battery.designVoltage);
    return battery;
}

std::string batteryTechnologyName(std::uint32_t chemistry)
{
    switch (chemistry) {
    case 3: return "Lead Acid";
    case 4: return "Nickel Cadmium";
    case 5: return "Nickel Metal Hydride";
    case 6: return "Lithium-ion";
    case 7: return "Zinc air";
    case 8: return "Lithium Polymer";
    default: return "Unknown";
    }
}

std::vector<BatteryInfo> batteriesFrom(const std::vector<WmiBattery>& batteries,
                                       const std::optional<SystemBatteryState>& state)
{
    std::vector<BatteryInfo> result;
    for (const WmiBattery& source : batteries) {
        BatteryInfo battery;
        // 2 and 3 mean connected without charging, 6 to 9 connected and charging. Other statuses
        // leave both flags at the record's defaults.
        switch (source.batteryStatus) {
        case 2:
        case 3:
            battery.isConnected = true;
            break;
        case 6:
        case 7:
        case 8:
        case 9:
            battery.isConnected = true;
            battery.isCharging = true;
            break;
        default:
            break;
        }
        // The check prevents a division by zero. 30000 remaining of 40000 gives 0.75, and each
        // battery in the list gets this same level.
        if (state && state->maxCapacity > 0)
            battery.level = static_cast<double>(state->remainingCapacity) / static_cast<double>(state->maxCapacity);
        const auto voltage = static_cast<std::uint64_t>(source.designVoltage);
        // mWh times 1000 divided by mV is mAh: 50000 mWh at 11100 mV gives about 4504.5. The
        // factor is a double, so the product cannot overflow 32 bits.
        if (source.designCapacity > 0 && voltage > 0)
            battery.mah = source.designCapacity * 1000.0 / static_cast<double>(voltage);
        battery.technology = batteryTechnologyName(source.chemistry);
        result.push_back(battery);
    }
    return result;
}

bool isWebcamDescription(const std::string& description)
{
    const std::string text = lowerCase(description);
    // The text is already in lower case, so the search words must be too; "USB Video Device"
    // matches the second.
    return text.find("webcam") != std::string::npos || text.find("usb video") != std::string::npos;
}

std::vector<CameraInfo> camerasFrom(const std::string& webcamName, const std::vector<CaptureDevice>& devices)
{
    std::vector<CameraInfo> cameras;
    // This entry carries only a name and a type. Nothing compares it with the devices below, so
    // the same camera can be listed twice.
    if (!webcamName.empty()) {
        CameraInfo front;
        front.name = webcamName;
        front.type = "CAMERA_TYPE_FRONT";
        cameras.push_back(front);
    }
    for (const CaptureDevice& device : devices) {
        CameraInfo camera;
        camera.name = device.friendlyName;
        // A capture device reports only its video frame size, so pictures get the same numbers.
        camera.pictureWidthPixels = camera.videoWidthPixels = device.videoWidth;
        camera.pictureHeightPixels = camera.videoHeightPixels = device.videoHeight;
        // The cast makes the multiplication run in double, beyond the reach of int overflow. 1920
        // x 1080 gives 2.0736 megapixels.
        camera.pictureResolutionMP = camera.videoResolutionMP =
            static_cast<double>(device.videoWidth) * device.videoHeight * 0.000001;
        cameras.push_back(camera);
    }
    return cameras;
}

FeatureMap featuresFrom(bool wifi, bool bluetooth, bool accelerometer, const std::string& webcamName)
{
    // The keys are there even when all values are false, so a map built here makes
    // DeviceInfoCollector::collect set hasFeatures. The camera entry depends only on a webcam name
    // being known, not on the capture devices.
    return FeatureMap{{"accelerometer", accelerometer},
                      {"bluetooth", bluetooth},
                      {"camera (face)", !webcamName.empty()},
                      {"wifi", wifi}};
}

}  // namespace sysinf
