// The executing test driver: the recording fake driver in this library's own entry table,
// with device memory as fine-grained SVM of a PoCL device, modules built from the kernel
// sources the build table names, and launches run on that device.

#include "exec_driver.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clew/clew.h"
#include "qb/cu/testing/fake_cuda_driver.h"

namespace qb_cu_exec {

namespace {

using qb_cu_testing::FakeCudaDriver;
using qb_cu_testing::FakeLaunch;

// The kernel sources table beside this library: PTX name, source file, build options.
struct SourceRow {
    std::string ptx;
    std::string source;
    std::string options;
};

// How a kernel argument of the OpenCL build takes its CUDA parameter.
enum class ArgKind { Pointer, Texture, Surface, Value, Local };

struct KernelArg {
    ArgKind kind;
    std::size_t bytes;  // of the CUDA parameter (none for Local)
};

struct ExecKernel {
    std::string name;
    cl_kernel kernel = nullptr;
    std::vector<KernelArg> args;
    std::size_t parameters = 0;  // the CUDA parameters (all but Local)
};

struct ExecModule {
    cl_program program = nullptr;
    std::map<std::string, std::vector<std::size_t>> entries;  // PTX entry -> parameter sizes
};

std::string libraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&installed), &info) || !info.dli_fname) return ".";
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Bytes of an OpenCL C scalar or vector type name, 0 when not one.
std::size_t valueTypeBytes(std::string type)
{
    static const std::map<std::string, std::size_t> kScalars = {
        {"char", 1}, {"uchar", 1}, {"short", 2}, {"ushort", 2}, {"half", 2},  {"int", 4},
        {"uint", 4}, {"float", 4}, {"long", 8},  {"ulong", 8},  {"double", 8},
    };
    if (!type.empty() && type.back() == '*') return 0;
    std::size_t count = 1;
    const auto digits = type.find_first_of("0123456789");
    if (digits != std::string::npos) {
        count = std::stoul(type.substr(digits));
        type = type.substr(0, digits);
        if (count == 3) count = 4;
    }
    auto found = kScalars.find(type);
    return found == kScalars.end() ? 0 : found->second * count;
}

class ExecDriver {
public:
    ExecDriver() : fake_(devices())
    {
        tablePath_ = libraryFolder() + "/kernel_sources.txt";
        readTable();
        fake_.onUnexpected = [this](const char* name) { say("%s is not supported", name); };
        fake_.allocateDevice = [this](std::size_t bytes) -> void* {
            if (!openCL()) return nullptr;
            return clew::clSVMAlloc(context_, CL_MEM_READ_WRITE | CL_MEM_SVM_FINE_GRAIN_BUFFER, bytes, 128);
        };
        fake_.releaseDevice = [this](void* memory) { clew::clSVMFree(context_, memory); };
        fake_.executor = [this](const FakeLaunch& launch) { return execute(launch); };
        fakeModuleLoad_ = cudaw::cuModuleLoad;
        fakeModuleUnload_ = cudaw::cuModuleUnload;
        fakeGetFunction_ = cudaw::cuModuleGetFunction;
        fakeLaunch_ = cudaw::cuLaunchKernel;
        cudaw::cuModuleLoad = [](CUmodule* module, const char* path) { return instance().moduleLoad(module, path); };
        cudaw::cuModuleUnload = [](CUmodule module) { return instance().moduleUnload(module); };
        cudaw::cuModuleGetFunction = [](CUfunction* function, CUmodule module, const char* name) {
            return instance().getFunction(function, module, name);
        };
        cudaw::cuLaunchKernel = [](CUfunction f, unsigned int gx, unsigned int gy, unsigned int gz, unsigned int bx,
                                   unsigned int by, unsigned int bz, unsigned int shared, CUstream stream,
                                   void** params, void** extra) {
            return instance().launchKernel(f, gx, gy, gz, bx, by, bz, shared, stream, params, extra);
        };
        installEvents();
        cudaw::cuDeviceGetAttribute = [](int* value, CUdevice_attribute attribute, CUdevice device) {
            return instance().deviceAttribute(value, attribute, device);
        };
        // no OpenGL on the device: hosts take their host-copy path
        cudaw::cuGraphicsGLRegisterBuffer = [](CUgraphicsResource*, GLuint, unsigned int) {
            return instance().unsupported("cuGraphicsGLRegisterBuffer");
        };
        cudaw::cuGraphicsGLRegisterImage = [](CUgraphicsResource*, GLuint, GLenum, unsigned int) {
            return instance().unsupported("cuGraphicsGLRegisterImage");
        };
        gInstance = this;
    }

    static ExecDriver& instance() { return *gInstance; }
    FakeCudaDriver& record() { return fake_; }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    static std::vector<qb_cu_testing::FakeCudaDevice> devices()
    {
        qb_cu_testing::FakeCudaDevice device;
        device.name = "Test CUDA Device on PoCL";
        device.major = 7;
        device.minor = 5;
        return {device};
    }

    void say(const char* format, ...)
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        messages_.emplace_back(text);
        std::fprintf(stderr, "[test CUDA driver] %s\n", text);
    }

    // The limits of a device of capability 7.5; other attributes are unknown.
    CUresult deviceAttribute(int* value, CUdevice_attribute attribute, CUdevice device)
    {
        if (const CUresult failure = fake_.enter("cuDeviceGetAttribute")) return failure;
        if (device < 0 || static_cast<std::size_t>(device) >= fake_.devices().size()) return CUDA_ERROR_INVALID_DEVICE;
        const qb_cu_testing::FakeCudaDevice& d = fake_.devices()[static_cast<std::size_t>(device)];
        const std::map<CUdevice_attribute, int> values = {
            {CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_BLOCK, 1024},
            {CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_X, 1024},
            {CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_Y, 1024},
            {CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_Z, 64},
            {CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_X, 2147483647},
            {CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_Y, 65535},
            {CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_Z, 65535},
            {CU_DEVICE_ATTRIBUTE_MAX_SHARED_MEMORY_PER_BLOCK, 49152},
            {CU_DEVICE_ATTRIBUTE_TOTAL_CONSTANT_MEMORY, 65536},
            {CU_DEVICE_ATTRIBUTE_WARP_SIZE, 32},
            {CU_DEVICE_ATTRIBUTE_MAX_PITCH, 2147483647},
            {CU_DEVICE_ATTRIBUTE_MAX_REGISTERS_PER_BLOCK, 65536},
            {CU_DEVICE_ATTRIBUTE_CLOCK_RATE, d.clockRateKHz},
            {CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT, 512},
            {CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT, d.multiprocessors},
            {CU_DEVICE_ATTRIBUTE_KERNEL_EXEC_TIMEOUT, 0},
            {CU_DEVICE_ATTRIBUTE_INTEGRATED, 0},
            {CU_DEVICE_ATTRIBUTE_CAN_MAP_HOST_MEMORY, 0},
            {CU_DEVICE_ATTRIBUTE_COMPUTE_MODE, 0},
            {CU_DEVICE_ATTRIBUTE_CONCURRENT_KERNELS, 0},
            {CU_DEVICE_ATTRIBUTE_ECC_ENABLED, 0},
            {CU_DEVICE_ATTRIBUTE_PCI_BUS_ID, 0},
            {CU_DEVICE_ATTRIBUTE_PCI_DEVICE_ID, 0},
            {CU_DEVICE_ATTRIBUTE_TCC_DRIVER, 0},
            {CU_DEVICE_ATTRIBUTE_MEMORY_CLOCK_RATE, d.memoryClockRateKHz},
            {CU_DEVICE_ATTRIBUTE_GLOBAL_MEMORY_BUS_WIDTH, 256},
            {CU_DEVICE_ATTRIBUTE_L2_CACHE_SIZE, 4194304},
            {CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_MULTIPROCESSOR, 1024},
            {CU_DEVICE_ATTRIBUTE_ASYNC_ENGINE_COUNT, 0},
            {CU_DEVICE_ATTRIBUTE_UNIFIED_ADDRESSING, 1},
            {CU_DEVICE_ATTRIBUTE_PCI_DOMAIN_ID, 0},
            {CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MAJOR, d.major},
            {CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MINOR, d.minor},
            {CU_DEVICE_ATTRIBUTE_MAX_SHARED_MEMORY_PER_MULTIPROCESSOR, 65536},
            {CU_DEVICE_ATTRIBUTE_MAX_REGISTERS_PER_MULTIPROCESSOR, 65536},
            {CU_DEVICE_ATTRIBUTE_MANAGED_MEMORY, 0},
            {CU_DEVICE_ATTRIBUTE_MULTI_GPU_BOARD, 0},
        };
        auto found = values.find(attribute);
        if (found == values.end()) return CUDA_ERROR_INVALID_VALUE;
        *value = found->second;
        return CUDA_SUCCESS;
    }

    CUresult unsupported(const char* name)
    {
        fake_.enter(name);
        say("%s is not supported", name);
        return CUDA_ERROR_NOT_SUPPORTED;
    }

    // Every launch and copy has finished when its call returns, so an event is complete when
    // recorded and holds the time it was recorded at.
    void installEvents()
    {
        cudaw::cuEventCreate = [](CUevent* event, unsigned int) {
            ExecDriver& d = instance();
            if (const CUresult failure = d.fake_.enter("cuEventCreate")) return failure;
            *event = reinterpret_cast<CUevent>(d.fake_.nextHandle());
            d.events_[*event] = {};
            return CUDA_SUCCESS;
        };
        cudaw::cuEventDestroy = [](CUevent event) {
            ExecDriver& d = instance();
            if (const CUresult failure = d.fake_.enter("cuEventDestroy")) return failure;
            return d.events_.erase(event) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_HANDLE;
        };
        cudaw::cuEventRecord = [](CUevent event, CUstream stream) {
            ExecDriver& d = instance();
            if (const CUresult failure = d.fake_.enter("cuEventRecord", stream)) return failure;
            auto found = d.events_.find(event);
            if (found == d.events_.end()) return CUDA_ERROR_INVALID_HANDLE;
            found->second = {true, std::chrono::steady_clock::now()};
            return CUDA_SUCCESS;
        };
        cudaw::cuEventQuery = [](CUevent event) { return instance().eventKnown("cuEventQuery", event); };
        cudaw::cuEventSynchronize = [](CUevent event) { return instance().eventKnown("cuEventSynchronize", event); };
        cudaw::cuEventElapsedTime = [](float* milliseconds, CUevent start, CUevent end) {
            ExecDriver& d = instance();
            if (const CUresult failure = d.fake_.enter("cuEventElapsedTime")) return failure;
            auto first = d.events_.find(start);
            auto last = d.events_.find(end);
            if (first == d.events_.end() || last == d.events_.end()) return CUDA_ERROR_INVALID_HANDLE;
            if (!first->second.recorded || !last->second.recorded) return CUDA_ERROR_INVALID_HANDLE;
            *milliseconds = std::chrono::duration<float, std::milli>(last->second.at - first->second.at).count();
            return CUDA_SUCCESS;
        };
        cudaw::cuStreamWaitEvent = [](CUstream stream, CUevent event, unsigned int) {
            ExecDriver& d = instance();
            if (const CUresult failure = d.fake_.enter("cuStreamWaitEvent", stream)) return failure;
            return d.events_.count(event) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_HANDLE;
        };
        cudaw::cuStreamQuery = [](CUstream stream) {
            ExecDriver& d = instance();
            if (const CUresult failure = d.fake_.enter("cuStreamQuery", stream)) return failure;
            return !stream || d.fake_.streams().count(stream) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_HANDLE;
        };
    }

    CUresult eventKnown(const char* name, CUevent event)
    {
        if (const CUresult failure = fake_.enter(name)) return failure;
        return events_.count(event) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_HANDLE;
    }

    void readTable()
    {
        std::ifstream in(tablePath_);
        std::string line;
        while (std::getline(in, line)) {
            std::stringstream fields(line);
            SourceRow row;
            std::getline(fields, row.ptx, '\t');
            std::getline(fields, row.source, '\t');
            std::getline(fields, row.options);
            if (!row.ptx.empty() && !row.source.empty()) table_.push_back(row);
        }
    }

    const SourceRow* sourceOf(const std::string& path) const
    {
        for (const SourceRow& row : table_)
            if (path == row.ptx || endsWith(path, "/" + row.ptx)) return &row;
        return nullptr;
    }

    // The PoCL device, its context and queue, made on first use.
    bool openCL()
    {
        if (context_) return true;
        if (openCLFailed_) return false;
        openCLFailed_ = true;
        if (clewInit() != 0) {
            say("no OpenCL library to execute on");
            return false;
        }
        cl_uint platformCount = 0;
        clew::clGetPlatformIDs(0, nullptr, &platformCount);
        std::vector<cl_platform_id> platforms(platformCount);
        if (platformCount) clew::clGetPlatformIDs(platformCount, platforms.data(), nullptr);
        for (cl_platform_id platform : platforms) {
            cl_device_id device = nullptr;
            if (clew::clGetDeviceIDs(platform, CL_DEVICE_TYPE_CPU, 1, &device, nullptr) != CL_SUCCESS) continue;
            cl_device_svm_capabilities svm = 0;
            clew::clGetDeviceInfo(device, CL_DEVICE_SVM_CAPABILITIES, sizeof svm, &svm, nullptr);
            if (!(svm & CL_DEVICE_SVM_FINE_GRAIN_BUFFER)) continue;
            cl_int error = CL_SUCCESS;
            context_ = clew::clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
            if (error != CL_SUCCESS) continue;
            queue_ = clew::clCreateCommandQueue(context_, device, 0, &error);
            device_ = device;
            openCLFailed_ = false;
            return true;
        }
        say("no OpenCL CPU device with fine-grained buffer SVM");
        return false;
    }

    CUresult moduleLoad(CUmodule* module, const char* path)
    {
        const CUresult loaded = fakeModuleLoad_(module, path);
        if (loaded != CUDA_SUCCESS) return loaded;
        auto forget = [&] {
            fake_.dropModule(*module);
            *module = nullptr;
        };
        const SourceRow* row = sourceOf(path);
        if (!row) {
            say("cuModuleLoad: no kernel source for %s in %s", path, tablePath_.c_str());
            forget();
            return CUDA_ERROR_INVALID_SOURCE;
        }
        std::ifstream ptxFile(path);
        std::stringstream ptx;
        ptx << ptxFile.rdbuf();
        std::ifstream sourceFile(row->source);
        std::stringstream source;
        source << sourceFile.rdbuf();
        if (!sourceFile || !openCL()) {
            say("cuModuleLoad: cannot build %s for %s", row->source.c_str(), path);
            forget();
            return CUDA_ERROR_INVALID_SOURCE;
        }
        const std::string text = source.str();
        const char* texts[] = {text.c_str()};
        cl_int error = CL_SUCCESS;
        cl_program program = clew::clCreateProgramWithSource(context_, 1, texts, nullptr, &error);
        // the source's own folder first, as for the CUDA compiler
        const std::string folder = row->source.substr(0, row->source.rfind('/') + 1);
        const std::string options = "-I" + folder + " " + row->options + " -cl-kernel-arg-info";
        if (error == CL_SUCCESS) error = clew::clBuildProgram(program, 1, &device_, options.c_str(), nullptr, nullptr);
        if (error != CL_SUCCESS) {
            std::size_t size = 0;
            clew::clGetProgramBuildInfo(program, device_, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
            std::string log(size, '\0');
            clew::clGetProgramBuildInfo(program, device_, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
            say("cuModuleLoad: building %s as OpenCL C failed (%d): %s", row->source.c_str(), error, log.c_str());
            if (program) clew::clReleaseProgram(program);
            forget();
            return CUDA_ERROR_INVALID_SOURCE;
        }
        ExecModule built;
        built.program = program;
        for (const auto& entry : qb_cu_testing::ptxEntries(ptx.str())) built.entries[entry.name] = entry.parameterBytes;
        modules_[*module] = built;
        return CUDA_SUCCESS;
    }

    CUresult moduleUnload(CUmodule module)
    {
        const CUresult unloaded = fakeModuleUnload_(module);
        auto found = modules_.find(module);
        if (unloaded != CUDA_SUCCESS || found == modules_.end()) return unloaded;
        for (auto it = kernels_.begin(); it != kernels_.end();) {
            if (it->second.module == module) {
                clew::clReleaseKernel(it->second.kernel.kernel);
                it = kernels_.erase(it);
            } else {
                ++it;
            }
        }
        clew::clReleaseProgram(found->second.program);
        modules_.erase(found);
        return CUDA_SUCCESS;
    }

    CUresult getFunction(CUfunction* function, CUmodule module, const char* name)
    {
        const CUresult found = fakeGetFunction_(function, module, name);
        if (found != CUDA_SUCCESS) return found;
        if (kernels_.count(*function)) return CUDA_SUCCESS;
        const ExecModule& built = modules_.at(module);
        cl_int error = CL_SUCCESS;
        ExecKernel kernel;
        kernel.name = name;
        kernel.kernel = clew::clCreateKernel(built.program, name, &error);
        if (error != CL_SUCCESS) {
            say("cuModuleGetFunction: the OpenCL build has no kernel %s (%d)", name, error);
            return CUDA_ERROR_NOT_FOUND;
        }
        const CUresult described = describe(kernel, built.entries.at(name));
        if (described != CUDA_SUCCESS) {
            clew::clReleaseKernel(kernel.kernel);
            return described;
        }
        kernels_[*function] = {module, kernel};
        return CUDA_SUCCESS;
    }

    // The kernel's arguments by declared type, checked against the PTX parameter sizes.
    CUresult describe(ExecKernel& kernel, const std::vector<std::size_t>& ptxBytes)
    {
        cl_uint count = 0;
        clew::clGetKernelInfo(kernel.kernel, CL_KERNEL_NUM_ARGS, sizeof count, &count, nullptr);
        for (cl_uint i = 0; i < count; ++i) {
            cl_kernel_arg_address_qualifier address = 0;
            cl_kernel_arg_access_qualifier access = 0;
            char type[256] = {};
            clew::clGetKernelArgInfo(kernel.kernel, i, CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof address, &address,
                                     nullptr);
            clew::clGetKernelArgInfo(kernel.kernel, i, CL_KERNEL_ARG_ACCESS_QUALIFIER, sizeof access, &access,
                                     nullptr);
            clew::clGetKernelArgInfo(kernel.kernel, i, CL_KERNEL_ARG_TYPE_NAME, sizeof type, type, nullptr);
            const std::string typeName = type;
            KernelArg arg{ArgKind::Value, 0};
            // images count as global: their type decides first
            const bool image = typeName == "image2d_t" || typeName == "image3d_t";
            if (image && access == CL_KERNEL_ARG_ACCESS_READ_ONLY) {
                arg = {ArgKind::Texture, sizeof(CUtexObject)};
            } else if (image && access == CL_KERNEL_ARG_ACCESS_WRITE_ONLY) {
                arg = {ArgKind::Surface, sizeof(CUsurfObject)};
            } else if (address == CL_KERNEL_ARG_ADDRESS_LOCAL) {
                arg = {ArgKind::Local, 0};
            } else if (typeName.find("image") == std::string::npos && typeName.find('*') != std::string::npos &&
                       (address == CL_KERNEL_ARG_ADDRESS_GLOBAL || address == CL_KERNEL_ARG_ADDRESS_CONSTANT)) {
                arg = {ArgKind::Pointer, sizeof(CUdeviceptr)};
            } else {
                arg.bytes = valueTypeBytes(typeName);
                if (arg.bytes == 0) {
                    say("cuModuleGetFunction(%s): argument %u of type %s is not supported", kernel.name.c_str(), i,
                        type);
                    return CUDA_ERROR_NOT_SUPPORTED;
                }
            }
            if (arg.kind == ArgKind::Local && std::count_if(kernel.args.begin(), kernel.args.end(), [](const KernelArg& a) {
                    return a.kind == ArgKind::Local;
                })) {
                say("cuModuleGetFunction(%s): more than one local-memory argument", kernel.name.c_str());
                return CUDA_ERROR_NOT_SUPPORTED;
            }
            kernel.args.push_back(arg);
        }
        std::vector<std::size_t> clBytes;
        for (const KernelArg& arg : kernel.args)
            if (arg.kind != ArgKind::Local) clBytes.push_back(arg.bytes);
        kernel.parameters = clBytes.size();
        if (clBytes != ptxBytes) {
            std::string sizes[2];
            for (int side = 0; side < 2; ++side)
                for (std::size_t b : side ? ptxBytes : clBytes) sizes[side] += " " + std::to_string(b);
            say("cuModuleGetFunction(%s): the OpenCL build's parameters (bytes:%s) differ from the PTX's (bytes:%s)",
                kernel.name.c_str(), sizes[0].c_str(), sizes[1].c_str());
            return CUDA_ERROR_INVALID_IMAGE;
        }
        return CUDA_SUCCESS;
    }

    CUresult launchKernel(CUfunction f, unsigned int gx, unsigned int gy, unsigned int gz, unsigned int bx,
                          unsigned int by, unsigned int bz, unsigned int shared, CUstream stream, void** params,
                          void** extra)
    {
        auto found = kernels_.find(f);
        if (found != kernels_.end() && params && !extra) {
            const ExecKernel& kernel = found->second.kernel;
            std::size_t given = 0;
            while (given < kernel.parameters && params[given]) ++given;
            // the argument array ends with a null entry after the last argument
            if (given < kernel.parameters || params[kernel.parameters]) {
                say("cuLaunchKernel(%s): %s arguments given, the kernel declares %zu", kernel.name.c_str(),
                    given < kernel.parameters ? std::to_string(given).c_str() : "more", kernel.parameters);
                fake_.enter("cuLaunchKernel", stream);
                return CUDA_ERROR_INVALID_VALUE;
            }
        }
        return fakeLaunch_(f, gx, gy, gz, bx, by, bz, shared, stream, params, extra);
    }

    // An image over the array for one launch, with the array's texels.
    cl_mem imageOf(std::uint64_t object, const char* kernel, std::size_t index)
    {
        const CUDA_RESOURCE_DESC* resource = fake_.objectResource(object);
        FakeCudaDriver::Array* array =
            resource && resource->resType == CU_RESOURCE_TYPE_ARRAY ? fake_.findArray(resource->res.array.hArray)
                                                                    : nullptr;
        if (!array) {
            say("cuLaunchKernel(%s): argument %zu is no surface or texture object over an array", kernel, index);
            return nullptr;
        }
        bool integer = false;
        for (const auto& [handle, texture] : fake_.textures()) {
            const CUDA_RESOURCE_DESC* over = fake_.objectResource(handle);
            if (over && over->res.array.hArray == resource->res.array.hArray && (texture.flags & CU_TRSF_READ_AS_INTEGER))
                integer = true;
        }
        cl_image_format format{};
        const unsigned int channels = array->descriptor.NumChannels;
        format.image_channel_order = channels == 1 ? CL_R : channels == 2 ? CL_RG : CL_RGBA;
        switch (array->descriptor.Format) {
        case CU_AD_FORMAT_UNSIGNED_INT8: format.image_channel_data_type = integer ? CL_UNSIGNED_INT8 : CL_UNORM_INT8; break;
        case CU_AD_FORMAT_SIGNED_INT8: format.image_channel_data_type = integer ? CL_SIGNED_INT8 : CL_SNORM_INT8; break;
        case CU_AD_FORMAT_UNSIGNED_INT16: format.image_channel_data_type = integer ? CL_UNSIGNED_INT16 : CL_UNORM_INT16; break;
        case CU_AD_FORMAT_SIGNED_INT16: format.image_channel_data_type = integer ? CL_SIGNED_INT16 : CL_SNORM_INT16; break;
        case CU_AD_FORMAT_UNSIGNED_INT32: format.image_channel_data_type = CL_UNSIGNED_INT32; break;
        case CU_AD_FORMAT_SIGNED_INT32: format.image_channel_data_type = CL_SIGNED_INT32; break;
        case CU_AD_FORMAT_HALF: format.image_channel_data_type = CL_HALF_FLOAT; break;
        case CU_AD_FORMAT_FLOAT: format.image_channel_data_type = CL_FLOAT; break;
        default: say("cuLaunchKernel(%s): array format %d is not supported", kernel, array->descriptor.Format); return nullptr;
        }
        cl_image_desc description{};
        description.image_type = array->depth ? CL_MEM_OBJECT_IMAGE3D : CL_MEM_OBJECT_IMAGE2D;
        description.image_width = array->descriptor.Width;
        description.image_height = array->descriptor.Height ? array->descriptor.Height : 1;
        description.image_depth = array->depth;
        cl_int error = CL_SUCCESS;
        cl_mem image = clew::clCreateImage(context_, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &format, &description,
                                           array->bytes.data(), &error);
        if (error != CL_SUCCESS) {
            say("cuLaunchKernel(%s): clCreateImage for argument %zu failed (%d)", kernel, index, error);
            return nullptr;
        }
        return image;
    }

    CUresult execute(const FakeLaunch& launch)
    {
        auto found = kernels_.find(launch.handle);
        if (found == kernels_.end()) return CUDA_ERROR_INVALID_HANDLE;
        const ExecKernel& kernel = found->second.kernel;
        const char* name = kernel.name.c_str();
        struct Written {
            cl_mem image;
            FakeCudaDriver::Array* array;
        };
        std::vector<cl_mem> images;
        std::vector<Written> written;
        auto release = [&](CUresult result) {
            for (cl_mem image : images) clew::clReleaseMemObject(image);
            return result;
        };
        std::size_t parameter = 0;
        bool localGiven = false;
        for (std::size_t i = 0; i < kernel.args.size(); ++i) {
            const KernelArg& arg = kernel.args[i];
            const auto index = static_cast<cl_uint>(i);
            cl_int error = CL_SUCCESS;
            if (arg.kind == ArgKind::Local) {
                if (launch.sharedBytes == 0) {
                    say("cuLaunchKernel(%s): the kernel's local-memory argument needs dynamic shared memory", name);
                    return release(CUDA_ERROR_INVALID_VALUE);
                }
                localGiven = true;
                error = clew::clSetKernelArg(kernel.kernel, index, launch.sharedBytes, nullptr);
            } else {
                const std::vector<std::uint8_t>& bytes = launch.arguments[parameter++];
                std::uint64_t handle = 0;
                if (arg.kind != ArgKind::Value) std::memcpy(&handle, bytes.data(), sizeof handle);
                if (arg.kind == ArgKind::Pointer) {
                    if (handle && !fake_.allocationAt(handle, 1).first) {
                        say("cuLaunchKernel(%s): argument %zu is no device memory", name, parameter - 1);
                        return release(CUDA_ERROR_INVALID_VALUE);
                    }
                    error = clew::clSetKernelArgSVMPointer(kernel.kernel, index, reinterpret_cast<void*>(handle));
                } else if (arg.kind == ArgKind::Value) {
                    error = clew::clSetKernelArg(kernel.kernel, index, bytes.size(), bytes.data());
                } else {
                    cl_mem image = imageOf(handle, name, parameter - 1);
                    if (!image) return release(CUDA_ERROR_INVALID_VALUE);
                    images.push_back(image);
                    if (arg.kind == ArgKind::Surface)
                        written.push_back({image, fake_.findArray(fake_.objectResource(handle)->res.array.hArray)});
                    error = clew::clSetKernelArg(kernel.kernel, index, sizeof image, &image);
                }
            }
            if (error != CL_SUCCESS) {
                say("cuLaunchKernel(%s): clSetKernelArg %zu failed (%d)", name, i, error);
                return release(CUDA_ERROR_INVALID_VALUE);
            }
        }
        if (launch.sharedBytes && !localGiven) {
            say("cuLaunchKernel(%s): %u bytes of dynamic shared memory, but the kernel has no local-memory argument",
                name, launch.sharedBytes);
            return release(CUDA_ERROR_INVALID_VALUE);
        }
        std::size_t global[3];
        std::size_t local[3];
        for (int d = 0; d < 3; ++d) {
            local[d] = launch.block[d];
            global[d] = std::size_t(launch.grid[d]) * launch.block[d];
        }
        cl_int error = clew::clEnqueueNDRangeKernel(queue_, kernel.kernel, 3, nullptr, global, local, 0, nullptr, nullptr);
        if (error == CL_SUCCESS) error = clew::clFinish(queue_);
        for (const Written& w : written) {
            if (error != CL_SUCCESS) break;
            const std::size_t origin[3] = {0, 0, 0};
            const std::size_t height = w.array->descriptor.Height ? w.array->descriptor.Height : 1;
            const std::size_t region[3] = {w.array->descriptor.Width, height, w.array->slices()};
            const std::size_t slicePitch = w.array->depth ? w.array->rowBytes * height : 0;
            error = clew::clEnqueueReadImage(queue_, w.image, CL_TRUE, origin, region, w.array->rowBytes, slicePitch,
                                             w.array->bytes.data(), 0, nullptr, nullptr);
        }
        if (error != CL_SUCCESS) {
            say("cuLaunchKernel(%s): the OpenCL launch failed (%d)", name, error);
            return release(CUDA_ERROR_LAUNCH_FAILED);
        }
        return release(CUDA_SUCCESS);
    }

    struct LoadedKernel {
        CUmodule module;
        ExecKernel kernel;
    };

    static ExecDriver* gInstance;
    FakeCudaDriver fake_;
    std::string tablePath_;
    std::vector<SourceRow> table_;
    std::vector<std::string> messages_;
    cl_context context_ = nullptr;
    cl_device_id device_ = nullptr;
    cl_command_queue queue_ = nullptr;
    bool openCLFailed_ = false;
    std::map<CUmodule, ExecModule> modules_;
    std::map<CUfunction, LoadedKernel> kernels_;
    struct Event {
        bool recorded = false;
        std::chrono::steady_clock::time_point at;
    };
    std::map<CUevent, Event> events_;
    cudaw::PFN_cuModuleLoad fakeModuleLoad_ = nullptr;
    cudaw::PFN_cuModuleUnload fakeModuleUnload_ = nullptr;
    cudaw::PFN_cuModuleGetFunction fakeGetFunction_ = nullptr;
    cudaw::PFN_cuLaunchKernel fakeLaunch_ = nullptr;
};

ExecDriver* ExecDriver::gInstance = nullptr;

ExecDriver& driver()
{
    // never destroyed: the process may call in until it exits
    static ExecDriver* d = new ExecDriver();
    return *d;
}

}  // namespace

void installed() { driver(); }

}  // namespace qb_cu_exec

extern "C" __attribute__((visibility("default"))) qb_cu_testing::FakeCudaDriver* qbCuExecRecord()
{
    return &qb_cu_exec::driver().record();
}

extern "C" __attribute__((visibility("default"))) const std::vector<std::string>* qbCuExecMessages()
{
    return &qb_cu_exec::driver().messages();
}
