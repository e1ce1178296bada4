// Each record puts the values of its field table into its item, as its writeProperties
// writes them into the flat record; "major" and "minor" become the title lines.

#include "sysinf/system_info_items.h"

#include <sstream>

using bsvc::SystemInfoItem;

namespace sysinf {

namespace {

// Default stream formatting keeps up to six significant digits and drops trailing zeros: 0.5 gives
// "50", 0.875 gives "87.5" and a third gives "33.3333".
std::string percentText(double level)
{
    std::ostringstream out;
    out << level * 100.0;
    return out.str();
}

}  // namespace

void writeItems(const FeatureMap& features, ItemContext context)
{
    // A feature map has no field table: the entry's own name serves as the attribute key.
    for (const auto& feature : features) setItemAttribute(context, feature.first, feature.second);
}

void writeItems(const SensorMap& sensors, ItemContext context)
{
    for (const auto& sensor : sensors) setItemAttribute(context, sensor.first, sensor.second);
}

// The title lines are composed here because the minor one joins two fields: level 0.5 with
// isConnected set gives "50%, connected". The technology text becomes the major line.
void appendBatteryItem(ItemListContext context, const BatteryInfo& battery)
{
    SystemInfoItem item;
    item.title = "battery";
    item.major = battery.technology;
    item.minor = percentText(battery.level) + "%, " + (battery.isConnected ? "connected" : "disconnected");
    writeItems(battery, ItemContext{&item});
    appendItem(context, std::move(item));
}

void appendCameraItems(ItemListContext context, const std::vector<CameraInfo>& cameras)
{
    for (const CameraInfo& camera : cameras) {
        SystemInfoItem item;
        // The comparison is exact, so an empty or unknown type is titled "backCamera" too.
        item.title = camera.type == "CAMERA_TYPE_FRONT" ? "frontCamera" : "backCamera";
        writeItems(camera, ItemContext{&item});
        // Has to follow writeItems(), which may fill the major line from the camera's own title;
        // cleared earlier, it could come back. The minor line stays as written.
        item.major.clear();
        appendItem(context, std::move(item));
    }
}

void appendClItems(ItemListContext context, const ClInfo& cl)
{
    // One item per device, not per platform: two platforms with three devices each give six items,
    // and a platform without devices leaves no trace in the list.
    for (const ClPlatformInfo& platform : cl.platforms) {
        for (const ClDeviceInfo& device : platform.devices) {
            SystemInfoItem item;
            item.title = "OpenCL device";
            item.major = device.name;
            item.minor = platform.name;
            // Platform and device write into the same item, so the platform's attributes are
            // repeated in the item of each of its devices.
            writeItems(platform, ItemContext{&item});
            writeItems(device, ItemContext{&item});
            appendItem(context, std::move(item));
        }
    }
}

void appendCudaItems(ItemListContext context, const CudaInfo& cuda)
{
    appendSystemInfoItem(context, "Cuda device", cuda.devices);
}

void appendDirectxItems(ItemListContext context, const DirectxInfo& directx)
{
    // The two lists are handled apart: an adapter found in both is handed over once under each
    // title.
    appendSystemInfoItem(context, "DirectX 11", directx.dx11Devices);
    appendSystemInfoItem(context, "DirectX 12", directx.dx12Devices);
}

void appendMetalItems(ItemListContext context, const MetalInfo& metal)
{
    appendSystemInfoItem(context, "Metal device", metal.devices);
}

void appendVulkanItems(ItemListContext context, const VulkanInfo& vulkan)
{
    appendSystemInfoItem(context, "Vulkan device", vulkan.devices);
}

// The calls fix the order in which the sections are handed to the list. Optional sections depend
// on their has-flag alone: with the flag clear, data already filled in is left out. Batteries and
// cameras have no flag; their empty lists add nothing.
void writeItems(const SystemInfo& info, ItemListContext context)
{
    appendSystemInfoItem(context, "device", info.device);
    appendSystemInfoItem(context, "os", info.os);
    appendSystemInfoItem(context, "display", info.display);
    appendSystemInfoItem(context, "cpu", info.cpu);
    appendSystemInfoItem(context, "gpu", info.gpu);
    if (info.hasMultiGpu) appendSystemInfoItem(context, "multiGpu", info.multiGpu);
    appendSystemInfoItem(context, "memory", info.memory);
    appendSystemInfoItem(context, "storage", info.storage);
    for (const BatteryInfo& battery : info.battery) appendBatteryItem(context, battery);
    appendCameraItems(context, info.camera);
    if (info.hasCl) appendClItems(context, info.cl);
    if (info.hasCuda) appendCudaItems(context, info.cuda);
    if (info.hasEgl) appendSystemInfoItem(context, "egl", info.egl);
    if (info.hasGles) appendSystemInfoItem(context, "gles", info.gles);
    if (info.hasGl) appendSystemInfoItem(context, "gl", info.gl);
    if (info.hasVulkan) appendVulkanItems(context, info.vulkan);
    if (info.hasDirectx) appendDirectxItems(context, info.directx);
    if (info.hasMetal) appendMetalItems(context, info.metal);
    if (info.hasFeatures) appendSystemInfoItem(context, "features", info.features);
    if (info.hasSensor) appendSystemInfoItem(context, "sensor", info.sensor);
}

}  // namespace sysinf
