/*
 * Describes a machine as a tree of value records and turns that tree into flat key and value
 * pairs. SystemInfo::writeProperties walks the sections and hands a PropertyWriter down; a record
 * then writes its own fields below the path the writer has reached. Whether an optional section
 * exists is held in a flag of SystemInfo, apart from the section's content, so code that fills
 * such a section must set its flag too or the data stays out of the result. The title functions
 * serve display and fall back to a record's own members until titles are stored.
 */
#pragma once

// The system-information model: plain value records, one per section, under the root
// SystemInfo. Unknown values keep the defaults (-1, -1.0, empty text, false, empty list).
//
// Members that carry an API constant name in the key space (GL_VENDOR, CL_DEVICE_NAME,
// EGL_SAMPLES, ...) are named in camelCase here, because those names are macros in the
// API headers; the field tables (sysinf/record_fields.h) keep the constant names as key texts.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sysinf {

// A forward declaration is enough here because the writer appears just as a parameter of member
// functions that are declared, not defined. Code that calls or defines writeProperties needs the
// full type from sysinf/property_writer.h.
class PropertyWriter;

using AttributeMap = std::map<std::string, std::string>;
using FeatureMap = std::map<std::string, bool>;
using SensorMap = std::map<std::string, std::string>;
using NamedInts = std::vector<std::pair<std::string, int>>;
using NamedInt64s = std::vector<std::pair<std::string, std::int64_t>>;
using NamedFloats = std::vector<std::pair<std::string, float>>;

// The common item fields: with hasTitles set, major and minor are the two title lines;
// clear, each record derives them from its own members (majorTitle / minorTitle).
struct ItemTitles {
    // Switches both lines together: once set, an empty major or minor is returned as empty text,
    // with no fallback to the derived title. Code that stores one line must therefore fill the
    // other as well.
    bool hasTitles = false;
    std::string major;
    std::string minor;
};

// The derived titles are the manufacturer above the name, so the name is the second line here,
// unlike in the CPU, GPU and storage records.
struct DeviceInfo : ItemTitles {
    std::string name;
    std::string image;
    std::string manufacturer;
    std::string chipset;
    AttributeMap extraAttributes;

    std::string majorTitle() const;
    std::string minorTitle() const;
    void writeProperties(PropertyWriter writer) const;
};

// The derived titles are longName and build; name and shortName play no part in them.
struct OsInfo : ItemTitles {
    std::string name;
    // "long" and "short" are C++ keywords and cannot be member names, so member and key text
    // differ for these two.
    std::string longName;   // key "long"
    std::string shortName;  // key "short"
    std::string fingerprint;
    std::string arch;
    std::string build;
    AttributeMap extraAttributes;

    std::string majorTitle() const;
    std::string minorTitle() const;
    void writeProperties(PropertyWriter writer) const;
};

// PropertyWriter renames the size and density keys, for example widthPixels to "res/x" and yDpi to
// "dpi/y". Code that reads the flat record has to look for the renamed keys.
struct DisplayInfo : ItemTitles {
    std::string name;
    double diagonal = -1.0;
    int widthPixels = -1;
    int heightPixels = -1;
    double xDpi = -1.0;
    double yDpi = -1.0;
    AttributeMap extraAttributes;

    std::string majorTitle() const;
    // Unknown sizes are not filtered out: with both defaults in place the derived text is "-1x-1".
    std::string minorTitle() const;  // "1920x1080"
    void writeProperties(PropertyWriter writer) const;
};

struct CpuInfo : ItemTitles {
    std::string name;
    // Any value from 0 up counts as known and appears in the derived title; a negative one leaves
    // its part out.
    int cores = -1;
    int threads = -1;
    double frequency = -1.0;  // MHz
    AttributeMap extraAttributes;

    std::string majorTitle() const;
    // With one count unknown just the other part is returned, and with both unknown the text is
    // empty.
    std::string minorTitle() const;  // "Number of cores: 8 Number of logical processors: 16"
    void writeProperties(PropertyWriter writer) const;
};

// vendor and ids are hexadecimal texts, while the DirectX and Vulkan records hold their adapter
// ids as numbers. Matching an adapter across these records needs a conversion first.
struct GpuInfo : ItemTitles {
    std::string name;
    std::string driver;
    std::string vendor;  // "0x10DE"
    std::string ids;     // "0x1B80"
    std::int64_t memory = -1;
    std::string pcie;
    AttributeMap extraAttributes;

    std::string majorTitle() const;
    std::string minorTitle() const;
    void writeProperties(PropertyWriter writer) const;
};

// Presence and state are separate: SystemInfo::hasMultiGpu decides whether this record is written,
// and enabled can be false in a record that is present.
struct MultiGpuInfo : ItemTitles {
    std::string name;  // "sli" or "crossfire"
    std::string driver;
    std::string error;
    int gpuCount = -1;
    bool enabled = false;

    std::string majorTitle() const;  // shown in place of name
    std::string minorTitle() const;  // shown in place of driver
    void writeProperties(PropertyWriter writer) const;
};

// The derived first title is the size as text, such as "16 GiB", and the second is details. An
// unknown size shows as "-1 B".
struct MemoryInfo : ItemTitles {
    std::string details;
    // Needs 64 bits: 16 GiB are 17179869184 bytes, far beyond the 2147483647 a 32-bit int can
    // hold.
    std::int64_t size = -1;  // bytes

    std::string majorTitle() const;
    std::string minorTitle() const;
    void writeProperties(PropertyWriter writer) const;
};

// The name comes first and the formatted size second, the reverse of the memory record, whose size
// is the first line.
struct StorageInfo : ItemTitles {
    std::string name;
    std::int64_t size = -1;  // bytes
    bool isRemovable = false;
    AttributeMap extraAttributes;

    std::string majorTitle() const;
    std::string minorTitle() const;
    void writeProperties(PropertyWriter writer) const;
};

// Has no ItemTitles base, unlike the other hardware items, so it offers no title functions and
// code that treats items alike must handle it separately.
struct BatteryInfo {
    std::string name;
    // The default lies outside the valid range, which keeps an empty battery (0.0) apart from an
    // unknown level (-1.0).
    double level = -1.0;  // fraction of full capacity, 0.0 to 1.0
    double mah = -1.0;
    std::string technology;
    // A bool has no third state: false stands both for not charging and for not known. The same
    // holds for isConnected.
    bool isCharging = false;
    bool isConnected = false;

    void writeProperties(PropertyWriter writer) const;
};

// Without stored titles the first line is the name and the second is empty; nothing is derived
// from resolution or type. The size keys are renamed on writing, for example pictureWidthPixels to
// "pic/x" and videoResolutionMP to "vid/mp".
struct CameraInfo : ItemTitles {
    std::string name;
    std::string type;  // "CAMERA_TYPE_FRONT"
    int pictureWidthPixels = -1;
    int pictureHeightPixels = -1;
    double pictureResolutionMP = -1.0;
    int videoWidthPixels = -1;
    int videoHeightPixels = -1;
    double videoResolutionMP = -1.0;
    bool hasAutofocus = false;
    bool hasFlash = false;
    bool hasFaceDetection = false;
    bool hasHdr = false;
    bool hasTouchFocus = false;
    std::string flat;
    AttributeMap extraAttributes;

    std::string majorTitle() const;
    std::string minorTitle() const;
    void writeProperties(PropertyWriter writer) const;
};

// Desktop OpenGL and OpenGL ES.
struct GlInfo {
    std::string vendor;                  // GL_VENDOR
    std::string version;                 // GL_VERSION
    std::string renderer;                // GL_RENDERER
    std::string shadingLanguageVersion;  // GL_SHADING_LANGUAGE_VERSION
    std::vector<std::string> extensions; // GL_EXTENSIONS
    // Unlike most numbers of the model, the two version parts start at 0, so a check for an
    // unknown version has to test for 0 and not for -1.
    int majorVersion = 0;
    int minorVersion = 0;
    // Each element is spelled out because std::array fills missing ones with 0: {{-1}} would give
    // -1 and 0, and the 0 would pass for a queried value.
    std::array<int, 2> aliasedLineWidthRange{{-1, -1}};        // GL_ALIASED_LINE_WIDTH_RANGE
    std::array<int, 2> aliasedPointSizeRange{{-1, -1}};        // GL_ALIASED_POINT_SIZE_RANGE
    std::array<int, 2> maxViewportDims{{-1, -1}};              // GL_MAX_VIEWPORT_DIMS
    std::array<int, 3> maxComputeWorkGroupCount{{-1, -1, -1}}; // GL_MAX_COMPUTE_WORK_GROUP_COUNT
    std::array<int, 3> maxComputeWorkGroupSize{{-1, -1, -1}};  // GL_MAX_COMPUTE_WORK_GROUP_SIZE
    std::string colorReadType;
    std::string colorReadFormat;
    std::vector<std::string> compressedTextureFormats;  // GL_COMPRESSED_TEXTURE_FORMATS
    std::vector<std::string> programBinaryFormats;      // GL_PROGRAM_BINARY_FORMATS
    std::vector<std::string> shaderBinaryFormats;       // GL_SHADER_BINARY_FORMATS
    // A vector of pairs keeps the order of insertion, which a std::map would replace by
    // alphabetical order. The values are 64 bits wide because limits such as GL_MAX_ELEMENT_INDEX
    // can reach 4294967295, which does not fit an int.
    NamedInt64s limits;                                 // ("GL_MAX_TEXTURE_SIZE", value), query order
    bool shaderCompiler = false;                        // GL_SHADER_COMPILER

    void writeProperties(PropertyWriter writer) const;
};

// One EGL frame-buffer configuration; each member is the EGL_<NAME> attribute.
struct EglConfig {
    // Sizes start at -1 because 0 is a regular answer: a configuration without alpha bits has an
    // alpha size of 0.
    int alphaSize = -1;
    int alphaMaskSize = -1;
    bool bindToTextureRgb = false;
    bool bindToTextureRgba = false;
    int blueSize = -1;
    int bufferSize = -1;
    std::string colorBufferType;
    std::string configCaveat;
    int configId = -1;
    std::string conformant;
    int depthSize = -1;
    int greenSize = -1;
    int level = -1;
    int luminanceSize = -1;
    int maxPbufferWidth = -1;
    int maxPbufferHeight = -1;
    int maxPbufferPixels = -1;
    int maxSwapInterval = -1;
    int minSwapInterval = -1;
    bool nativeRenderable = false;
    int nativeVisualId = -1;
    int nativeVisualType = -1;
    int redSize = -1;
    std::string renderableType;
    int sampleBuffers = -1;
    int samples = -1;
    int stencilSize = -1;
    std::string surfaceType;
    std::string transparentType;
    int transparentRedValue = -1;
    int transparentGreenValue = -1;
    int transparentBlueValue = -1;

    void writeProperties(PropertyWriter writer) const;
};

// Two parts with different lifetimes of meaning: the texts and lists describe the EGL
// implementation as a whole, while configs holds one record per frame-buffer configuration and is
// empty when none is known.
struct EglInfo {
    std::string vendor;                   // EGL_VENDOR
    std::string version;                  // EGL_VERSION
    std::vector<std::string> clientApis;  // EGL_CLIENT_APIS
    std::vector<std::string> extensions;  // EGL_EXTENSIONS
    std::vector<EglConfig> configs;

    void writeProperties(PropertyWriter writer) const;
};

struct ClImageFormat {
    std::string mem_flags;
    std::string mem_object_type;
    std::string channel_order;
    std::string channel_data_type;

    void writeProperties(PropertyWriter writer) const;
};

// Well-known parameters have members of their own; the rest go into three maps split by the kind
// of value. On writing, a key that starts with CL_DEVICE_ loses that prefix and turns lower case,
// so CL_DEVICE_NAME becomes "name".
struct ClDeviceInfo {
    std::string name;             // CL_DEVICE_NAME
    std::string vendor;           // CL_DEVICE_VENDOR
    std::string type;             // CL_DEVICE_TYPE, as its name
    std::string driverVersion;    // CL_DRIVER_VERSION
    std::string profile;          // CL_DEVICE_PROFILE
    std::string version;          // CL_DEVICE_VERSION
    std::string openclCVersion;   // CL_DEVICE_OPENCL_C_VERSION
    std::string error;
    // The elements are unsigned and cannot hold -1, so 0 is the unknown mark here.
    std::array<std::uint64_t, 3> maxWorkItemSizes{{0, 0, 0}};  // CL_DEVICE_MAX_WORK_ITEM_SIZES
    std::vector<ClImageFormat> image_formats;
    // These maps iterate in alphabetical order of the parameter names, not in the order of the
    // queries. A name that is absent means no value was stored, so look it up with find;
    // operator[] would insert an empty entry.
    std::map<std::string, std::string> textValues;                 // by parameter name
    std::map<std::string, std::vector<std::string>> listValues;    // by parameter name
    std::map<std::string, std::uint64_t> numericValues;            // by parameter name

    void writeProperties(PropertyWriter writer) const;
};

struct ClPlatformInfo {
    std::string vendor;                   // CL_PLATFORM_VENDOR
    std::string name;                     // CL_PLATFORM_NAME
    std::string version;                  // CL_PLATFORM_VERSION
    std::string profile;                  // CL_PLATFORM_PROFILE
    std::vector<std::string> extensions;  // CL_PLATFORM_EXTENSIONS
    std::vector<ClDeviceInfo> devices;
    // Starts at -1, whereas the version parts in GlInfo start at 0.
    int majorVersion = -1;                // CL_PLATFORM_MAJOR
    int minorVersion = -1;                // CL_PLATFORM_MINOR

    void writeProperties(PropertyWriter writer) const;
};

struct ClInfo {
    std::string driverPath;
    std::vector<ClPlatformInfo> platforms;

    void writeProperties(PropertyWriter writer) const;
};

struct CudaDeviceInfo {
    std::string name;       // cuDeviceGetName
    int driverVersion = -1; // cuDriverGetVersion
    int ccMajor = -1;
    int ccMinor = -1;
    NamedInts attributes;   // ("CU_DEVICE_ATTRIBUTE_WARP_SIZE", value), query order

    void writeProperties(PropertyWriter writer) const;
};

struct CudaInfo {
    // For example 12020 means 12.2: 12020 / 1000 is 12, and the remainder 20 divided by 10 is 2.
    // Check for -1 before splitting, as the default is no version.
    int driverVersion = -1;  // 1000 * major + 10 * minor
    std::vector<CudaDeviceInfo> devices;

    void writeProperties(PropertyWriter writer) const;
};

// A false support flag means either not supported or not determined; the record keeps no trace of
// which.
struct MetalDeviceInfo {
    std::string FEATURE_SET;
    std::string DEVICE_NAME;
    bool PROGRAMMABLE_BLENDING_SUPPORT = false;
    bool PVRTC_SUPPORT = false;
    bool ETC_SUPPORT = false;
    bool BC_SUPPORT = false;
    bool CUBEMAP_TEXTURE_ARRAY_SUPPORT = false;
    bool TEXTURE_BARRIER_SUPPORT = false;
    bool LAYERED_RENDERING_SUPPORT = false;
    bool SAMPLER_COMPARISON_FUNCTION_SUPPORT = false;
    bool COUNTING_OCCLUSION_QUERY_SUPPORT = false;
    bool BASE_VERTEX_SUPPORT = false;
    bool INDIRECT_DRAWING_SUPPORT = false;
    bool INDIRECT_PROCESSING_SUPPORT = false;
    bool MSAA_DEPTH_RESOLVE_SUPPORT = false;
    bool ASTC_SUPPORT = false;
    bool METAL_PERFORMANCE_SHADER_SUPPORT = false;
    bool isLowPower = false;
    bool isHeadless = false;
    bool isMobile = false;
    NamedInts limits;

    void writeProperties(PropertyWriter writer) const;
};

struct MetalInfo {
    std::vector<MetalDeviceInfo> devices;

    void writeProperties(PropertyWriter writer) const;
};

// The numbers are unsigned or start at 0, so 0 is the mark for unknown here, not -1.
struct DirectxDeviceInfo {
    std::uint64_t luid = 0;
    std::string name;
    unsigned int vendorId = 0;
    unsigned int deviceId = 0;
    int featureLevelMajor = 0;
    int featureLevelMinor = 0;

    void writeProperties(PropertyWriter writer) const;
};

struct DirectxInfo {
    std::vector<DirectxDeviceInfo> dx11Devices;
    std::vector<DirectxDeviceInfo> dx12Devices;

    void writeProperties(PropertyWriter writer) const;
};

// major and minor are free texts, while apiMajor and apiMinor hold the numeric API version. The
// record does not derive from ItemTitles, so there is no hasTitles flag and no derived fallback
// for them.
struct VulkanDeviceInfo {
    std::string name;
    std::string major;
    std::string minor;
    int apiMajor = -1;
    int apiMinor = -1;
    unsigned int device_id = 0;
    unsigned int vendor_id = 0;
    std::string version;
    // The values are kept in lists by number type because a property's type name follows the C++
    // type: int gives "int", a 64-bit integer "long", and a float is widened and stored as
    // "double".
    NamedInts intValues;
    NamedInt64s int64Values;
    NamedFloats floatValues;
    NamedInts intValues2;

    void writeProperties(PropertyWriter writer) const;
};

struct VulkanInfo {
    std::vector<VulkanDeviceInfo> devices;

    void writeProperties(PropertyWriter writer) const;
};

// Sections come in three kinds: device, os and memory are written unconditionally, the lists need
// no flag because an empty list speaks for itself, and the remaining sections depend on a has...
// flag. All flags start false, so a fresh object reports no API section.
struct SystemInfo {
    DeviceInfo device;
    OsInfo os;
    std::vector<DisplayInfo> display;
    std::vector<CpuInfo> cpu;
    std::vector<GpuInfo> gpu;
    // The flag is needed because a default MultiGpuInfo looks the same as one whose fields could
    // not be determined.
    bool hasMultiGpu = false;
    MultiGpuInfo multiGpu;
    MemoryInfo memory;
    std::vector<StorageInfo> storage;
    std::vector<BatteryInfo> battery;
    std::vector<CameraInfo> camera;
    bool hasFeatures = false;
    FeatureMap features;
    // With the flag set and an empty map, the writer still stores a sensor count of 0, which
    // differs from having no sensor keys at all.
    bool hasSensor = false;
    SensorMap sensor;
    // Shares its record type with gles; the section key alone tells the two apart,
    // "api/gl/features" against "api/gles/features".
    GlInfo gl;
    EglInfo egl;
    GlInfo gles;
    ClInfo cl;
    CudaInfo cuda;
    MetalInfo metal;
    DirectxInfo directx;
    VulkanInfo vulkan;
    bool hasGl = false;
    bool hasEgl = false;
    bool hasGles = false;
    bool hasCl = false;
    bool hasCuda = false;
    bool hasMetal = false;
    bool hasDirectx = false;    // covers directx.dx11Devices
    bool hasDirectx12 = false;  // covers directx.dx12Devices
    bool hasVulkan = false;

    // Vulkan data is never reported: clears the flag, leaves the section's content.
    void clearVulkan() { hasVulkan = false; }

    // Writes every present section under its key ("device/...", "api/gl/features/...").
    void writeProperties(PropertyWriter writer) const;
};

}  // namespace sysinf
