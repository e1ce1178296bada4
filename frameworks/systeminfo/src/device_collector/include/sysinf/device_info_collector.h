#pragma once

// The platform-neutral source of the machine's hardware and operating-system facts.

#include <vector>

#include "sysinf/system_info.h"

namespace sysinf {

class DeviceInfoCollector {
public:
    virtual ~DeviceInfoCollector() {}
    virtual DeviceInfo getDeviceInfo() = 0;
    virtual OsInfo getOsInfo() = 0;
    virtual std::vector<DisplayInfo> getDisplays() = 0;
    virtual std::vector<CpuInfo> getCpus() = 0;
    virtual std::vector<GpuInfo> getGpus() = 0;
    virtual MultiGpuInfo getMultiGpuInfo() = 0;
    virtual MemoryInfo getMemoryInfo() = 0;
    virtual std::vector<StorageInfo> getStorages() = 0;
    virtual std::vector<BatteryInfo> getBatteries() = 0;
    virtual std::vector<CameraInfo> getCameras() = 0;
    virtual FeatureMap getFeatures() = 0;
    virtual SensorMap getSensors() = 0;

    // Replaces the twelve hardware members of the model and sets hasMultiGpu, hasFeatures
    // and hasSensor from them; the API sections stay as they are.
    void collect(SystemInfo& info);
};

}  // namespace sysinf
