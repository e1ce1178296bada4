/*
 * Holds one OpenCL context together with the command queues and programs made on it. Construction
 * stores the platform, devices and property list without calling OpenCL; create then makes the
 * context and collects the names of its 2D and 3D read-write image formats. Programs need create
 * to have run, since they are built on its handle. Programs are cached by name, and queues and
 * programs stay owned here while callers get plain pointers.
 */
#include "qb/cl/context.h"

#include "lx/log.h"
#include "qb/cl/base.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/image_formats.h"
#include "qb/cl/program.h"
#include "qb/resources.h"

namespace qb {
namespace cl {

Context::Context(cl_platform_id platform, const std::vector<cl_device_id>& devices,
                 const std::vector<cl_context_properties>& properties)
    : platform(platform), devices_(devices), properties_(properties)
{
}

Context::~Context()
{
    // Queues and programs go before the context they were made on.
    queues_.clear();
    programs_.clear();
    if (context) QB_CL_RELEASE(clew::clReleaseContext(context));
}

void Context::create()
{
    cl_int status = CL_SUCCESS;
    // An empty list is passed as null; a filled one must end with a zero entry, which OpenCL reads
    // as its end.
    context = clew::clCreateContext(properties_.empty() ? nullptr : properties_.data(), deviceCount(), devices_.data(),
                                    contextNotify, nullptr, &status);
    QB_CL_CHECK(status);
    const struct {
        cl_mem_object_type type;
        std::set<std::string>* formats;
    } kinds[] = {{CL_MEM_OBJECT_IMAGE2D, &formats2D_}, {CL_MEM_OBJECT_IMAGE3D, &formats3D_}};
    for (const auto& kind : kinds) {
        cl_uint count = 0;
        // The first call asks for the number of formats, the second fills a vector of that size.
        // The sets then hold names such as "CL_RGBA + CL_FLOAT".
        status = clew::clGetSupportedImageFormats(context, CL_MEM_READ_WRITE, kind.type, 0, nullptr, &count);
        QB_CL_CHECK(status);
        std::vector<cl_image_format> entries(count);
        status = clew::clGetSupportedImageFormats(context, CL_MEM_READ_WRITE, kind.type, count, entries.data(), nullptr);
        QB_CL_CHECK(status);
        for (const cl_image_format& f : entries)
            kind.formats->insert(ImageFormats::name(f.image_channel_order) + " + " +
                                 ImageFormats::name(f.image_channel_data_type));
    }
}

CommandQueue* Context::createCommandQueue(std::int32_t flags, std::uint32_t queueSize, std::int32_t deviceIndex)
{
    if (deviceIndex < 0 || static_cast<std::uint32_t>(deviceIndex) >= deviceCount()) return nullptr;
    // The queue lives on the heap, so the returned pointer stays valid when the vector grows.
    queues_.push_back(std::make_unique<CommandQueue>(this, devices_[static_cast<std::size_t>(deviceIndex)], flags,
                                                     queueSize));
    if (queues_.size() == 1) defaultQueue_ = 0;
    return queues_.back().get();
}

// Without a usable default, makes a queue on device 0; as the first queue it becomes the default,
// so the next call returns the same one. Null when the context has no devices.
CommandQueue* Context::defaultQueue()
{
    if (defaultQueue_ >= 0 && static_cast<std::size_t>(defaultQueue_) < queues_.size())
        return queues_[static_cast<std::size_t>(defaultQueue_)].get();
    return createCommandQueue(1, 0, 0);
}

void Context::setDefaultQueue(std::int32_t index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < queues_.size()) defaultQueue_ = index;
}

Program* Context::createProgram(const std::string& name, const std::vector<std::string>& files,
                                const BuildOptions& options)
{
    const std::string& readPath = Resources::instance().readPath();
    std::vector<std::string> sources;
    // A name that already contains the read path is used as it is: with "/data/", both "a.cl" and
    // "/data/a.cl" read "/data/a.cl".
    for (const std::string& file : files)
        sources.push_back(FileManager::readFile(file.find(readPath) == std::string::npos ? readPath + file : file));
    return createProgramFromSource(name, sources, options);
}

Program* Context::createProgram(const std::string& name, const std::string& file, const BuildOptions& options)
{
    return createProgram(name, std::vector<std::string>{file}, options);
}

std::string Context::completeOptions(const BuildOptions& options) const
{
    BuildOptions complete(options);
    // Works on a copy, so the caller's options stay unchanged. Version 3.0 adds "-cl-std=CL3.0 ",
    // while 1.2 adds nothing.
    if (clCVersionMajor >= 2 && clCVersionMinor >= 0 && compileClStd) complete.setCLStd(clCVersionMajor, clCVersionMinor);
    if (fastMath) complete.setFastRelaxedMath();
    if (nativeMath) complete.define("USENATIVE");
    return complete.toString();
}

Program* Context::createProgramFromSource(const std::string& name, const std::vector<std::string>& sources,
                                          const BuildOptions& options)
{
    const std::string text = completeOptions(options);
    // The name alone is the key: for a known name the existing program is returned and the new
    // sources and options are not used. A build that throws leaves no entry behind.
    auto found = programs_.find(name);
    if (found == programs_.end())
        found = programs_.emplace(name, std::make_unique<Program>(this, sources, text)).first;
    return found->second.get();
}

Program* Context::createProgramFromSource(const std::string& name, const std::string& source,
                                          const BuildOptions& options)
{
    return createProgramFromSource(name, std::vector<std::string>{source}, options);
}

// Throws std::out_of_range for an unknown name.
Program* Context::program(const std::string& name) const { return programs_.at(name).get(); }

// The driver may call this asynchronously, so it must not rely on the state of the thread that
// made the context.
void CL_CALLBACK contextNotify(const char* errorInfo, const void*, std::size_t, void*)
{
    lx::log::logf(lx::log::kWarning, "OpenCL implementation reports:\n%s", errorInfo);
}

}  // namespace cl
}  // namespace qb
