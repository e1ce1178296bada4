/* A scripted OpenCL driver exporting the four entry points the loader needs.
 * Platforms: #0 cannot tell its name, #1 has two devices, #2 has none.
 * With FAKE_CL_NO_PLATFORM the platform list fails as an ICD loader without drivers does. */
#define CL_TARGET_OPENCL_VERSION 300
#include <CL/cl.h>
#include <stdint.h>
#include <string.h>

/* Keeps the entry points visible to a loader that looks them up by name, even in a build that
   hides symbols by default. */
#define EXPORT __attribute__((visibility("default")))

#ifndef FAKE_CL_NO_PLATFORM
/* Handles are plain numbers that are never dereferenced. Starting at 0x100 keeps platform #0 from
   being a null handle. */
static cl_platform_id platformId(int i) { return (cl_platform_id)(uintptr_t)(0x100 + i); }
#endif
/* Undoes platformId. A foreign handle gives an index out of range, so each caller checks for 0 to
   2 before using it. */
static int platformIndex(cl_platform_id id) { return (int)((uintptr_t)id - 0x100); }
/* Devices start at 0x200, away from the platforms, so a platform handle passed as a device falls
   outside 0 to 1 and is rejected, and the reverse holds too. */
static cl_device_id deviceId(int i) { return (cl_device_id)(uintptr_t)(0x200 + i); }
static int deviceIndex(cl_device_id id) { return (int)((uintptr_t)id - 0x200); }

/* Serves both steps of an OpenCL query: with a null buffer it reports only the size, with a buffer
   it copies the value. A buffer that is too small gets nothing written, and the size is not
   reported either. */
static cl_int answer(const void* value, size_t size, size_t capacity, void* out, size_t* outSize)
{
    if (out) {
        if (capacity < size) return CL_INVALID_VALUE;
        memcpy(out, value, size);
    }
    if (outSize) *outSize = size;
    return CL_SUCCESS;
}

static cl_int text(const char* value, size_t capacity, void* out, size_t* outSize)
{
    /* The size includes the terminating zero, so "OpenCL 3" reports 9 bytes and an empty text 1. */
    return answer(value, strlen(value) + 1, capacity, out, outSize);
}

static cl_int uintValue(cl_uint value, size_t capacity, void* out, size_t* outSize)
{
    return answer(&value, sizeof value, capacity, out, outSize);
}

EXPORT cl_int clGetPlatformIDs(cl_uint entries, cl_platform_id* platforms, cl_uint* count)
{
#ifdef FAKE_CL_NO_PLATFORM
    (void)entries;
    (void)platforms;
    (void)count;
    return -1001; /* CL_PLATFORM_NOT_FOUND_KHR */
#else
    /* The count is written before the capacity check, so a caller can ask for it first with a null
       list and then come back with room for all three. */
    if (count) *count = 3;
    if (platforms) {
        if (entries < 3) return CL_INVALID_VALUE;
        for (int i = 0; i < 3; ++i) platforms[i] = platformId(i);
    }
    return CL_SUCCESS;
#endif
}

EXPORT cl_int clGetPlatformInfo(cl_platform_id platform, cl_platform_info param, size_t capacity, void* out,
                                size_t* outSize)
{
    /* One row per platform index; NULL marks a text the platform cannot give. The double space,
       the tab and the repeated name in the second row exercise the splitting of extensions. */
    static const char* const texts[3][5] = {
        /* vendor, name, version, profile, extensions */
        {"Broken Vendor", NULL, "OpenCL 1.2 broken", "FULL_PROFILE", ""},
        {"Fake Vendor", "Fake Platform", "OpenCL 2.1 fake build 7", "FULL_PROFILE", "cl_khr_icd  cl_fake_b\tcl_khr_icd"},
        {"Empty Vendor", "Empty Platform", "OpenCL 3", "EMBEDDED_PROFILE", ""},
    };
    const int p = platformIndex(platform);
    if (p < 0 || p > 2) return CL_INVALID_PLATFORM;
    const char* value = NULL;
    switch (param) {
    case CL_PLATFORM_VENDOR: value = texts[p][0]; break;
    case CL_PLATFORM_NAME: value = texts[p][1]; break;
    case CL_PLATFORM_VERSION: value = texts[p][2]; break;
    case CL_PLATFORM_PROFILE: value = texts[p][3]; break;
    case CL_PLATFORM_EXTENSIONS: value = texts[p][4]; break;
    default: return CL_INVALID_VALUE;
    }
    /* Fails even when only the size is asked for, so the error shows in the first call of a query,
       the one with a null buffer. */
    if (!value) return CL_INVALID_VALUE;
    return text(value, capacity, out, outSize);
}

EXPORT cl_int clGetDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint entries, cl_device_id* devices,
                             cl_uint* count)
{
    const int p = platformIndex(platform);
    if (p < 0 || p > 2) return CL_INVALID_PLATFORM;
    /* cl_device_type is 64 bits wide, so a mask with all 64 bits set would be rejected here. */
    if (type != 0xFFFFFFFF) return CL_INVALID_DEVICE_TYPE; /* only the all-types mask is expected */
    const cl_uint n = p == 1 ? 2 : 0;
    if (count) *count = n;
    /* An empty platform returns an error as well as a count of 0; the collector test still expects
       that platform to be recorded, without devices. */
    if (n == 0) return CL_DEVICE_NOT_FOUND;
    if (devices) {
        if (entries < n) return CL_INVALID_VALUE;
        for (cl_uint i = 0; i < n; ++i) devices[i] = deviceId((int)i);
    }
    return CL_SUCCESS;
}

/* Device #0: a GPU that is also the default device, answering everything.
 * Device #1: an OpenCL 1.0 GPU with four work-item dimensions and without extensions. */
EXPORT cl_int clGetDeviceInfo(cl_device_id device, cl_device_info param, size_t capacity, void* out, size_t* outSize)
{
    const int d = deviceIndex(device);
    if (d < 0 || d > 1) return CL_INVALID_DEVICE;
    switch (param) {
    case CL_DEVICE_NAME: return text(d == 0 ? "Fake GPU" : "Old GPU", capacity, out, outSize);
    case CL_DEVICE_VENDOR: return text("Fake Vendor Inc.", capacity, out, outSize);
    case CL_DEVICE_PROFILE: return text("FULL_PROFILE", capacity, out, outSize);
    case CL_DEVICE_OPENCL_C_VERSION:
        if (d == 1) return CL_INVALID_VALUE;
        return text("OpenCL C 2.0", capacity, out, outSize);
    case CL_DRIVER_VERSION: return text(d == 0 ? "2.1.7" : "1.0.3", capacity, out, outSize);
    case CL_DEVICE_VERSION: return text(d == 0 ? "OpenCL 2.1 fake" : "OpenCL 1.0 fake", capacity, out, outSize);
    /* The trailing space checks that splitting adds no empty last word. */
    case CL_DEVICE_EXTENSIONS: return text(d == 0 ? "cl_khr_fp64 cl_khr_gl_sharing " : "", capacity, out, outSize);
    case CL_DEVICE_MAX_WORK_ITEM_SIZES: {
        const size_t sizes[4] = {1024, 512, 64, 8};
        /* With 8-byte size_t this is 24 bytes for device #0 and 32 for #1. A buffer for three
           sizes is too small for the latter, so answer refuses and the test sees 0,0,0. */
        return answer(sizes, (d == 0 ? 3 : 4) * sizeof(size_t), capacity, out, outSize);
    }
    case CL_DEVICE_TYPE: {
        /* GPU is 4 and DEFAULT is 1, so device #0 reports 5, a mask that matches no single type
           constant. */
        const cl_device_type type = d == 0 ? (CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT) : CL_DEVICE_TYPE_GPU;
        return answer(&type, sizeof type, capacity, out, outSize);
    }
    case CL_DEVICE_GLOBAL_MEM_CACHE_TYPE: return uintValue(d == 0 ? CL_READ_WRITE_CACHE : CL_NONE, capacity, out, outSize);
    case CL_DEVICE_LOCAL_MEM_TYPE:
        if (d == 1) return CL_INVALID_VALUE;
        return uintValue(CL_LOCAL, capacity, out, outSize);
    case CL_DEVICE_VENDOR_ID: return uintValue(0x10DE, capacity, out, outSize);
    case CL_DEVICE_ENDIAN_LITTLE: return uintValue(CL_TRUE, capacity, out, outSize);
    case CL_DEVICE_MAX_MEM_ALLOC_SIZE: {
        /* This is 2 to the power 32, whose low four bytes are all zero, so reading it as a 32-bit
           value would lose it. */
        const cl_ulong bytes = 4294967296ull;
        return answer(&bytes, sizeof bytes, capacity, out, outSize);
    }
    case CL_DEVICE_MAX_WORK_GROUP_SIZE: {
        const size_t size = 256;
        return answer(&size, sizeof size, capacity, out, outSize);
    }
    case CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF:
    case CL_DEVICE_HOST_UNIFIED_MEMORY:
        if (d == 1) return CL_INVALID_VALUE;
        return uintValue(CL_TRUE, capacity, out, outSize);
    default:
        /* Any other 4-byte parameter: a value that shows which bytes were written. */
        return uintValue(0x7F000000u + (cl_uint)param, capacity, out, outSize);
    }
}
