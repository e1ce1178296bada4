#include "sysinf/linux_device_info_collector.h"

#include "sysinf/linux_device_rows.h"
#include "sysinf/multi_gpu_probe.h"

namespace sysinf {

namespace {

// Yields one record per row in the same order; no rows give an empty vector.
template <typename Record>
std::vector<Record> recordsFrom(const std::vector<WmiRow>& rows, Record (*transform)(const WmiRow&))
{
    std::vector<Record> records;
    for (const WmiRow& row : rows) records.push_back(transform(row));
    return records;
}

}  // namespace

DeviceInfo LinuxDeviceInfoCollector::getDeviceInfo()
{
    const os::FilesystemRoot& fs = sources_.root;
    return deviceFromComputerSystem(readComputerSystemRows(fs, readKernelInfo(fs)));
}

OsInfo LinuxDeviceInfoCollector::getOsInfo()
{
    const os::FilesystemRoot& fs = sources_.root;
    auto release = fs.readText("/etc/os-release");
    // The copy under /usr/lib is consulted when the one in /etc yields nothing, so local settings
    // in /etc take precedence.
    if (!release) release = fs.readText("/usr/lib/os-release");
    return osInfoFromRelease(release, readKernelInfo(fs));
}

std::vector<DisplayInfo> LinuxDeviceInfoCollector::getDisplays()
{
    // The callback may be unset, which counts as having no monitors; the names in sysfs are then
    // not read at all.
    const auto monitors = sources_.monitors ? sources_.monitors() : std::vector<MonitorRect>();
    if (monitors.empty()) return {};
    return displaysFromMonitors(monitors, readMonitorNames(sources_.root));
}

std::vector<CpuInfo> LinuxDeviceInfoCollector::getCpus()
{
    return recordsFrom(readProcessorRows(sources_.root), cpuFromRow);
}

std::vector<GpuInfo> LinuxDeviceInfoCollector::getGpus()
{
    const os::FilesystemRoot& fs = sources_.root;
    return recordsFrom(readVideoControllerRows(fs, readKernelInfo(fs).release), gpuFromRow);
}

MultiGpuInfo LinuxDeviceInfoCollector::getMultiGpuInfo()
{
    AbsentSliDriver sli;
    AbsentCrossfireDriver crossfire;
    return multiGpuInfoFrom(sli, crossfire);
}

MemoryInfo LinuxDeviceInfoCollector::getMemoryInfo()
{
    const std::vector<MemoryModule> modules = recordsFrom(readPhysicalMemoryRows(sources_.root), memoryModuleFromRow);
    MemoryInfo memory = memoryFromModules(modules);
    // Without readable module tables (they need root) the size is still known.
    if (modules.empty()) memory.size = readMemTotal(sources_.root).value_or(0);
    return memory;
}

std::vector<StorageInfo> LinuxDeviceInfoCollector::getStorages()
{
    return recordsFrom(readDiskDriveRows(sources_.root), storageFromRow);
}

std::vector<BatteryInfo> LinuxDeviceInfoCollector::getBatteries()
{
    const os::FilesystemRoot& fs = sources_.root;
    // Combines per-battery rows with capacity totals summed over the batteries; the totals are
    // absent when no battery gives usable figures.
    return batteriesFrom(recordsFrom(readBatteryRows(fs), batteryFromRow), readSystemBatteryState(fs));
}

std::vector<CameraInfo> LinuxDeviceInfoCollector::getCameras()
{
    const os::FilesystemRoot& fs = sources_.root;
    return camerasFrom(readWebcamName(fs), readCaptureDevices(fs));
}

FeatureMap LinuxDeviceInfoCollector::getFeatures()
{
    const os::FilesystemRoot& fs = sources_.root;
    return featuresFrom(hasWirelessAdapter(fs), hasBluetoothAdapter(fs), hasAccelerometer(fs), readWebcamName(fs));
}

SensorMap LinuxDeviceInfoCollector::getSensors() { return {}; }

}  // namespace sysinf
