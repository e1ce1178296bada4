#pragma once

// A recording fake CUDA driver in the cudaw entry table: devices described by the test,
// device memory and arrays in host memory (copies and clears really move bytes), modules
// read from PTX text files (their entry names and parameter sizes), and a record of every
// call in order with the stream it was queued on, of every launch (function, grid, block,
// dynamic shared memory, the bytes of each argument) and of the memory calls.
//
// Every entry point of cudaw's list is replaced: those below answer, any other records an
// unexpected call (telling `onUnexpected` when set) and returns CUDA_ERROR_NOT_SUPPORTED. A
// launch runs `executor` when one is set (a back end that computes the launch), else only
// records it. Device memory comes from `allocateDevice` (host memory unless replaced).
//
// cuMemcpy2D/3D (and Async) move WidthInBytes x Height x Depth between any two of host
// memory, device memory and arrays, from each side's offsets (x in bytes, y, z) with its
// pitch and slice height (arrays: their own rows and slices). A pitch or height left 0 is the
// smallest the copy allows (tight rows and slices). Refused with CUDA_ERROR_INVALID_VALUE:
// a pitch or height smaller than the offset plus the extent, a device region passing its
// allocation's end, an array region past the array's width, height or depth, an array x off
// its elements, arrays of different element sizes, a level of detail other than 0.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cudaw/cudaw.h"

namespace qb_cu_testing {

struct FakeCudaDevice {
    std::string name = "Fake CUDA Device";
    int major = 7;
    int minor = 5;
    int multiprocessors = 40;
    int clockRateKHz = 1530000;
    int memoryClockRateKHz = 7000000;
};

// One driver call: its entry name, the stream it was queued on (null for synchronous and
// non-stream calls), the byte count and the device address (or array) it touched.
struct FakeCall {
    std::string name;
    CUstream stream = nullptr;
    std::uint64_t bytes = 0;
    std::uint64_t device = 0;
};

struct FakeLaunch {
    std::string function;
    CUfunction handle = nullptr;
    unsigned int grid[3] = {0, 0, 0};
    unsigned int block[3] = {0, 0, 0};
    unsigned int sharedBytes = 0;
    CUstream stream = nullptr;
    std::vector<std::vector<std::uint8_t>> arguments;  // per parameter, its bytes at launch

    // The bytes of the parameter as a T; a parameter of another size throws std::logic_error.
    template <typename T>
    T argumentAs(std::size_t index) const
    {
        const std::vector<std::uint8_t>& bytes = arguments.at(index);
        if (bytes.size() != sizeof(T))
            throw std::logic_error(function + " argument " + std::to_string(index) + " has " +
                                   std::to_string(bytes.size()) + " bytes");
        T value;
        std::memcpy(&value, bytes.data(), sizeof(T));
        return value;
    }
};

// A module's entry functions, their parameter sizes in bytes and their PTX bodies.
struct FakeEntry {
    std::string name;
    std::vector<std::size_t> parameterBytes;
    std::string body;  // the text from the entry to the next entry or function
};
// The ".entry" functions of a PTX text with the sizes of their ".param" declarations.
std::vector<FakeEntry> ptxEntries(const std::string& text);

class FakeCudaDriver {
public:
    // An array: its descriptor, depth (0 for a 1-D or 2-D array) and texels (width in bytes
    // x rows x slices, tight rows and slices).
    struct Array {
        CUDA_ARRAY_DESCRIPTOR descriptor{};
        std::size_t depth = 0;
        unsigned int flags = 0;
        std::size_t elementBytes = 0;
        std::size_t rowBytes = 0;
        std::vector<std::uint8_t> bytes;
        std::size_t rows() const { return descriptor.Height ? descriptor.Height : 1; }
        std::size_t slices() const { return depth ? depth : 1; }
    };

    // Installs the fake for its lifetime (one at a time). The first one loads a stub driver
    // library through cudawInit, so that the loader counts as loaded.
    explicit FakeCudaDriver(std::vector<FakeCudaDevice> devices = {FakeCudaDevice()}, int driverVersion = 11040);
    ~FakeCudaDriver();
    FakeCudaDriver(const FakeCudaDriver&) = delete;
    FakeCudaDriver& operator=(const FakeCudaDriver&) = delete;

    static FakeCudaDriver& active();

    // The occurrence-th next call of the entry (1 = the next one) returns the result and
    // does nothing else.
    void failCall(const std::string& name, CUresult result, int occurrence = 1);
    // The byte size of a GL buffer that cuGraphicsGLRegisterBuffer may register.
    void setGLBufferBytes(std::uint32_t buffer, std::size_t bytes) { glBufferBytes_[buffer] = bytes; }
    // The array a GL texture that cuGraphicsGLRegisterImage may register stands for (depth 0:
    // a 2-D texture).
    void setGLTexture(std::uint32_t texture, const CUDA_ARRAY_DESCRIPTOR& array, std::size_t depth = 0)
    {
        glTextures_[texture] = array;
        glTextureDepths_[texture] = depth;
    }

    // What the fake was asked, in order.
    std::vector<FakeCall> calls;
    std::vector<FakeLaunch> launches;
    std::vector<std::string> unexpectedCalls;
    std::vector<std::string> loadedModules;  // paths of the cuModuleLoad calls that succeeded
    std::vector<CUDA_RESOURCE_DESC> surfaceResources;
    std::vector<CUDA_TEXTURE_DESC> textureDescriptions;
    std::vector<CUDA_ARRAY_DESCRIPTOR> arrayDescriptors;
    std::vector<std::size_t> arrayDepths;          // per array created, its depth (0: 2-D)
    std::vector<unsigned int> arrayFlags;          // per array created, its CUDA_ARRAY3D_ flags
    std::vector<unsigned int> imageRegisterFlags;  // per GL texture registered
    std::vector<unsigned int> imageRegisterTargets;  // per GL texture registered, its GL target
    // The descriptors of the 2-D and 3-D copies (Async too) not failed by failCall, in order.
    std::vector<CUDA_MEMCPY2D> copies2D;
    std::vector<CUDA_MEMCPY3D> copies3D;
    // Computes a launch; its result is the launch's.
    std::function<CUresult(const FakeLaunch&)> executor;
    // Told the name of every unexpected call.
    std::function<void(const char*)> onUnexpected;
    // Where device memory comes from and goes to; set before the first allocation.
    std::function<void*(std::size_t)> allocateDevice = [](std::size_t bytes) { return ::operator new(bytes); };
    std::function<void(void*)> releaseDevice = [](void* memory) { ::operator delete(memory); };
    // The resource of a surface or texture object.
    const CUDA_RESOURCE_DESC* objectResource(std::uint64_t object) const;

    // The entry names of the calls, in order (optionally only those containing a part).
    std::vector<std::string> callNames(const std::string& part = std::string()) const;
    int callCount(const std::string& name) const;
    // Device memory and arrays alive now.
    std::size_t liveAllocations() const { return allocations_.size(); }
    std::size_t liveArrays() const { return arrays_.size(); }
    std::size_t liveModules() const { return modules_.size(); }
    std::size_t liveContexts() const { return contexts_.size(); }
    std::size_t liveStreams() const { return streams_.size(); }
    std::size_t liveResources() const { return resources_.size(); }
    CUcontext currentContext() const { return current_; }
    // The bytes of an array (width in bytes x rows x slices, tight rows and slices).
    const std::vector<std::uint8_t>& arrayBytes(CUarray array) const;
    Array* findArray(CUarray array);
    // The start and size of the allocation holding [address, address + bytes), or a null start.
    std::pair<CUdeviceptr, std::size_t> allocationAt(CUdeviceptr address, std::size_t bytes) const;

    // For the entry points.
    struct Module;
    struct Function;
    struct Resource;
    // The scripted failure of this call, or CUDA_SUCCESS; records the call either way.
    CUresult enter(const char* name, CUstream stream = nullptr, std::uint64_t bytes = 0, std::uint64_t device = 0);
    const std::vector<FakeCudaDevice>& devices() const { return devices_; }
    int driverVersion() const { return driverVersion_; }
    // Device memory alive now: start and size.
    std::map<CUdeviceptr, std::size_t>& allocations() { return allocations_; }
    CUdeviceptr allocate(std::size_t bytes);
    bool release(CUdeviceptr memory);
    std::map<std::uint64_t, CUDA_RESOURCE_DESC>& objects() { return objects_; }
    // The texture objects' descriptions.
    std::map<std::uint64_t, CUDA_TEXTURE_DESC>& textures() { return textures_; }
    std::map<CUarray, std::unique_ptr<Array>>& arrays() { return arrays_; }
    std::map<CUmodule, std::unique_ptr<Module>>& modules() { return modules_; }
    // Forgets a loaded module as if it had never loaded (no call is recorded).
    void dropModule(CUmodule module);
    std::set<CUcontext>& contexts() { return contexts_; }
    std::set<CUstream>& streams() { return streams_; }
    std::map<CUgraphicsResource, std::unique_ptr<Resource>>& resources() { return resources_; }
    std::map<std::uint32_t, std::size_t>& glBufferBytes() { return glBufferBytes_; }
    std::map<std::uint32_t, CUDA_ARRAY_DESCRIPTOR>& glTextures() { return glTextures_; }
    std::map<std::uint32_t, std::size_t>& glTextureDepths() { return glTextureDepths_; }
    void setCurrent(CUcontext context) { current_ = context; }
    std::uint64_t nextHandle() { return ++handles_; }

private:
    std::vector<FakeCudaDevice> devices_;
    int driverVersion_;
    std::map<std::string, std::vector<std::pair<int, CUresult>>> failures_;
    std::map<std::string, int> seen_;
    std::map<CUdeviceptr, std::size_t> allocations_;
    std::map<std::uint64_t, CUDA_RESOURCE_DESC> objects_;
    std::map<std::uint64_t, CUDA_TEXTURE_DESC> textures_;
    std::map<CUarray, std::unique_ptr<Array>> arrays_;
    std::map<CUmodule, std::unique_ptr<Module>> modules_;
    std::set<CUcontext> contexts_;
    std::set<CUstream> streams_;
    std::map<CUgraphicsResource, std::unique_ptr<Resource>> resources_;
    std::map<std::uint32_t, std::size_t> glBufferBytes_;
    std::map<std::uint32_t, CUDA_ARRAY_DESCRIPTOR> glTextures_;
    std::map<std::uint32_t, std::size_t> glTextureDepths_;
    CUcontext current_ = nullptr;
    std::uint64_t handles_ = 0x1000;
    std::vector<void*> savedEntries_;
};

}  // namespace qb_cu_testing
