/* The device queries of a scripted CUDA driver; the rest of the first function set comes from
 * the generated stubs. Two devices: #0 of compute capability 2.1 answers every attribute,
 * #1 of 8.6 rejects attribute 85. Attribute values are 10 * attribute + ordinal.
 * With FAKE_CUDA_NO_DEVICE, cuInit fails as on a machine with a driver but no GPU. */
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

enum { kSuccess = 0, kInvalidValue = 1, kNoDevice = 100, kInvalidDevice = 101 };

static int ordinalOf(int device) { return device - 700; }

EXPORT int cuInit(unsigned int flags)
{
    if (flags != 0) return kInvalidValue;
#ifdef FAKE_CUDA_NO_DEVICE
    return kNoDevice;
#else
    return kSuccess;
#endif
}

EXPORT int cuDriverGetVersion(int* version)
{
    *version = 11040;
    return kSuccess;
}

EXPORT int cuDeviceGetCount(int* count)
{
    *count = 2;
    return kSuccess;
}

EXPORT int cuDeviceGet(int* device, int ordinal)
{
    if (ordinal < 0 || ordinal > 1) return kInvalidDevice;
    *device = 700 + ordinal;
    return kSuccess;
}

EXPORT int cuDeviceGetName(char* name, int length, int device)
{
    const int ordinal = ordinalOf(device);
    if (ordinal < 0 || ordinal > 1 || length < 1) return kInvalidDevice;
    strncpy(name, ordinal == 0 ? "Fake GPU 0" : "Fake GPU 1", (size_t)length);
    return kSuccess;
}

EXPORT int cuDeviceComputeCapability(int* major, int* minor, int device)
{
    const int ordinal = ordinalOf(device);
    if (ordinal < 0 || ordinal > 1) return kInvalidDevice;
    *major = ordinal == 0 ? 2 : 8;
    *minor = ordinal == 0 ? 1 : 6;
    return kSuccess;
}

EXPORT int cuDeviceGetAttribute(int* value, int attribute, int device)
{
    const int ordinal = ordinalOf(device);
    if (ordinal < 0 || ordinal > 1) return kInvalidDevice;
    if (attribute < 1 || attribute > 85 || (ordinal == 1 && attribute == 85)) return kInvalidValue;
    if (attribute == 75) *value = ordinal == 0 ? 2 : 8;
    else if (attribute == 76) *value = ordinal == 0 ? 1 : 6;
    else *value = 10 * attribute + ordinal;
    return kSuccess;
}
