/*
 * Binds keys to the members and computed values of the model's records in constant tuples, one
 * specialisation of table per record type. writeFields picks the tuple by the record's type and
 * hands its entries to a sink from first to last; visitReadFields walks the same tuple but passes
 * on just the plain member entries at its top level. Order therefore matters: where two entries
 * give the same key, a sink that holds one value per key, as PropertyMap does, ends with the later
 * one. A specialisation has to be visible where its record is first walked, or the static_assert
 * in missingTable stops the build.
 */
#pragma once

// The field table of every record of the model (see sysinf/field_table.h); the root
// SystemInfo writes its sections itself.

#include <string>

#include "sysinf/field_table.h"
#include "sysinf/system_info.h"
#include "sysinf/value_text.h"

namespace sysinf::fields {

// Values and conditions the tables below use.
inline std::string sizeText(const MemoryInfo& memory) { return formatByteSize(memory.size); }

// Predicate for a when entry: with an empty error text the key is left out altogether instead of
// being written as an empty value. visitReadFields skips a when entry as a whole, so the error
// inside it is written but not handed to the reader, although it is declared with field.
inline bool hasError(const ClDeviceInfo& device) { return !device.error.empty(); }

// The version is a template argument, so &isVersion<3, 0> is a plain function pointer that takes
// just the record, which is the form a when entry calls and a constexpr table can hold.
template <int major, int minor>
bool isVersion(const GlInfo& gl)
{
    // Both numbers must be equal; this is no "at least" test. A 3.2 record satisfies neither
    // isVersion<3, 0> nor isVersion<3, 1>, so both conditional blocks of the GlInfo table are left
    // out for it.
    return gl.majorVersion == major && gl.minorVersion == minor;
}

// Joins two members into one line of text for the "minor" key: integer members 11 and 1 give
// "Feature level: 11.1". The numbers have no keys of their own in the table.
inline std::string featureLevelText(const DirectxDeviceInfo& adapter)
{
    // std::to_string turns the number into a string before it meets the literal; adding a bare
    // integer to the literal would move a pointer instead of joining text.
    return "Feature level: " + std::to_string(adapter.featureLevelMajor) + "."
           + std::to_string(adapter.featureLevelMinor);
}

// A derived getter is invoked with the whole record, while luidToString is given the luid alone;
// this function bridges the two.
inline std::string luidText(const DirectxDeviceInfo& adapter) { return luidToString(adapter.luid); }

// The extra attributes come first so that the fixed keys win in a PropertyMap: an extra attribute
// called "name" is overwritten by DeviceInfo::name. The titles are member functions called at
// write time, so they are not read back.
template <>
inline constexpr auto table<DeviceInfo> = std::make_tuple(
    named(&DeviceInfo::extraAttributes),
    derived("major", &DeviceInfo::majorTitle),
    derived("minor", &DeviceInfo::minorTitle),
    field("image", &DeviceInfo::image),
    field("name", &DeviceInfo::name),
    field("manufacturer", &DeviceInfo::manufacturer),
    field("chipset", &DeviceInfo::chipset));

// Keys are free text and need not match the member: "long" and "short" stand for longName and
// shortName. Changing a key changes where the value is stored and looked up, while renaming a
// member affects just this table.
template <>
inline constexpr auto table<OsInfo> = std::make_tuple(
    named(&OsInfo::extraAttributes),
    derived("major", &OsInfo::majorTitle),
    derived("minor", &OsInfo::minorTitle),
    field("name", &OsInfo::name),
    field("long", &OsInfo::longName),
    field("short", &OsInfo::shortName),
    field("fingerprint", &OsInfo::fingerprint),
    field("arch", &OsInfo::arch),
    field("build", &OsInfo::build));

// The property writer translates some of these keys, so widthPixels lands under "res/x" below the
// display's path, while the item writer keeps "widthPixels". The translation goes by the exact key
// text; a key spelled differently here would no longer match it.
template <>
inline constexpr auto table<DisplayInfo> = std::make_tuple(
    named(&DisplayInfo::extraAttributes),
    derived("major", &DisplayInfo::majorTitle),
    derived("minor", &DisplayInfo::minorTitle),
    field("name", &DisplayInfo::name),
    field("diagonal", &DisplayInfo::diagonal),
    field("widthPixels", &DisplayInfo::widthPixels),
    field("heightPixels", &DisplayInfo::heightPixels),
    field("xDpi", &DisplayInfo::xDpi),
    field("yDpi", &DisplayInfo::yDpi));

// The type of a member selects the sink's write overload and with it the type name stored in the
// map: a 32-bit integer is stored as "int", a 64-bit one as "long". Changing a member's type
// therefore changes the stored form too.
template <>
inline constexpr auto table<CpuInfo> = std::make_tuple(
    named(&CpuInfo::extraAttributes),
    derived("major", &CpuInfo::majorTitle),
    derived("minor", &CpuInfo::minorTitle),
    field("name", &CpuInfo::name),
    field("cores", &CpuInfo::cores),
    field("threads", &CpuInfo::threads),
    field("frequency", &CpuInfo::frequency));

// ids, memory and pcie go to the sink as single values, because field ends in sink.write. A member
// holding nested records would need a list entry instead.
template <>
inline constexpr auto table<GpuInfo> = std::make_tuple(
    named(&GpuInfo::extraAttributes),
    derived("major", &GpuInfo::majorTitle),
    derived("minor", &GpuInfo::minorTitle),
    field("name", &GpuInfo::name),
    field("driver", &GpuInfo::driver),
    field("vendor", &GpuInfo::vendor),
    field("ids", &GpuInfo::ids),
    field("memory", &GpuInfo::memory),
    field("pcie", &GpuInfo::pcie));

// No title lines of its own: the titles stand in for name and driver.
template <>
inline constexpr auto table<MultiGpuInfo> = std::make_tuple(
    derived("name", &MultiGpuInfo::majorTitle),
    derived("driver", &MultiGpuInfo::minorTitle),
    field("error", &MultiGpuInfo::error),
    field("gpuCount", &MultiGpuInfo::gpuCount),
    field("enabled", &MultiGpuInfo::enabled));

// "name" is text made from size by sizeText, so the reader gets size but not the name; the next
// write makes the text again from the size then held.
template <>
inline constexpr auto table<MemoryInfo> = std::make_tuple(
    derived("major", &MemoryInfo::majorTitle),
    derived("minor", &MemoryInfo::minorTitle),
    derived("name", &sizeText),
    field("details", &MemoryInfo::details),
    field("size", &MemoryInfo::size));

// Unlike in the memory table, "name" is a stored member here and is read back, and size has no
// formatted counterpart.
template <>
inline constexpr auto table<StorageInfo> = std::make_tuple(
    named(&StorageInfo::extraAttributes),
    derived("major", &StorageInfo::majorTitle),
    derived("minor", &StorageInfo::minorTitle),
    field("name", &StorageInfo::name),
    field("size", &StorageInfo::size),
    field("isRemovable", &StorageInfo::isRemovable));

// The live state (level, charging, connected) is never taken back from a map; the name the
// services may send is.
template <>
inline constexpr auto table<BatteryInfo> = std::make_tuple(
    written("level", &BatteryInfo::level),
    field("mah", &BatteryInfo::mah),
    field("technology", &BatteryInfo::technology),
    written("isCharging", &BatteryInfo::isCharging),
    written("isConnected", &BatteryInfo::isConnected),
    readOnly("name", &BatteryInfo::name));

// The megapixel values are members of their own and are not computed from the pixel sizes here.
// Code that alters a width or height has to update the matching resolution itself, or the written
// record disagrees with itself.
template <>
inline constexpr auto table<CameraInfo> = std::make_tuple(
    named(&CameraInfo::extraAttributes),
    derived("major", &CameraInfo::majorTitle),
    derived("minor", &CameraInfo::minorTitle),
    field("name", &CameraInfo::name),
    field("type", &CameraInfo::type),
    field("pictureWidthPixels", &CameraInfo::pictureWidthPixels),
    field("pictureHeightPixels", &CameraInfo::pictureHeightPixels),
    field("pictureResolutionMP", &CameraInfo::pictureResolutionMP),
    field("videoWidthPixels", &CameraInfo::videoWidthPixels),
    field("videoHeightPixels", &CameraInfo::videoHeightPixels),
    field("videoResolutionMP", &CameraInfo::videoResolutionMP),
    field("hasAutofocus", &CameraInfo::hasAutofocus),
    field("hasFlash", &CameraInfo::hasFlash),
    field("hasFaceDetection", &CameraInfo::hasFaceDetection),
    field("hasHdr", &CameraInfo::hasHdr),
    field("hasTouchFocus", &CameraInfo::hasTouchFocus),
    field("flat", &CameraInfo::flat));

// Platforms nest devices, which nest image formats, and the property writer adds a key and an
// index level for each list. visitReadFields passes over list entries, so for this record it
// yields driverPath alone.
template <>
inline constexpr auto table<ClInfo> = std::make_tuple(
    field("driverPath", &ClInfo::driverPath),
    list("platforms", &ClInfo::platforms));

// The property writer drops the "CL_PLATFORM_" prefix and lowers the rest, so CL_PLATFORM_MAJOR
// becomes "major". Here that key holds a version number, not a title line as in the device or
// display tables.
template <>
inline constexpr auto table<ClPlatformInfo> = std::make_tuple(
    field("CL_PLATFORM_VENDOR", &ClPlatformInfo::vendor),
    field("CL_PLATFORM_NAME", &ClPlatformInfo::name),
    field("CL_PLATFORM_VERSION", &ClPlatformInfo::version),
    field("CL_PLATFORM_PROFILE", &ClPlatformInfo::profile),
    field("CL_PLATFORM_EXTENSIONS", &ClPlatformInfo::extensions),
    field("CL_PLATFORM_MAJOR", &ClPlatformInfo::majorVersion),
    field("CL_PLATFORM_MINOR", &ClPlatformInfo::minorVersion),
    list("devices", &ClPlatformInfo::devices));

// The name-keyed values come last, each map in name order.
template <>
inline constexpr auto table<ClDeviceInfo> = std::make_tuple(
    field("CL_DEVICE_NAME", &ClDeviceInfo::name),
    field("CL_DEVICE_VENDOR", &ClDeviceInfo::vendor),
    field("CL_DEVICE_TYPE", &ClDeviceInfo::type),
    field("CL_DRIVER_VERSION", &ClDeviceInfo::driverVersion),
    field("CL_DEVICE_PROFILE", &ClDeviceInfo::profile),
    field("CL_DEVICE_VERSION", &ClDeviceInfo::version),
    field("CL_DEVICE_OPENCL_C_VERSION", &ClDeviceInfo::openclCVersion),
    field("CL_DEVICE_MAX_WORK_ITEM_SIZES", &ClDeviceInfo::maxWorkItemSizes),
    list("image_formats", &ClDeviceInfo::image_formats),
    when(&hasError, field("error", &ClDeviceInfo::error)),
    named(&ClDeviceInfo::textValues),
    named(&ClDeviceInfo::listValues),
    named(&ClDeviceInfo::numericValues));

// The elements of a device's image_formats list. They are told apart by list index, so reordering
// the list moves their values to other keys.
template <>
inline constexpr auto table<ClImageFormat> = std::make_tuple(
    field("mem_flags", &ClImageFormat::mem_flags),
    field("mem_object_type", &ClImageFormat::mem_object_type),
    field("channel_order", &ClImageFormat::channel_order),
    field("channel_data_type", &ClImageFormat::channel_data_type));

// The driver version here and the one in each device record are separate members; the tables copy
// both and do not make them agree.
template <>
inline constexpr auto table<CudaInfo> = std::make_tuple(
    field("driverVersion", &CudaInfo::driverVersion),
    list("devices", &CudaInfo::devices));

// The named attributes follow the fixed keys, the reverse of the DeviceInfo order, so in a
// PropertyMap an attribute with the same key as a fixed field replaces it. Attributes are not
// handed to the reader.
template <>
inline constexpr auto table<CudaDeviceInfo> = std::make_tuple(
    field("cuDeviceGetName", &CudaDeviceInfo::name),
    field("cuDriverGetVersion", &CudaDeviceInfo::driverVersion),
    field("ccMajor", &CudaDeviceInfo::ccMajor),
    field("ccMinor", &CudaDeviceInfo::ccMinor),
    named(&CudaDeviceInfo::attributes));

// vendor and version are each written under two keys, and both entries are read back. A visitor
// that assigns every key it finds sets vendor from "major" first and then from "EGL_VENDOR", so
// the later entry decides if the two differ.
template <>
inline constexpr auto table<EglInfo> = std::make_tuple(
    field("major", &EglInfo::vendor),
    field("minor", &EglInfo::version),
    field("EGL_VENDOR", &EglInfo::vendor),
    field("EGL_VERSION", &EglInfo::version),
    field("EGL_CLIENT_APIS", &EglInfo::clientApis),
    field("EGL_EXTENSIONS", &EglInfo::extensions),
    list("configs", &EglInfo::configs));

// All attributes are written without a condition, so the transparent colour values appear even
// when the transparent type is none and EGL gives them no meaning. EGL_CONFIG_ID is the config's
// own id, distinct from the list index in its path.
template <>
inline constexpr auto table<EglConfig> = std::make_tuple(
    field("EGL_ALPHA_SIZE", &EglConfig::alphaSize),
    field("EGL_ALPHA_MASK_SIZE", &EglConfig::alphaMaskSize),
    field("EGL_BIND_TO_TEXTURE_RGB", &EglConfig::bindToTextureRgb),
    field("EGL_BIND_TO_TEXTURE_RGBA", &EglConfig::bindToTextureRgba),
    field("EGL_BLUE_SIZE", &EglConfig::blueSize),
    field("EGL_BUFFER_SIZE", &EglConfig::bufferSize),
    field("EGL_COLOR_BUFFER_TYPE", &EglConfig::colorBufferType),
    field("EGL_CONFIG_CAVEAT", &EglConfig::configCaveat),
    field("EGL_CONFIG_ID", &EglConfig::configId),
    field("EGL_CONFORMANT", &EglConfig::conformant),
    field("EGL_DEPTH_SIZE", &EglConfig::depthSize),
    field("EGL_GREEN_SIZE", &EglConfig::greenSize),
    field("EGL_LEVEL", &EglConfig::level),
    field("EGL_LUMINANCE_SIZE", &EglConfig::luminanceSize),
    field("EGL_MAX_PBUFFER_WIDTH", &EglConfig::maxPbufferWidth),
    field("EGL_MAX_PBUFFER_HEIGHT", &EglConfig::maxPbufferHeight),
    field("EGL_MAX_PBUFFER_PIXELS", &EglConfig::maxPbufferPixels),
    field("EGL_MAX_SWAP_INTERVAL", &EglConfig::maxSwapInterval),
    field("EGL_MIN_SWAP_INTERVAL", &EglConfig::minSwapInterval),
    field("EGL_NATIVE_RENDERABLE", &EglConfig::nativeRenderable),
    field("EGL_NATIVE_VISUAL_ID", &EglConfig::nativeVisualId),
    field("EGL_NATIVE_VISUAL_TYPE", &EglConfig::nativeVisualType),
    field("EGL_RED_SIZE", &EglConfig::redSize),
    field("EGL_RENDERABLE_TYPE", &EglConfig::renderableType),
    field("EGL_SAMPLE_BUFFERS", &EglConfig::sampleBuffers),
    field("EGL_SAMPLES", &EglConfig::samples),
    field("EGL_STENCIL_SIZE", &EglConfig::stencilSize),
    field("EGL_SURFACE_TYPE", &EglConfig::surfaceType),
    field("EGL_TRANSPARENT_TYPE", &EglConfig::transparentType),
    field("EGL_TRANSPARENT_RED_VALUE", &EglConfig::transparentRedValue),
    field("EGL_TRANSPARENT_GREEN_VALUE", &EglConfig::transparentGreenValue),
    field("EGL_TRANSPARENT_BLUE_VALUE", &EglConfig::transparentBlueValue));

// The shading-language version and program binaries belong to version 3.0 exactly, the
// compute limits to 3.1 exactly.
template <>
inline constexpr auto table<GlInfo> = std::make_tuple(
    field("major", &GlInfo::vendor),
    field("minor", &GlInfo::version),
    field("GL_VENDOR", &GlInfo::vendor),
    field("GL_VERSION", &GlInfo::version),
    field("GL_RENDERER", &GlInfo::renderer),
    field("GL_EXTENSIONS", &GlInfo::extensions),
    field("GL_ALIASED_LINE_WIDTH_RANGE", &GlInfo::aliasedLineWidthRange),
    field("GL_ALIASED_POINT_SIZE_RANGE", &GlInfo::aliasedPointSizeRange),
    field("GL_MAX_VIEWPORT_DIMS", &GlInfo::maxViewportDims),
    count("GL_NUM_COMPRESSED_TEXTURE_FORMATS", &GlInfo::compressedTextureFormats),
    field("GL_COMPRESSED_TEXTURE_FORMATS", &GlInfo::compressedTextureFormats),
    count("GL_NUM_SHADER_BINARY_FORMATS", &GlInfo::shaderBinaryFormats),
    field("GL_SHADER_BINARY_FORMATS", &GlInfo::shaderBinaryFormats),
    when(&isVersion<3, 0>,
         field("GL_SHADING_LANGUAGE_VERSION", &GlInfo::shadingLanguageVersion),
         count("GL_NUM_PROGRAM_BINARY_FORMATS", &GlInfo::programBinaryFormats),
         field("GL_PROGRAM_BINARY_FORMATS", &GlInfo::programBinaryFormats)),
    when(&isVersion<3, 1>,
         field("GL_MAX_COMPUTE_WORK_GROUP_COUNT", &GlInfo::maxComputeWorkGroupCount),
         field("GL_MAX_COMPUTE_WORK_GROUP_SIZE", &GlInfo::maxComputeWorkGroupSize)),
    named(&GlInfo::limits),
    field("GL_SHADER_COMPILER", &GlInfo::shaderCompiler));

// The list is the sole entry. With no devices the property writer still stores "devices/count" as
// 0, whereas the item writer, which leaves lists out, gets nothing from this table.
template <>
inline constexpr auto table<VulkanInfo> = std::make_tuple(
    list("devices", &VulkanInfo::devices));

// major and minor are stored members here, so they are read back, unlike the derived titles of
// other records. The four named groups are written one after another; a name found in both
// intValues and intValues2 keeps the value of the latter in a PropertyMap.
template <>
inline constexpr auto table<VulkanDeviceInfo> = std::make_tuple(
    field("major", &VulkanDeviceInfo::major),
    field("minor", &VulkanDeviceInfo::minor),
    field("version", &VulkanDeviceInfo::version),
    field("device_id", &VulkanDeviceInfo::device_id),
    field("vendor_id", &VulkanDeviceInfo::vendor_id),
    named(&VulkanDeviceInfo::intValues),
    named(&VulkanDeviceInfo::int64Values),
    named(&VulkanDeviceInfo::floatValues),
    named(&VulkanDeviceInfo::intValues2));

// Only the Direct3D 11 adapters have keys; the DirectX 12 list is not written.
template <>
inline constexpr auto table<DirectxInfo> = std::make_tuple(
    list("devices", &DirectxInfo::dx11Devices));

// The adapter's name is stored under "major", and it is the one value read back. Feature level and
// luid leave as finished text, so a record filled through visitReadFields does not regain them.
template <>
inline constexpr auto table<DirectxDeviceInfo> = std::make_tuple(
    field("major", &DirectxDeviceInfo::name),
    derived("minor", &featureLevelText),
    derived("luid", &luidText));

// Two devices give "devices/count" as 2 and then the paths "devices/0" and "devices/1", each
// filled by the device's own writeProperties.
template <>
inline constexpr auto table<MetalInfo> = std::make_tuple(
    list("devices", &MetalInfo::devices));

// The limits go first, so a fixed key of the same name overrides a limit in a PropertyMap.
// FEATURE_SET and DEVICE_NAME also serve as "major" and "minor"; on reading, the entries under
// their own names come later in the walk.
template <>
inline constexpr auto table<MetalDeviceInfo> = std::make_tuple(
    named(&MetalDeviceInfo::limits),
    field("major", &MetalDeviceInfo::FEATURE_SET),
    field("minor", &MetalDeviceInfo::DEVICE_NAME),
    field("FEATURE_SET", &MetalDeviceInfo::FEATURE_SET),
    field("DEVICE_NAME", &MetalDeviceInfo::DEVICE_NAME),
    field("PROGRAMMABLE_BLENDING_SUPPORT", &MetalDeviceInfo::PROGRAMMABLE_BLENDING_SUPPORT),
    field("PVRTC_SUPPORT", &MetalDeviceInfo::PVRTC_SUPPORT),
    field("ETC_SUPPORT", &MetalDeviceInfo::ETC_SUPPORT),
    field("BC_SUPPORT", &MetalDeviceInfo::BC_SUPPORT),
    field("CUBEMAP_TEXTURE_ARRAY_SUPPORT", &MetalDeviceInfo::CUBEMAP_TEXTURE_ARRAY_SUPPORT),
    field("TEXTURE_BARRIER_SUPPORT", &MetalDeviceInfo::TEXTURE_BARRIER_SUPPORT),
    field("LAYERED_RENDERING_SUPPORT", &MetalDeviceInfo::LAYERED_RENDERING_SUPPORT),
    field("SAMPLER_COMPARISON_FUNCTION_SUPPORT", &MetalDeviceInfo::SAMPLER_COMPARISON_FUNCTION_SUPPORT),
    field("COUNTING_OCCLUSION_QUERY_SUPPORT", &MetalDeviceInfo::COUNTING_OCCLUSION_QUERY_SUPPORT),
    field("BASE_VERTEX_SUPPORT", &MetalDeviceInfo::BASE_VERTEX_SUPPORT),
    field("INDIRECT_DRAWING_SUPPORT", &MetalDeviceInfo::INDIRECT_DRAWING_SUPPORT),
    field("INDIRECT_PROCESSING_SUPPORT", &MetalDeviceInfo::INDIRECT_PROCESSING_SUPPORT),
    field("MSAA_DEPTH_RESOLVE_SUPPORT", &MetalDeviceInfo::MSAA_DEPTH_RESOLVE_SUPPORT),
    field("ASTC_SUPPORT", &MetalDeviceInfo::ASTC_SUPPORT),
    field("METAL_PERFORMANCE_SHADER_SUPPORT", &MetalDeviceInfo::METAL_PERFORMANCE_SHADER_SUPPORT),
    field("isLowPower", &MetalDeviceInfo::isLowPower),
    field("isHeadless", &MetalDeviceInfo::isHeadless),
    field("isMobile", &MetalDeviceInfo::isMobile));

}  // namespace sysinf::fields
