/*
 * Surrounds an OpenCL test with the set-up and release of its environment. envInitialize() reads
 * the build options, has an EnvironmentAdapter pick the device for config_index, notes the holder
 * number, and has the context described before it is created. describeContext() writes what it
 * learns to three places: the log, the Context and the first result. envTerminate() compares the
 * holder number with the singleton's present holder, so that a test releases its own environment
 * and not that of a successor.
 */
#include "qb/cl/test_base_cl.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <vector>

#include "lx/log.h"
#include "qb/cl/base.h"
#include "qb/cl/context.h"
#include "qb/gl/fsq_renderer.h"
#include "qb/image_files.h"

namespace qb {
namespace cl {

namespace {

struct OpenClCVersion {
    std::int32_t major;
    std::int32_t minor;
};

// The highest OpenCL C version both the loader and the device reach; 0.0 when none.
OpenClCVersion openClCVersion(const CLVersion& loader, const CLVersion& device)
{
    // Ordered from high to low, so the first hit is the highest common version: a 1.2 loader with
    // a 3.0 device gives 1.2. Two 3.0 sides give 2.0, the top of the list.
    const OpenClCVersion candidates[] = {{2, 0}, {1, 2}, {1, 1}, {1, 0}};
    for (const OpenClCVersion& v : candidates)
        if (clVersionAtLeast(loader, v.major, v.minor, 0) && clVersionAtLeast(device, v.major, v.minor, 0)) return v;
    return {0, 0};
}

CLVersion loaderVersion()
{
    CLVersion version;
    clewVersion(version.major, version.minor);
    return version;
}

// The extension tokens that set a context flag, matched whole.
struct ExtensionFlag {
    const char* token;
    // A pointer to member lets the table say which Context flag a token sets, so a further
    // extension needs one more row and no new code.
    bool Context::*flag;
};
// The Khronos and the Apple token for GL sharing set the same flag; either one is enough.
const ExtensionFlag kExtensionFlags[] = {
    {"cl_khr_global_int32_base_atomics", &Context::globalInt32BaseAtomics},
    {"cl_khr_local_int32_base_atomics", &Context::localInt32BaseAtomics},
    {"cl_khr_global_int32_extended_atomics", &Context::globalInt32ExtendedAtomics},
    {"cl_khr_local_int32_extended_atomics", &Context::localInt32ExtendedAtomics},
    {"cl_khr_3d_image_writes", &Context::image3dWrites},
    {"cl_khr_gl_sharing", &Context::glSharingExtension},
    {"cl_APPLE_gl_sharing", &Context::glSharingExtension},
};

// Splits at white space, so doubled or trailing blanks give no empty tokens. Sorting makes the log
// independent of the order in which the driver lists its extensions.
std::vector<std::string> sortedTokens(const std::string& text)
{
    std::istringstream words(text);
    std::vector<std::string> tokens{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    std::sort(tokens.begin(), tokens.end());
    return tokens;
}

// Each line is a complete format string whose %s takes the context index.
const struct {
    std::uint64_t bit;
    const char* line;
} kSvmCapabilities[] = {
    {CL_DEVICE_SVM_COARSE_GRAIN_BUFFER, "[ctx%s] CL_DEVICE_SVM_COARSE_GRAIN_BUFFER available"},
    {CL_DEVICE_SVM_FINE_GRAIN_BUFFER, "[ctx%s] CL_DEVICE_SVM_FINE_GRAIN_BUFFER available"},
    {CL_DEVICE_SVM_FINE_GRAIN_SYSTEM, "[ctx%s] CL_DEVICE_SVM_FINE_GRAIN_SYSTEM available"},
    {CL_DEVICE_SVM_ATOMICS, "[ctx%s] CL_DEVICE_SVM_ATOMICS available"},
};

constexpr const char* kBase = "TestBaseCL";

void info(const char* line) { lx::log::Logger::log(lx::log::kInfo, line); }

}  // namespace

TestBaseCL::TestBaseCL() = default;

// The qualified name fixes the call to this class's version, which is also what a virtual call in
// a destructor would reach. After an earlier envTerminate() it returns at once.
TestBaseCL::~TestBaseCL() { TestBaseCL::envTerminate(); }

void TestBaseCL::readBuildOptions()
{
    // Each member's current value is passed along as the fallback, so an option missing from
    // raw_config leaves the default from the class.
    fastMath = descriptor.rawConfigBool("fastmath", fastMath);
    halfMath = descriptor.rawConfigBool("halfmath", halfMath);
    nativeMath = descriptor.rawConfigBool("nativemath", nativeMath);
    compileClStd = descriptor.rawConfigBool("compileclstd", compileClStd);
    if (fastMath) info("fast relaxed math enabled");
    if (halfMath) info("half math functions enabled");
    if (nativeMath) info("native math functions enabled");
}

bool TestBaseCL::envInitialize()
{
    info("TestBaseCL::envInitialize");
    // Set before anything can fail, so the result of a failed set-up is marked as OpenCL as well.
    resultGroup.results().front().descriptor().environment().compute().setType(tfw::Compute::CL);
    readBuildOptions();

    const std::int32_t configIndex = descriptor.environment().compute().configIndex();
    // The adapter sets environment, which is still null afterwards when no device was chosen.
    EnvironmentAdapter adapter(configIndex, compileClStd, fastMath, nativeMath, interop, environment);
    if (!environment) {
        // Both failures share one error key; the logged reason tells them apart. The library is
        // checked first because without it an index out of range would be a misleading reason.
        if (!clewIsLoaded())
            return failEnvironment(kBase, kEnvironmentCreationError, "the OpenCL library could not be loaded");
        return failEnvironment(kBase, kEnvironmentCreationError,
                               lx::format::str("config_index %s is not one of the %s OpenCL device configurations",
                                               configIndex, adapter.configs().size()));
    }
    // Kept for envTerminate(), which needs it to recognise an environment taken over by a later
    // test.
    holder_ = environment->holder();

    contextCount = static_cast<std::uint32_t>(environment->contextCount());
    // The environment is still held when this fails; envTerminate() releases it, from the
    // destructor at the latest.
    if (contextCount != 1)
        return failEnvironment(kBase, kContextCountError,
                               lx::format::str("the environment holds %s contexts", contextCount));

    // The extension flags and versions are stored in the context before createContexts() runs, so
    // they are already there at creation.
    for (std::uint32_t i = 0; i < contextCount; ++i) describeContext(i);
    environment->createContexts();
    return true;
}

void TestBaseCL::describeContext(std::uint32_t i)
{
    Context& context = *environment->context(i);
    const cl_platform_id platform = context.platform;
    const cl_device_id device = context.device(0);
    // Puts the context index in front of the value, since the lines begin with "[ctx%s]".
    auto log = [i](const char* line, const auto& value) { lx::log::logf(lx::log::kInfo, line, i, value); };

    const std::string platformVendor = getPlatformInfoString(platform, CL_PLATFORM_VENDOR);
    const std::string platformName = getPlatformInfoString(platform, CL_PLATFORM_NAME);
    const std::string platformVersion = getPlatformInfoString(platform, CL_PLATFORM_VERSION);
    const std::string platformProfile = getPlatformInfoString(platform, CL_PLATFORM_PROFILE);
    const std::string deviceVendor = getDeviceInfoString(device, CL_DEVICE_VENDOR);
    const std::string deviceName = getDeviceInfoString(device, CL_DEVICE_NAME);
    const std::string deviceVersion = getDeviceInfoString(device, CL_DEVICE_VERSION);
    const std::string driverVersion = getDeviceInfoString(device, CL_DRIVER_VERSION);
    const std::string extensions = getDeviceInfoString(device, CL_DEVICE_EXTENSIONS);

    context.fullProfile = platformProfile == "FULL_PROFILE";
    log("[ctx%s] CL_PLATFORM_VENDOR: %s", platformVendor);
    log("[ctx%s] CL_PLATFORM_NAME: %s", platformName);
    log("[ctx%s] CL_PLATFORM_VERSION: %s", platformVersion);
    log("[ctx%s] CL_PLATFORM_PROFILE: %s", platformProfile);
    log("[ctx%s] CL_DEVICE_NAME: %s", deviceName);
    log("[ctx%s] CL_DEVICE_VERSION: %s", deviceVersion);
    log("[ctx%s] CL_DRIVER_VERSION: %s", driverVersion);

    const CLVersion loader = loaderVersion();
    const CLVersion deviceCl = parseCLVersion(deviceVersion);
    const OpenClCVersion clC = openClCVersion(loader, deviceCl);
    context.clCVersionMajor = clC.major;
    context.clCVersionMinor = clC.minor;
    // A query is usable only if the loader and the device both know it, so the lower of the two
    // versions decides.
    auto bothAtLeast = [&](std::int32_t major, std::int32_t minor) {
        return clVersionAtLeast(loader, major, minor, 0) && clVersionAtLeast(deviceCl, major, minor, 0);
    };

    log("[ctx%s] CL_DEVICE_HOST_UNIFIED_MEMORY: %s", getDeviceInfoBool(device, CL_DEVICE_HOST_UNIFIED_MEMORY) ? 1 : 0);
    log("[ctx%s] CL_DEVICE_MAX_COMPUTE_UNITS: %s", getDeviceInfoUInt(device, CL_DEVICE_MAX_COMPUTE_UNITS));
    log("[ctx%s] CL_DEVICE_MAX_CLOCK_FREQUENCY: %s", getDeviceInfoUInt(device, CL_DEVICE_MAX_CLOCK_FREQUENCY));
    // The device reports bytes: 32768 is logged as 32 kbyte.
    log("[ctx%s] CL_DEVICE_LOCAL_MEM_SIZE: %s kbyte", getDeviceInfoULong(device, CL_DEVICE_LOCAL_MEM_SIZE) / 1024);
    log("[ctx%s] CL_DEVICE_AVAILABLE: %s", getDeviceInfoBool(device, CL_DEVICE_AVAILABLE) ? 1 : 0);
    log("[ctx%s] CL_DEVICE_COMPILER_AVAILABLE: %s", getDeviceInfoBool(device, CL_DEVICE_COMPILER_AVAILABLE) ? 1 : 0);
    // This query came with OpenCL 1.2, and an older device may answer it with an error that the
    // checked call would turn into a failed set-up.
    if (bothAtLeast(1, 2))
        log("[ctx%s] CL_DEVICE_LINKER_AVAILABLE: %s", getDeviceInfoBool(device, CL_DEVICE_LINKER_AVAILABLE) ? 1 : 0);
    // Shared virtual memory came with OpenCL 2.0. Below that the query is skipped and
    // svmCapabilities keeps its earlier value.
    if (bothAtLeast(2, 0)) {
        const std::uint64_t svm = getDeviceInfoULong(device, CL_DEVICE_SVM_CAPABILITIES);
        for (const auto& capability : kSvmCapabilities)
            if (svm & capability.bit) lx::log::logf(lx::log::kInfo, capability.line, i);
        context.svmCapabilities = svm;
    }

    for (const std::string& token : sortedTokens(extensions)) {
        log("[ctx%s] CL_DEVICE_EXTENSIONS: %s", token);
        // Flags are switched on here and not cleared, so an extension that is absent leaves its
        // flag as it was.
        for (const ExtensionFlag& known : kExtensionFlags)
            if (token == known.token) context.*known.flag = true;
    }

    tfw::ComputeResult& compute = resultGroup.results().front().computeResult();
    compute.setConfigId(context.configId);
    compute.setPlatformId(context.platformIndex);
    compute.setDeviceId(context.deviceIndex);
    compute.setDeviceVendor(deviceVendor);
    compute.setDeviceName(deviceName);
    compute.setDeviceType(deviceClassName(device));
    // OpenCL requires the device version to begin with "OpenCL ", so the joined text does too:
    // version "OpenCL 1.2 X" and driver "5.0" give "OpenCL 1.2 X 5.0".
    compute.setDeviceDriver(deviceVersion + " " + driverVersion);
}

Context& TestBaseCL::computeContext()
{
    return currentContextOf<Context>(environment, "[TestBaseCL] the OpenCL environment holds no context");
}

void TestBaseCL::initNoViz()
{
    noVizRenderer = qb::gl::createNoVizRenderer(loadPNG(kNoVizImage, false), glVersion, esVersion, width, height);
}

bool TestBaseCL::envTerminate()
{
    // Null means that no environment was obtained or that it has already been released; both count
    // as success.
    if (!environment) return true;
    if (Environment::isHeldBy(holder_)) {
        info("TestBaseCL::envTerminate");
        // The contexts go first, while the singleton that holds them still exists.
        environment->releaseContexts();
        Environment::destroyInstance();
    } else {
        lx::log::Logger::log(lx::log::kWarning, "TestBaseCL::envTerminate: the environment went to a later test");
    }
    // Cleared in both branches, so a second call returns early and this object cannot touch an
    // environment that now belongs to another test.
    environment = nullptr;
    holder_ = 0;
    return true;
}

}  // namespace cl
}  // namespace qb
