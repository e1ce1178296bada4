#include "qb/cl/base.h"

#include <cmath>
#include <cstdarg>
#include <fstream>
#include <functional>

#include "lx/log.h"
#include "qb/cl/program.h"
#include "qb/resources.h"

namespace qb {
namespace cl {

CLException::CLException(const std::string& errorName, const std::string& file, int line)
    : qb::Exception("OpenCL error: [" + errorName + "]", file, line)
{
}

CLException::CLException(const std::string& errorName, const std::string& detail, const std::string& file,
                         int line)
    : qb::Exception("OpenCL error: [" + errorName + "]" + (detail.empty() ? "" : "\n" + detail), file, line)
{
}

CLException::~CLException() = default;

void checkError(const cl_int& status, const char* file, int line)
{
    if (status != CL_SUCCESS) throw CLException(clErrorName(status), file, line);
}

void logFailedRelease(cl_int status, const char* what, const char* file, int line) noexcept
{
    if (status != CL_SUCCESS) qb::logFailedRelease(clErrorName(status), what, file, line);
}

const char* clErrorName(cl_int status)
{
    // OpenCL 1.1: -1 to -14 and -30 to -64.
    static const char* const low[] = {"CL_DEVICE_NOT_FOUND",
                                      "CL_DEVICE_NOT_AVAILABLE",
                                      "CL_COMPILER_NOT_AVAILABLE",
                                      "CL_MEM_OBJECT_ALLOCATION_FAILURE",
                                      "CL_OUT_OF_RESOURCES",
                                      "CL_OUT_OF_HOST_MEMORY",
                                      "CL_PROFILING_INFO_NOT_AVAILABLE",
                                      "CL_MEM_COPY_OVERLAP",
                                      "CL_IMAGE_FORMAT_MISMATCH",
                                      "CL_IMAGE_FORMAT_NOT_SUPPORTED",
                                      "CL_BUILD_PROGRAM_FAILURE",
                                      "CL_MAP_FAILURE",
                                      "CL_MISALIGNED_SUB_BUFFER_OFFSET",
                                      "CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST"};
    static const char* const high[] = {"CL_INVALID_VALUE",
                                       "CL_INVALID_DEVICE_TYPE",
                                       "CL_INVALID_PLATFORM",
                                       "CL_INVALID_DEVICE",
                                       "CL_INVALID_CONTEXT",
                                       "CL_INVALID_QUEUE_PROPERTIES",
                                       "CL_INVALID_COMMAND_QUEUE",
                                       "CL_INVALID_HOST_PTR",
                                       "CL_INVALID_MEM_OBJECT",
                                       "CL_INVALID_IMAGE_FORMAT_DESCRIPTOR",
                                       "CL_INVALID_IMAGE_SIZE",
                                       "CL_INVALID_SAMPLER",
                                       "CL_INVALID_BINARY",
                                       "CL_INVALID_BUILD_OPTIONS",
                                       "CL_INVALID_PROGRAM",
                                       "CL_INVALID_PROGRAM_EXECUTABLE",
                                       "CL_INVALID_KERNEL_NAME",
                                       "CL_INVALID_KERNEL_DEFINITION",
                                       "CL_INVALID_KERNEL",
                                       "CL_INVALID_ARG_INDEX",
                                       "CL_INVALID_ARG_VALUE",
                                       "CL_INVALID_ARG_SIZE",
                                       "CL_INVALID_KERNEL_ARGS",
                                       "CL_INVALID_WORK_DIMENSION",
                                       "CL_INVALID_WORK_GROUP_SIZE",
                                       "CL_INVALID_WORK_ITEM_SIZE",
                                       "CL_INVALID_GLOBAL_OFFSET",
                                       "CL_INVALID_EVENT_WAIT_LIST",
                                       "CL_INVALID_EVENT",
                                       "CL_INVALID_OPERATION",
                                       "CL_INVALID_GL_OBJECT",
                                       "CL_INVALID_BUFFER_SIZE",
                                       "CL_INVALID_MIP_LEVEL",
                                       "CL_INVALID_GLOBAL_WORK_SIZE",
                                       "CL_INVALID_PROPERTY"};
    if (status <= -1 && status >= -14) return low[-1 - status];
    if (status <= -30 && status >= -64) return high[-30 - status];
    return "CL_UNKNOWN_ERROR";
}

CLVersion parseCLVersion(const std::string& text)
{
    struct Known {
        const char* text;
        std::int32_t major, minor;
    };
    static const Known known[] = {{"OpenCL 2.1", 2, 1},
                                  {"OpenCL 2.0", 2, 0},
                                  {"OpenCL 1.2", 1, 2},
                                  {"OpenCL 1.1", 1, 1},
                                  {"OpenCL 1.0", 1, 0}};
    for (const Known& k : known)
        if (text.find(k.text) != std::string::npos) return {k.major, k.minor, 0};
    return {};
}

bool clVersionAtLeast(const CLVersion& version, std::int32_t major, std::int32_t minor, std::int32_t third)
{
    if (version.major != major) return version.major > major;
    if (version.minor != minor) return version.minor > minor;
    return version.third >= third;
}

namespace {

bool hasTypeBit(cl_device_id device, cl_device_type bit)
{
    return (getDeviceInfoULong(device, CL_DEVICE_TYPE) & bit) != 0;
}

// Size query, then the value into a buffer of that size.
template <typename Query>
std::vector<char> queryBytes(Query query)
{
    std::size_t size = 0;
    cl_int status = query(0, nullptr, &size);
    QB_CL_CHECK(status);
    std::vector<char> bytes(size);
    status = query(size, bytes.data(), nullptr);
    QB_CL_CHECK(status);
    return bytes;
}

template <typename Query>
std::string queryText(Query query)
{
    const std::vector<char> bytes = queryBytes(query);
    std::string text(bytes.begin(), bytes.end());
    return text.substr(0, text.find('\0'));
}

template <typename Query>
std::vector<std::size_t> querySizes(Query query)
{
    const std::vector<char> bytes = queryBytes(query);
    std::vector<std::size_t> sizes(bytes.size() / sizeof(std::size_t));
    std::copy(bytes.begin(), bytes.begin() + sizes.size() * sizeof(std::size_t), reinterpret_cast<char*>(sizes.data()));
    return sizes;
}

template <typename T, typename Query>
T queryValue(Query query)
{
    T value{};
    cl_int status = query(sizeof value, &value, nullptr);
    QB_CL_CHECK(status);
    return value;
}

auto deviceQuery(cl_device_id device, cl_device_info param)
{
    return [=](std::size_t size, void* value, std::size_t* sizeOut) {
        return clew::clGetDeviceInfo(device, param, size, value, sizeOut);
    };
}

auto kernelQuery(cl_kernel kernel, cl_kernel_info param)
{
    return [=](std::size_t size, void* value, std::size_t* sizeOut) {
        return clew::clGetKernelInfo(kernel, param, size, value, sizeOut);
    };
}

auto workGroupQuery(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info param)
{
    return [=](std::size_t size, void* value, std::size_t* sizeOut) {
        return clew::clGetKernelWorkGroupInfo(kernel, device, param, size, value, sizeOut);
    };
}

}  // namespace

bool isCPUDevice(cl_device_id device) { return hasTypeBit(device, CL_DEVICE_TYPE_CPU); }
bool isGPUDevice(cl_device_id device) { return hasTypeBit(device, CL_DEVICE_TYPE_GPU); }
bool isAcceleratorDevice(cl_device_id device) { return hasTypeBit(device, CL_DEVICE_TYPE_ACCELERATOR); }

std::string deviceClassName(cl_device_id device)
{
    if (isCPUDevice(device)) return "CPU";
    if (isGPUDevice(device)) return getDeviceInfoBool(device, CL_DEVICE_HOST_UNIFIED_MEMORY) ? "iGPU" : "dGPU";
    if (isAcceleratorDevice(device)) return "ACC";
    return "";
}

std::string getDeviceInfoString(cl_device_id device, cl_device_info param)
{
    return reduceWhitespace(queryText(deviceQuery(device, param)));
}
std::uint64_t getDeviceInfoULong(cl_device_id device, cl_device_info param)
{
    return queryValue<std::uint64_t>(deviceQuery(device, param));
}
std::uint32_t getDeviceInfoUInt(cl_device_id device, cl_device_info param)
{
    return queryValue<std::uint32_t>(deviceQuery(device, param));
}
bool getDeviceInfoBool(cl_device_id device, cl_device_info param)
{
    return queryValue<cl_bool>(deviceQuery(device, param)) != 0;
}
std::size_t getDeviceInfoSize(cl_device_id device, cl_device_info param)
{
    return queryValue<std::size_t>(deviceQuery(device, param));
}
std::vector<std::size_t> getDeviceInfoSizeArray(cl_device_id device, cl_device_info param)
{
    return querySizes(deviceQuery(device, param));
}
std::string getPlatformInfoString(cl_platform_id platform, cl_platform_info param)
{
    return reduceWhitespace(queryText([=](std::size_t size, void* value, std::size_t* sizeOut) {
        return clew::clGetPlatformInfo(platform, param, size, value, sizeOut);
    }));
}
std::string getKernelInfoString(cl_kernel kernel, cl_kernel_info param)
{
    return queryText(kernelQuery(kernel, param));
}
std::uint32_t getKernelInfoUInt(cl_kernel kernel, cl_kernel_info param)
{
    return queryValue<std::uint32_t>(kernelQuery(kernel, param));
}
std::string getKernelWorkGroupInfoString(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info param)
{
    return queryText(workGroupQuery(kernel, device, param));
}
std::size_t getKernelWorkGroupInfoSize(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info param)
{
    return queryValue<std::size_t>(workGroupQuery(kernel, device, param));
}
std::uint64_t getKernelWorkGroupInfoULong(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info param)
{
    return queryValue<std::uint64_t>(workGroupQuery(kernel, device, param));
}
std::vector<std::size_t> getKernelWorkGroupInfoSizeArray(cl_kernel kernel, cl_device_id device,
                                                         cl_kernel_work_group_info param)
{
    return querySizes(workGroupQuery(kernel, device, param));
}

std::string reduceWhitespace(const std::string& text, const std::string& fill, const std::string& set)
{
    const std::size_t begin = text.find_first_not_of(set);
    if (begin == std::string::npos) return "";
    std::string out = text.substr(begin, text.find_last_not_of(set) - begin + 1);
    for (std::size_t at = out.find_first_of(set); at != std::string::npos; at = out.find_first_of(set, at)) {
        const std::size_t end = out.find_first_not_of(set, at);
        out.replace(at, end - at, fill);
        at += fill.size();
    }
    return out;
}

namespace {

// The file's whole contents, or false when it cannot be opened (the opener logs that).
bool readWhole(const std::string& path, std::string& text)
{
    std::uint64_t size = 0;
    InputStream stream = Resources::openStreamWithSize(path, size, true);
    if (!stream) return false;
    text.assign(size, '\0');
    stream->read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<std::size_t>(stream->gcount()));
    return true;
}

void writeOrThrow(const std::string& path, std::ios::openmode mode, const char* who,
                  const std::function<void(std::ofstream&)>& write)
{
    std::ofstream out(path, mode | std::ios::out | std::ios::trunc);
    if (out.is_open()) {
        write(out);
        out.close();
    }
    if (out.fail()) throw qb::Exception(std::string(who) + " Cannot write file: " + path, __FILE__, __LINE__);
}

}  // namespace

std::vector<std::string> loadFiles(int count, const char* first, ...)
{
    std::vector<const char*> names{first};
    va_list rest;
    va_start(rest, first);
    for (int i = 1; i < count; ++i) names.push_back(va_arg(rest, const char*));
    va_end(rest);

    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        std::string text;
        if (!readWhole(names[static_cast<std::size_t>(i)], text))
            throw qb::Exception("Error opening file", __FILE__, __LINE__);
        texts.push_back(std::move(text));
    }
    return texts;
}

Program* loadProgramSources(Context* context, const std::string& folder, const std::vector<std::string>& names,
                            const std::string& options)
{
    std::vector<std::string> texts;
    for (const std::string& name : names) {
        std::string text;
        if (readWhole(folder + name, text)) texts.push_back(std::move(text));
    }
    if (texts.empty()) throw qb::Exception("Can't find opencl source/binary files", __FILE__, __LINE__);
    return new Program(context, texts, options);
}

void saveBinary(const std::vector<Binary>& binaries, const std::string& path)
{
    if (binaries.empty()) throw qb::Exception("[cl::saveBinary] Cannot write file: " + path, __FILE__, __LINE__);
    writeOrThrow(path, std::ios::binary, "[cl::saveBinary]", [&](std::ofstream& out) {
        out.write(reinterpret_cast<const char*>(binaries.front().data()),
                  static_cast<std::streamsize>(binaries.front().size()));
    });
}

void saveSources(const std::vector<std::string>& texts, const std::string& path)
{
    writeOrThrow(path, std::ios::openmode{}, "[cl::saveSources]", [&](std::ofstream& out) {
        for (const std::string& text : texts) out << text << '\n';
    });
}

Float2 makeFloat2(float x, float y)
{
    Float2 v;
    v.s[0] = x;
    v.s[1] = y;
    return v;
}

Float4 makeFloat4(float x, float y, float z, float w)
{
    Float4 v;
    v.s[0] = x;
    v.s[1] = y;
    v.s[2] = z;
    v.s[3] = w;
    return v;
}

Int4 makeInt4(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t w)
{
    Int4 v;
    v.s[0] = x;
    v.s[1] = y;
    v.s[2] = z;
    v.s[3] = w;
    return v;
}

float dot3(const Float4& a, const Float4& b) { return a.s[0] * b.s[0] + a.s[1] * b.s[1] + a.s[2] * b.s[2]; }

bool equal3(const Float4& a, const Float4& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a.s[i] - b.s[i]) < 1e-5f)) return false;
    return true;
}

}  // namespace cl
}  // namespace qb

namespace {

using qb::cl::Float4;

template <typename Op>
Float4 each(const Float4& a, const Float4& b, Op op)
{
    return qb::cl::makeFloat4(op(a.s[0], b.s[0]), op(a.s[1], b.s[1]), op(a.s[2], b.s[2]), op(a.s[3], b.s[3]));
}

Float4 splat(float s) { return qb::cl::makeFloat4(s, s, s, s); }

}  // namespace

Float4 operator*(const Float4& v, float s) { return v * splat(s); }
Float4 operator+(const Float4& v, float s) { return v + splat(s); }
Float4 operator-(const Float4& v, float s) { return v - splat(s); }
Float4 operator*(const Float4& a, const Float4& b) { return each(a, b, [](float x, float y) { return x * y; }); }
Float4 operator+(const Float4& a, const Float4& b) { return each(a, b, [](float x, float y) { return x + y; }); }
Float4 operator-(const Float4& a, const Float4& b) { return each(a, b, [](float x, float y) { return x - y; }); }
Float4& operator+=(Float4& a, const Float4& b) { return a = a + b; }
Float4& operator-=(Float4& a, const Float4& b) { return a = a - b; }
