// The keys each model record writes, in writing order. The key texts are the field names
// of the flat record; the writer translates them ("widthPixels" -> "res/x").

#include <string>
#include <vector>

#include "sysinf/property_writer.h"
#include "sysinf/system_info.h"
#include "sysinf/value_text.h"

namespace sysinf {

namespace {

void writeAttributes(PropertyWriter& writer, const AttributeMap& attributes)
{
    for (const auto& attribute : attributes) writer.write(attribute.first, attribute.second);
}

template <typename Value>
void writeNamed(PropertyWriter& writer, const std::vector<std::pair<std::string, Value>>& values)
{
    for (const auto& value : values) writer.write(value.first, value.second);
}

template <std::size_t N>
std::vector<int> ints(const std::array<int, N>& values)
{
    return std::vector<int>(values.begin(), values.end());
}

void writeTitles(PropertyWriter& writer, const std::string& major, const std::string& minor)
{
    writer.write("major", major);
    writer.write("minor", minor);
}

}  // namespace

void DeviceInfo::writeProperties(PropertyWriter writer) const
{
    writeAttributes(writer, extraAttributes);
    writeTitles(writer, majorTitle(), minorTitle());
    writer.write("image", image);
    writer.write("name", name);
    writer.write("manufacturer", manufacturer);
    writer.write("chipset", chipset);
}

void OsInfo::writeProperties(PropertyWriter writer) const
{
    writeAttributes(writer, extraAttributes);
    writeTitles(writer, majorTitle(), minorTitle());
    writer.write("name", name);
    writer.write("long", longName);
    writer.write("short", shortName);
    writer.write("fingerprint", fingerprint);
    writer.write("arch", arch);
    writer.write("build", build);
}

void DisplayInfo::writeProperties(PropertyWriter writer) const
{
    writeAttributes(writer, extraAttributes);
    writeTitles(writer, majorTitle(), minorTitle());
    writer.write("name", name);
    writer.write("diagonal", diagonal);
    writer.write("widthPixels", widthPixels);
    writer.write("heightPixels", heightPixels);
    writer.write("xDpi", xDpi);
    writer.write("yDpi", yDpi);
}

void CpuInfo::writeProperties(PropertyWriter writer) const
{
    writeAttributes(writer, extraAttributes);
    writeTitles(writer, majorTitle(), minorTitle());
    writer.write("name", name);
    writer.write("cores", cores);
    writer.write("threads", threads);
    writer.write("frequency", frequency);
}

void GpuInfo::writeProperties(PropertyWriter writer) const
{
    writeAttributes(writer, extraAttributes);
    writeTitles(writer, majorTitle(), minorTitle());
    writer.write("name", name);
    writer.write("driver", driver);
    writer.write("vendor", vendor);
    writer.write("ids", ids);
    writer.write("memory", memory);
    writer.write("pcie", pcie);
}

void MultiGpuInfo::writeProperties(PropertyWriter writer) const
{
    writer.write("name", majorTitle());
    writer.write("driver", minorTitle());
    writer.write("error", error);
    writer.write("gpuCount", gpuCount);
    writer.write("enabled", enabled);
}

void MemoryInfo::writeProperties(PropertyWriter writer) const
{
    writeTitles(writer, majorTitle(), minorTitle());
    writer.write("name", formatByteSize(size));
    writer.write("details", details);
    writer.write("size", size);
}

void StorageInfo::writeProperties(PropertyWriter writer) const
{
    writeAttributes(writer, extraAttributes);
    writeTitles(writer, majorTitle(), minorTitle());
    writer.write("name", name);
    writer.write("size", size);
    writer.write("isRemovable", isRemovable);
}

void BatteryInfo::writeProperties(PropertyWriter writer) const
{
    writer.write("level", level);
    writer.write("mah", mah);
    writer.write("technology", technology);
    writer.write("isCharging", isCharging);
    writer.write("isConnected", isConnected);
}

void CameraInfo::writeProperties(PropertyWriter writer) const
{
    writeAttributes(writer, extraAttributes);
    writeTitles(writer, majorTitle(), minorTitle());
    writer.write("name", name);
    writer.write("type", type);
    writer.write("pictureWidthPixels", pictureWidthPixels);
    writer.write("pictureHeightPixels", pictureHeightPixels);
    writer.write("pictureResolutionMP", pictureResolutionMP);
    writer.write("videoWidthPixels", videoWidthPixels);
    writer.write("videoHeightPixels", videoHeightPixels);
    writer.write("videoResolutionMP", videoResolutionMP);
    writer.write("hasAutofocus", hasAutofocus);
    writer.write("hasFlash", hasFlash);
    writer.write("hasFaceDetection", hasFaceDetection);
    writer.write("hasHdr", hasHdr);
    writer.write("hasTouchFocus", hasTouchFocus);
    writer.write("flat", flat);
}

void ClInfo::writeProperties(PropertyWriter writer) const
{
    writer.write("driverPath", driverPath);
    writer.writeList("platforms", platforms);
}

void ClPlatformInfo::writeProperties(PropertyWriter writer) const
{
    writer.write("CL_PLATFORM_VENDOR", vendor);
    writer.write("CL_PLATFORM_NAME", name);
    writer.write("CL_PLATFORM_VERSION", version);
    writer.write("CL_PLATFORM_PROFILE", profile);
    writer.write("CL_PLATFORM_EXTENSIONS", extensions);
    writer.write("CL_PLATFORM_MAJOR", majorVersion);
    writer.write("CL_PLATFORM_MINOR", minorVersion);
    writer.writeList("devices", devices);
}

void ClDeviceInfo::writeProperties(PropertyWriter writer) const
{
    writer.write("CL_DEVICE_NAME", name);
    writer.write("CL_DEVICE_VENDOR", vendor);
    writer.write("CL_DEVICE_TYPE", type);
    writer.write("CL_DRIVER_VERSION", driverVersion);
    writer.write("CL_DEVICE_PROFILE", profile);
    writer.write("CL_DEVICE_VERSION", version);
    writer.write("CL_DEVICE_OPENCL_C_VERSION", openclCVersion);
    writer.write("CL_DEVICE_MAX_WORK_ITEM_SIZES",
                 std::vector<std::uint64_t>(maxWorkItemSizes.begin(), maxWorkItemSizes.end()));
    writer.writeList("image_formats", image_formats);
    if (!error.empty()) writer.write("error", error);
    for (const auto& value : textValues) writer.write(value.first, value.second);
    for (const auto& value : listValues) writer.write(value.first, value.second);
    for (const auto& value : numericValues) writer.write(value.first, value.second);
}

void ClImageFormat::writeProperties(PropertyWriter writer) const
{
    writer.write("mem_flags", mem_flags);
    writer.write("mem_object_type", mem_object_type);
    writer.write("channel_order", channel_order);
    writer.write("channel_data_type", channel_data_type);
}

void CudaInfo::writeProperties(PropertyWriter writer) const
{
    writer.write("driverVersion", driverVersion);
    writer.writeList("devices", devices);
}

void CudaDeviceInfo::writeProperties(PropertyWriter writer) const
{
    writer.write("cuDeviceGetName", name);
    writer.write("cuDriverGetVersion", driverVersion);
    writer.write("ccMajor", ccMajor);
    writer.write("ccMinor", ccMinor);
    writeNamed(writer, attributes);
}

void EglInfo::writeProperties(PropertyWriter writer) const
{
    writeTitles(writer, vendor, version);
    writer.write("EGL_VENDOR", vendor);
    writer.write("EGL_VERSION", version);
    writer.write("EGL_CLIENT_APIS", clientApis);
    writer.write("EGL_EXTENSIONS", extensions);
    writer.writeList("configs", configs);
}

void EglConfig::writeProperties(PropertyWriter writer) const
{
    writer.write("EGL_ALPHA_SIZE", alphaSize);
    writer.write("EGL_ALPHA_MASK_SIZE", alphaMaskSize);
    writer.write("EGL_BIND_TO_TEXTURE_RGB", bindToTextureRgb);
    writer.write("EGL_BIND_TO_TEXTURE_RGBA", bindToTextureRgba);
    writer.write("EGL_BLUE_SIZE", blueSize);
    writer.write("EGL_BUFFER_SIZE", bufferSize);
    writer.write("EGL_COLOR_BUFFER_TYPE", colorBufferType);
    writer.write("EGL_CONFIG_CAVEAT", configCaveat);
    writer.write("EGL_CONFIG_ID", configId);
    writer.write("EGL_CONFORMANT", conformant);
    writer.write("EGL_DEPTH_SIZE", depthSize);
    writer.write("EGL_GREEN_SIZE", greenSize);
    writer.write("EGL_LEVEL", level);
    writer.write("EGL_LUMINANCE_SIZE", luminanceSize);
    writer.write("EGL_MAX_PBUFFER_WIDTH", maxPbufferWidth);
    writer.write("EGL_MAX_PBUFFER_HEIGHT", maxPbufferHeight);
    writer.write("EGL_MAX_PBUFFER_PIXELS", maxPbufferPixels);
    writer.write("EGL_MAX_SWAP_INTERVAL", maxSwapInterval);
    writer.write("EGL_MIN_SWAP_INTERVAL", minSwapInterval);
    writer.write("EGL_NATIVE_RENDERABLE", nativeRenderable);
    writer.write("EGL_NATIVE_VISUAL_ID", nativeVisualId);
    writer.write("EGL_NATIVE_VISUAL_TYPE", nativeVisualType);
    writer.write("EGL_RED_SIZE", redSize);
    writer.write("EGL_RENDERABLE_TYPE", renderableType);
    writer.write("EGL_SAMPLE_BUFFERS", sampleBuffers);
    writer.write("EGL_SAMPLES", samples);
    writer.write("EGL_STENCIL_SIZE", stencilSize);
    writer.write("EGL_SURFACE_TYPE", surfaceType);
    writer.write("EGL_TRANSPARENT_TYPE", transparentType);
    writer.write("EGL_TRANSPARENT_RED_VALUE", transparentRedValue);
    writer.write("EGL_TRANSPARENT_GREEN_VALUE", transparentGreenValue);
    writer.write("EGL_TRANSPARENT_BLUE_VALUE", transparentBlueValue);
}

void GlInfo::writeProperties(PropertyWriter writer) const
{
    writeTitles(writer, vendor, version);
    writer.write("GL_VENDOR", vendor);
    writer.write("GL_VERSION", version);
    writer.write("GL_RENDERER", renderer);
    writer.write("GL_EXTENSIONS", extensions);
    writer.write("GL_ALIASED_LINE_WIDTH_RANGE", ints(aliasedLineWidthRange));
    writer.write("GL_ALIASED_POINT_SIZE_RANGE", ints(aliasedPointSizeRange));
    writer.write("GL_MAX_VIEWPORT_DIMS", ints(maxViewportDims));
    writer.write("GL_NUM_COMPRESSED_TEXTURE_FORMATS", static_cast<std::uint64_t>(compressedTextureFormats.size()));
    writer.write("GL_COMPRESSED_TEXTURE_FORMATS", compressedTextureFormats);
    writer.write("GL_NUM_SHADER_BINARY_FORMATS", static_cast<std::uint64_t>(shaderBinaryFormats.size()));
    writer.write("GL_SHADER_BINARY_FORMATS", shaderBinaryFormats);
    if (majorVersion == 3 && minorVersion == 0) {
        writer.write("GL_SHADING_LANGUAGE_VERSION", shadingLanguageVersion);
        writer.write("GL_NUM_PROGRAM_BINARY_FORMATS", static_cast<std::uint64_t>(programBinaryFormats.size()));
        writer.write("GL_PROGRAM_BINARY_FORMATS", programBinaryFormats);
    }
    if (majorVersion == 3 && minorVersion == 1) {
        writer.write("GL_MAX_COMPUTE_WORK_GROUP_COUNT", ints(maxComputeWorkGroupCount));
        writer.write("GL_MAX_COMPUTE_WORK_GROUP_SIZE", ints(maxComputeWorkGroupSize));
    }
    writeNamed(writer, limits);
    writer.write("GL_SHADER_COMPILER", shaderCompiler);
}

void VulkanInfo::writeProperties(PropertyWriter writer) const { writer.writeList("devices", devices); }

void VulkanDeviceInfo::writeProperties(PropertyWriter writer) const
{
    writeTitles(writer, major, minor);
    writer.write("version", version);
    writer.write("device_id", device_id);
    writer.write("vendor_id", vendor_id);
    writeNamed(writer, intValues);
    writeNamed(writer, int64Values);
    writeNamed(writer, floatValues);
    writeNamed(writer, intValues2);
}

// Only the Direct3D 11 adapters have keys; the DirectX 12 list is not written.
void DirectxInfo::writeProperties(PropertyWriter writer) const { writer.writeList("devices", dx11Devices); }

void DirectxDeviceInfo::writeProperties(PropertyWriter writer) const
{
    writeTitles(writer, name,
                "Feature level: " + std::to_string(featureLevelMajor) + "." + std::to_string(featureLevelMinor));
    writer.write("luid", luidToString(luid));
}

void MetalInfo::writeProperties(PropertyWriter writer) const { writer.writeList("devices", devices); }

void MetalDeviceInfo::writeProperties(PropertyWriter writer) const
{
    writeNamed(writer, limits);
    writeTitles(writer, FEATURE_SET, DEVICE_NAME);
    writer.write("FEATURE_SET", FEATURE_SET);
    writer.write("DEVICE_NAME", DEVICE_NAME);
    writer.write("PROGRAMMABLE_BLENDING_SUPPORT", PROGRAMMABLE_BLENDING_SUPPORT);
    writer.write("PVRTC_SUPPORT", PVRTC_SUPPORT);
    writer.write("ETC_SUPPORT", ETC_SUPPORT);
    writer.write("BC_SUPPORT", BC_SUPPORT);
    writer.write("CUBEMAP_TEXTURE_ARRAY_SUPPORT", CUBEMAP_TEXTURE_ARRAY_SUPPORT);
    writer.write("TEXTURE_BARRIER_SUPPORT", TEXTURE_BARRIER_SUPPORT);
    writer.write("LAYERED_RENDERING_SUPPORT", LAYERED_RENDERING_SUPPORT);
    writer.write("SAMPLER_COMPARISON_FUNCTION_SUPPORT", SAMPLER_COMPARISON_FUNCTION_SUPPORT);
    writer.write("COUNTING_OCCLUSION_QUERY_SUPPORT", COUNTING_OCCLUSION_QUERY_SUPPORT);
    writer.write("BASE_VERTEX_SUPPORT", BASE_VERTEX_SUPPORT);
    writer.write("INDIRECT_DRAWING_SUPPORT", INDIRECT_DRAWING_SUPPORT);
    writer.write("INDIRECT_PROCESSING_SUPPORT", INDIRECT_PROCESSING_SUPPORT);
    writer.write("MSAA_DEPTH_RESOLVE_SUPPORT", MSAA_DEPTH_RESOLVE_SUPPORT);
    writer.write("ASTC_SUPPORT", ASTC_SUPPORT);
    writer.write("METAL_PERFORMANCE_SHADER_SUPPORT", METAL_PERFORMANCE_SHADER_SUPPORT);
    writer.write("isLowPower", isLowPower);
    writer.write("isHeadless", isHeadless);
    writer.write("isMobile", isMobile);
}

void SystemInfo::writeProperties(PropertyWriter writer) const
{
    writer.writeSection("device", device);
    writer.writeSection("os", os);
    writer.writeList("display", display);
    writer.writeList("cpu", cpu);
    writer.writeList("gpu", gpu);
    if (hasMultiGpu) writer.writeSection("multiGpu", multiGpu);
    writer.writeSection("memory", memory);
    writer.writeList("storage", storage);
    writer.writeList("battery", battery);
    writer.writeList("camera", camera);
    if (hasCl) writer.writeSection("cl", cl);
    if (hasCuda) writer.writeSection("cuda", cuda);
    if (hasEgl) writer.writeSection("egl", egl);
    if (hasGles) writer.writeSection("gles", gles);
    if (hasGl) writer.writeSection("gl", gl);
    if (hasVulkan) writer.writeSection("vulkan", vulkan);
    if (hasDirectx) writer.writeSection("directx", directx);
    if (hasMetal) writer.writeSection("metal", metal);
    if (hasFeatures) writer.writeSection("features", features);
    if (hasSensor) writer.writeSensors("sensor", sensor);
}

}  // namespace sysinf
