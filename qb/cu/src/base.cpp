/*
 * Turns driver result codes into text and exceptions, and works out the file names of the compiled
 * PTX modules. A failed call goes through checkResult, which looks the code up with resultName and
 * throws a CUException, while release paths go through logFailedRelease, which logs and carries
 * on. Module paths are built from a name, the read path and the device's capability, so the
 * capability must be known before a path is asked for.
 */
#include "qb/cu/base.h"

#include <utility>

namespace qb {
namespace cu {

// Code 2 gives the message "CUDA error: [CUDA_ERROR_OUT_OF_MEMORY]"; the file and line are those
// of the checked call, handed on to the base class.
CUException::CUException(const std::string& resultName, const std::string& file, int line)
    : qb::Exception("CUDA error: [" + resultName + "]", file, line)
{
}

CUException::~CUException() = default;

void checkResult(CUresult result, const char* file, int line)
{
    if (result != CUDA_SUCCESS) throw CUException(resultName(result), file, line);
}

void fail(const std::string& text, const char* file, int line) { throw qb::Exception(text, file, line); }

// Meant for destructors and other noexcept paths, where a throw would end the process: a failure
// is only reported and the caller goes on releasing.
void logFailedRelease(CUresult result, const char* what, const char* file, int line) noexcept
{
    if (result != CUDA_SUCCESS) qb::logFailedRelease(resultName(result), what, file, line);
}

namespace {

// Searched from the front by code, so the order is free, but each code may stand here only once to
// be found.
const std::pair<int, const char*> kResultNames[] = {
    {0, "CUDA_SUCCESS"},
    {1, "CUDA_ERROR_INVALID_VALUE"},
    {2, "CUDA_ERROR_OUT_OF_MEMORY"},
    {3, "CUDA_ERROR_NOT_INITIALIZED"},
    {4, "CUDA_ERROR_DEINITIALIZED"},
    {5, "CUDA_ERROR_PROFILER_DISABLED"},
    {6, "CUDA_ERROR_PROFILER_NOT_INITIALIZED"},
    {7, "CUDA_ERROR_PROFILER_ALREADY_STARTED"},
    {8, "CUDA_ERROR_PROFILER_ALREADY_STOPPED"},
    {100, "CUDA_ERROR_NO_DEVICE"},
    {101, "CUDA_ERROR_INVALID_DEVICE"},
    {200, "CUDA_ERROR_INVALID_IMAGE"},
    {201, "CUDA_ERROR_INVALID_CONTEXT"},
    {202, "CUDA_ERROR_CONTEXT_ALREADY_CURRENT"},
    {205, "CUDA_ERROR_MAP_FAILED"},
    {206, "CUDA_ERROR_UNMAP_FAILED"},
    {207, "CUDA_ERROR_ARRAY_IS_MAPPED"},
    {208, "CUDA_ERROR_ALREADY_MAPPED"},
    {209, "CUDA_ERROR_NO_BINARY_FOR_GPU"},
    {210, "CUDA_ERROR_ALREADY_ACQUIRED"},
    {211, "CUDA_ERROR_NOT_MAPPED"},
    {212, "CUDA_ERROR_NOT_MAPPED_AS_ARRAY"},
    {213, "CUDA_ERROR_NOT_MAPPED_AS_POINTER"},
    {214, "CUDA_ERROR_ECC_UNCORRECTABLE"},
    {215, "CUDA_ERROR_UNSUPPORTED_LIMIT"},
    {216, "CUDA_ERROR_CONTEXT_ALREADY_IN_USE"},
    {300, "CUDA_ERROR_INVALID_SOURCE"},
    {301, "CUDA_ERROR_FILE_NOT_FOUND"},
    {302, "CUDA_ERROR_SHARED_OBJECT_SYMBOL_NOT_FOUND"},
    {303, "CUDA_ERROR_SHARED_OBJECT_INIT_FAILED"},
    {304, "CUDA_ERROR_OPERATING_SYSTEM"},
    {400, "CUDA_ERROR_INVALID_HANDLE"},
    {500, "CUDA_ERROR_NOT_FOUND"},
    {600, "CUDA_ERROR_NOT_READY"},
    {700, "CUDA_ERROR_ILLEGAL_ADDRESS"},
    {701, "CUDA_ERROR_LAUNCH_OUT_OF_RESOURCES"},
    {702, "CUDA_ERROR_LAUNCH_TIMEOUT"},
    {703, "CUDA_ERROR_LAUNCH_INCOMPATIBLE_TEXTURING"},
    {704, "CUDA_ERROR_PEER_ACCESS_ALREADY_ENABLED"},
    {705, "CUDA_ERROR_PEER_ACCESS_NOT_ENABLED"},
    {708, "CUDA_ERROR_PRIMARY_CONTEXT_ACTIVE"},
    {709, "CUDA_ERROR_CONTEXT_IS_DESTROYED"},
    {710, "CUDA_ERROR_ASSERT"},
    {711, "CUDA_ERROR_TOO_MANY_PEERS"},
    {712, "CUDA_ERROR_HOST_MEMORY_ALREADY_REGISTERED"},
    {713, "CUDA_ERROR_HOST_MEMORY_NOT_REGISTERED"},
    {716, "CUDA_ERROR_MISALIGNED_ADDRESS"},
    {719, "CUDA_ERROR_LAUNCH_FAILED"},
};

// Device capabilities from this one up read the modules built for it.
constexpr int kHighestModuleCapability = 53;

}  // namespace

// Never returns null: a code without a row, such as 999, falls through to the last return. The
// strings are literals, so the pointer stays valid.
const char* resultName(int result)
{
    for (const auto& [code, name] : kResultNames)
        if (code == result) return name;
    return "CUDA_ERROR_UNKNOWN";
}

// Joins the digits and caps the result: 5.2 gives "52", while 6.1 gives "61", which is above 53
// and becomes "53".
std::string capabilityText(const ApiVersion& capability)
{
    const std::string text = std::to_string(capability.major) + std::to_string(capability.minor);
    return std::stoi(text) > kHighestModuleCapability ? std::to_string(kHighestModuleCapability) : text;
}

std::string ptxFilePath(const std::string& name, const std::string& readPath, const ApiVersion& capability)
{
    // The read path is put in front unless it already occurs somewhere in the name, so full paths
    // pass through unchanged.
    const std::string path = name.find(readPath) == std::string::npos ? readPath + name : name;
    // only a "." of the file's own name counts: Linux data folders lie below ".local"
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // With "/home/u/.local/nbody" the last dot lies before the last slash, so nothing is cut;
    // "/data/nbody.cu" loses its ".cu" and, at capability 5.2, ends as
    // "/data/nbody_v75_m64_cc52.ptx".
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string base = hasDot ? path.substr(0, dot) : path;
    return base + "_v75_m64_cc" + capabilityText(capability) + ".ptx";
}

}  // namespace cu
}  // namespace qb
