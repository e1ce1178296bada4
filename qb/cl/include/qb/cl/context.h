#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "clew/clew.h"

namespace qb {
namespace cl {

class BuildOptions;
class CommandQueue;
class Program;

// One OpenCL context over a device list, with the build settings and device facts that the
// environment and the test base fill in. Owns its command queues and its programs (cached
// by name for the context's life). Used on one thread; held by pointer, never copied.
class Context {
public:
    // Copies the lists (the property list ends with 0); no OpenCL call.
    Context(cl_platform_id platform, const std::vector<cl_device_id>& devices,
            const std::vector<cl_context_properties>& properties);
    // Deletes the queues (each finishes first) and the programs, then releases the context.
    // Never throws: a failed release is logged.
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Creates the OpenCL context and records the supported 2-D and 3-D image formats
    // ("<order> + <type>" for read-write images). Statuses checked.
    void create();

    // flags: 1 in-order, 2 out-of-order, 4 device-side, 8 profiling (see CommandQueue).
    // Null for a device index outside the device list; the first queue becomes the default.
    CommandQueue* createCommandQueue(std::int32_t flags, std::uint32_t queueSize, std::int32_t deviceIndex);
    // The default queue; an in-order queue on the first device when there is none.
    CommandQueue* defaultQueue();
    // Ignored for an index outside the queue list.
    void setDefaultQueue(std::int32_t index);

    // Reads every file (read path of qb::Resources put in front of names that do not
    // contain it), then as createProgramFromSource.
    Program* createProgram(const std::string& name, const std::vector<std::string>& files, const BuildOptions& options);
    Program* createProgram(const std::string& name, const std::string& file, const BuildOptions& options);
    // The program stored under the name; built from the texts with the completed options
    // (language standard, fast math, USENATIVE) when there is none yet. A failed build
    // stores nothing.
    Program* createProgramFromSource(const std::string& name, const std::vector<std::string>& sources,
                                     const BuildOptions& options);
    Program* createProgramFromSource(const std::string& name, const std::string& source, const BuildOptions& options);
    // Throws std::out_of_range for an unknown name.
    Program* program(const std::string& name) const;
    // The option text a build of this context passes for the caller's options.
    std::string completeOptions(const BuildOptions& options) const;

    bool supportsImage2DFormat(const std::string& format) const { return formats2D_.count(format) != 0; }
    bool supportsImage3DFormat(const std::string& format) const { return formats3D_.count(format) != 0; }

    cl_context handle() const { return context; }
    cl_platform_id platformId() const { return platform; }
    std::uint32_t deviceCount() const { return static_cast<std::uint32_t>(devices_.size()); }
    cl_device_id device(std::uint32_t index) const { return devices_[index]; }
    const std::vector<cl_device_id>& devices() const { return devices_; }
    std::size_t queueCount() const { return queues_.size(); }

    cl_context context = nullptr;
    cl_platform_id platform;
    std::uint64_t svmCapabilities = 0;
    bool fastMath = true;
    bool nativeMath = false;
    bool glSharing = false;
    bool fullProfile = true;
    bool globalInt32BaseAtomics = false;
    bool localInt32BaseAtomics = false;
    bool globalInt32ExtendedAtomics = false;
    bool localInt32ExtendedAtomics = false;
    bool image3dWrites = false;
    bool glSharingExtension = false;
    bool compileClStd = true;
    std::int32_t configId = 0;
    std::int32_t platformIndex = -1;
    std::int32_t deviceIndex = -1;
    std::int32_t clCVersionMajor = 0;
    std::int32_t clCVersionMinor = 0;

private:
    std::vector<cl_device_id> devices_;
    std::vector<cl_context_properties> properties_;
    std::set<std::string> formats2D_;
    std::set<std::string> formats3D_;
    std::vector<std::unique_ptr<CommandQueue>> queues_;
    std::int32_t defaultQueue_ = -1;
    std::map<std::string, std::unique_ptr<Program>> programs_;
};

// The notification callback handed to clCreateContext: logs
// "OpenCL implementation reports:\n<text>" as a warning (possibly on a driver thread).
void CL_CALLBACK contextNotify(const char* errorInfo, const void* privateInfo, std::size_t privateInfoSize,
                               void* userData);

}  // namespace cl
}  // namespace qb
