/*
 * Fills the hardware part of the model through the getters of the concrete collector, then derives
 * three presence flags from the values just stored.
 */
#include "sysinf/device_info_collector.h"

namespace sysinf {

void DeviceInfoCollector::collect(SystemInfo& info)
{
    info.device = getDeviceInfo();
    info.os = getOsInfo();
    info.display = getDisplays();
    info.cpu = getCpus();
    info.gpu = getGpus();
    info.multiGpu = getMultiGpuInfo();
    info.memory = getMemoryInfo();
    info.storage = getStorages();
    info.battery = getBatteries();
    info.camera = getCameras();
    info.features = getFeatures();
    info.sensor = getSensors();
    // These are assigned both ways, so collecting again can clear a flag set earlier.
    info.hasMultiGpu = info.multiGpu.enabled;
    info.hasFeatures = !info.features.empty();
    info.hasSensor = !info.sensor.empty();
}

}  // namespace sysinf
