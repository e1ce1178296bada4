#pragma once

// Key texts of the flat system-information record that several modules must spell alike.
// Absolute keys begin with a section ("display/count", "api/gl/features/GL_RENDERER");
// the `seg` namespaces (and the OpenCL config/device/platform ones) hold segments that follow
// a list element's prefix: section, "/", index, "/" ("display" "/" "2" "/" "res/x").

#include <string>

namespace sysinf::keys {

// 3D API
namespace api3d {
inline const std::string section = "api/3d";
inline const std::string major = "api/3d/major";
inline const std::string minor = "api/3d/minor";
}  // namespace api3d

// OpenCL
namespace cl {
inline const std::string section = "api/cl";
}  // namespace cl
namespace cl::config {
inline const std::string available = "available";
inline const std::string configurations = "configurations";
inline const std::string configurationCount = "configuration_count";
inline const std::string name = "name";
inline const std::string type = "type";
}  // namespace cl::config
namespace cl::device {
inline const std::string devices = "devices";
inline const std::string addressBits = "address_bits";
inline const std::string compilerAvailable = "compiler_available";
inline const std::string deviceCount = "device_count";
inline const std::string doubleFpConfig = "double_fp_config";
inline const std::string driverVersion = "driver_version";
inline const std::string endianLittle = "endian_little";
inline const std::string errorCorrectionSupport = "error_correction_support";
inline const std::string executionCapabilities = "execution_capabilities";
inline const std::string extensions = "extensions";
inline const std::string globalMemCachelineSize = "global_mem_cacheline_size";
inline const std::string globalMemCacheSize = "global_mem_cache_size";
inline const std::string globalMemCacheType = "global_mem_cache_type";
inline const std::string globalMemSize = "global_mem_size";
inline const std::string halfFpConfig = "half_fp_config";
inline const std::string hostUnifiedMemory = "host_unified_memory";
inline const std::string image2dMaxHeight = "image2d_max_height";
inline const std::string image2dMaxWidth = "image2d_max_width";
inline const std::string image3dMaxDepth = "image3d_max_depth";
inline const std::string image3dMaxHeight = "image3d_max_height";
inline const std::string image3dMaxWidth = "image3d_max_width";
inline const std::string imageSupport = "image_support";
inline const std::string localMemSize = "local_mem_size";
inline const std::string localMemType = "local_mem_type";
inline const std::string maxClockFrequency = "max_clock_frequency";
inline const std::string maxComputeUnits = "max_compute_units";
inline const std::string maxConstantArgs = "max_constant_args";
inline const std::string maxConstantBufferSize = "max_constant_buffer_size";
inline const std::string maxMemAllocSize = "max_mem_alloc_size";
inline const std::string maxParameterSize = "max_parameter_size";
inline const std::string maxReadImageArgs = "max_read_image_args";
inline const std::string maxSamplers = "max_samplers";
inline const std::string maxWorkGroupSize = "max_work_group_size";
inline const std::string maxWorkItemDimensions = "max_work_item_dimensions";
inline const std::string maxWorkItemSizes = "max_work_item_sizes";
inline const std::string maxWriteImageArgs = "max_write_image_args";
inline const std::string memBaseAddrAlign = "mem_base_addr_align";
inline const std::string minDataTypeAlignSize = "min_data_type_align_size";
inline const std::string name = "name";
inline const std::string nativeVectorWidthChar = "native_vector_width_char";
inline const std::string nativeVectorWidthDouble = "native_vector_width_double";
inline const std::string nativeVectorWidthFloat = "native_vector_width_float";
inline const std::string nativeVectorWidthHalf = "native_vector_width_half";
inline const std::string nativeVectorWidthInt = "native_vector_width_int";
inline const std::string nativeVectorWidthLong = "native_vector_width_long";
inline const std::string nativeVectorWidthShort = "native_vector_width_short";
inline const std::string openclCVersion = "opencl_c_version";
inline const std::string preferredVectorWidthChar = "preferred_vector_width_char";
inline const std::string preferredVectorWidthDouble = "preferred_vector_width_double";
inline const std::string preferredVectorWidthFloat = "preferred_vector_width_float";
inline const std::string preferredVectorWidthHalf = "preferred_vector_width_half";
inline const std::string preferredVectorWidthInt = "preferred_vector_width_int";
inline const std::string preferredVectorWidthLong = "preferred_vector_width_long";
inline const std::string preferredVectorWidthShort = "preferred_vector_width_short";
inline const std::string profile = "profile";
inline const std::string profilingTimerResolution = "profiling_timer_resolution";
inline const std::string queueProperties = "queue_properties";
inline const std::string singleFpConfig = "single_fp_config";
inline const std::string testBuildLog = "test_build_log";
inline const std::string testBuildStatus = "test_build_status";
inline const std::string type = "type";
inline const std::string vendor = "vendor";
inline const std::string vendorId = "vendor_id";
inline const std::string version = "version";
}  // namespace cl::device
namespace cl::platform {
inline const std::string overallDeviceCount = "overall_device_count";
inline const std::string platforms = "platforms";
inline const std::string platformCount = "platform_count";
inline const std::string extensions = "extensions";
inline const std::string name = "name";
inline const std::string profile = "profile";
inline const std::string vendor = "vendor";
inline const std::string version = "version";
}  // namespace cl::platform

// DirectX
namespace dx {
inline const std::string section = "api/dx";
inline const std::string name = "api/dx/name";
inline const std::string version = "api/dx/version";
}  // namespace dx

// EGL
namespace egl {
inline const std::string section = "api/egl";
}  // namespace egl
namespace egl::features {
inline const std::string configs = "api/egl/features/EGL_CONFIGS";
inline const std::string extensions = "api/egl/features/EGL_EXTENSIONS";
}  // namespace egl::features
namespace egl {
inline const std::string name = "api/egl/name";
}  // namespace egl
namespace egl::features {
inline const std::string vendor = "api/egl/features/EGL_VENDOR";
inline const std::string version = "api/egl/features/EGL_VERSION";
}  // namespace egl::features
namespace egl {
inline const std::string version = "api/egl/version";
}  // namespace egl

// OpenGL
namespace gl {
inline const std::string section = "api/gl";
}  // namespace gl
namespace gl::features {
inline const std::string aliasedLineWidthMax = "api/gl/features/GL_ALIASED_LINE_WIDTH_MAX";
inline const std::string aliasedLineWidthMin = "api/gl/features/GL_ALIASED_LINE_WIDTH_MIN";
inline const std::string aliasedPointSizeMax = "api/gl/features/GL_ALIASED_POINT_SIZE_MAX";
inline const std::string aliasedPointSizeMin = "api/gl/features/GL_ALIASED_POINT_SIZE_MIN";
inline const std::string alphaBits = "api/gl/features/GL_ALPHA_BITS";
inline const std::string blueBits = "api/gl/features/GL_BLUE_BITS";
}  // namespace gl::features
namespace gl::seg {
inline const std::string configurations = "configurations";
inline const std::string configurationCount = "configuration_count";
inline const std::string name = "name";
inline const std::string type = "type";
}  // namespace gl::seg
namespace gl::features {
inline const std::string depthBits = "api/gl/features/GL_DEPTH_BITS";
inline const std::string extensions = "api/gl/features/GL_EXTENSIONS";
inline const std::string greenBits = "api/gl/features/GL_GREEN_BITS";
inline const std::string max3dTextureSize = "api/gl/features/GL_MAX_3D_TEXTURE_SIZE";
inline const std::string maxArrayTextureLayers = "api/gl/features/GL_MAX_ARRAY_TEXTURE_LAYERS";
inline const std::string maxColorAttachments = "api/gl/features/GL_MAX_COLOR_ATTACHMENTS";
inline const std::string maxCombinedFragmentUniformComponents = "api/gl/features/GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS";
inline const std::string maxCombinedTextureImageUnits = "api/gl/features/GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS";
inline const std::string maxCombinedUniformBlocks = "api/gl/features/GL_MAX_COMBINED_UNIFORM_BLOCKS";
inline const std::string maxCombinedVertexUniformComponents = "api/gl/features/GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS";
inline const std::string maxCubeMapTextureSize = "api/gl/features/GL_MAX_CUBE_MAP_TEXTURE_SIZE";
inline const std::string maxDrawBuffers = "api/gl/features/GL_MAX_DRAW_BUFFERS";
inline const std::string maxElementsIndices = "api/gl/features/GL_MAX_ELEMENTS_INDICES";
inline const std::string maxElementsVertices = "api/gl/features/GL_MAX_ELEMENTS_VERTICES";
inline const std::string maxElementIndex = "api/gl/features/GL_MAX_ELEMENT_INDEX";
inline const std::string maxFragmentInputComponents = "api/gl/features/GL_MAX_FRAGMENT_INPUT_COMPONENTS";
inline const std::string maxFragmentUniformBlocks = "api/gl/features/GL_MAX_FRAGMENT_UNIFORM_BLOCKS";
inline const std::string maxFragmentUniformComponents = "api/gl/features/GL_MAX_FRAGMENT_UNIFORM_COMPONENTS";
inline const std::string maxFragmentUniformVectors = "api/gl/features/GL_MAX_FRAGMENT_UNIFORM_VECTORS";
inline const std::string maxProgramTexelOffset = "api/gl/features/GL_MAX_PROGRAM_TEXEL_OFFSET";
inline const std::string maxRenderbufferSize = "api/gl/features/GL_MAX_RENDERBUFFER_SIZE";
inline const std::string maxSamples = "api/gl/features/GL_MAX_SAMPLES";
inline const std::string maxServerWaitTimeout = "api/gl/features/GL_MAX_SERVER_WAIT_TIMEOUT";
inline const std::string maxTextureImageUnits = "api/gl/features/GL_MAX_TEXTURE_IMAGE_UNITS";
inline const std::string maxTextureSize = "api/gl/features/GL_MAX_TEXTURE_SIZE";
inline const std::string maxTransformFeedbackInterleavedComponents = "api/gl/features/GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS";
inline const std::string maxTransformFeedbackSeparateAttribs = "api/gl/features/GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS";
inline const std::string maxTransformFeedbackSeparateComponents = "api/gl/features/GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_COMPONENTS";
inline const std::string maxUniformBlockSize = "api/gl/features/GL_MAX_UNIFORM_BLOCK_SIZE";
inline const std::string maxUniformBufferBindings = "api/gl/features/GL_MAX_UNIFORM_BUFFER_BINDINGS";
inline const std::string maxVaryingComponents = "api/gl/features/GL_MAX_VARYING_COMPONENTS";
inline const std::string maxVaryingVectors = "api/gl/features/GL_MAX_VARYING_VECTORS";
inline const std::string maxVertexAttribs = "api/gl/features/GL_MAX_VERTEX_ATTRIBS";
inline const std::string maxVertexOutputComponents = "api/gl/features/GL_MAX_VERTEX_OUTPUT_COMPONENTS";
inline const std::string maxVertexTextureImageUnits = "api/gl/features/GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS";
inline const std::string maxVertexUniformBlocks = "api/gl/features/GL_MAX_VERTEX_UNIFORM_BLOCKS";
inline const std::string maxVertexUniformComponents = "api/gl/features/GL_MAX_VERTEX_UNIFORM_COMPONENTS";
inline const std::string maxVertexUniformVectors = "api/gl/features/GL_MAX_VERTEX_UNIFORM_VECTORS";
inline const std::string maxViewportHeight = "api/gl/features/GL_MAX_VIEWPORT_HEIGHT";
inline const std::string maxViewportWidth = "api/gl/features/GL_MAX_VIEWPORT_WIDTH";
inline const std::string minProgramTexelOffset = "api/gl/features/GL_MIN_PROGRAM_TEXEL_OFFSET";
}  // namespace gl::features
namespace gl {
inline const std::string name = "api/gl/name";
}  // namespace gl
namespace gl::features {
inline const std::string numCompressedTextureFormats = "api/gl/features/GL_NUM_COMPRESSED_TEXTURE_FORMATS";
inline const std::string redBits = "api/gl/features/GL_RED_BITS";
inline const std::string renderer = "api/gl/features/GL_RENDERER";
inline const std::string stencilBits = "api/gl/features/GL_STENCIL_BITS";
inline const std::string vendor = "api/gl/features/GL_VENDOR";
inline const std::string version = "api/gl/features/GL_VERSION";
}  // namespace gl::features
namespace gl {
inline const std::string version = "api/gl/version";
}  // namespace gl

// Metal
namespace metal {
inline const std::string section = "api/metal";
}  // namespace metal
namespace metal::features {
inline const std::string astcSupport = "api/metal/features/astc_support";
inline const std::string maxColorAttachmentPerPassdesc = "api/metal/features/max_color_attachment_per_passdesc";
inline const std::string maxColorOutPerSamplePerPass = "api/metal/features/max_color_out_per_sample_per_pass";
inline const std::string maxEntriesBuffer = "api/metal/features/max_entries_buffer";
inline const std::string maxEntriesSamplerstate = "api/metal/features/max_entries_samplerstate";
inline const std::string maxEntriesTexture = "api/metal/features/max_entries_texture";
inline const std::string maxTextureDescDepth = "api/metal/features/max_texture_desc_depth";
inline const std::string maxTextureDescHeightWidth = "api/metal/features/max_texture_desc_height_width";
inline const std::string maxThreadgroupMemAlloc = "api/metal/features/max_threadgroup_mem_alloc";
inline const std::string minAttachmentSize = "api/metal/features/min_attachment_size";
}  // namespace metal::features
namespace metal {
inline const std::string name = "api/metal/name";
}  // namespace metal
namespace metal::features {
inline const std::string threadgroupMemoryAllocSizeInc = "api/metal/features/threadgroup_memory_alloc_size_inc";
}  // namespace metal::features

// application
namespace appinfo {
inline const std::string benchmarkId = "appinfo/benchmark_id";
inline const std::string installername = "appinfo/installername";
inline const std::string locale = "appinfo/locale";
inline const std::string packagename = "appinfo/packagename";
inline const std::string platform = "appinfo/platform";
inline const std::string storename = "appinfo/storename";
inline const std::string version = "appinfo/version";
}  // namespace appinfo

// battery
namespace battery {
inline const std::string section = "battery";
inline const std::string isCharging = "battery/is/charging";
inline const std::string isConnected = "battery/is/connected";
inline const std::string level = "battery/level";
inline const std::string mah = "battery/mah";
inline const std::string major = "battery/major";
inline const std::string minor = "battery/minor";
inline const std::string technology = "battery/technology";
}  // namespace battery

// camera
namespace camera {
inline const std::string section = "camera";
inline const std::string count = "camera/count";
}  // namespace camera
namespace camera::seg {
inline const std::string hasAutofocus = "has/autofocus";
inline const std::string hasFaceDetection = "has/face_detection";
inline const std::string hasFlash = "has/flash";
inline const std::string hasGeoTagging = "has/geo_tagging";
inline const std::string hasHdr = "has/hdr";
inline const std::string hasTouchFocus = "has/touch_focus";
inline const std::string major = "major";
inline const std::string minor = "minor";
inline const std::string picMp = "pic/mp";
inline const std::string picX = "pic/x";
inline const std::string picY = "pic/y";
inline const std::string server = "server";
inline const std::string type = "type";
inline const std::string vidMp = "vid/mp";
inline const std::string vidX = "vid/x";
inline const std::string vidY = "vid/y";
}  // namespace camera::seg

// chipset
namespace chipset {
inline const std::string section = "chipset";
inline const std::string major = "chipset/major";
inline const std::string minor = "chipset/minor";
inline const std::string name = "chipset/name";
}  // namespace chipset

// edition
inline const std::string isCorporate = "is_corporate";

// CPU (declared in this order)
namespace cpu {
inline const std::string section = "cpu";
}  // namespace cpu
namespace cpu::seg {
inline const std::string cores = "cores";
}  // namespace cpu::seg
namespace cpu {
inline const std::string count = "cpu/count";
}  // namespace cpu
namespace cpu::seg {
inline const std::string features = "features";
inline const std::string frequency = "frequency";
inline const std::string major = "major";
inline const std::string minor = "minor";
inline const std::string name = "name";
inline const std::string threads = "threads";
}  // namespace cpu::seg

// device
namespace device {
inline const std::string section = "device";
inline const std::string major = "device/major";
inline const std::string minor = "device/minor";
inline const std::string name = "device/name";
}  // namespace device

// display, in pairs of absolute key and segment
namespace display {
inline const std::string section = "display";
inline const std::string count = "display/count";
inline const std::string diagonal = "display/diagonal";
}  // namespace display
namespace display::seg {
inline const std::string diagonal = "diagonal";
}  // namespace display::seg
namespace display {
inline const std::string dpiX = "display/dpi/x";
}  // namespace display
namespace display::seg {
inline const std::string dpiX = "dpi/x";
}  // namespace display::seg
namespace display {
inline const std::string dpiY = "display/dpi/y";
}  // namespace display
namespace display::seg {
inline const std::string dpiY = "dpi/y";
}  // namespace display::seg
namespace display {
inline const std::string major = "display/major";
}  // namespace display
namespace display::seg {
inline const std::string major = "major";
}  // namespace display::seg
namespace display {
inline const std::string minor = "display/minor";
}  // namespace display
namespace display::seg {
inline const std::string minor = "minor";
}  // namespace display::seg
namespace display {
inline const std::string resX = "display/res/x";
}  // namespace display
namespace display::seg {
inline const std::string resX = "res/x";
}  // namespace display::seg
namespace display {
inline const std::string resY = "display/res/y";
}  // namespace display
namespace display::seg {
inline const std::string resY = "res/y";
}  // namespace display::seg

// features
namespace features {
inline const std::string section = "features";
inline const std::string accelerometer = "features/accelerometer";
inline const std::string altimeter = "features/altimeter";
inline const std::string cameraRear = "features/camera (rear)";
inline const std::string barometer = "features/barometer";
inline const std::string bluetooth = "features/bluetooth";
inline const std::string compass = "features/compass";
inline const std::string cameraFace = "features/camera (face)";
inline const std::string gps = "features/gps";
inline const std::string gyroscope = "features/gyroscope";
inline const std::string lightsensor = "features/lightsensor";
inline const std::string major = "features/major";
inline const std::string minor = "features/minor";
inline const std::string nfc = "features/nfc";
inline const std::string pedometer = "features/pedometer";
inline const std::string proximity = "features/proximity";
inline const std::string server = "features/server";
inline const std::string simcards = "features/simcards";
inline const std::string thermometer = "features/thermometer";
inline const std::string wifi = "features/wifi";
}  // namespace features

// GPU
namespace gpu {
inline const std::string section = "gpu";
inline const std::string count = "gpu/count";
}  // namespace gpu
namespace gpu::seg {
inline const std::string ids = "ids";
inline const std::string major = "major";
inline const std::string memory = "memory";
inline const std::string minor = "minor";
inline const std::string name = "name";
inline const std::string pcie = "pcie";
inline const std::string vendor = "vendor";
}  // namespace gpu::seg

// memory
namespace memory {
inline const std::string section = "memory";
inline const std::string major = "memory/major";
inline const std::string minor = "memory/minor";
inline const std::string size = "memory/size";
}  // namespace memory

// multi-GPU
namespace multiGpu {
inline const std::string section = "multi_gpu";
inline const std::string crossfire = "multi_gpu/crossfire";
inline const std::string crossfireCatalyst = "multi_gpu/crossfire/catalyst";
inline const std::string crossfireDriver = "multi_gpu/crossfire/driver";
inline const std::string crossfireEnabled = "multi_gpu/crossfire/enabled";
inline const std::string crossfireError = "multi_gpu/crossfire/error";
inline const std::string crossfireGpuCount = "multi_gpu/crossfire/gpu_count";
inline const std::string sli = "multi_gpu/sli";
inline const std::string sliDriver = "multi_gpu/sli/driver";
inline const std::string sliEnabled = "multi_gpu/sli/enabled";
inline const std::string sliError = "multi_gpu/sli/error";
inline const std::string sliGpuCount = "multi_gpu/sli/gpu_count";
}  // namespace multiGpu

// operating system
namespace os {
inline const std::string section = "os";
inline const std::string arch = "os/arch";
inline const std::string build = "os/build";
inline const std::string fingerprint = "os/fingerprint";
inline const std::string major = "os/major";
inline const std::string minor = "os/minor";
inline const std::string name = "os/name";
inline const std::string release = "os/release";
inline const std::string shortName = "os/short";
}  // namespace os

// storage (declared in this order)
namespace storage {
inline const std::string section = "storage";
inline const std::string count = "storage/count";
}  // namespace storage
namespace storage::seg {
inline const std::string isRemovable = "is/removable";
}  // namespace storage::seg
namespace storage {
inline const std::string major = "storage/major";
}  // namespace storage
namespace storage::seg {
inline const std::string major = "major";
}  // namespace storage::seg
namespace storage {
inline const std::string minor = "storage/minor";
}  // namespace storage
namespace storage::seg {
inline const std::string minor = "minor";
inline const std::string size = "size";
}  // namespace storage::seg

// server
namespace server {
inline const std::string notSupported = "server/not_supported";
inline const std::string restrictionReason = "server/restriction_reason";
}  // namespace server

// instrumentation
inline const std::string wmi = "wmi";
}  // namespace sysinf::keys
