#include "qb/cu/testing/fake_cuda_driver.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace qb_cu_testing {

struct FakeCudaDriver::Function {
    FakeEntry entry;
};

// Owns the functions behind the CUfunction handles. A handle is the address of a Function, so they
// are held by pointer: the vector can grow without moving them, and the handles stay valid until
// the module is erased.
struct FakeCudaDriver::Module {
    std::string path;
    std::vector<std::unique_ptr<Function>> functions;
};

// A registered GL buffer: device memory of the buffer's size, handed out while mapped.
struct FakeCudaDriver::Resource {
    std::uint32_t glName = 0;
    // Set for a buffer and 0 for a texture. The allocation is listed in the driver's allocations,
    // and unregistering releases it.
    CUdeviceptr memory = 0;
    std::size_t bytes = 0;
    // Set for a texture and null for a buffer. It is a key into the driver's arrays, which own the
    // array; unregistering erases it there.
    CUarray array = nullptr;
    // Mapping sets it and unmapping clears it; the mapped pointer and mapped array are refused
    // while it is false.
    bool mapped = false;
};

namespace {

// The entry points are plain function pointers with no room for a context argument, so they find
// their driver here. It is null outside a driver's lifetime.
FakeCudaDriver* gActive = nullptr;

FakeCudaDriver& D() { return FakeCudaDriver::active(); }

// The entry points of cudaw's list, numbered, with their names.
enum EntryId {
// Expands the entry list into enumerators in list order. The name table below expands the same
// list, so an enumerator is also the index of its name.
#define CUDAW_ENTRY(section, lookup, name, params) kEntry_##name,
#include "cudaw/cuda_entry_points.inc"
#undef CUDAW_ENTRY
    kEntryCount
};

const char* const kEntryNames[] = {
#define CUDAW_ENTRY(section, lookup, name, params) #name,
#include "cudaw/cuda_entry_points.inc"
#undef CUDAW_ENTRY
};

// What every entry point the fake does not answer does.
template <int Id, typename F>
struct Unexpected;
// The specialization takes the pointer type apart, so call() gets exactly the signature of the
// entry it replaces. Having the id as a template argument gives the entries separate functions
// that know their own name without any stored state.
template <int Id, typename... Args>
struct Unexpected<Id, CUresult (*)(Args...)> {
    static CUresult call(Args...)
    {
        // This path does not go through enter(): the call appears in unexpectedCalls but not in
        // calls, and a failure scripted with failCall has no effect on it.
        D().unexpectedCalls.push_back(kEntryNames[Id]);
        if (D().onUnexpected) D().onUnexpected(kEntryNames[Id]);
        return CUDA_ERROR_NOT_SUPPORTED;
    }
};

// Drops the dot and the type letter and turns the bits into bytes: ".u64" leaves "64" and gives 8,
// ".b8" gives 1. The type must have a single letter before its digits, as the parameter pattern in
// ptxEntries ensures.
std::size_t ptxTypeBytes(const std::string& type)
{
    const std::string bits = type.substr(2);
    return static_cast<std::size_t>(std::stoi(bits)) / 8;
}

// Device addresses are host addresses here, so a cast is enough once the whole range is known to
// lie in one live allocation. Null means it does not.
std::uint8_t* deviceBytes(CUdeviceptr address, std::size_t bytes)
{
    return D().allocationAt(address, bytes).first ? reinterpret_cast<std::uint8_t*>(address) : nullptr;
}

// The range is checked as a whole before the first byte moves, so a refused copy leaves the device
// memory as it was.
CUresult copyToDevice(CUdeviceptr dst, const void* src, std::size_t bytes)
{
    std::uint8_t* target = deviceBytes(dst, bytes);
    if (!target) return CUDA_ERROR_INVALID_VALUE;
    std::memcpy(target, src, bytes);
    return CUDA_SUCCESS;
}

CUresult copyFromDevice(void* dst, CUdeviceptr src, std::size_t bytes)
{
    const std::uint8_t* source = deviceBytes(src, bytes);
    if (!source) return CUDA_ERROR_INVALID_VALUE;
    std::memcpy(dst, source, bytes);
    return CUDA_SUCCESS;
}

// The count is in 32-bit words: 3 words need 12 bytes inside the allocation. Writing through
// memcpy puts no alignment demand on the address.
CUresult setWords(CUdeviceptr dst, unsigned int value, std::size_t count)
{
    std::uint8_t* target = deviceBytes(dst, count * 4);
    if (!target) return CUDA_ERROR_INVALID_VALUE;
    for (std::size_t i = 0; i < count; ++i) std::memcpy(target + 4 * i, &value, 4);
    return CUDA_SUCCESS;
}

// What a 2-D or 3-D copy says about one of its sides.
struct CopySide {
    // Decides which of host, device and array is read; a unified address is taken from device.
    CUmemorytype type;
    const void* host;
    CUdeviceptr device;
    CUarray array;
    // x is in bytes, y in rows and z in slices. A pitch or height of 0 asks for tight rows or
    // slices; for an array both are ignored in favour of its own layout.
    std::size_t x, y, z, lod, pitch, height;
};

// Once copyRegion has let an extent through, none of the three is 0, and locateInMemory relies on
// that when it subtracts 1 from height and depth.
struct CopyExtent {
    std::size_t widthBytes, height, depth;
};

// Where a side's region starts and how far apart its rows and slices are.
struct CopyRegion {
    std::uint8_t* first = nullptr;
    std::size_t rowPitch = 0;
    std::size_t slicePitch = 0;
};

CUresult locateInArray(const CopySide& side, const CopyExtent& extent, CopyRegion& region)
{
    FakeCudaDriver::Array* array = D().findArray(side.array);
    if (!array) return CUDA_ERROR_INVALID_HANDLE;
    // An array without channels has elements of 0 bytes; testing that first keeps the modulo from
    // dividing by zero.
    if (!array->elementBytes || side.x % array->elementBytes != 0) return CUDA_ERROR_INVALID_VALUE;
    // rows() and slices() count a height or depth of 0 as 1, so a 1-D array accepts y 0 with a
    // height of 1.
    if (side.x + extent.widthBytes > array->rowBytes || side.y + extent.height > array->rows() ||
        side.z + extent.depth > array->slices())
        return CUDA_ERROR_INVALID_VALUE;
    region.rowPitch = array->rowBytes;
    region.slicePitch = array->rowBytes * array->rows();
    // With 4-byte elements and a width of 8 a row has 32 bytes, so x 8, y 2, z 0 starts at byte 2
    // * 32 + 8 = 72.
    region.first = array->bytes.data() + side.z * region.slicePitch + side.y * region.rowPitch + side.x;
    return CUDA_SUCCESS;
}

// Host or device memory: the region through the side's pitch and height; device memory must
// hold it within one allocation from the side's base address.
CUresult locateInMemory(const CopySide& side, bool device, const CopyExtent& extent, CopyRegion& region)
{
    const std::size_t rowEnd = side.x + extent.widthBytes;
    const std::size_t rowsEnd = side.y + extent.height;
    // The tight pitch includes the x offset: x 4 with a width of 16 bytes gives rows 20 bytes
    // apart, not 16. The slice height below treats y in the same way.
    region.rowPitch = side.pitch ? side.pitch : rowEnd;
    const std::size_t height = side.height ? side.height : rowsEnd;
    if (region.rowPitch < rowEnd || height < rowsEnd) return CUDA_ERROR_INVALID_VALUE;
    region.slicePitch = region.rowPitch * height;
    const std::size_t offset = side.z * region.slicePitch + side.y * region.rowPitch + side.x;
    auto* base = device ? reinterpret_cast<std::uint8_t*>(side.device)
                        : static_cast<std::uint8_t*>(const_cast<void*>(side.host));
    // A null base is refused for host memory too; beyond that, the size of a host region cannot be
    // checked here.
    if (!base) return CUDA_ERROR_INVALID_VALUE;
    // Counts up to the last byte touched, so the last row needs no padding after it. A width of 16
    // bytes, 3 rows, 1 slice and a pitch of 32 from offset 0 need 2 * 32 + 16 = 80 bytes, not 96.
    const std::size_t span =
        offset + (extent.depth - 1) * region.slicePitch + (extent.height - 1) * region.rowPitch + extent.widthBytes;
    if (device && !D().allocationAt(side.device, span).first) return CUDA_ERROR_INVALID_VALUE;
    region.first = base + offset;
    return CUDA_SUCCESS;
}

// A unified address is device memory when an allocation holds it, else host memory.
CUresult locate(const CopySide& side, const CopyExtent& extent, CopyRegion& region)
{
    if (side.lod != 0) return CUDA_ERROR_INVALID_VALUE;
    switch (side.type) {
    case CU_MEMORYTYPE_ARRAY: return locateInArray(side, extent, region);
    case CU_MEMORYTYPE_HOST: return locateInMemory(side, false, extent, region);
    case CU_MEMORYTYPE_DEVICE: return locateInMemory(side, true, extent, region);
    case CU_MEMORYTYPE_UNIFIED: {
        // The address arrives in the device field, so it is copied to host for the case where no
        // allocation holds it. One byte at the base decides the kind; a region that starts in an
        // allocation but runs past its end is then refused, not read as host memory.
        CopySide unified = side;
        unified.host = reinterpret_cast<const void*>(side.device);
        return locateInMemory(unified, D().allocationAt(side.device, 1).first != 0, extent, region);
    }
    }
    // Reached by a memory type outside the four cases, such as one left at zero in a cleared
    // descriptor.
    return CUDA_ERROR_INVALID_VALUE;
}

CUresult copyRegion(const CopySide& src, const CopySide& dst, const CopyExtent& extent)
{
    // An empty copy succeeds before its sides are looked at, so even a bad handle or address goes
    // unnoticed. The unsigned subtractions in locateInMemory need this early return.
    if (!extent.widthBytes || !extent.height || !extent.depth) return CUDA_SUCCESS;
    CopyRegion from, to;
    // Both sides are located before a byte moves, so a refusal on either one leaves the
    // destination unchanged.
    if (const CUresult refused = locate(src, extent, from)) return refused;
    if (const CUresult refused = locate(dst, extent, to)) return refused;
    // Both handles were found by locate just above, so findArray cannot return null here.
    if (src.type == CU_MEMORYTYPE_ARRAY && dst.type == CU_MEMORYTYPE_ARRAY &&
        D().findArray(src.array)->elementBytes != D().findArray(dst.array)->elementBytes)
        return CUDA_ERROR_INVALID_VALUE;
    // The sides may have different pitches, so the bytes go row by row. memmove allows a row's
    // source and destination to overlap.
    for (std::size_t slice = 0; slice < extent.depth; ++slice)
        for (std::size_t row = 0; row < extent.height; ++row)
            std::memmove(to.first + slice * to.slicePitch + row * to.rowPitch,
                         from.first + slice * from.slicePitch + row * from.rowPitch, extent.widthBytes);
    return CUDA_SUCCESS;
}

CUresult copy2D(const CUDA_MEMCPY2D* c)
{
    // Recorded before the checks, so copies2D also holds copies that are then refused. Those
    // failed by failCall never get here, because enter() returns first.
    D().copies2D.push_back(*c);
    // A 2-D copy runs as a 3-D copy of one slice with z, level of detail and slice height 0; with
    // a single slice at z 0 the slice pitch has no effect on the result.
    return copyRegion(CopySide{c->srcMemoryType, c->srcHost, c->srcDevice, c->srcArray, c->srcXInBytes, c->srcY, 0,
                               0, c->srcPitch, 0},
                      CopySide{c->dstMemoryType, c->dstHost, c->dstDevice, c->dstArray, c->dstXInBytes, c->dstY, 0,
                               0, c->dstPitch, 0},
                      CopyExtent{c->WidthInBytes, c->Height, 1});
}

CUresult copy3D(const CUDA_MEMCPY3D* c)
{
    D().copies3D.push_back(*c);
    return copyRegion(CopySide{c->srcMemoryType, c->srcHost, c->srcDevice, c->srcArray, c->srcXInBytes, c->srcY,
                               c->srcZ, c->srcLOD, c->srcPitch, c->srcHeight},
                      CopySide{c->dstMemoryType, c->dstHost, c->dstDevice, c->dstArray, c->dstXInBytes, c->dstY,
                               c->dstZ, c->dstLOD, c->dstPitch, c->dstHeight},
                      CopyExtent{c->WidthInBytes, c->Height, c->Depth});
}

// A new array of the descriptor and depth (bytes 0xCD), recorded with its flags.
CUarray addArray(const CUDA_ARRAY_DESCRIPTOR& descriptor, std::size_t depth, unsigned int flags)
{
    auto array = std::make_unique<FakeCudaDriver::Array>();
    array->descriptor = descriptor;
    array->depth = depth;
    array->flags = flags;
    // The size of one texel. Multiplied by the width it gives the row size, so a width of 8 with
    // 4-byte texels, and height and depth 0, makes an array of 32 bytes.
    array->elementBytes = descriptor.NumChannels * cudawChannelBytes(descriptor.Format);
    array->rowBytes = descriptor.Width * array->elementBytes;
    array->bytes.assign(array->rowBytes * array->rows() * array->slices(), 0xCD);
    // The handle is the address of the heap object. It is taken before the move into the map,
    // which hands over ownership without moving the object, so findArray can look the handle up
    // later.
    const auto handle = reinterpret_cast<CUarray>(array.get());
    D().arrayDescriptors.push_back(descriptor);
    D().arrayDepths.push_back(depth);
    D().arrayFlags.push_back(flags);
    D().arrays().emplace(handle, std::move(array));
    return handle;
}

// Records a launch with copies of its argument bytes, then lets the executor compute it if there
// is one. The handle is dereferenced without a lookup, so its module must still be loaded.
CUresult launch(CUfunction f, unsigned int gx, unsigned int gy, unsigned int gz, unsigned int bx, unsigned int by,
                unsigned int bz, unsigned int shared, CUstream stream, void** params, void** extra)
{
    FakeCudaDriver& d = D();
    if (const CUresult failure = d.enter("cuLaunchKernel", stream)) return failure;
    // Arguments are accepted through params alone; a launch that passes them through extra is
    // refused.
    if (!f || extra) return CUDA_ERROR_INVALID_VALUE;
    const auto* function = reinterpret_cast<const FakeCudaDriver::Function*>(f);
    FakeLaunch record;
    record.function = function->entry.name;
    record.handle = f;
    record.grid[0] = gx;
    record.grid[1] = gy;
    record.grid[2] = gz;
    record.block[0] = bx;
    record.block[1] = by;
    record.block[2] = bz;
    record.sharedBytes = shared;
    record.stream = stream;
    // The number and sizes of the arguments come from the entry's PTX declarations, not from the
    // caller, so params must have at least as many pointers as the entry has parameters.
    const std::vector<std::size_t>& sizes = function->entry.parameterBytes;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Returning here drops the half-filled record: the launch is in calls but not in launches.
        if (!params || !params[i]) return CUDA_ERROR_INVALID_VALUE;
        const auto* bytes = static_cast<const std::uint8_t*>(params[i]);
        // Copied now because the caller may reuse or free its argument storage as soon as the
        // launch returns.
        record.arguments.emplace_back(bytes, bytes + sizes[i]);
    }
    // Stored before the executor runs, so a launch whose executor fails is still on record. The
    // executor gets a reference into launches and must not add to that vector, since growing it
    // could move the record.
    d.launches.push_back(record);
    return d.executor ? d.executor(d.launches.back()) : CUDA_SUCCESS;
}

// Must run after the constructor has pointed all entries at Unexpected, or that loop would
// overwrite these answers. The lambdas capture nothing, which is what lets them convert to plain
// function pointers.
void installAnswers()
{
    using namespace cudaw;
    cuInit = [](unsigned int) { return D().enter("cuInit"); };
    cuDriverGetVersion = [](int* version) {
        if (const CUresult failure = D().enter("cuDriverGetVersion")) return failure;
        *version = D().driverVersion();
        return CUDA_SUCCESS;
    };
    cuDeviceGetCount = [](int* count) {
        if (const CUresult failure = D().enter("cuDeviceGetCount")) return failure;
        *count = static_cast<int>(D().devices().size());
        return CUDA_SUCCESS;
    };
    cuDeviceGet = [](CUdevice* device, int ordinal) {
        if (const CUresult failure = D().enter("cuDeviceGet")) return failure;
        // The device handle is the ordinal itself, so the device queries below index devices()
        // with it; at() throws std::out_of_range for a number outside the list.
        if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= D().devices().size()) return CUDA_ERROR_INVALID_DEVICE;
        *device = ordinal;
        return CUDA_SUCCESS;
    };
    cuDeviceGetName = [](char* name, int length, CUdevice device) {
        if (const CUresult failure = D().enter("cuDeviceGetName")) return failure;
        // snprintf cuts a long name to fit and still ends it with a null within length.
        std::snprintf(name, static_cast<std::size_t>(length), "%s", D().devices().at(device).name.c_str());
        return CUDA_SUCCESS;
    };
    cuDeviceComputeCapability = [](int* major, int* minor, CUdevice device) {
        if (const CUresult failure = D().enter("cuDeviceComputeCapability")) return failure;
        *major = D().devices().at(device).major;
        *minor = D().devices().at(device).minor;
        return CUDA_SUCCESS;
    };
    cuDeviceGetAttribute = [](int* value, CUdevice_attribute attribute, CUdevice device) {
        if (const CUresult failure = D().enter("cuDeviceGetAttribute")) return failure;
        const FakeCudaDevice& d = D().devices().at(device);
        switch (attribute) {
        case CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT: *value = d.multiprocessors; break;
        case CU_DEVICE_ATTRIBUTE_CLOCK_RATE: *value = d.clockRateKHz; break;
        case CU_DEVICE_ATTRIBUTE_MEMORY_CLOCK_RATE: *value = d.memoryClockRateKHz; break;
        // Only the three attributes above have values to give.
        default: return CUDA_ERROR_INVALID_VALUE;
        }
        return CUDA_SUCCESS;
    };
    // The handle is a number from the driver's counter, not an address, and is used only for
    // lookup. As in CUDA, the new context becomes current.
    cuCtxCreate = [](CUcontext* context, unsigned int, CUdevice) {
        if (const CUresult failure = D().enter("cuCtxCreate")) return failure;
        *context = reinterpret_cast<CUcontext>(D().nextHandle());
        D().contexts().insert(*context);
        D().setCurrent(*context);
        return CUDA_SUCCESS;
    };
    cuCtxGetApiVersion = [](CUcontext context, unsigned int* version) {
        if (const CUresult failure = D().enter("cuCtxGetApiVersion")) return failure;
        if (!D().contexts().count(context)) return CUDA_ERROR_INVALID_CONTEXT;
        *version = 3020;
        return CUDA_SUCCESS;
    };
    cuCtxSetCurrent = [](CUcontext context) {
        if (const CUresult failure = D().enter("cuCtxSetCurrent")) return failure;
        // Null is accepted and leaves no context current.
        if (context && !D().contexts().count(context)) return CUDA_ERROR_INVALID_CONTEXT;
        D().setCurrent(context);
        return CUDA_SUCCESS;
    };
    cuCtxSynchronize = [] { return D().enter("cuCtxSynchronize"); };
    cuCtxDestroy = [](CUcontext context) {
        if (const CUresult failure = D().enter("cuCtxDestroy")) return failure;
        if (!D().contexts().erase(context)) return CUDA_ERROR_INVALID_CONTEXT;
        // Without this, currentContext() would go on returning a handle that is no longer in
        // contexts().
        if (D().currentContext() == context) D().setCurrent(nullptr);
        return CUDA_SUCCESS;
    };
    cuStreamCreate = [](CUstream* stream, unsigned int) {
        if (const CUresult failure = D().enter("cuStreamCreate")) return failure;
        *stream = reinterpret_cast<CUstream>(D().nextHandle());
        D().streams().insert(*stream);
        return CUDA_SUCCESS;
    };
    cuStreamDestroy = [](CUstream stream) {
        if (const CUresult failure = D().enter("cuStreamDestroy", stream)) return failure;
        return D().streams().erase(stream) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_HANDLE;
    };
    // There is nothing to wait for, since queued work has already run inside its own call. The
    // stream is recorded but not checked against the live ones.
    cuStreamSynchronize = [](CUstream stream) { return D().enter("cuStreamSynchronize", stream); };
    cuModuleLoad = [](CUmodule* module, const char* path) {
        if (const CUresult failure = D().enter("cuModuleLoad")) return failure;
        std::ifstream in(path, std::ios::binary);
        if (!in) return CUDA_ERROR_FILE_NOT_FOUND;
        std::stringstream text;
        text << in.rdbuf();
        auto loaded = std::make_unique<FakeCudaDriver::Module>();
        loaded->path = path;
        // A file without entries still loads, as a module with no functions; looking one up then
        // gives CUDA_ERROR_NOT_FOUND.
        for (FakeEntry& entry : ptxEntries(text.str()))
            loaded->functions.push_back(std::make_unique<FakeCudaDriver::Function>(FakeCudaDriver::Function{entry}));
        *module = reinterpret_cast<CUmodule>(loaded.get());
        D().modules().emplace(*module, std::move(loaded));
        D().loadedModules.push_back(path);
        return CUDA_SUCCESS;
    };
    cuModuleUnload = [](CUmodule module) {
        if (const CUresult failure = D().enter("cuModuleUnload")) return failure;
        // Erasing the module also frees its functions, so CUfunction handles obtained from it must
        // not be launched afterwards. A second unload finds nothing and is refused.
        return D().modules().erase(module) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_HANDLE;
    };
    cuModuleGetFunction = [](CUfunction* function, CUmodule module, const char* name) {
        if (const CUresult failure = D().enter("cuModuleGetFunction")) return failure;
        auto found = D().modules().find(module);
        if (found == D().modules().end()) return CUDA_ERROR_INVALID_HANDLE;
        for (const auto& f : found->second->functions) {
            if (f->entry.name != name) continue;
            *function = reinterpret_cast<CUfunction>(f.get());
            return CUDA_SUCCESS;
        }
        return CUDA_ERROR_NOT_FOUND;
    };
    cuLaunchKernel = launch;
    cuMemAlloc = [](CUdeviceptr* pointer, size_t bytes) {
        if (const CUresult failure = D().enter("cuMemAlloc", nullptr, bytes)) return failure;
        if (bytes == 0) return CUDA_ERROR_INVALID_VALUE;
        *pointer = D().allocate(bytes);
        // Reached when a replaced allocateDevice returns null; the default one throws
        // std::bad_alloc instead.
        if (!*pointer) return CUDA_ERROR_OUT_OF_MEMORY;
        // Memory nothing has written yet reads as 0xCD bytes, not zeros. A replaced allocateDevice
        // must therefore return memory the host can write.
        std::memset(reinterpret_cast<void*>(*pointer), 0xCD, bytes);
        // enter() recorded the call before the address existed, so it is filled in here. This
        // needs the allocation to have made no driver call of its own, as calls.back() would then
        // be another entry.
        D().calls.back().device = *pointer;
        return CUDA_SUCCESS;
    };
    cuMemFree = [](CUdeviceptr pointer) {
        if (const CUresult failure = D().enter("cuMemFree", nullptr, 0, pointer)) return failure;
        return D().release(pointer) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_VALUE;
    };
    cuMemcpyHtoD = [](CUdeviceptr dst, const void* src, size_t bytes) {
        if (const CUresult failure = D().enter("cuMemcpyHtoD", nullptr, bytes, dst)) return failure;
        return copyToDevice(dst, src, bytes);
    };
    cuMemcpyHtoDAsync = [](CUdeviceptr dst, const void* src, size_t bytes, CUstream stream) {
        if (const CUresult failure = D().enter("cuMemcpyHtoDAsync", stream, bytes, dst)) return failure;
        // The bytes have moved by the time this returns, so a test sees the result without
        // synchronizing the stream.
        return copyToDevice(dst, src, bytes);
    };
    cuMemcpyDtoH = [](void* dst, CUdeviceptr src, size_t bytes) {
        if (const CUresult failure = D().enter("cuMemcpyDtoH", nullptr, bytes, src)) return failure;
        return copyFromDevice(dst, src, bytes);
    };
    cuMemcpyDtoHAsync = [](void* dst, CUdeviceptr src, size_t bytes, CUstream stream) {
        if (const CUresult failure = D().enter("cuMemcpyDtoHAsync", stream, bytes, src)) return failure;
        return copyFromDevice(dst, src, bytes);
    };
    cuMemcpyDtoD = [](CUdeviceptr dst, CUdeviceptr src, size_t bytes) {
        // The record has room for one device address, and for this copy it is the destination.
        if (const CUresult failure = D().enter("cuMemcpyDtoD", nullptr, bytes, dst)) return failure;
        const std::uint8_t* source = deviceBytes(src, bytes);
        return source ? copyToDevice(dst, source, bytes) : CUDA_ERROR_INVALID_VALUE;
    };
    cuMemcpy2D = [](const CUDA_MEMCPY2D* copy) {
        if (const CUresult failure = D().enter("cuMemcpy2D", nullptr, copy->WidthInBytes * copy->Height)) return failure;
        return copy2D(copy);
    };
    cuMemcpy2DAsync = [](const CUDA_MEMCPY2D* copy, CUstream stream) {
        if (const CUresult failure = D().enter("cuMemcpy2DAsync", stream, copy->WidthInBytes * copy->Height))
            return failure;
        return copy2D(copy);
    };
    cuMemcpy3D = [](const CUDA_MEMCPY3D* copy) {
        if (const CUresult failure = D().enter("cuMemcpy3D", nullptr, copy->WidthInBytes * copy->Height * copy->Depth))
            return failure;
        return copy3D(copy);
    };
    cuMemcpy3DAsync = [](const CUDA_MEMCPY3D* copy, CUstream stream) {
        if (const CUresult failure =
                D().enter("cuMemcpy3DAsync", stream, copy->WidthInBytes * copy->Height * copy->Depth))
            return failure;
        return copy3D(copy);
    };
    cuMemsetD32 = [](CUdeviceptr dst, unsigned int value, size_t count) {
        if (const CUresult failure = D().enter("cuMemsetD32", nullptr, count * 4, dst)) return failure;
        return setWords(dst, value, count);
    };
    cuMemsetD32Async = [](CUdeviceptr dst, unsigned int value, size_t count, CUstream stream) {
        if (const CUresult failure = D().enter("cuMemsetD32Async", stream, count * 4, dst)) return failure;
        return setWords(dst, value, count);
    };
    cuArrayCreate = [](CUarray* handle, const CUDA_ARRAY_DESCRIPTOR* descriptor) {
        if (const CUresult failure = D().enter("cuArrayCreate")) return failure;
        *handle = addArray(*descriptor, 0, 0);
        return CUDA_SUCCESS;
    };
    cuArray3DCreate = [](CUarray* handle, const CUDA_ARRAY3D_DESCRIPTOR* descriptor) {
        if (const CUresult failure = D().enter("cuArray3DCreate")) return failure;
        // a 3-D array needs a height
        if (descriptor->Depth != 0 && descriptor->Height == 0) return CUDA_ERROR_INVALID_VALUE;
        // Depth and flags have no place in the plain descriptor; addArray takes them separately,
        // so both kinds of array are stored alike.
        CUDA_ARRAY_DESCRIPTOR plain{};
        plain.Width = descriptor->Width;
        plain.Height = descriptor->Height;
        plain.Format = descriptor->Format;
        plain.NumChannels = descriptor->NumChannels;
        *handle = addArray(plain, descriptor->Depth, descriptor->Flags);
        return CUDA_SUCCESS;
    };
    cuArrayDestroy = [](CUarray array) {
        if (const CUresult failure = D().enter("cuArrayDestroy")) return failure;
        return D().arrays().erase(array) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_HANDLE;
    };
    // As the driver: an array without load/store access takes no surface object.
    cuSurfObjectCreate = [](CUsurfObject* object, const CUDA_RESOURCE_DESC* resource) {
        if (const CUresult failure = D().enter("cuSurfObjectCreate")) return failure;
        if (resource->resType == CU_RESOURCE_TYPE_ARRAY) {
            auto found = D().arrays().find(resource->res.array.hArray);
            if (found == D().arrays().end()) return CUDA_ERROR_INVALID_HANDLE;
            if (!(found->second->flags & CUDA_ARRAY3D_SURFACE_LDST)) return CUDA_ERROR_INVALID_VALUE;
        }
        *object = D().nextHandle();
        D().surfaceResources.push_back(*resource);
        // Surfaces and textures share this map. Their handles come from the same counter, so they
        // cannot collide.
        D().objects()[*object] = *resource;
        return CUDA_SUCCESS;
    };
    cuTexObjectCreate = [](CUtexObject* object, const CUDA_RESOURCE_DESC* resource, const CUDA_TEXTURE_DESC* texture,
                           const CUDA_RESOURCE_VIEW_DESC*) {
        if (const CUresult failure = D().enter("cuTexObjectCreate")) return failure;
        *object = D().nextHandle();
        D().textureDescriptions.push_back(*texture);
        D().objects()[*object] = *resource;
        D().textures()[*object] = *texture;
        return CUDA_SUCCESS;
    };
    cuGraphicsGLRegisterBuffer = [](CUgraphicsResource* resource, GLuint buffer, unsigned int) {
        if (const CUresult failure = D().enter("cuGraphicsGLRegisterBuffer")) return failure;
        auto found = D().glBufferBytes().find(buffer);
        if (found == D().glBufferBytes().end()) return CUDA_ERROR_INVALID_VALUE;
        auto registered = std::make_unique<FakeCudaDriver::Resource>();
        registered->glName = buffer;
        registered->bytes = found->second;
        // Comes from the same allocator as cuMemAlloc and counts in liveAllocations() until the
        // resource is unregistered, mapped or not.
        registered->memory = D().allocate(found->second);
        if (!registered->memory) return CUDA_ERROR_OUT_OF_MEMORY;
        std::memset(reinterpret_cast<void*>(registered->memory), 0, found->second);
        *resource = reinterpret_cast<CUgraphicsResource>(registered.get());
        D().resources().emplace(*resource, std::move(registered));
        return CUDA_SUCCESS;
    };
    // A texture the test described: its array, with load/store access only when asked for.
    cuGraphicsGLRegisterImage = [](CUgraphicsResource* resource, GLuint texture, GLenum target, unsigned int flags) {
        if (const CUresult failure = D().enter("cuGraphicsGLRegisterImage")) return failure;
        auto found = D().glTextures().find(texture);
        if (found == D().glTextures().end()) return CUDA_ERROR_INVALID_VALUE;
        D().imageRegisterFlags.push_back(flags);
        D().imageRegisterTargets.push_back(target);
        auto registered = std::make_unique<FakeCudaDriver::Resource>();
        registered->glName = texture;
        // The array is also listed in arrayDescriptors, arrayDepths and arrayFlags, like one the
        // program created itself.
        registered->array = addArray(found->second, D().glTextureDepths()[texture],
                                     (flags & CU_GRAPHICS_REGISTER_FLAGS_SURFACE_LDST) ? CUDA_ARRAY3D_SURFACE_LDST : 0);
        *resource = reinterpret_cast<CUgraphicsResource>(registered.get());
        D().resources().emplace(*resource, std::move(registered));
        return CUDA_SUCCESS;
    };
    cuGraphicsSubResourceGetMappedArray = [](CUarray* array, CUgraphicsResource resource, unsigned int index,
                                             unsigned int level) {
        if (const CUresult failure = D().enter("cuGraphicsSubResourceGetMappedArray")) return failure;
        auto found = D().resources().find(resource);
        // A registered buffer has no array, so asking it for one is refused as a bad handle before
        // its mapping is looked at.
        if (found == D().resources().end() || !found->second->array) return CUDA_ERROR_INVALID_HANDLE;
        if (index != 0 || level != 0) return CUDA_ERROR_INVALID_VALUE;
        if (!found->second->mapped) return CUDA_ERROR_NOT_MAPPED;
        *array = found->second->array;
        return CUDA_SUCCESS;
    };
    cuGraphicsUnregisterResource = [](CUgraphicsResource resource) {
        if (const CUresult failure = D().enter("cuGraphicsUnregisterResource")) return failure;
        auto found = D().resources().find(resource);
        if (found == D().resources().end()) return CUDA_ERROR_INVALID_HANDLE;
        if (found->second->array) D().arrays().erase(found->second->array);
        // For a texture the memory is 0, a key allocate() never stores, so release() finds nothing
        // and does nothing. The entry is erased last because found is read up to here.
        D().release(found->second->memory);
        D().resources().erase(found);
        return CUDA_SUCCESS;
    };
    cuGraphicsMapResources = [](unsigned int count, CUgraphicsResource* resources, CUstream stream) {
        if (const CUresult failure = D().enter("cuGraphicsMapResources", stream)) return failure;
        // Resources are mapped in order and not rolled back: if the second of three is already
        // mapped, the first stays mapped and the third is not reached. Unmapping works the same
        // way.
        for (unsigned int i = 0; i < count; ++i) {
            auto found = D().resources().find(resources[i]);
            if (found == D().resources().end()) return CUDA_ERROR_INVALID_HANDLE;
            if (found->second->mapped) return CUDA_ERROR_ALREADY_MAPPED;
            found->second->mapped = true;
        }
        return CUDA_SUCCESS;
    };
    cuGraphicsUnmapResources = [](unsigned int count, CUgraphicsResource* resources, CUstream stream) {
        if (const CUresult failure = D().enter("cuGraphicsUnmapResources", stream)) return failure;
        for (unsigned int i = 0; i < count; ++i) {
            auto found = D().resources().find(resources[i]);
            if (found == D().resources().end()) return CUDA_ERROR_INVALID_HANDLE;
            if (!found->second->mapped) return CUDA_ERROR_NOT_MAPPED;
            found->second->mapped = false;
        }
        return CUDA_SUCCESS;
    };
    cuGraphicsResourceGetMappedPointer = [](CUdeviceptr* pointer, size_t* bytes, CUgraphicsResource resource) {
        if (const CUresult failure = D().enter("cuGraphicsResourceGetMappedPointer")) return failure;
        auto found = D().resources().find(resource);
        if (found == D().resources().end()) return CUDA_ERROR_INVALID_HANDLE;
        if (!found->second->mapped) return CUDA_ERROR_NOT_MAPPED;
        *pointer = found->second->memory;
        *bytes = found->second->bytes;
        return CUDA_SUCCESS;
    };
}

}  // namespace

// Finds the entries by pattern rather than by parsing PTX. The first pattern captures the name and
// the parameter list up to the first closing parenthesis; the second captures a parameter's type
// and, for an array, its element count.
std::vector<FakeEntry> ptxEntries(const std::string& text)
{
    static const std::regex entry(R"(\.entry\s+([A-Za-z_$][\w$]*)\s*\(([^)]*)\))");
    static const std::regex param(
        R"(\.param\s+(?:\.align\s+\d+\s+)?(\.[busf]\d+)(?:\s+\.ptr)?(?:\s+\.(?:global|const|shared|local))?)"
        R"((?:\s+\.align\s+\d+)?\s+[\w$]+(?:\[(\d+)\])?)");
    std::vector<FakeEntry> entries;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it) {
        FakeEntry found{(*it)[1], {}};
        const std::string params = (*it)[2];
        for (auto p = std::sregex_iterator(params.begin(), params.end(), param); p != std::sregex_iterator(); ++p) {
            const std::size_t element = ptxTypeBytes((*p)[1]);
            // ".param .u64 p0" gives 8 bytes, and ".param .align 4 .b8 p1[12]" gives 1 * 12 = 12.
            found.parameterBytes.push_back((*p)[2].matched ? element * std::stoul((*p)[2]) : element);
        }
        const std::size_t start = static_cast<std::size_t>(it->position());
        // Searching from start + 1 skips this entry's own ".entry". npos is the largest value, so
        // min picks whichever marker exists and stays npos when neither does, in which case the
        // body runs to the end of the text.
        const std::size_t end = std::min(text.find(".entry", start + 1), text.find(".func", start + 1));
        found.body = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        entries.push_back(found);
    }
    return entries;
}

FakeCudaDriver::FakeCudaDriver(std::vector<FakeCudaDevice> devices, int driverVersion)
    : devices_(std::move(devices)), driverVersion_(driverVersion)
{
    // Thrown before any pointer is replaced, so the driver already installed keeps working.
    if (gActive) throw std::logic_error("one FakeCudaDriver at a time");
    if (!cudawIsLoaded() && cudawInit(QB_CU_FAKE_CUDA_LIBRARY) != 0)
        throw std::runtime_error("the stub driver library does not load");
// Saves the pointers in list order, and the destructor reads them back by walking the same list.
// No names are stored with them, so both expansions must use the same list.
#define CUDAW_ENTRY(section, lookup, name, params)                           \
    savedEntries_.push_back(reinterpret_cast<void*>(cudaw::name));           \
    cudaw::name = &Unexpected<kEntry_##name, cudaw::PFN_##name>::call;
#include "cudaw/cuda_entry_points.inc"
#undef CUDAW_ENTRY
    gActive = this;
    installAnswers();
}

FakeCudaDriver::~FakeCudaDriver()
{
    // Covers device memory the test never freed and buffers still registered. It runs through
    // releaseDevice, so a replaced release function must still be usable at this point.
    for (const auto& [memory, bytes] : allocations_) releaseDevice(reinterpret_cast<void*>(memory));
    std::size_t i = 0;
#define CUDAW_ENTRY(section, lookup, name, params) \
    cudaw::name = reinterpret_cast<cudaw::PFN_##name>(savedEntries_[i++]);
#include "cudaw/cuda_entry_points.inc"
#undef CUDAW_ENTRY
    gActive = nullptr;
}

FakeCudaDriver& FakeCudaDriver::active()
{
    if (!gActive) throw std::logic_error("no FakeCudaDriver installed");
    return *gActive;
}

void FakeCudaDriver::failCall(const std::string& name, CUresult result, int occurrence)
{
    // Stored as an absolute call number: after 2 calls, occurrence 1 means call 3. Later calls of
    // the same entry succeed again unless they are scripted too.
    failures_[name].emplace_back(seen_[name] + occurrence, result);
}

CUresult FakeCudaDriver::enter(const char* name, CUstream stream, std::uint64_t bytes, std::uint64_t device)
{
    // Recorded before the failure is looked up, so a failed call also appears in calls and counts
    // towards later occurrences.
    calls.push_back(FakeCall{name, stream, bytes, device});
    const int n = ++seen_[name];
    auto found = failures_.find(name);
    if (found == failures_.end()) return CUDA_SUCCESS;
    // If one occurrence was scripted twice, the result given first wins.
    for (const auto& [occurrence, result] : found->second)
        if (occurrence == n) return result;
    return CUDA_SUCCESS;
}

std::vector<std::string> FakeCudaDriver::callNames(const std::string& part) const
{
    std::vector<std::string> names;
    // An empty part is found in any name, so the default argument returns the full sequence.
    for (const FakeCall& call : calls)
        if (call.name.find(part) != std::string::npos) names.push_back(call.name);
    return names;
}

int FakeCudaDriver::callCount(const std::string& name) const
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const FakeCall& c) { return c.name == name; }));
}

const std::vector<std::uint8_t>& FakeCudaDriver::arrayBytes(CUarray array) const
{
    // Throws std::out_of_range for an unknown array. The reference is good until the array is
    // destroyed.
    return arrays_.at(array)->bytes;
}

void FakeCudaDriver::dropModule(CUmodule module)
{
    auto found = modules_.find(module);
    if (found == modules_.end()) return;
    // Searches from the back, so the latest load of the path is removed: {a, b, a} becomes {a, b}.
    // std::next(path).base() is the forward iterator to the element that the reverse iterator
    // points at.
    auto path = std::find(loadedModules.rbegin(), loadedModules.rend(), found->second->path);
    if (path != loadedModules.rend()) loadedModules.erase(std::next(path).base());
    modules_.erase(found);
}

FakeCudaDriver::Array* FakeCudaDriver::findArray(CUarray array)
{
    auto found = arrays_.find(array);
    return found == arrays_.end() ? nullptr : found->second.get();
}

const CUDA_RESOURCE_DESC* FakeCudaDriver::objectResource(std::uint64_t object) const
{
    auto found = objects_.find(object);
    // Points into the map, whose nodes do not move, so creating further objects leaves it valid.
    return found == objects_.end() ? nullptr : &found->second;
}

std::pair<CUdeviceptr, std::size_t> FakeCudaDriver::allocationAt(CUdeviceptr address, std::size_t bytes) const
{
    // Finds the first allocation starting beyond the address; the one before it is the only
    // candidate to hold it. For a start of 0x1000 and a size of 0x100, 16 bytes at 0x10F0 end
    // exactly at 0x1100 and fit, while 17 do not.
    auto it = allocations_.upper_bound(address);
    if (it == allocations_.begin()) return {0, 0};
    --it;
    if (address + bytes > it->first + it->second) return {0, 0};
    return *it;
}

CUdeviceptr FakeCudaDriver::allocate(std::size_t bytes)
{
    const auto memory = reinterpret_cast<CUdeviceptr>(allocateDevice(bytes));
    // Null is never stored, which keeps 0 free to mean "no allocation" in allocationAt and
    // release.
    if (memory) allocations_.emplace(memory, bytes);
    return memory;
}

bool FakeCudaDriver::release(CUdeviceptr memory)
{
    // Only the exact start of an allocation matches; an address inside one, or one already
    // released, returns false and frees nothing.
    if (!allocations_.erase(memory)) return false;
    releaseDevice(reinterpret_cast<void*>(memory));
    return true;
}

}  // namespace qb_cu_testing
