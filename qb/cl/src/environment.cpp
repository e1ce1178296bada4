/*
 * Lists the usable OpenCL devices as configurations and sets up one shared Environment for the
 * chosen one. EnvironmentAdapter enumerates the devices, and at the requested index it takes the
 * shared instance over, which empties it, and adds a context to it. That context is only a
 * description until createContexts makes it in OpenCL. The interop flag travels by reference
 * through these calls and ends up telling whether OpenGL sharing is really in use. releaseContexts
 * has to run before destroyInstance, because the destructor lets the contexts go without releasing
 * them.
 */
#include "qb/cl/environment.h"

#include <CL/cl_ext.h>

#include <cctype>

#include "compute_devices/compute_devices.h"
#include "gl_share_properties.h"
#include "lx/log.h"
#include "qb/cl/base.h"
#include "qb/cl/buffer.h"
#include "qb/cl/context.h"
#include "qb/exception.h"

namespace qb {
namespace cl {

namespace {

// Deleted when the plug-in is unloaded, or earlier by destroyInstance.
std::unique_ptr<Environment> gInstance;
// Lives outside the instance, so an id is not handed out again after destroyInstance. Ids start at
// 1; 0 stands for no holder.
std::uint64_t gLastHolder = 0;

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string upper(std::string text)
{
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Property lists are arrays of integers, so handles are stored in them as integers.
cl_context_properties platformProperty(cl_platform_id platform)
{
    return reinterpret_cast<cl_context_properties>(platform);
}

// An ICD loader without any platform answers CL_PLATFORM_NOT_FOUND_KHR: none to offer.
std::vector<cl_platform_id> platformIds()
{
    cl_uint count = 0;
    const cl_int status = clew::clGetPlatformIDs(0, nullptr, &count);
    // Has to come before the status check, which would treat the missing platform as an error.
    if (status == CL_PLATFORM_NOT_FOUND_KHR) return {};
    QB_CL_CHECK(status);
    std::vector<cl_platform_id> platforms(count);
    if (count != 0) QB_CL_CHECK(clew::clGetPlatformIDs(count, platforms.data(), nullptr));
    return platforms;
}

// A platform without devices answers CL_DEVICE_NOT_FOUND: it has none to offer.
std::vector<cl_device_id> deviceIds(cl_platform_id platform)
{
    cl_uint count = 0;
    const cl_int status = clew::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &count);
    // Success with a count of zero is handled like the error code, so callers just get an empty
    // list.
    if (status == CL_DEVICE_NOT_FOUND || (status == CL_SUCCESS && count == 0)) return {};
    QB_CL_CHECK(status);
    std::vector<cl_device_id> devices(count);
    QB_CL_CHECK(clew::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, count, devices.data(), nullptr));
    return devices;
}

// The status rules in order; a later match replaces an earlier key. A CPU device (kept only
// with the CPU-device setting) is exempt from the vendor rule: its vendor is the processor's
// maker, as in the program's configuration list.
std::string configStatus(const std::string& vendor, const std::string& version, bool cpu)
{
    // For a non-CPU device with vendor "GenuineIntel" and version "OpenCL 1.1", kIntelOnAmd is set
    // first and then replaced by kOldDriver. An NVIDIA device with "OpenCL 1.1" matches no rule
    // and keeps the empty status.
    std::string status;
    if (!cpu && contains(vendor, "GenuineIntel")) status = config_status::kIntelOnAmd;
    if (contains(version, "OpenCL 1.0")) status = config_status::kOpenCl10;
    if (!contains(upper(vendor), "NVIDIA") && contains(version, "OpenCL 1.1")) status = config_status::kOldDriver;
    return status;
}

// Describes one device as a configuration of its own. An empty status is what makes it available,
// so a new status rule also makes the devices it matches unavailable.
DeviceConfig describeDevice(cl_platform_id platform, std::int32_t platformIndex, cl_device_id device)
{
    const std::string name = getDeviceInfoString(device, CL_DEVICE_NAME);
    DeviceConfig config;
    config.vendor = getDeviceInfoString(device, CL_DEVICE_VENDOR);
    const std::string version = getDeviceInfoString(device, CL_DEVICE_VERSION);
    const std::string extensions = getDeviceInfoString(device, CL_DEVICE_EXTENSIONS);
    config.type = deviceClassName(device);
    // Either extension name will do: the Khronos one or the one used on Apple platforms.
    config.interop = contains(extensions, "cl_khr_gl_sharing") || contains(extensions, "cl_APPLE_gl_sharing");
    config.status = configStatus(config.vendor, version, isCPUDevice(device));
    config.available = config.status.empty();
    config.platformIndex = platformIndex;
    config.platform = platform;
    config.devices = {device};
    config.name = config.vendor + ": " + name;
    return config;
}

std::vector<DeviceConfig> enumerateConfigs()
{
    std::vector<DeviceConfig> configs;
    const std::vector<cl_platform_id> platforms = platformIds();
    for (std::size_t i = 0; i < platforms.size(); ++i) {
        for (cl_device_id device : deviceIds(platforms[i])) {
            // Skipped devices take no place in the result, so a configuration's index can differ
            // from the device's position at the driver. The platform index still counts every
            // platform, also those that add nothing.
            if (!compute_devices::countsAsComputeDevice(device)) continue;
            configs.push_back(describeDevice(platforms[i], static_cast<std::int32_t>(i), device));
        }
    }
    return configs;
}

// The driver's clGetGLContextInfoKHR, asked for by name; the answer replaces the loader's
// entry (null included). Keeps the loader's entry when neither lookup exists.
void lookUpGLContextInfo(cl_platform_id platform)
{
    const char* const name = "clGetGLContextInfoKHR";
    void* address = nullptr;
    // The lookup without a platform is preferred; the one that takes the platform is used when the
    // first is missing.
    if (clew::clGetExtensionFunctionAddress)
        address = clew::clGetExtensionFunctionAddress(name);
    else if (clew::clGetExtensionFunctionAddressForPlatform)
        address = clew::clGetExtensionFunctionAddressForPlatform(platform, name);
    else
        return;
    // The entry is shared by all contexts, which is why addContext looks it up again for its own
    // platform just before using it.
    clew::clGetGLContextInfoKHR = reinterpret_cast<clew::PFN_clGetGLContextInfoKHR>(address);
}

// True when the driver places the GL context of the properties on the device.
bool glContextOnDevice(const std::vector<cl_context_properties>& properties, cl_device_id device)
{
    if (!clew::clGetGLContextInfoKHR) return false;
    // Stays null when the driver names no device, and then the comparison below fails. An error
    // status also just means no sharing and is not raised.
    cl_device_id current = nullptr;
    const cl_int status = clew::clGetGLContextInfoKHR(properties.data(), CL_CURRENT_DEVICE_FOR_GL_CONTEXT_KHR,
                                                      sizeof current, &current, nullptr);
    return status == CL_SUCCESS && current == device;
}

}  // namespace

Environment::Environment() = default;

// The contexts are left to the driver: at unload it may be gone already. They are released
// through releaseContexts before every destroyInstance.
Environment::~Environment()
{
    // Giving up the pointers keeps the destructors from running, so no OpenCL release call is made
    // from here.
    for (std::unique_ptr<Context>& context : contexts_) static_cast<void>(context.release());
    static_cast<void>(memoryObjects_.release());
}

Environment* Environment::instance()
{
    // When clew cannot be initialized, no instance is stored and the next call tries again.
    if (!gInstance) {
        if (clewInit() != 0) throw qb::Exception("[cl::Environment] Cannot initialize clew.", __FILE__, __LINE__);
        gInstance.reset(new Environment);
    }
    return gInstance.get();
}

void Environment::destroyInstance() { gInstance.reset(); }

// Adds a context for the given devices and makes the first one added the current one. On entry
// interop asks for OpenGL sharing; on return it says whether the context was set up with it.
// Sharing needs an OpenGL context current on the calling thread and placed on the first device by
// the driver.
Context* Environment::addContext(cl_platform_id platform, std::vector<cl_device_id> devices,
                                 std::vector<cl_context_properties> properties, std::int32_t configId,
                                 std::int32_t platformIndex, std::int32_t deviceIndex, bool compileClStd,
                                 bool fastMath, bool nativeMath, bool& interop)
{
    properties.push_back(CL_CONTEXT_PLATFORM);
    properties.push_back(platformProperty(platform));
    if (interop) {
        const std::vector<cl_context_properties> gl = currentGLContextProperties();
        interop = !gl.empty();
        properties.insert(properties.end(), gl.begin(), gl.end());
    }
    // With sharing over GLX the list now reads: platform key and value, GL context key and value,
    // display key and value, then the closing zero. The driver query below needs that zero too.
    properties.push_back(0);

    lookUpGLContextInfo(platform);
    interop = interop && !devices.empty() && glContextOnDevice(properties, devices.front());
    // Without sharing the whole list is replaced, so that no OpenGL entry reaches clCreateContext.
    if (!interop) properties = {CL_CONTEXT_PLATFORM, platformProperty(platform), 0};

    auto context = std::make_unique<Context>(platform, devices, properties);
    context->configId = configId;
    context->platformIndex = platformIndex;
    context->deviceIndex = deviceIndex;
    context->fastMath = fastMath;
    context->nativeMath = nativeMath;
    context->glSharing = interop;
    context->compileClStd = compileClStd;
    contexts_.push_back(std::move(context));
    if (contexts_.size() == 1) currentIndex_ = 0;
    return contexts_.back().get();
}

// Null when the index points at no context, as after releaseContexts has emptied the list.
Context* Environment::currentContext() const
{
    if (currentIndex_ < 0 || static_cast<std::size_t>(currentIndex_) >= contexts_.size()) return nullptr;
    return contexts_[static_cast<std::size_t>(currentIndex_)].get();
}

void Environment::setCurrentContext(std::int32_t index)
{
    // A negative index becomes a large unsigned number, -1 for example 4294967295, and so fails
    // the same range test. An index out of range leaves the current context as it was.
    if (static_cast<std::uint32_t>(index) < contexts_.size()) currentIndex_ = index;
}

// Made on first use; takeOver takes an existing list as a sign of earlier use.
MemoryObjectList* Environment::memoryObjects()
{
    if (!memoryObjects_) memoryObjects_ = std::make_unique<MemoryObjectList>();
    return memoryObjects_.get();
}

void Environment::createContexts()
{
    // Makes repeated calls harmless until releaseContexts clears the flag.
    if (contextsCreated_) return;
    for (const std::unique_ptr<Context>& context : contexts_) context->create();
    contextsCreated_ = true;
}

void Environment::releaseContexts()
{
    // The memory objects go before the contexts: a MappedBuffer, for one, frees its allocation
    // through its context.
    memoryObjects_.reset();
    contexts_.clear();
    contextsCreated_ = false;
}

// Empties the shared instance for a new user and gives it a new holder id. If the earlier user had
// id 1, the new one is 2, and isHeldBy(1) is false from then on.
void Environment::takeOver()
{
    if (!contexts_.empty() || memoryObjects_) {
        lx::log::logf(lx::log::kWarning, "[cl::Environment] Releasing %s context(s) left by an earlier test",
                      contexts_.size());
        releaseContexts();
    }
    holder_ = ++gLastHolder;
}

// Does not create the instance, so it can also be asked after destroyInstance.
bool Environment::isHeldBy(std::uint64_t holder) { return gInstance && holder != 0 && gInstance->holder_ == holder; }

// Fills configs_ with every configuration and, when deviceIndex matches one, sets environment to
// the shared instance prepared for it. If clew cannot be loaded or no index matches, environment
// and interop keep the caller's values.
EnvironmentAdapter::EnvironmentAdapter(std::int32_t deviceIndex, bool compileClStd, bool fastMath, bool nativeMath,
                                       bool& interop, Environment*& environment)
{
    if (!clewIsLoaded() && clewInit() != 0) return;
    const std::vector<DeviceConfig> configs = enumerateConfigs();
    for (std::size_t k = 0; k < configs.size(); ++k) {
        const DeviceConfig& config = configs[k];
        configs_.push_back(ConfigInfo{config.name, config.type, config.interop, config.available, config.status});
        // The comparison is signed, so -1 matches nothing and the loop only lists. After a match
        // the loop goes on, to complete the list.
        if (static_cast<std::int64_t>(k) != deviceIndex) continue;
        environment = Environment::instance();
        environment->takeOver();
        for (std::size_t d = 0; d < config.devices.size(); ++d) {
            // Once false, interop stays false for the remaining devices, since addContext writes
            // its result back into the same flag.
            interop = interop && config.interop;
            environment->addContext(config.platform, {config.devices[d]}, {}, static_cast<std::int32_t>(k),
                                    config.platformIndex, static_cast<std::int32_t>(d), compileClStd, fastMath,
                                    nativeMath, interop);
        }
        environment->setCurrentContext(0);
    }
}

// Returns null when the index matches no configuration or clew cannot be loaded.
Environment* EnvironmentAdapter::createEnvironment(std::int32_t deviceIndex, bool compileClStd, bool fastMath,
                                                   bool nativeMath, bool& interop)
{
    Environment* environment = nullptr;
    EnvironmentAdapter adapter(deviceIndex, compileClStd, fastMath, nativeMath, interop, environment);
    return environment;
}

std::vector<ConfigInfo> EnvironmentAdapter::getConfigs()
{
    bool interop = false;
    Environment* environment = nullptr;
    // Index -1 selects nothing, so no context is added and the other arguments have no effect. An
    // environment already in use is left alone.
    return EnvironmentAdapter(-1, true, true, false, interop, environment).configs();
}

std::vector<std::string> EnvironmentAdapter::getConfigNames()
{
    std::vector<std::string> names;
    for (const ConfigInfo& config : getConfigs()) names.push_back(config.name);
    return names;
}

}  // namespace cl
}  // namespace qb
