#pragma once

// The information-page items of the model: one item per section, list element or API
// device, each holding the same named values as the record's flat keys.

#include <string>
#include <vector>

#include "sysinf/item_writer.h"
#include "sysinf/record_fields.h"
#include "sysinf/system_info.h"

namespace sysinf {

// The whole model, in the order of the flat record.
void writeItems(const SystemInfo& info, ItemListContext context);

// The item writer as the sink of a field table: each value through setItemAttribute; nested
// lists are left out, their elements have items of their own.
struct ItemSink {
    ItemContext context;

    template <typename Value>
    void write(const std::string& key, const Value& value)
    {
        setItemAttribute(context, key, value);
    }
    template <typename Record>
    void writeList(const std::string&, const std::vector<Record>&)
    {
    }
};

// The title lines and attributes of one record: the values of its field table, in order.
template <typename Record>
void writeItems(const Record& record, ItemContext context)
{
    ItemSink sink{context};
    writeFields(sink, record);
}

// One attribute per entry, in name order.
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
