#pragma once

// The device information collector of Linux: the row transforms fed from /proc, /sys,
// /etc/os-release, uname and the X display.

#include <functional>
#include <vector>

#include "os/filesystem_root.h"
#include "sysinf/device_info_collector.h"
#include "sysinf/device_transforms.h"

namespace sysinf {

// The monitors of the X display named by DISPLAY (RandR monitors, else the screens), each
// with the physical size the display reports; none when no display can be opened.
std::vector<MonitorRect> listXMonitors();

struct LinuxDeviceSources {
    os::FilesystemRoot root;
    std::function<std::vector<MonitorRect>()> monitors = listXMonitors;
};

class LinuxDeviceInfoCollector : public DeviceInfoCollector {
public:
    LinuxDeviceInfoCollector() = default;
    explicit LinuxDeviceInfoCollector(LinuxDeviceSources sources) : sources_(std::move(sources)) {}

    DeviceInfo getDeviceInfo() override;
    OsInfo getOsInfo() override;
    std::vector<DisplayInfo> getDisplays() override;
    std::vector<CpuInfo> getCpus() override;
    std::vector<GpuInfo> getGpus() override;
    MultiGpuInfo getMultiGpuInfo() override;
    MemoryInfo getMemoryInfo() override;
    std::vector<StorageInfo> getStorages() override;
    std::vector<BatteryInfo> getBatteries() override;
    std::vector<CameraInfo> getCameras() override;
    FeatureMap getFeatures() override;
    SensorMap getSensors() override;

private:
    LinuxDeviceSources sources_;
};

}  // namespace sysinf
