// Each record puts the same (name, value) pairs into its item as its writeProperties writes
// into the flat record, in the same order; "major" and "minor" become the title lines.

#include "sysinf/system_info_items.h"

#include <sstream>

#include "sysinf/value_text.h"

namespace sysinf {

namespace {

void writeAttributes(ItemContext context, const AttributeMap& attributes)
{
    for (const auto& attribute : attributes) setItemAttribute(context, attribute.first, attribute.second);
}

template <typename Value>
void writeNamed(ItemContext context, const std::vector<std::pair<std::string, Value>>& values)
{
    for (const auto& value : values) setItemAttribute(context, value.first, value.second);
}

template <std::size_t N>
std::vector<int> ints(const std::array<int, N>& values)
{
    return std::vector<int>(values.begin(), values.end());
}

void writeTitles(ItemContext context, const std::string& major, const std::string& minor)
{
    setItemAttribute(context, "major", major);
    setItemAttribute(context, "minor", minor);
}

std::string percentText(double level)
{
    std::ostringstream out;
    out << level * 100.0;
    return out.str();
}

}  // namespace

void writeItems(const DeviceInfo& record, ItemContext context)
{
    writeAttributes(context, record.extraAttributes);
    writeTitles(context, record.majorTitle(), record.minorTitle());
    setItemAttribute(context, "image", record.image);
    setItemAttribute(context, "name", record.name);
    setItemAttribute(context, "manufacturer", record.manufacturer);
    setItemAttribute(context, "chipset", record.chipset);
}

void writeItems(const OsInfo& record, ItemContext context)
{
    writeAttributes(context, record.extraAttributes);
    writeTitles(context, record.majorTitle(), record.minorTitle());
    setItemAttribute(context, "name", record.name);
    setItemAttribute(context, "long", record.longName);
    setItemAttribute(context, "short", record.shortName);
    setItemAttribute(context, "fingerprint", record.fingerprint);
    setItemAttribute(context, "arch", record.arch);
    setItemAttribute(context, "build", record.build);
}

void writeItems(const DisplayInfo& record, ItemContext context)
{
    writeAttributes(context, record.extraAttributes);
    writeTitles(context, record.majorTitle(), record.minorTitle());
    setItemAttribute(context, "name", record.name);
    setItemAttribute(context, "diagonal", record.diagonal);
    setItemAttribute(context, "widthPixels", record.widthPixels);
    setItemAttribute(context, "heightPixels", record.heightPixels);
    setItemAttribute(context, "xDpi", record.xDpi);
    setItemAttribute(context, "yDpi", record.yDpi);
}

void writeItems(const CpuInfo& record, ItemContext context)
{
    writeAttributes(context, record.extraAttributes);
    writeTitles(context, record.majorTitle(), record.minorTitle());
    setItemAttribute(context, "name", record.name);
    setItemAttribute(context, "cores", record.cores);
    setItemAttribute(context, "threads", record.threads);
    setItemAttribute(context, "frequency", record.frequency);
}

void writeItems(const GpuInfo& record, ItemContext context)
{
    writeAttributes(context, record.extraAttributes);
    writeTitles(context, record.majorTitle(), record.minorTitle());
    setItemAttribute(context, "name", record.name);
    setItemAttribute(context, "driver", record.driver);
    setItemAttribute(context, "vendor", record.vendor);
    setItemAttribute(context, "ids", record.ids);
    setItemAttribute(context, "memory", record.memory);
    setItemAttribute(context, "pcie", record.pcie);
}

void writeItems(const MultiGpuInfo& record, ItemContext context)
{
    setItemAttribute(context, "name", record.majorTitle());
    setItemAttribute(context, "driver", record.minorTitle());
    setItemAttribute(context, "error", record.error);
    setItemAttribute(context, "gpuCount", record.gpuCount);
    setItemAttribute(context, "enabled", record.enabled);
}

void writeItems(const MemoryInfo& record, ItemContext context)
{
    writeTitles(context, record.majorTitle(), record.minorTitle());
    setItemAttribute(context, "name", formatByteSize(record.size));
    setItemAttribute(context, "details", record.details);
    setItemAttribute(context, "size", record.size);
}

void writeItems(const StorageInfo& record, ItemContext context)
{
    writeAttributes(context, record.extraAttributes);
    writeTitles(context, record.majorTitle(), record.minorTitle());
    setItemAttribute(context, "name", record.name);
    setItemAttribute(context, "size", record.size);
    setItemAttribute(context, "isRemovable", record.isRemovable);
}

void writeItems(const BatteryInfo& record, ItemContext context)
{
    setItemAttribute(context, "level", record.level);
    setItemAttribute(context, "mah", record.mah);
    setItemAttribute(context, "technology", record.technology);
    setItemAttribute(context, "isCharging", record.isCharging);
    setItemAttribute(context, "isConnected", record.isConnected);
}

void writeItems(const CameraInfo& record, ItemContext context)
{
    writeAttributes(context, record.extraAttributes);
    writeTitles(context, record.majorTitle(), record.minorTitle());
    setItemAttribute(context, "name", record.name);
    setItemAttribute(context, "type", record.type);
    setItemAttribute(context, "pictureWidthPixels", record.pictureWidthPixels);
    setItemAttribute(context, "pictureHeightPixels", record.pictureHeightPixels);
    setItemAttribute(context, "pictureResolutionMP", record.pictureResolutionMP);
    setItemAttribute(context, "videoWidthPixels", record.videoWidthPixels);
    setItemAttribute(context, "videoHeightPixels", record.videoHeightPixels);
    setItemAttribute(context, "videoResolutionMP", record.videoResolutionMP);
    setItemAttribute(context, "hasAutofocus", record.hasAutofocus);
    setItemAttribute(context, "hasFlash", record.hasFlash);
    setItemAttribute(context, "hasFaceDetection", record.hasFaceDetection);
    setItemAttribute(context, "hasHdr", record.hasHdr);
    setItemAttribute(context, "hasTouchFocus", record.hasTouchFocus);
    setItemAttribute(context, "flat", record.flat);
}

// The platform's device list is not part of its item.
void writeItems(const ClPlatformInfo& record, ItemContext context)
{
    setItemAttribute(context, "CL_PLATFORM_VENDOR", record.vendor);
    setItemAttribute(context, "CL_PLATFORM_NAME", record.name);
    setItemAttribute(context, "CL_PLATFORM_VERSION", record.version);
    setItemAttribute(context, "CL_PLATFORM_PROFILE", record.profile);
    setItemAttribute(context, "CL_PLATFORM_EXTENSIONS", record.extensions);
    setItemAttribute(context, "CL_PLATFORM_MAJOR", record.majorVersion);
    setItemAttribute(context, "CL_PLATFORM_MINOR", record.minorVersion);
}

// The image formats are not part of the item.
void writeItems(const ClDeviceInfo& record, ItemContext context)
{
    setItemAttribute(context, "CL_DEVICE_NAME", record.name);
    setItemAttribute(context, "CL_DEVICE_VENDOR", record.vendor);
    setItemAttribute(context, "CL_DEVICE_TYPE", record.type);
    setItemAttribute(context, "CL_DRIVER_VERSION", record.driverVersion);
    setItemAttribute(context, "CL_DEVICE_PROFILE", record.profile);
    setItemAttribute(context, "CL_DEVICE_VERSION", record.version);
    setItemAttribute(context, "CL_DEVICE_OPENCL_C_VERSION", record.openclCVersion);
    setItemAttribute(context, "CL_DEVICE_MAX_WORK_ITEM_SIZES",
                     std::vector<std::uint64_t>(record.maxWorkItemSizes.begin(), record.maxWorkItemSizes.end()));
    if (!record.error.empty()) setItemAttribute(context, "error", record.error);
    for (const auto& value : record.textValues) setItemAttribute(context, value.first, value.second);
    for (const auto& value : record.listValues) setItemAttribute(context, value.first, value.second);
    for (const auto& value : record.numericValues) setItemAttribute(context, value.first, value.second);
}

void writeItems(const CudaDeviceInfo& record, ItemContext context)
{
    setItemAttribute(context, "cuDeviceGetName", record.name);
    setItemAttribute(context, "cuDriverGetVersion", record.driverVersion);
    setItemAttribute(context, "ccMajor", record.ccMajor);
    setItemAttribute(context, "ccMinor", record.ccMinor);
    writeNamed(context, record.attributes);
}

// The configurations are not part of the item.
void writeItems(const EglInfo& record, ItemContext context)
{
    writeTitles(context, record.vendor, record.version);
    setItemAttribute(context, "EGL_VENDOR", record.vendor);
    setItemAttribute(context, "EGL_VERSION", record.version);
    setItemAttribute(context, "EGL_CLIENT_APIS", record.clientApis);
    setItemAttribute(context, "EGL_EXTENSIONS", record.extensions);
}

void writeItems(const GlInfo& record, ItemContext context)
{
    writeTitles(context, record.vendor, record.version);
    setItemAttribute(context, "GL_VENDOR", record.vendor);
    setItemAttribute(context, "GL_VERSION", record.version);
    setItemAttribute(context, "GL_RENDERER", record.renderer);
    setItemAttribute(context, "GL_EXTENSIONS", record.extensions);
    setItemAttribute(context, "GL_ALIASED_LINE_WIDTH_RANGE", ints(record.aliasedLineWidthRange));
    setItemAttribute(context, "GL_ALIASED_POINT_SIZE_RANGE", ints(record.aliasedPointSizeRange));
    setItemAttribute(context, "GL_MAX_VIEWPORT_DIMS", ints(record.maxViewportDims));
    setItemAttribute(context, "GL_NUM_COMPRESSED_TEXTURE_FORMATS",
                     static_cast<std::uint64_t>(record.compressedTextureFormats.size()));
    setItemAttribute(context, "GL_COMPRESSED_TEXTURE_FORMATS", record.compressedTextureFormats);
    setItemAttribute(context, "GL_NUM_SHADER_BINARY_FORMATS",
                     static_cast<std::uint64_t>(record.shaderBinaryFormats.size()));
    setItemAttribute(context, "GL_SHADER_BINARY_FORMATS", record.shaderBinaryFormats);
    if (record.majorVersion == 3 && record.minorVersion == 0) {
        setItemAttribute(context, "GL_SHADING_LANGUAGE_VERSION", record.shadingLanguageVersion);
        setItemAttribute(context, "GL_NUM_PROGRAM_BINARY_FORMATS",
                         static_cast<std::uint64_t>(record.programBinaryFormats.size()));
        setItemAttribute(context, "GL_PROGRAM_BINARY_FORMATS", record.programBinaryFormats);
    }
    if (record.majorVersion == 3 && record.minorVersion == 1) {
        setItemAttribute(context, "GL_MAX_COMPUTE_WORK_GROUP_COUNT", ints(record.maxComputeWorkGroupCount));
        setItemAttribute(context, "GL_MAX_COMPUTE_WORK_GROUP_SIZE", ints(record.maxComputeWorkGroupSize));
    }
    writeNamed(context, record.limits);
    setItemAttribute(context, "GL_SHADER_COMPILER", record.shaderCompiler);
}

void writeItems(const VulkanDeviceInfo& record, ItemContext context)
{
    writeTitles(context, record.major, record.minor);
    setItemAttribute(context, "version", record.version);
    setItemAttribute(context, "device_id", record.device_id);
    setItemAttribute(context, "vendor_id", record.vendor_id);
    writeNamed(context, record.intValues);
    writeNamed(context, record.int64Values);
    writeNamed(context, record.floatValues);
    writeNamed(context, record.intValues2);
}

void writeItems(const DirectxDeviceInfo& record, ItemContext context)
{
    writeTitles(context, record.name,
                "Feature level: " + std::to_string(record.featureLevelMajor) + "."
                    + std::to_string(record.featureLevelMinor));
    setItemAttribute(context, "luid", luidToString(record.luid));
}

void writeItems(const MetalDeviceInfo& record, ItemContext context)
{
    writeNamed(context, record.limits);
    writeTitles(context, record.FEATURE_SET, record.DEVICE_NAME);
    setItemAttribute(context, "FEATURE_SET", record.FEATURE_SET);
    setItemAttribute(context, "DEVICE_NAME", record.DEVICE_NAME);
    setItemAttribute(context, "PROGRAMMABLE_BLENDING_SUPPORT", record.PROGRAMMABLE_BLENDING_SUPPORT);
    setItemAttribute(context, "PVRTC_SUPPORT", record.PVRTC_SUPPORT);
    setItemAttribute(context, "ETC_SUPPORT", record.ETC_SUPPORT);
    setItemAttribute(context, "BC_SUPPORT", record.BC_SUPPORT);
    setItemAttribute(context, "CUBEMAP_TEXTURE_ARRAY_SUPPORT", record.CUBEMAP_TEXTURE_ARRAY_SUPPORT);
    setItemAttribute(context, "TEXTURE_BARRIER_SUPPORT", record.TEXTURE_BARRIER_SUPPORT);
    setItemAttribute(context, "LAYERED_RENDERING_SUPPORT", record.LAYERED_RENDERING_SUPPORT);
    setItemAttribute(context, "SAMPLER_COMPARISON_FUNCTION_SUPPORT", record.SAMPLER_COMPARISON_FUNCTION_SUPPORT);
    setItemAttribute(context, "COUNTING_OCCLUSION_QUERY_SUPPORT", record.COUNTING_OCCLUSION_QUERY_SUPPORT);
    setItemAttribute(context, "BASE_VERTEX_SUPPORT", record.BASE_VERTEX_SUPPORT);
    setItemAttribute(context, "INDIRECT_DRAWING_SUPPORT", record.INDIRECT_DRAWING_SUPPORT);
    setItemAttribute(context, "INDIRECT_PROCESSING_SUPPORT", record.INDIRECT_PROCESSING_SUPPORT);
    setItemAttribute(context, "MSAA_DEPTH_RESOLVE_SUPPORT", record.MSAA_DEPTH_RESOLVE_SUPPORT);
    setItemAttribute(context, "ASTC_SUPPORT", record.ASTC_SUPPORT);
    setItemAttribute(context, "METAL_PERFORMANCE_SHADER_SUPPORT", record.METAL_PERFORMANCE_SHADER_SUPPORT);
    setItemAttribute(context, "isLowPower", record.isLowPower);
    setItemAttribute(context, "isHeadless", record.isHeadless);
    setItemAttribute(context, "isMobile", record.isMobile);
}

void writeItems(const FeatureMap& features, ItemContext context)
{
    for (const auto& feature : features) setItemAttribute(context, feature.first, feature.second);
}

void writeItems(const SensorMap& sensors, ItemContext context)
{
    for (const auto& sensor : sensors) setItemAttribute(context, sensor.first, sensor.second);
}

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
        item.title = camera.type == "CAMERA_TYPE_FRONT" ? "frontCamera" : "backCamera";
        writeItems(camera, ItemContext{&item});
        item.major.clear();
        appendItem(context, std::move(item));
    }
}

void appendClItems(ItemListContext context, const ClInfo& cl)
{
    for (const ClPlatformInfo& platform : cl.platforms) {
        for (const ClDeviceInfo& device : platform.devices) {
            SystemInfoItem item;
            item.title = "OpenCL device";
            item.major = device.name;
            item.minor = platform.name;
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
