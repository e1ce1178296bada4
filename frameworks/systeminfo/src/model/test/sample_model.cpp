/*
 * Builds one filled system model from fixed values, with the flag of each optional section set
 * next to its data. The tests write it to a property map and compare that with a golden table, so
 * a change to a value here usually needs the same change in that table. Each call builds a new
 * object and returns it by value, which lets a test alter its copy freely. Some values are padded
 * with blanks, repeat a key or exceed 32 bits, to exercise trimming, replacement and wide numbers.
 */
#include "sample_model.h"

sysinf::SystemInfo sampleModel()
{
    sysinf::SystemInfo m;

    m.device.name = "Box 5000";
    m.device.manufacturer = "Acme";
    m.device.chipset = "Z99";
    // "name" repeats a field set above, so two values compete for one key and the golden record
    // settles which one stays. The padded value gives trimming something to do.
    m.device.extraAttributes = {{"Model", "  B5K  "}, {"name", "extra name"}};

    m.os.hasTitles = true;
    m.os.major = "Linux 6";
    m.os.minor = "build 42";
    m.os.name = "Debian";
    m.os.longName = "Debian GNU/Linux 12";
    m.os.shortName = "linux";
    m.os.arch = "x64";
    m.os.build = "12";

    // hasTitles stays clear on both displays, so their minor title is derived from the pixel size
    // instead of being read from a stored string.
    sysinf::DisplayInfo first;
    first.name = "Panel A";
    first.widthPixels = 1920;
    first.heightPixels = 1080;
    // As a path segment widthPixels translates to res/x, the key of the real width too. 1920 and
    // 9999 therefore compete, and the map can hold only one of them.
    first.extraAttributes = {{"widthPixels", "9999"}, {"vendor", "ACM"}};
    sysinf::DisplayInfo second;
    second.name = "Panel B";
    second.widthPixels = 1920;
    second.heightPixels = 1080;
    // The first display leaves these two unset, so the list holds both a given and a default value
    // for each.
    second.diagonal = 27.0;
    second.xDpi = 96.5;
    m.display = {first, second};

    sysinf::CpuInfo cpu;
    cpu.name = "  Octo CPU @ 3.60GHz ";
    cpu.cores = 8;
    cpu.threads = 16;
    cpu.frequency = 3600.0;
    // The second entry is default-constructed, which brings unset fields into a list that still
    // counts two elements.
    m.cpu = {cpu, sysinf::CpuInfo()};

    sysinf::GpuInfo gpu;
    gpu.name = "Graphics X";
    gpu.driver = "31.0.15";
    gpu.vendor = "0x10DE";
    gpu.ids = "0x1B80";
    // Exactly 8 GiB, which needs more than 32 bits. The AdapterRAM text below is 4 GiB less 1 MiB,
    // so the two cannot be confused in the output.
    gpu.memory = 8589934592;
    gpu.extraAttributes = {{"AdapterRAM", "4293918720"}};
    m.gpu = {gpu};

    m.hasMultiGpu = true;
    m.multiGpu.hasTitles = true;
    m.multiGpu.major = "SLI group";
    m.multiGpu.minor = "driver 1.2";
    m.multiGpu.name = "sli";
    m.multiGpu.driver = "r1";
    m.multiGpu.gpuCount = 2;
    m.multiGpu.enabled = true;

    // 16 GiB. With hasTitles clear, the memory's major title is derived from this number.
    m.memory.size = 17179869184;
    m.memory.details = "2 x 8 GiB DDR4";

    sysinf::StorageInfo disk;
    disk.name = "Disk 1";
    // Formats as "476 GiB", since the byte size is cut to whole units.
    disk.size = 512110190592;
    disk.isRemovable = true;
    m.storage = {disk};

    sysinf::BatteryInfo battery;
    battery.level = 0.5;
    // Six significant digits, the most that a double's text keeps, so nothing is lost on writing.
    battery.mah = 4054.05;
    battery.technology = "Lithium-ion";
    battery.isCharging = true;
    m.battery = {battery};

    sysinf::CameraInfo camera;
    camera.name = "Front cam";
    camera.type = "CAMERA_TYPE_FRONT";
    camera.pictureWidthPixels = 1280;
    camera.pictureHeightPixels = 720;
    // 1280 x 720 is 921600 pixels, or 0.9216 million; the video size below gives 0.3072 the same
    // way. Nothing computes these here, so size and resolution have to be changed together.
    camera.pictureResolutionMP = 0.9216;
    camera.videoWidthPixels = 640;
    camera.videoHeightPixels = 480;
    camera.videoResolutionMP = 0.3072;
    camera.hasAutofocus = true;
    camera.hasHdr = true;
    // Collides with the bool set just above: hasHdr becomes has/hdr, and the two values differ in
    // type as well as text.
    camera.extraAttributes = {{"hasHdr", "yes"}};
    m.camera = {camera};

    m.hasCl = true;
    m.cl.driverPath = "libOpenCL.so.1";
    sysinf::ClPlatformInfo platform;
    platform.vendor = "The pocl project";
    platform.name = "Portable Computing Language";
    platform.version = "OpenCL 3.0 PoCL";
    platform.profile = "FULL_PROFILE";
    // The second item is padded because list items are trimmed before they are joined.
    platform.extensions = {"cl_khr_icd", " cl_khr_fp64 "};
    platform.majorVersion = 3;
    platform.minorVersion = 0;
    sysinf::ClDeviceInfo device;
    device.name = "cpu-haswell";
    device.vendor = "GenuineIntel";
    // Only path segments are translated. A value that looks like a CL name keeps its spelling.
    device.type = "CL_DEVICE_TYPE_CPU";
    device.driverVersion = "5.0";
    device.profile = "EMBEDDED_PROFILE";
    device.version = "OpenCL 3.0";
    device.openclCVersion = "OpenCL C 1.2";
    // Three different sizes, so a change of order would show.
    device.maxWorkItemSizes = {{4096, 2048, 1024}};
    sysinf::ClImageFormat format;
    format.mem_flags = "CL_MEM_READ_WRITE";
    format.mem_object_type = "CL_MEM_OBJECT_IMAGE2D";
    format.channel_order = "CL_RGBA";
    format.channel_data_type = "CL_UNORM_INT8";
    device.image_formats = {format};
    // The names in these three tables are full CL names; as segments they lose the CL_DEVICE_
    // prefix and are lowercased, for example to local_mem_type.
    device.textValues = {{"CL_DEVICE_LOCAL_MEM_TYPE", "CL_GLOBAL"}};
    device.listValues = {{"CL_DEVICE_EXTENSIONS", {"cl_khr_fp64", "cl_khr_icd"}}};
    device.numericValues = {{"CL_DEVICE_MAX_COMPUTE_UNITS", 16}, {"CL_DEVICE_GLOBAL_MEM_SIZE", 17179869184u}};
    platform.devices = {device};
    m.cl.platforms = {platform};

    m.hasCuda = true;
    m.cuda.driverVersion = 12020;
    sysinf::CudaDeviceInfo cuda;
    cuda.name = "Compute One";
    // Differs from the driver version set above for the whole section, so swapping the two would
    // be noticed.
    cuda.driverVersion = 12010;
    cuda.ccMajor = 8;
    cuda.ccMinor = 6;
    cuda.attributes = {{"CU_DEVICE_ATTRIBUTE_WARP_SIZE", 32}, {"CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_BLOCK", 1024}};
    m.cuda.devices = {cuda};

    m.hasEgl = true;
    m.egl.vendor = "Mesa Project";
    m.egl.version = "1.5";
    m.egl.clientApis = {"OpenGL", "OpenGL_ES"};
    m.egl.extensions = {"EGL_KHR_image"};
    // The integers count up from 1 to 23 in the order they are assigned, and the two texture bools
    // differ, so a size written under its neighbour's key shows at once. A new integer field
    // should get a number not used here.
    sysinf::EglConfig config;
    config.alphaSize = 1;
    config.alphaMaskSize = 2;
    config.bindToTextureRgb = true;
    config.bindToTextureRgba = false;
    config.blueSize = 3;
    config.bufferSize = 4;
    config.colorBufferType = "EGL_RGB_BUFFER";
    config.configCaveat = "EGL_SLOW_CONFIG";
    config.configId = 5;
    config.conformant = "EGL_OPENGL_ES2_BIT";
    config.depthSize = 6;
    config.greenSize = 7;
    config.level = 8;
    config.luminanceSize = 9;
    config.maxPbufferWidth = 10;
    config.maxPbufferHeight = 11;
    config.maxPbufferPixels = 12;
    config.maxSwapInterval = 13;
    config.minSwapInterval = 14;
    config.nativeRenderable = true;
    config.nativeVisualId = 15;
    config.nativeVisualType = 16;
    config.redSize = 17;
    config.renderableType = "EGL_OPENGL_BIT";
    config.sampleBuffers = 18;
    config.samples = 19;
    config.stencilSize = 20;
    config.surfaceType = "EGL_WINDOW_BIT";
    config.transparentType = "EGL_TRANSPARENT_RGB";
    config.transparentRedValue = 21;
    config.transparentGreenValue = 22;
    config.transparentBlueValue = 23;
    m.egl.configs = {config};

    m.hasGles = true;
    m.gles.vendor = "Mesa";
    m.gles.version = "OpenGL ES 3.0 Mesa";
    m.gles.renderer = "llvmpipe";
    m.gles.shadingLanguageVersion = "OpenGL ES GLSL ES 3.00";
    m.gles.extensions = {"GL_OES_a"};
    m.gles.majorVersion = 3;
    m.gles.minorVersion = 0;
    m.gles.aliasedLineWidthRange = {{1, 2}};
    m.gles.aliasedPointSizeRange = {{3, 4}};
    // The two dimensions differ by one, which is enough to reveal a swap.
    m.gles.maxViewportDims = {{16384, 16385}};
    m.gles.maxComputeWorkGroupCount = {{5, 6, 7}};
    m.gles.compressedTextureFormats = {"GL_ETC1_RGB8_OES"};
    m.gles.programBinaryFormats = {"GL_PROGRAM_BINARY_FORMAT_MESA"};
    // The second limit is the largest signed 64-bit value; storing limits as int or double would
    // change it.
    m.gles.limits = {{"GL_MAX_TEXTURE_SIZE", 8192}, {"GL_MAX_SERVER_WAIT_TIMEOUT", 9223372036854775807}};
    m.gles.shaderCompiler = true;

    m.hasGl = true;
    m.gl.vendor = "Mesa";
    m.gl.version = "4.5 (Core Profile) Mesa 22.3.6";
    m.gl.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    m.gl.shadingLanguageVersion = "4.50";
    m.gl.extensions = {"GL_ARB_a", "GL_ARB_b"};
    // The optional GL groups are written for 3.0 and 3.1 only. At 4.5 the shading language version
    // and the compute group size set here stay out of the output, so the golden record must not
    // list them.
    m.gl.majorVersion = 4;
    m.gl.minorVersion = 5;
    m.gl.aliasedLineWidthRange = {{1, 10}};
    m.gl.aliasedPointSizeRange = {{1, 255}};
    m.gl.maxViewportDims = {{16384, 16384}};
    m.gl.maxComputeWorkGroupSize = {{1024, 1024, 64}};
    m.gl.limits = {{"GL_MAX_TEXTURE_SIZE", 16384}};

    m.hasVulkan = true;
    sysinf::VulkanDeviceInfo vulkan;
    vulkan.name = "lavapipe";
    vulkan.major = "Vulkan lavapipe";
    vulkan.minor = "1.3.230";
    vulkan.apiMajor = 1;
    vulkan.apiMinor = 3;
    // The largest unsigned 32-bit value, which would come out as -1 if handled as signed.
    vulkan.device_id = 4294967295u;
    vulkan.vendor_id = 65541;
    vulkan.version = "0.0.1";
    vulkan.intValues = {{"maxImageDimension2D", 16384}};
    // One more than 32 bits can hold, so this table has to carry 64-bit values.
    vulkan.int64Values = {{"maxMemoryAllocationCount", 4294967296}};
    vulkan.floatValues = {{"maxSamplerAnisotropy", 16.5f}};
    vulkan.intValues2 = {{"maxComputeSharedMemorySize", 32768}};
    m.vulkan.devices = {vulkan};

    m.hasDirectx = true;
    // A second flag for the newer device list. It has no effect by itself: with hasDirectx
    // cleared, no DirectX keys are written.
    m.hasDirectx12 = true;
    sysinf::DirectxDeviceInfo adapter;
    adapter.luid = 4294969899u;
    adapter.name = "Adapter";
    adapter.vendorId = 0x10DE;
    adapter.deviceId = 0x1B80;
    adapter.featureLevelMajor = 11;
    adapter.featureLevelMinor = 1;
    m.directx.dx11Devices = {adapter};
    // A copy that changes only the name, so the name alone tells the two lists apart. The first
    // list holds its own copy of the adapter and is not affected.
    sysinf::DirectxDeviceInfo adapter12 = adapter;
    adapter12.name = "Adapter 12";
    m.directx.dx12Devices = {adapter12};

    m.hasMetal = true;
    sysinf::MetalDeviceInfo metal;
    metal.FEATURE_SET = "macOS_GPUFamily2_v1";
    metal.DEVICE_NAME = "M1";
    metal.PROGRAMMABLE_BLENDING_SUPPORT = true;
    metal.ETC_SUPPORT = true;
    metal.CUBEMAP_TEXTURE_ARRAY_SUPPORT = true;
    metal.LAYERED_RENDERING_SUPPORT = true;
    metal.COUNTING_OCCLUSION_QUERY_SUPPORT = true;
    metal.INDIRECT_DRAWING_SUPPORT = true;
    metal.MSAA_DEPTH_RESOLVE_SUPPORT = true;
    metal.METAL_PERFORMANCE_SHADER_SUPPORT = true;
    metal.isHeadless = true;
    metal.limits = {{"maxThreadsPerThreadgroup", 1024}};
    m.metal.devices = {metal};

    m.hasFeatures = true;
    // The last name has a blank and parentheses, which pass into the key unchanged.
    m.features = {{"wifi", true}, {"bluetooth", false}, {"camera (face)", true}};

    m.hasSensor = true;
    // Listed out of name order; the writer numbers accel as 0 and gyro as 1.
    m.sensor = {{"gyro", "  gyroscope "}, {"accel", "accelerometer"}};
    return m;
}
