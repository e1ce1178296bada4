#pragma once

// The base of the OpenCL support library: the library's exception and status check, error
// names, OpenCL versions, device classes, typed info queries, source and binary files, and
// host vector values. Every OpenCL call goes through the clew entry table; nothing here
// loads the OpenCL library.

#include <cstdint>
#include <string>
#include <vector>

#include "clew/clew.h"
#include "qb/exception.h"

namespace qb {
namespace cl {

class Context;
class Program;

// An OpenCL call failed: "OpenCL error: [<status name>]", then the detail when given (it
// starts on a line of its own), then the call site.
class CLException : public qb::Exception {
public:
    CLException(const std::string& errorName, const std::string& file, int line);
    CLException(const std::string& errorName, const std::string& detail, const std::string& file, int line);
    ~CLException() override;
};

// Returns for status 0; otherwise throws CLException with clErrorName(status).
void checkError(const cl_int& status, const char* file, int line);
// Keeps the first failing status of a sequence of calls: status stays the first failure
// (OpenCL codes are negative numbers, never flags to combine).
inline void keepFirstError(cl_int& status, cl_int next)
{
    if (status == CL_SUCCESS) status = next;
}

// For destructors, which never throw: a non-zero status of a release call is logged as a
// warning ("<what> failed: [<name>] file: <file>, line: <line>") and otherwise ignored.
void logFailedRelease(cl_int status, const char* what, const char* file, int line) noexcept;

// The symbolic name of an OpenCL 1.1 status code; "CL_UNKNOWN_ERROR" for every other value.
const char* clErrorName(cl_int status);

// OpenCL versions as (major, minor, 0); (0, 0, 0) when the text names none of 1.0 to 2.1.
struct CLVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t third = 0;
};
CLVersion parseCLVersion(const std::string& text);
bool clVersionAtLeast(const CLVersion& version, std::int32_t major, std::int32_t minor, std::int32_t third);

// Device type bits of CL_DEVICE_TYPE.
bool isCPUDevice(cl_device_id device);
bool isGPUDevice(cl_device_id device);
bool isAcceleratorDevice(cl_device_id device);
// "CPU", "iGPU" (a GPU with host-unified memory), "dGPU", "ACC" or "".
std::string deviceClassName(cl_device_id device);

// Typed info queries; every status is checked. Device and platform texts are
// whitespace-reduced, kernel texts are as the driver returns them (up to the first NUL).
std::string getDeviceInfoString(cl_device_id device, cl_device_info param);
std::uint64_t getDeviceInfoULong(cl_device_id device, cl_device_info param);
std::uint32_t getDeviceInfoUInt(cl_device_id device, cl_device_info param);
bool getDeviceInfoBool(cl_device_id device, cl_device_info param);
std::size_t getDeviceInfoSize(cl_device_id device, cl_device_info param);
std::vector<std::size_t> getDeviceInfoSizeArray(cl_device_id device, cl_device_info param);
std::string getPlatformInfoString(cl_platform_id platform, cl_platform_info param);
std::string getKernelInfoString(cl_kernel kernel, cl_kernel_info param);
std::uint32_t getKernelInfoUInt(cl_kernel kernel, cl_kernel_info param);
std::string getKernelWorkGroupInfoString(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info param);
std::size_t getKernelWorkGroupInfoSize(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info param);
std::uint64_t getKernelWorkGroupInfoULong(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info param);
std::vector<std::size_t> getKernelWorkGroupInfoSizeArray(cl_kernel kernel, cl_device_id device,
                                                         cl_kernel_work_group_info param);

// Trims the set's characters from both ends and replaces every inner run of them by fill.
std::string reduceWhitespace(const std::string& text, const std::string& fill = " ",
                             const std::string& set = " \t\r\n");

// The whole contents of each file, in argument order (paths as given). A file that cannot
// be opened throws qb::Exception "Error opening file".
std::vector<std::string> loadFiles(int count, const char* first, ...);

// A new built program (owned by the caller, not cached in the context) from the files
// folder + name that exist; none readable throws "Can't find opencl source/binary files".
Program* loadProgramSources(Context* context, const std::string& folder, const std::vector<std::string>& names,
                            const std::string& options);

using Binary = std::vector<unsigned char>;
// The first binary, byte for byte. An empty list, a file that cannot be opened or a failed
// write throws qb::Exception "[cl::saveBinary] Cannot write file: <path>".
void saveBinary(const std::vector<Binary>& binaries, const std::string& path);
// Each text followed by a line end; failures throw "[cl::saveSources] Cannot write file: <path>".
void saveSources(const std::vector<std::string>& texts, const std::string& path);

// Host vector values laid out like cl_float2, cl_float4, cl_int4.
using Float2 = cl_float2;
using Float4 = cl_float4;
using Int4 = cl_int4;
Float2 makeFloat2(float x, float y);
Float4 makeFloat4(float x, float y, float z, float w);
Int4 makeInt4(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t w);
float dot3(const Float4& a, const Float4& b);
// Each of the first three components differs by less than 1e-5.
bool equal3(const Float4& a, const Float4& b);

}  // namespace cl
}  // namespace qb

// Componentwise over all four components.
qb::cl::Float4 operator*(const qb::cl::Float4& v, float s);
qb::cl::Float4 operator+(const qb::cl::Float4& v, float s);
qb::cl::Float4 operator-(const qb::cl::Float4& v, float s);
qb::cl::Float4 operator*(const qb::cl::Float4& a, const qb::cl::Float4& b);
qb::cl::Float4 operator+(const qb::cl::Float4& a, const qb::cl::Float4& b);
qb::cl::Float4 operator-(const qb::cl::Float4& a, const qb::cl::Float4& b);
qb::cl::Float4& operator+=(qb::cl::Float4& a, const qb::cl::Float4& b);
qb::cl::Float4& operator-=(qb::cl::Float4& a, const qb::cl::Float4& b);

// Checks an OpenCL status with the call site.
#define QB_CL_CHECK(status) ::qb::cl::checkError((status), __FILE__, __LINE__)
// Logs a failed release with the call site (destructors).
#define QB_CL_RELEASE(call) ::qb::cl::logFailedRelease((call), #call, __FILE__, __LINE__)
