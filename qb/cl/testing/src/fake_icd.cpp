/*
 * Lets a test describe OpenCL platforms and devices in memory and have code under test see them as
 * the installed hardware. A living FakeIcd swaps entry points in the clew loader's table for
 * functions that answer from its descriptions, and its destructor puts the saved pointers back.
 * The C entry points carry no user pointer, so the fakes reach the instance through one global,
 * which is why two instances cannot live together. Handles are the addresses of the description
 * objects, and a fake turns a handle back into its object by comparing addresses. Context
 * creation, GL queries and device queries are also recorded in the instance for the test to read.
 */
#include "qb/cl/testing/fake_icd.h"

#include <CL/cl_ext.h>

#include <cstring>
#include <stdexcept>
#include <tuple>

namespace qb_cl_testing {

namespace {

// The instance the fakes answer from, null while none lives. It is not owned here; the constructor
// sets it and the destructor clears it.
FakeIcd* gActive = nullptr;

// The entries a FakeIcd replaces.
auto entries()
{
    // std::tie yields references to the loader's pointers, so the same call reads the table when
    // copied from and overwrites it when assigned to. Assignment goes by position: the order must
    // match EntryValues and the tuple of fakes in the constructor.
    return std::tie(clew::clGetPlatformIDs, clew::clGetPlatformInfo, clew::clGetDeviceIDs, clew::clGetDeviceInfo,
                    clew::clCreateContext, clew::clReleaseContext, clew::clGetSupportedImageFormats,
                    clew::clGetExtensionFunctionAddress, clew::clGetExtensionFunctionAddressForPlatform,
                    clew::clGetGLContextInfoKHR);
}

// The loader's entries while a FakeIcd lives.
using EntryValues = std::tuple<clew::PFN_clGetPlatformIDs, clew::PFN_clGetPlatformInfo, clew::PFN_clGetDeviceIDs,
                               clew::PFN_clGetDeviceInfo, clew::PFN_clCreateContext, clew::PFN_clReleaseContext,
                               clew::PFN_clGetSupportedImageFormats, clew::PFN_clGetExtensionFunctionAddress,
                               clew::PFN_clGetExtensionFunctionAddressForPlatform, clew::PFN_clGetGLContextInfoKHR>;
// Holds plain values, not references. A tuple of references would follow the swapped table and
// leave nothing to restore.
EntryValues gSaved;

// The value of a query: its size always, its bytes when the buffer holds them.
cl_int answer(const void* data, std::size_t size, std::size_t capacity, void* value, std::size_t* sizeOut)
{
    // Callers usually ask twice: first with a null value to learn the size, then with a buffer of
    // that size. The size is therefore written before any check can return.
    if (sizeOut) *sizeOut = size;
    if (!value) return CL_SUCCESS;
    // Nothing is copied in part: 5 bytes for a buffer of 4 give CL_INVALID_VALUE, an untouched
    // buffer and a reported size of 5.
    if (capacity < size) return CL_INVALID_VALUE;
    std::memcpy(value, data, size);
    return CL_SUCCESS;
}

cl_int answerText(const std::string& text, std::size_t capacity, void* value, std::size_t* sizeOut)
{
    // OpenCL counts the terminating zero in the size of a text, so "PoCL" is answered as 5 bytes.
    return answer(text.c_str(), text.size() + 1, capacity, value, sizeOut);
}

// Callers name T explicitly so that the answer has the width OpenCL defines for the query. A bool
// member answered as cl_bool takes 4 bytes, not 1.
template <typename T>
cl_int answerValue(T v, std::size_t capacity, void* value, std::size_t* sizeOut)
{
    return answer(&v, sizeof v, capacity, value, sizeOut);
}

// The handle is compared and not dereferenced, so a null or foreign one gives null here and an
// invalid-platform status in the callers. The match holds only while the descriptions stay at
// their addresses.
const FakePlatform* platformOf(cl_platform_id id)
{
    for (const FakePlatform& p : FakeIcd::active().platforms())
        if (reinterpret_cast<cl_platform_id>(const_cast<FakePlatform*>(&p)) == id) return &p;
    return nullptr;
}

// Searches the devices of all platforms, because a device query does not say which platform the
// device belongs to.
const FakeDevice* deviceOf(cl_device_id id)
{
    for (const FakePlatform& p : FakeIcd::active().platforms())
        for (const FakeDevice& d : p.devices)
            if (reinterpret_cast<cl_device_id>(const_cast<FakeDevice*>(&d)) == id) return &d;
    return nullptr;
}

// Copies a property list without its closing zero; a null list gives an empty vector.
// {CL_CONTEXT_PLATFORM, p, 0} becomes two elements.
std::vector<cl_context_properties> untilZero(const cl_context_properties* properties)
{
    std::vector<cl_context_properties> list;
    for (; properties && *properties != 0; ++properties) list.push_back(*properties);
    return list;
}

cl_int fakeGetPlatformIDs(cl_uint count, cl_platform_id* platforms, cl_uint* found)
{
    FakeIcd& icd = FakeIcd::active();
    const auto n = static_cast<cl_uint>(icd.platforms().size());
    // Written before the empty case returns, so a caller with no platforms gets both a count of 0
    // and the error status.
    if (found) *found = n;
    if (n == 0) return CL_PLATFORM_NOT_FOUND_KHR;
    // Writes at most count handles while found keeps the full number: with 3 platforms and a count
    // of 1, one handle is written and 3 is reported.
    for (cl_uint i = 0; platforms && i < count && i < n; ++i) platforms[i] = icd.platform(i);
    return CL_SUCCESS;
}

cl_int fakeGetPlatformInfo(cl_platform_id id, cl_platform_info param, std::size_t capacity, void* value,
                           std::size_t* sizeOut)
{
    const FakePlatform* p = platformOf(id);
    if (!p) return CL_INVALID_PLATFORM;
    switch (param) {
    case CL_PLATFORM_VENDOR: return answerText(p->vendor, capacity, value, sizeOut);
    case CL_PLATFORM_NAME: return answerText(p->name, capacity, value, sizeOut);
    case CL_PLATFORM_VERSION: return answerText(p->version, capacity, value, sizeOut);
    case CL_PLATFORM_PROFILE: return answerText(p->profile, capacity, value, sizeOut);
    default: return CL_INVALID_VALUE;
    }
}

cl_int fakeGetDeviceIDs(cl_platform_id id, cl_device_type type, cl_uint count, cl_device_id* devices,
                        cl_uint* found)
{
    const FakePlatform* p = platformOf(id);
    if (!p) return CL_INVALID_PLATFORM;
    // The type is a bit mask, so one shared bit is enough: a device made by cpu() is found by a
    // request for CPU and by one for DEFAULT. CL_DEVICE_TYPE_ALL is tested apart and takes a
    // device whatever its bits are.
    std::vector<cl_device_id> matching;
    for (const FakeDevice& d : p->devices)
        if (type == CL_DEVICE_TYPE_ALL || (d.type & type) != 0)
            matching.push_back(reinterpret_cast<cl_device_id>(const_cast<FakeDevice*>(&d)));
    // The number of matches, not of handles written, as in fakeGetPlatformIDs.
    if (found) *found = static_cast<cl_uint>(matching.size());
    if (matching.empty()) return CL_DEVICE_NOT_FOUND;
    for (cl_uint i = 0; devices && i < count && i < matching.size(); ++i) devices[i] = matching[i];
    return CL_SUCCESS;
}

cl_int fakeGetDeviceInfo(cl_device_id id, cl_device_info param, std::size_t capacity, void* value,
                         std::size_t* sizeOut)
{
    const FakeDevice* d = deviceOf(id);
    if (!d) return CL_INVALID_DEVICE;
    // Recorded after the handle check but before the switch, so a query this fake does not know is
    // listed too. Asking for the size and then for the value leaves two entries.
    FakeIcd::active().deviceQueries.push_back(param);
    switch (param) {
    case CL_DEVICE_NAME: return answerText(d->name, capacity, value, sizeOut);
    case CL_DEVICE_VENDOR: return answerText(d->vendor, capacity, value, sizeOut);
    case CL_DEVICE_VERSION: return answerText(d->version, capacity, value, sizeOut);
    case CL_DRIVER_VERSION: return answerText(d->driverVersion, capacity, value, sizeOut);
    case CL_DEVICE_EXTENSIONS: return answerText(d->extensions, capacity, value, sizeOut);
    case CL_DEVICE_TYPE: return answerValue<cl_device_type>(d->type, capacity, value, sizeOut);
    case CL_DEVICE_HOST_UNIFIED_MEMORY: return answerValue<cl_bool>(d->hostUnifiedMemory, capacity, value, sizeOut);
    case CL_DEVICE_MAX_COMPUTE_UNITS: return answerValue<cl_uint>(d->computeUnits, capacity, value, sizeOut);
    case CL_DEVICE_MAX_CLOCK_FREQUENCY: return answerValue<cl_uint>(d->clockMhz, capacity, value, sizeOut);
    case CL_DEVICE_LOCAL_MEM_SIZE: return answerValue<cl_ulong>(d->localMemBytes, capacity, value, sizeOut);
    case CL_DEVICE_AVAILABLE: return answerValue<cl_bool>(d->available, capacity, value, sizeOut);
    case CL_DEVICE_COMPILER_AVAILABLE: return answerValue<cl_bool>(d->compilerAvailable, capacity, value, sizeOut);
    case CL_DEVICE_LINKER_AVAILABLE: return answerValue<cl_bool>(d->linkerAvailable, capacity, value, sizeOut);
    case CL_DEVICE_SVM_CAPABILITIES:
        return answerValue<cl_device_svm_capabilities>(d->svmCapabilities, capacity, value, sizeOut);
    default: return CL_INVALID_VALUE;
    }
}

// Succeeds whatever devices and callback are passed, since both are ignored. The properties are
// kept so that a test can check what was asked for, such as the platform or the GL sharing keys.
cl_context fakeCreateContext(const cl_context_properties* properties, cl_uint, const cl_device_id*,
                             void(CL_CALLBACK*)(const char*, const void*, std::size_t, void*), void*, cl_int* status)
{
    FakeIcd& icd = FakeIcd::active();
    icd.createdContexts.push_back(untilZero(properties));
    ++icd.liveContexts;
    // The address of the new element serves as the context handle; its value is merely its
    // position, 0 for the first.
    icd.contextHandles().push_back(static_cast<int>(icd.contextHandles().size()));
    if (status) *status = CL_SUCCESS;
    return reinterpret_cast<cl_context>(&icd.contextHandles().back());
}

cl_int fakeReleaseContext(cl_context)
{
    // The handle is not looked at; only the balance counts. liveContexts is back at its earlier
    // value when creations and releases match.
    --FakeIcd::active().liveContexts;
    return CL_SUCCESS;
}

cl_int fakeGetSupportedImageFormats(cl_context, cl_mem_flags, cl_mem_object_type, cl_uint, cl_image_format*,
                                    cl_uint* found)
{
    // An empty format list is a success, so a caller that asks for the count first has nothing
    // further to fetch.
    if (found) *found = 0;
    return CL_SUCCESS;
}

cl_int fakeGetGLContextInfo(const cl_context_properties* properties, cl_gl_context_info param, std::size_t capacity,
                            void* value, std::size_t* sizeOut)
{
    FakeIcd& icd = FakeIcd::active();
    // The count and the properties are stored before any check, so a test can also inspect queries
    // that fail.
    ++icd.glQueries;
    icd.glQueryProperties = untilZero(properties);
    if (param != CL_CURRENT_DEVICE_FOR_GL_CONTEXT_KHR) return CL_INVALID_VALUE;
    // Without a GL device the fake answers as a driver that does not accept the GL context in the
    // properties.
    if (!icd.glDevice()) return CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR;
    return answerValue<cl_device_id>(icd.glDevice(), capacity, value, sizeOut);
}

// Serves both address lookups below. A null result tells the caller that the extension function
// does not exist, which is how a test plays a runtime without the GL query.
void* glContextInfoByName(const char* name)
{
    if (!FakeIcd::active().glQueryOffered() || std::strcmp(name, "clGetGLContextInfoKHR") != 0) return nullptr;
    return reinterpret_cast<void*>(&fakeGetGLContextInfo);
}

void* fakeGetExtensionFunctionAddress(const char* name) { return glContextInfoByName(name); }

// The platform is ignored, so the query is offered on all platforms or on none.
void* fakeGetExtensionFunctionAddressForPlatform(cl_platform_id, const char* name) { return glContextInfoByName(name); }

}  // namespace

FakeIcd::FakeIcd(std::vector<FakePlatform> platforms) : platforms_(std::move(platforms))
{
    // Throws before anything global has changed. As the destructor does not run for an object
    // whose constructor threw, the living instance stays installed.
    if (gActive) throw std::logic_error("one FakeIcd at a time");
    // The library must be loaded before the entries are saved, so that the saved pointers are
    // those of a loaded library.
    if (!clewIsLoaded() && clewInit(QB_CL_FAKE_OPENCL_LIBRARY) != 0)
        throw std::runtime_error("the fake OpenCL library does not load");
    gActive = this;
    // Saving has to come before the assignment below; the other way round the destructor would
    // restore the fakes.
    gSaved = entries();
    entries() = std::make_tuple(&fakeGetPlatformIDs, &fakeGetPlatformInfo, &fakeGetDeviceIDs, &fakeGetDeviceInfo,
                                &fakeCreateContext, &fakeReleaseContext, &fakeGetSupportedImageFormats,
                                &fakeGetExtensionFunctionAddress, &fakeGetExtensionFunctionAddressForPlatform,
                                &fakeGetGLContextInfo);
}

FakeIcd::~FakeIcd()
{
    entries() = gSaved;
    gActive = nullptr;
}

FakeIcd& FakeIcd::active()
{
    // A fake called through a pointer that was kept after its instance died ends here rather than
    // reading a dead object.
    if (!gActive) throw std::logic_error("no FakeIcd");
    return *gActive;
}

// The address matches what platformOf compares against. An index past the end throws
// std::out_of_range.
cl_platform_id FakeIcd::platform(std::size_t index) { return reinterpret_cast<cl_platform_id>(&platforms_.at(index)); }

cl_device_id FakeIcd::device(std::size_t platform, std::size_t index)
{
    return reinterpret_cast<cl_device_id>(&platforms_.at(platform).devices.at(index));
}

// Sets the three texts; the other fields keep the defaults of FakeDevice.
FakeDevice gpu(const std::string& vendor, const std::string& version, const std::string& name)
{
    FakeDevice d;
    d.vendor = vendor;
    d.version = version;
    d.name = name;
    return d;
}

// Starts from gpu() and changes the two fields that tell a CPU apart: the type bits and the memory
// shared with the host.
FakeDevice cpu(const std::string& vendor, const std::string& version, const std::string& name)
{
    FakeDevice d = gpu(vendor, version, name);
    d.type = CL_DEVICE_TYPE_CPU | CL_DEVICE_TYPE_DEFAULT;
    d.hostUnifiedMemory = true;
    return d;
}

FakePlatform platformWith(std::vector<FakeDevice> devices)
{
    FakePlatform p;
    p.devices = std::move(devices);
    return p;
}

}  // namespace qb_cl_testing
