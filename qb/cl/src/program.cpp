/*
 * Builds OpenCL programs from source or from binaries and keeps a Kernel for each kernel function
 * found in them. BuildOptions gathers the compiler options as text, which the source constructor
 * takes. Both constructors create the program and then call build, which compiles it, collects the
 * logs and creates the kernels. A finished Program is therefore ready for use, and any failure on
 * the way is thrown. FileManager reads the source files that Context passes on.
 */
#include "qb/cl/program.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "lx/log.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"

namespace qb {
namespace cl {

// Replaces an earlier language choice; 2 and 0 give "-cl-std=CL2.0 ". The space at the end
// separates it from the next option.
void BuildOptions::setCLStd(int major, int minor)
{
    language_ = "-cl-std=CL" + std::to_string(major) + "." + std::to_string(minor) + " ";
}

void BuildOptions::setFastRelaxedMath() { flags_ += "-cl-fast-relaxed-math"; }

void BuildOptions::define(const std::string& name, std::int32_t value) { addDefine(name, std::to_string(value), ""); }

void BuildOptions::define(const std::string& name, float value)
{
    char text[64];
    // Even the largest float fits: 39 digits, a sign, the point and 14 decimals make 55
    // characters.
    std::snprintf(text, sizeof text, "%.14f", static_cast<double>(value));
    addDefine(name, text, "f");
}

// Records the macro twice, as a compiler option and as a line of source text. The name N with
// value 4 gives "-D N=4 " and "#define N 4"; the suffix goes into the option only.
void BuildOptions::addDefine(const std::string& name, const std::string& value, const char* suffix)
{
    defines_ += "-D " + name + "=" + value + suffix + " ";
    prologue_ += "#define " + name + " " + value + "\n";
}

Program::Program(Context* context, const std::vector<std::string>& sources, const std::string& options)
    : context_(context), options_(options)
{
    // The pointers refer to the caller's strings and are needed only during the create call. With
    // the lengths given, OpenCL does not look for a terminating null.
    std::vector<const char*> texts;
    std::vector<std::size_t> lengths;
    for (const std::string& s : sources) {
        texts.push_back(s.data());
        lengths.push_back(s.size());
    }
    cl_int status = CL_SUCCESS;
    program_ = clew::clCreateProgramWithSource(context->handle(), static_cast<cl_uint>(texts.size()), texts.data(),
                                               lengths.data(), &status);
    QB_CL_CHECK(status);
    lx::log::logf(lx::log::kInfo, "OpenCL program created, cl sources loaded.");
    build();
    lx::log::logf(lx::log::kInfo, "OpenCL kernels created.");
}

// Expects one binary per device, in the order of the context's devices, which is also the order
// binaries returns.
Program::Program(Context* context, const std::vector<Binary>& binaries) : context_(context)
{
    if (binaries.size() != context->deviceCount())
        throw qb::Exception("The number of binaries does not match the number of devices in the context", __FILE__,
                            __LINE__);
    std::vector<std::size_t> lengths;
    std::vector<const unsigned char*> bytes;
    for (const Binary& b : binaries) {
        lengths.push_back(b.size());
        bytes.push_back(b.data());
    }
    cl_int status = CL_SUCCESS;
    program_ = clew::clCreateProgramWithBinary(context->handle(), context->deviceCount(), context->devices().data(),
                                               lengths.data(), bytes.data(), nullptr, &status);
    QB_CL_CHECK(status);
    lx::log::logf(lx::log::kInfo, "OpenCL program created, cl binaries loaded.");
    // A program made from binaries must be built too before kernels can be created from it.
    build();
}

Program::~Program()
{
    // Releases the kernel handles while the program still exists.
    kernels_.clear();
    if (program_) QB_CL_RELEASE(clew::clReleaseProgram(program_));
}

void Program::build()
{
    // The program is released here when the build fails: the constructor does not finish.
    struct ReleaseOnThrow {
        // Refers to the member itself; armed stays true until the kernels exist, so a throw at any
        // step of build releases the program.
        cl_program& program;
        bool armed = true;
        ~ReleaseOnThrow()
        {
            if (armed && program) QB_CL_RELEASE(clew::clReleaseProgram(program));
        }
    } guard{program_};

    // Without a callback the call returns when the build is done. The status is kept and not
    // checked at once, so that the logs can be read first.
    const cl_int buildStatus = clew::clBuildProgram(program_, context_->deviceCount(), context_->devices().data(),
                                                    options_.c_str(), nullptr, nullptr);
    // Every device's log, for the failure text; an empty one is said so.
    std::string logs;
    for (std::uint32_t i = 0; i < context_->deviceCount(); ++i) {
        const std::string log = buildLog(context_->device(i));
        const bool blank = reduceWhitespace(log).empty();
        if (!blank) lx::log::logf(lx::log::kInfo, "CL program build log (device %s):\n%s", i, log.c_str());
        // Each part gets a heading, and parts are separated by a line break. If the second of two
        // devices says nothing, the text ends with "build log of device 1:" and "(empty)" on the
        // next line.
        logs += (i ? "\n" : "") + ("build log of device " + std::to_string(i) + ":\n") + (blank ? "(empty)" : log);
    }
    if (buildStatus != CL_SUCCESS) {
        lx::log::logf(lx::log::kError, "OpenCL program build failed: [%s], options \"%s\"\n%s",
                      clErrorName(buildStatus), options_, logs);
        throw CLException(clErrorName(buildStatus), logs, __FILE__, __LINE__);
    }
    lx::log::logf(lx::log::kInfo, "OpenCL program executable has been built.");
    createKernels();
    // From here on the destructor is responsible for the program.
    guard.armed = false;
}

std::string Program::buildLog(cl_device_id device) const
{
    std::size_t size = 0;
    // The first call gives the size of the log, the second reads it.
    QB_CL_CHECK(clew::clGetProgramBuildInfo(program_, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size));
    std::string log(size, '\0');
    if (size > 0)
        QB_CL_CHECK(clew::clGetProgramBuildInfo(program_, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr));
    // The reported size counts the terminating null, so the text is cut at the first one: the
    // three bytes of "ok" and its null become a string of length 2.
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    return log;
}

// Needs a successfully built program. Asks for the number of kernels, fetches their handles and
// files each one under its function name.
void Program::createKernels()
{
    cl_uint count = 0;
    cl_int status = clew::clCreateKernelsInProgram(program_, 0, nullptr, &count);
    QB_CL_CHECK(status);
    std::vector<cl_kernel> handles(count);
    status = clew::clCreateKernelsInProgram(program_, count, handles.data(), nullptr);
    QB_CL_CHECK(status);
    lx::log::logf(lx::log::kInfo, "Kernels:");
    for (std::size_t i = 0; i < handles.size(); ++i) {
        try {
            const std::string name = getKernelInfoString(handles[i], CL_KERNEL_FUNCTION_NAME);
            auto kernel = std::make_unique<Kernel>(this, handles[i], name);
            lx::log::logf(lx::log::kInfo, "  [%s] Maximum work-group size: %s", name, kernel->maxWorkGroupSize());
            kernels_[name] = std::move(kernel);
        } catch (...) {
            // Handles that no Kernel owns yet.
            for (std::size_t j = i; j < handles.size(); ++j) QB_CL_RELEASE(clew::clReleaseKernel(handles[j]));
            kernels_.clear();
            throw;
        }
    }
}

// Throws std::out_of_range when the program has no kernel of that name.
Kernel* Program::kernel(const char* name) const { return kernels_.at(name).get(); }

std::vector<Binary> Program::binaries() const
{
    // One size per device, in the order of the context's devices.
    std::vector<std::size_t> sizes(context_->deviceCount());
    cl_int status = clew::clGetProgramInfo(program_, CL_PROGRAM_BINARY_SIZES, sizes.size() * sizeof(std::size_t),
                                           sizes.data(), nullptr);
    QB_CL_CHECK(status);
    std::vector<Binary> binaries;
    std::vector<unsigned char*> pointers;
    for (std::size_t size : sizes) binaries.emplace_back(size);
    // Pointers are taken after all the buffers exist, so none can be upset by the vector growing.
    for (Binary& b : binaries) pointers.push_back(b.data());
    // OpenCL fills the buffers through these pointers; the size passed is that of the pointer
    // array, not of the binaries.
    status = clew::clGetProgramInfo(program_, CL_PROGRAM_BINARIES, pointers.size() * sizeof(unsigned char*),
                                    pointers.data(), nullptr);
    QB_CL_CHECK(status);
    return binaries;
}

}  // namespace cl

// Returns the whole file as text. A file that cannot be opened and an empty one both throw, so
// callers do not get an empty source.
std::string FileManager::readFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in.is_open()) throw qb::Exception("[FileManager] Cannot open file: " + path, __FILE__, __LINE__);
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration. Stream buffer iterators copy white space unchanged.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) throw qb::Exception("File empty: " + path, __FILE__, __LINE__);
    return text;
}

}  // namespace qb
