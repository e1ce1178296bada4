#pragma once

// The OpenCL environment of a plug-in: the device configurations (one per compute device of
// every platform, in driver order) and the process-wide Environment that owns the contexts of
// the chosen one. Runs on the thread that initialises the test; nothing here is locked.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clew/clew.h"

namespace qb {
namespace cl {

class Context;
class MemoryObjectList;

// Why a configuration is marked unsuitable (information only: it still gets its context).
namespace config_status {
inline constexpr const char* kIntelOnAmd = "STATUS_INTEL_ON_AMD";
inline constexpr const char* kOpenCl10 = "STATUS_OCL10";
inline constexpr const char* kOldDriver = "STATUS_OCL_OLDDRIVER";
}  // namespace config_status

// One device while the adapter enumerates.
struct DeviceConfig {
    std::string name;    // "<vendor>: <device name>"
    std::string vendor;  // CL_DEVICE_VENDOR, whitespace-reduced
    std::string type;    // deviceClassName
    bool interop = false;  // lists cl_khr_gl_sharing or cl_APPLE_gl_sharing
    bool available = true;  // false when a status is set
    std::string status;
    std::int32_t platformIndex = -1;  // in clGetPlatformIDs order
    cl_platform_id platform = nullptr;
    std::vector<cl_device_id> devices;  // exactly the one device
};

// What the adapter hands out per configuration.
struct ConfigInfo {
    std::string name;
    std::string type;
    bool interop = false;
    bool available = true;
    std::string status;
};

// The process-wide singleton: loads the OpenCL library, owns the contexts of the chosen
// configuration and the list of live memory objects. Life: instance, addContext,
// createContexts, releaseContexts, destroyInstance (a later instance starts again).
class Environment {
public:
    // Constructs it on the first call (clewInit); a library that does not load throws
    // qb::Exception "[cl::Environment] Cannot initialize clew." and nothing is kept.
    static Environment* instance();
    // Deletes the singleton, if any. Its contexts must have been released.
    static void destroyInstance();

    // Describes a context on the devices (created later by createContexts). With interop
    // requested, the current GL context of the calling thread (GLX, else EGL) goes into the
    // properties when the driver says it lives on the first device; interop ends true only
    // then. Never throws for the GL test.
    Context* addContext(cl_platform_id platform, std::vector<cl_device_id> devices,
                        std::vector<cl_context_properties> properties, std::int32_t configId,
                        std::int32_t platformIndex, std::int32_t deviceIndex, bool compileClStd, bool fastMath,
                        bool nativeMath, bool& interop);

    // Null when the current index is not a context's.
    Context* currentContext() const;
    // Ignored for an index outside the context list.
    void setCurrentContext(std::int32_t index);
    std::size_t contextCount() const { return contexts_.size(); }
    Context* context(std::size_t index) const { return contexts_.at(index).get(); }

    // Created empty on the first call.
    MemoryObjectList* memoryObjects();

    // Creates every OpenCL context once (a second call does nothing). Statuses checked.
    void createContexts();
    // Deletes the memory objects, then the contexts; currentContext is null afterwards.
    void releaseContexts();

    // Who holds the environment: takeOver hands it to a new holder (a test), releasing the
    // contexts an earlier holder left; isHeldBy tells a holder whether it is still the one.
    void takeOver();
    std::uint64_t holder() const { return holder_; }
    static bool isHeldBy(std::uint64_t holder);

private:
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    friend struct std::default_delete<Environment>;

    std::vector<std::unique_ptr<Context>> contexts_;
    std::int32_t currentIndex_ = -1;
    std::unique_ptr<MemoryObjectList> memoryObjects_;
    bool contextsCreated_ = false;
    std::uint64_t holder_ = 0;
};

// Enumerates the device configurations and, for a chosen index, makes the environment
// describe its context. A configuration index counts the compute devices
// (compute_devices::countsAsComputeDevice, the program's rule) over all platforms in driver
// order; a platform without devices adds none. A failing query throws CLException.
class EnvironmentAdapter {
public:
    // deviceIndex -1 chooses none. environment is set to the instance when the index is a
    // configuration's and left as it is otherwise; interop as in Environment::addContext.
    EnvironmentAdapter(std::int32_t deviceIndex, bool compileClStd, bool fastMath, bool nativeMath, bool& interop,
                       Environment*& environment);

    // The environment for the configuration, null when there is none with that index or no
    // OpenCL library loads.
    static Environment* createEnvironment(std::int32_t deviceIndex, bool compileClStd, bool fastMath, bool nativeMath,
                                          bool& interop);
    // Every configuration, in order; no environment is made.
    static std::vector<std::string> getConfigNames();
    static std::vector<ConfigInfo> getConfigs();

    const std::vector<ConfigInfo>& configs() const { return configs_; }

private:
    std::vector<ConfigInfo> configs_;
};

}  // namespace cl
}  // namespace qb
