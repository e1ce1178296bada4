#pragma once

// The collector's transforms from instrumentation-style rows to model records. They are
// platform-neutral: each platform collector only has to produce the rows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sysinf/system_info.h"
#include "sysinf/wmi_row.h"

namespace sysinf {

// Computer system rows ("Manufacturer", "Model", "SystemType"): a failed query gives "error"
// names, missing texts stay "N/A"; the placeholder model "System Product Name" is replaced
// by the system type.
DeviceInfo deviceFromComputerSystem(const WmiRows& rows);

// A monitor rectangle in desktop coordinates, with the physical size the display reports
// (0 when it reports none).
struct MonitorRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int widthMillimetres = 0;
    int heightMillimetres = 0;
};

inline const char* const kGenericDisplayName = "Generic PnP Display";
inline const char* const kDefaultDisplayName = "Default Display";

// One display per monitor; the names are used by index only when the name query worked
// and gave exactly one name per monitor. A monitor with a physical size gets its diagonal in
// inches and its pixel densities in dots per inch; the others keep them unknown.
std::vector<DisplayInfo> displaysFromMonitors(const std::vector<MonitorRect>& monitors,
                                              const std::optional<std::vector<std::string>>& names);

// Processor row: "Name", "MaxClockSpeed" (MHz), "NumberOfCores", "NumberOfLogicalProcessors";
// every other property becomes an extra attribute.
CpuInfo cpuFromRow(const WmiRow& row);

// Video controller row: "Description", "DriverVersion", and the vendor and device ids taken
// from "PNPDeviceID" ("PCI\VEN_10DE&DEV_1B80&..."), which stays an extra attribute.
GpuInfo gpuFromRow(const WmiRow& row);
// "0x" and up to four characters after the first `marker` in `pnpId`; empty when absent.
std::string pciIdAfter(const std::string& pnpId, const std::string& marker);

struct MemoryModule {
    std::string type;
    std::string speed;  // "2400 MHz", empty when unknown
    std::uint64_t capacity = 0;

    bool operator==(const MemoryModule& other) const
    {
        return type == other.type && speed == other.speed && capacity == other.capacity;
    }
};

// The name of a memory type: the SMBIOS type when the row has a known one, else the
// instrumentation memory type code; "Unknown" when neither says.
std::string memoryTypeName(std::optional<std::uint32_t> memoryType, std::optional<std::uint32_t> smbiosMemoryType);
// Physical memory row: "Capacity" (decimal text, bytes), "MemoryType", "SMBIOSMemoryType", "Speed".
MemoryModule memoryModuleFromRow(const WmiRow& row);
// Size is the sum of the capacities; details group equal modules, latest group first:
// "1 x 4 GiB DDR4 2133 MHz, 2 x 8 GiB DDR4 2400 MHz". No module gives size 0, no details.
MemoryInfo memoryFromModules(const std::vector<MemoryModule>& modules);

// Disk drive row: "Caption", "Size" (decimal text, bytes); the rest become extra attributes.
StorageInfo storageFromRow(const WmiRow& row);

// A battery as the battery rows describe it; defaults where a property is missing.
struct WmiBattery {
    std::string name;
    std::string caption;
    std::string description;
    std::uint32_t batteryStatus = 2;
    std::uint32_t chemistry = 2;
    std::uint32_t designCapacity = 0;  // mWh
    std::uint32_t estimatedChargeRemaining = 0;
    std::int64_t designVoltage = 0;  // mV
};

// The charge of all batteries together, in any one unit.
struct SystemBatteryState {
    std::uint64_t remainingCapacity = 0;
    std::uint64_t maxCapacity = 0;
};

WmiBattery batteryFromRow(const WmiRow& row);
std::string batteryTechnologyName(std::uint32_t chemistry);
// Connection and charging from the status, mAh from design capacity and voltage, every
// battery the system's level as a fraction (kept at -1 without a known maximum).
std::vector<BatteryInfo> batteriesFrom(const std::vector<WmiBattery>& batteries,
                                       const std::optional<SystemBatteryState>& state);

// A video capture device with the largest frame width and height it offers.
struct CaptureDevice {
    std::string friendlyName;
    int videoWidth = 0;
    int videoHeight = 0;
};

// Whether a device description matches the webcam query ("%Webcam%" or "%USB Video%",
// case-insensitive as the query language compares).
bool isWebcamDescription(const std::string& description);
// The front-camera entry (when a webcam name is known), then one entry per capture device.
std::vector<CameraInfo> camerasFrom(const std::string& webcamName, const std::vector<CaptureDevice>& devices);

// The four feature switches, always present.
FeatureMap featuresFrom(bool wifi, bool bluetooth, bool accelerometer, const std::string& webcamName);

}  // namespace sysinf
