#pragma once

// The information-page items of the model: one item per section, list element or API
// device, each holding the same named values as the record's flat keys.

#include "sysinf/item_writer.h"
#include "sysinf/system_info.h"

namespace sysinf {

// The whole model, in the order of the flat record.
void writeItems(const SystemInfo& info, ItemListContext context);

// The title lines and attributes of one record.
void writeItems(const DeviceInfo& record, ItemContext context);
void writeItems(const OsInfo& record, ItemContext context);
void writeItems(const DisplayInfo& record, ItemContext context);
void writeItems(const CpuInfo& record, ItemContext context);
void writeItems(const GpuInfo& record, ItemContext context);
void writeItems(const MultiGpuInfo& record, ItemContext context);
void writeItems(const MemoryInfo& record, ItemContext context);
void writeItems(const StorageInfo& record, ItemContext context);
void writeItems(const BatteryInfo& record, ItemContext context);
void writeItems(const CameraInfo& record, ItemContext context);
void writeItems(const ClPlatformInfo& record, ItemContext context);
void writeItems(const ClDeviceInfo& record, ItemContext context);
void writeItems(const CudaDeviceInfo& record, ItemContext context);
void writeItems(const EglInfo& record, ItemContext context);
void writeItems(const GlInfo& record, ItemContext context);
void writeItems(const VulkanDeviceInfo& record, ItemContext context);
void writeItems(const DirectxDeviceInfo& record, ItemContext context);
void writeItems(const MetalDeviceInfo& record, ItemContext context);
void writeItems(const FeatureMap& features, ItemContext context);
void writeItems(const SensorMap& sensors, ItemContext context);

// "battery": major the technology, minor "50%, connected"; then the battery's values.
void appendBatteryItem(ItemListContext context, const BatteryInfo& battery);
// "frontCamera" for "CAMERA_TYPE_FRONT", else "backCamera"; the major line stays empty.
void appendCameraItems(ItemListContext context, const std::vector<CameraInfo>& cameras);
// "OpenCL device" per device of every platform: major the device name, minor the platform
// name; the platform's values come before the device's.
void appendClItems(ItemListContext context, const ClInfo& cl);
void appendCudaItems(ItemListContext context, const CudaInfo& cuda);
void appendDirectxItems(ItemListContext context, const DirectxInfo& directx);
void appendMetalItems(ItemListContext context, const MetalInfo& metal);
void appendVulkanItems(ItemListContext context, const VulkanInfo& vulkan);

}  // namespace sysinf
