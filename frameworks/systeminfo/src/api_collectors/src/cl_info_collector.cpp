/*
 * Lists OpenCL platforms and their devices through clew and stores what they report in SystemInfo.
 * collectClInfo() loads the driver and calls readPlatform() for each platform, which in turn calls
 * readDevice() for each of its devices. The clew functions may be called only after clewInit() has
 * succeeded. Errors are handled at two levels: an unreadable platform text raises an exception and
 * drops that platform, while a failed device query just leaves its value empty or absent.
 */
#include "clew/clew.h"  // before any other OpenCL header

#include "sysinf/cl_info_collector.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lx/log.h"
#include "lx/require.h"
#include "split_words.h"
#include "sysinf/api_enum_tables.h"

namespace sysinf {
namespace {

using lx::log::kDebug;
using lx::log::kWarning;
using lx::log::logf;

constexpr const char* kBuildBrandKey = "build_details/VRNPD_OS_BUILD_BRAND";
constexpr cl_device_type kAllDeviceTypes = 0xFFFFFFFF;

struct NumericParameter {
    cl_device_info param;
    const char* key;
};

// The # operator uses the argument unexpanded, so the key is the constant's name and not its
// number: CL_NUMERIC(CL_DEVICE_VENDOR_ID) becomes {CL_DEVICE_VENDOR_ID, "CL_DEVICE_VENDOR_ID"}.
#define CL_NUMERIC(param) {param, #param}
// Entries must be single numbers of at most 8 bytes, the room getDeviceInfoValue() offers. OpenCL
// refuses a query whose result is larger, and the key would then be missing.
const NumericParameter kNumericParameters[] = {
    CL_NUMERIC(CL_DEVICE_VENDOR_ID),
    CL_NUMERIC(CL_DEVICE_MAX_COMPUTE_UNITS),
    CL_NUMERIC(CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS),
    CL_NUMERIC(CL_DEVICE_MAX_WORK_GROUP_SIZE),
    CL_NUMERIC(CL_DEVICE_PREFERRED_VECTOR_WIDTH_CHAR),
    CL_NUMERIC(CL_DEVICE_PREFERRED_VECTOR_WIDTH_SHORT),
    CL_NUMERIC(CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT),
    CL_NUMERIC(CL_DEVICE_PREFERRED_VECTOR_WIDTH_LONG),
    CL_NUMERIC(CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT),
    CL_NUMERIC(CL_DEVICE_PREFERRED_VECTOR_WIDTH_DOUBLE),
    CL_NUMERIC(CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF),
    CL_NUMERIC(CL_DEVICE_MAX_CLOCK_FREQUENCY),
    CL_NUMERIC(CL_DEVICE_ADDRESS_BITS),
    CL_NUMERIC(CL_DEVICE_MAX_READ_IMAGE_ARGS),
    CL_NUMERIC(CL_DEVICE_MAX_WRITE_IMAGE_ARGS),
    CL_NUMERIC(CL_DEVICE_MAX_MEM_ALLOC_SIZE),
    CL_NUMERIC(CL_DEVICE_IMAGE2D_MAX_WIDTH),
    CL_NUMERIC(CL_DEVICE_IMAGE2D_MAX_HEIGHT),
    CL_NUMERIC(CL_DEVICE_IMAGE3D_MAX_WIDTH),
    CL_NUMERIC(CL_DEVICE_IMAGE3D_MAX_HEIGHT),
    CL_NUMERIC(CL_DEVICE_IMAGE3D_MAX_DEPTH),
    CL_NUMERIC(CL_DEVICE_IMAGE_SUPPORT),
    CL_NUMERIC(CL_DEVICE_MAX_PARAMETER_SIZE),
    CL_NUMERIC(CL_DEVICE_MAX_SAMPLERS),
    CL_NUMERIC(CL_DEVICE_MEM_BASE_ADDR_ALIGN),
    CL_NUMERIC(CL_DEVICE_MIN_DATA_TYPE_ALIGN_SIZE),
    CL_NUMERIC(CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE),
    CL_NUMERIC(CL_DEVICE_GLOBAL_MEM_CACHE_SIZE),
    CL_NUMERIC(CL_DEVICE_GLOBAL_MEM_SIZE),
    CL_NUMERIC(CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE),
    CL_NUMERIC(CL_DEVICE_MAX_CONSTANT_ARGS),
    CL_NUMERIC(CL_DEVICE_LOCAL_MEM_SIZE),
    CL_NUMERIC(CL_DEVICE_ERROR_CORRECTION_SUPPORT),
    CL_NUMERIC(CL_DEVICE_PROFILING_TIMER_RESOLUTION),
    CL_NUMERIC(CL_DEVICE_ENDIAN_LITTLE),
    CL_NUMERIC(CL_DEVICE_AVAILABLE),
    CL_NUMERIC(CL_DEVICE_COMPILER_AVAILABLE),
    CL_NUMERIC(CL_DEVICE_HOST_UNIFIED_MEMORY),
};
#undef CL_NUMERIC

// Raises lx::RequireException when either query fails.
std::string getPlatformInfoString(cl_platform_id id, cl_platform_info info)
{
    using clew::clGetPlatformInfo;
    // The first query asks only for the size, the second fetches the text. A reported size of 0
    // still gets a buffer of one byte.
    size_t bufferLength = 0;
    LX_REQUIRE(CL_SUCCESS == clGetPlatformInfo(id, info, 0, NULL, &bufferLength));
    std::vector<char> buffer(std::max<size_t>(bufferLength, 1), '\0');
    LX_REQUIRE(CL_SUCCESS == clGetPlatformInfo(id, info, buffer.size(), buffer.data(), NULL));
    // Cuts at the first NUL, or takes the whole buffer if there is none.
    return std::string(buffer.begin(), std::find(buffer.begin(), buffer.end(), '\0'));
}

// Fails quietly, unlike getPlatformInfoString(): an error or a size of 0 gives an empty text, so
// one unsupported query does not lose the device. "OpenCL 1.2" is reported with size 11 and comes
// back with 10 characters.
std::string getDeviceInfoText(cl_device_id id, cl_device_info info)
{
    size_t size = 0;
    if (clew::clGetDeviceInfo(id, info, 0, nullptr, &size) != CL_SUCCESS || size == 0) return std::string();
    std::string text(size, '\0');
    if (clew::clGetDeviceInfo(id, info, text.size(), &text[0], &size) != CL_SUCCESS || size == 0)
        return std::string();
    text.pop_back();  // the terminating NUL, counted in the size
    return text;
}

// Values narrower than 8 bytes fill the low-order bytes of the zeroed value.
void getDeviceInfoValue(cl_device_id id, cl_device_info info, const char* key,
                        std::map<std::string, std::uint64_t>& numericValues)
{
    std::uint64_t value = 0;
    size_t size = 0;
    // A failed query adds no key, so an absent key differs from a reported 0.
    if (clew::clGetDeviceInfo(id, info, sizeof value, &value, &size) == CL_SUCCESS && size > 0)
        numericValues[key] = value;
}

// The name of a 4-byte enumerated parameter, stored under the parameter's name.
void getDeviceInfoName(cl_device_id id, cl_device_info info, const char* key, const enum_names::EnumName* table,
                       std::map<std::string, std::string>& textValues)
{
    cl_uint value = 0;
    size_t size = 0;
    if (clew::clGetDeviceInfo(id, info, sizeof value, &value, &size) == CL_SUCCESS && size > 0)
        textValues[key] = enumToString(table, static_cast<std::int32_t>(value));
}

// Asks for the count, then for that many ids. An error gives an empty list, and OpenCL also
// reports an error when a platform has no devices; such a platform is kept without devices.
std::vector<cl_device_id> deviceIds(cl_platform_id platform)
{
    cl_uint count = 0;
    if (clew::clGetDeviceIDs(platform, kAllDeviceTypes, 0, nullptr, &count) != CL_SUCCESS) return {};
    std::vector<cl_device_id> ids(count);
    // With a count of 0 the second call is skipped, because OpenCL rejects a request for zero
    // entries.
    if (count > 0 && clew::clGetDeviceIDs(platform, kAllDeviceTypes, count, ids.data(), nullptr) != CL_SUCCESS)
        return {};
    return ids;
}

ClDeviceInfo readDevice(cl_device_id id)
{
    ClDeviceInfo device;
    device.name = getDeviceInfoText(id, CL_DEVICE_NAME);
    device.vendor = getDeviceInfoText(id, CL_DEVICE_VENDOR);
    device.profile = getDeviceInfoText(id, CL_DEVICE_PROFILE);
    device.openclCVersion = getDeviceInfoText(id, CL_DEVICE_OPENCL_C_VERSION);
    device.driverVersion = getDeviceInfoText(id, CL_DRIVER_VERSION);
    device.version = getDeviceInfoText(id, CL_DEVICE_VERSION);

    // Room for three dimensions. A device with more makes the query fail and leaves
    // maxWorkItemSizes as it was constructed; one with fewer leaves zeros in the rest.
    size_t workItemSizes[3] = {0, 0, 0};
    if (clew::clGetDeviceInfo(id, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizeof workItemSizes, workItemSizes, nullptr) ==
        CL_SUCCESS) {
        for (int i = 0; i < 3; ++i) device.maxWorkItemSizes[i] = workItemSizes[i];
    }

    // Not read through getDeviceInfoName(), because this type is a 64-bit field and would not fit
    // its 4-byte value. The low 32 bits are what the name table is searched for.
    cl_device_type type = 0;
    size_t typeSize = 0;
    if (clew::clGetDeviceInfo(id, CL_DEVICE_TYPE, sizeof type, &type, &typeSize) == CL_SUCCESS && typeSize > 0)
        device.type = enumToString(clDeviceTypeNames, static_cast<std::int32_t>(type & 0xFFFFFFFFu));

    getDeviceInfoName(id, CL_DEVICE_GLOBAL_MEM_CACHE_TYPE, "CL_DEVICE_GLOBAL_MEM_CACHE_TYPE", clCacheTypeNames,
                      device.textValues);
    getDeviceInfoName(id, CL_DEVICE_LOCAL_MEM_TYPE, "CL_DEVICE_LOCAL_MEM_TYPE", clLocalMemTypeNames,
                      device.textValues);

    // Indexing creates the entry, so the key exists even for a device that reports no extensions.
    std::vector<std::string>& extensions = device.listValues["CL_DEVICE_EXTENSIONS"];
    appendWords(getDeviceInfoText(id, CL_DEVICE_EXTENSIONS), extensions);

    for (const NumericParameter& parameter : kNumericParameters)
        getDeviceInfoValue(id, parameter.param, parameter.key, device.numericValues);
    return device;
}

// One digit of the version text ("OpenCL 1.2 ..."), or -1 where there is none.
int versionDigit(const std::string& version, size_t position)
{
    if (position >= version.size() || version[position] < '0' || version[position] > '9') return -1;
    return version[position] - '0';
}

// Raises lx::RequireException when a platform text cannot be read.
ClPlatformInfo readPlatform(cl_platform_id id)
{
    ClPlatformInfo platform;
    platform.vendor = getPlatformInfoString(id, CL_PLATFORM_VENDOR);
    platform.name = getPlatformInfoString(id, CL_PLATFORM_NAME);
    platform.version = getPlatformInfoString(id, CL_PLATFORM_VERSION);
    platform.profile = getPlatformInfoString(id, CL_PLATFORM_PROFILE);
    // "OpenCL " fills positions 0 to 6, so the major digit is at 7, the dot at 8 and the minor
    // digit at 9: "OpenCL 1.2 ..." gives 1 and 2. A shorter text gives -1.
    platform.majorVersion = versionDigit(platform.version, 7);
    platform.minorVersion = versionDigit(platform.version, 9);
    appendWords(getPlatformInfoString(id, CL_PLATFORM_EXTENSIONS), platform.extensions);

    // Devices come after the platform's texts, so a platform that raises is dropped before its
    // devices are queried.
    for (cl_device_id device : deviceIds(id)) platform.devices.push_back(readDevice(device));
    return platform;
}

// Depends on info.os being filled before collectClInfo() runs; when the attribute is absent,
// nothing is skipped.
bool skippedByBuildBrand(const SystemInfo& info)
{
    const auto brand = info.os.extraAttributes.find(kBuildBrandKey);
    return brand != info.os.extraAttributes.end() && brand->second.find("VEGA") != std::string::npos;
}

}  // namespace

void collectClInfo(SystemInfo& info)
{
    // Cleared first, so that each early return below leaves the section marked as absent.
    info.hasCl = false;
    // Tested before clewInit(), so on a skipped build the driver is not even loaded.
    if (skippedByBuildBrand(info)) return;

    const int32_t loaded = clewInit(nullptr, &info.cl.driverPath);
    if (loaded != 0) {
        logf(kDebug, "clewInit failed: %s", loaded);
        return;
    }

    cl_uint count = 0;
    const cl_int status = clew::clGetPlatformIDs(0, nullptr, &count);
    if (status != CL_SUCCESS) {
        // A driver that cannot list its platforms does not count as present.
        logf(kWarning, "clGetPlatformIDs returned %s (platform #: %s)", status, count);
        return;
    }
    std::vector<cl_platform_id> platforms(count);
    // A driver that lists zero platforms skips this call and still ends with hasCl set and an
    // empty list.
    if (count > 0 && clew::clGetPlatformIDs(count, platforms.data(), nullptr) != CL_SUCCESS) {
        logf(kWarning, "clGetPlatformIDs could not list %s platforms", count);
        return;
    }

    for (size_t index = 0; index < platforms.size(); ++index) {
        try {
            // readPlatform() finishes before the result is added, so a platform that raises leaves
            // no half-filled entry. Exceptions of other types are not caught here and leave hasCl
            // false.
            info.cl.platforms.push_back(readPlatform(platforms[index]));
        } catch (const lx::RequireException& e) {
            // One broken platform must not hide the others.
            logf(kWarning, "Skipping OpenCL platform #%s: %s", index, e.what());
        }
    }
    info.hasCl = true;
}

}  // namespace sysinf
