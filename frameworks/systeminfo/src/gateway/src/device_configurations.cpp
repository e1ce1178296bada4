/*
 * Builds the list of devices that tests can run on, from two sources: OpenCL devices come from the
 * driver through queryClDevices, the others from the collected model. Each OpenCL or CUDA
 * configuration carries two APIs, a graphics API passed in by the caller and then its own, so
 * computeGraphicsApi has to run on the graphics configurations first. A device that breaks an
 * OpenCL or CUDA rule stays in the list, disabled and with a status text as its error.
 */
#include "sysinf/device_configurations.h"

#include <cstring>

#include "compute_devices/compute_devices.h"
#include "sysinf/key_text.h"
#include "sysinf/system_info_keys.h"
#include "sysinf/value_text.h"

using bsvc::Configuration;

namespace sysinf {

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Changes only a to z, so the result does not depend on the process locale.
std::string upperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Size, then bytes, up to the first NUL; empty when the query fails.
std::string deviceText(cl_device_id device, cl_device_info parameter)
{
    // The first call asks only for the size, and the second fills a buffer of exactly that size.
    std::size_t size = 0;
    if (clew::clGetDeviceInfo(device, parameter, 0, nullptr, &size) != CL_SUCCESS || size == 0) return std::string();
    std::vector<char> bytes(size);
    if (clew::clGetDeviceInfo(device, parameter, size, bytes.data(), nullptr) != CL_SUCCESS) return std::string();
    // The length is bounded by the buffer, so a driver text without a closing NUL is not read past
    // its end.
    const std::string text(bytes.data(), strnlen(bytes.data(), bytes.size()));
    return collapseRuns(text, " ", kBlankSet);
}

// A failed query gives 0, a type without any bits, for which getClDeviceKind returns an empty
// kind.
cl_device_type deviceType(cl_device_id device)
{
    cl_device_type type = 0;
    if (clew::clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr) != CL_SUCCESS) return 0;
    return type;
}

// The rules in order; a later match replaces an earlier one.
std::string clStatus(const ClDeviceFacts& device, bool vendorRuleApplies)
{
    // Each match overwrites the status, so the order of the rules decides which reason is shown.
    // With the vendor rule on, a "GenuineIntel" device reporting "OpenCL 1.1" first gets
    // STATUS_INTEL_ON_AMD and ends with STATUS_OCL_OLDDRIVER. The vendor rule compares case
    // exactly, while the NVIDIA exemption ignores case.
    std::string status;
    if (vendorRuleApplies && contains(device.vendor, "GenuineIntel")) status = configuration_status::intelOnAmd;
    if (contains(device.version, "OpenCL 1.0")) status = configuration_status::openCl10;
    if (!contains(upperAscii(device.vendor), "NVIDIA") && contains(device.version, "OpenCL 1.1"))
        status = configuration_status::openClOldDriver;
    return status;
}

Configuration graphicsConfiguration(const std::string& name, const tfw::ApiDefinition& api,
                                    const std::vector<std::string>& features)
{
    Configuration configuration;
    configuration.setName(name);
    configuration.setType("GPU");
    configuration.setApis({api});
    configuration.setFeatures(features);
    return configuration;
}

// The version numbers come straight from the model, so no version text is parsed here.
tfw::ApiDefinition glApi(tfw::ApiDefinition::Type type, const GlInfo& gl)
{
    tfw::ApiDefinition api(type, gl.majorVersion, gl.minorVersion);
    api.setExtensions(gl.extensions);
    return api;
}

tfw::ApiDefinition directxApi(tfw::ApiDefinition::Type type, const DirectxDeviceInfo& adapter)
{
    tfw::ApiDefinition api(type, adapter.featureLevelMajor, adapter.featureLevelMinor);
    // The LUID after the semicolon keeps two adapters with the same name apart.
    api.setDevice(adapter.name + ";" + luidToString(adapter.luid));
    return api;
}

}  // namespace

// The type is a bit field, so the order of the tests matters: a device with both the CPU and the
// GPU bit counts as "CPU". The memory flag matters only once the GPU test is reached.
std::string getClDeviceKind(cl_device_type type, bool hostUnifiedMemory)
{
    if (type & CL_DEVICE_TYPE_CPU) return "CPU";
    if (type & CL_DEVICE_TYPE_GPU) return hostUnifiedMemory ? "iGPU" : "dGPU";
    if (type & CL_DEVICE_TYPE_ACCELERATOR) return "ACC";
    return std::string();
}

std::string getClDeviceKind(cl_device_id device)
{
    const cl_device_type type = deviceType(device);
    cl_bool unified = CL_FALSE;
    // Unified memory is asked for only when the answer can change the kind, which is a GPU without
    // the CPU bit. If that query fails the flag is reset, and the device is reported as "dGPU".
    if ((type & CL_DEVICE_TYPE_CPU) == 0 && (type & CL_DEVICE_TYPE_GPU) != 0
        && clew::clGetDeviceInfo(device, CL_DEVICE_HOST_UNIFIED_MEMORY, sizeof unified, &unified, nullptr)
               != CL_SUCCESS)
        unified = CL_FALSE;
    return getClDeviceKind(type, unified != CL_FALSE);
}

std::vector<ClDeviceFacts> queryClDevices()
{
    std::vector<ClDeviceFacts> result;
    // An already loaded library is not initialised again. A nonzero result of clewInit ends the
    // query with an empty list.
    if (!clewIsLoaded() && clewInit() != 0) return result;

    // The result of the counting call is not looked at; the count starts at 0, so a call that
    // fails without writing it looks like a machine without platforms.
    cl_uint platformCount = 0;
    clew::clGetPlatformIDs(0, nullptr, &platformCount);
    std::vector<cl_platform_id> platforms(platformCount);
    if (platformCount == 0 || clew::clGetPlatformIDs(platformCount, platforms.data(), nullptr) != CL_SUCCESS)
        return result;

    for (cl_platform_id platform : platforms) {
        // The count is declared inside the loop so that it starts at 0 for each platform. A
        // platform without devices, or whose device list cannot be read, is skipped and the
        // remaining ones are still asked.
        cl_uint deviceCount = 0;
        clew::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &deviceCount);
        if (deviceCount == 0) continue;
        std::vector<cl_device_id> devices(deviceCount);
        if (clew::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, deviceCount, devices.data(), nullptr) != CL_SUCCESS)
            continue;
        for (cl_device_id device : devices) {
            ClDeviceFacts facts;
            facts.name = deviceText(device, CL_DEVICE_NAME);
            facts.vendor = deviceText(device, CL_DEVICE_VENDOR);
            facts.version = deviceText(device, CL_DEVICE_VERSION);
            facts.type = deviceType(device);
            facts.kind = getClDeviceKind(device);
            result.push_back(facts);
        }
    }
    return result;
}

std::vector<Configuration> clConfigurations(const std::vector<ClDeviceFacts>& devices,
                                            const tfw::ApiDefinition& graphicsApi, bool allowCpuDevices)
{
    std::vector<Configuration> result;
    for (const ClDeviceFacts& device : devices) {
        // Used only to lift the vendor rule; whether the device is listed at all is decided by
        // countsAsComputeDevice.
        const bool isCpu = (device.type & CL_DEVICE_TYPE_CPU) != 0;
        if (!compute_devices::countsAsComputeDevice(device.type, allowCpuDevices)) continue;

        tfw::ApiDefinition clApi(tfw::ApiDefinition::CL, -1, -1);
        // The parser gets the whole driver text, the same one clStatus searches for "OpenCL 1.0"
        // and "OpenCL 1.1".
        clApi.parseVersion(device.version);
        const std::string status = clStatus(device, !isCpu);

        Configuration configuration;
        configuration.setName(device.vendor + ": " + device.name);
        configuration.setType(device.kind);
        configuration.setApis({graphicsApi, clApi});
        configuration.setFeatures({"single_context"});
        // A device is enabled exactly when no rule matched, so an error text and a disabled state
        // go together.
        configuration.setEnabled(status.empty());
        configuration.setError(status);
        result.push_back(configuration);
    }
    return result;
}

std::vector<Configuration> graphicsConfigurations(const SystemInfo& info)
{
    // Built once and given to every graphics configuration, since having a battery is a property
    // of the machine and not of one adapter.
    std::vector<std::string> features;
    if (!info.battery.empty()) features.push_back("battery");

    std::vector<Configuration> result;
    // OpenGL ES is added before OpenGL. As computeGraphicsApi takes the first match, ES is the one
    // paired with OpenCL and CUDA when the machine has both.
    if (info.hasGles)
        result.push_back(graphicsConfiguration(info.gles.renderer, glApi(tfw::ApiDefinition::ES, info.gles), features));
    if (info.hasGl)
        result.push_back(graphicsConfiguration(info.gl.renderer, glApi(tfw::ApiDefinition::GL, info.gl), features));
    if (info.hasDirectx) {
        for (const DirectxDeviceInfo& adapter : info.directx.dx11Devices)
            result.push_back(
                graphicsConfiguration(adapter.name, directxApi(tfw::ApiDefinition::DX, adapter), features));
    }
    if (info.hasDirectx12) {
        for (const DirectxDeviceInfo& adapter : info.directx.dx12Devices)
            result.push_back(
                graphicsConfiguration(adapter.name, directxApi(tfw::ApiDefinition::DX12, adapter), features));
    }
    // The flag decides, not the list: with hasVulkan cleared, devices still held in the model
    // yield no configurations.
    if (info.hasVulkan) {
        for (const VulkanDeviceInfo& device : info.vulkan.devices) {
            tfw::ApiDefinition api(tfw::ApiDefinition::VULKAN, device.apiMajor, device.apiMinor);
            api.setDevice(device.name);
            result.push_back(graphicsConfiguration(device.name, api, features));
        }
    }
    if (info.hasMetal) {
        for (const MetalDeviceInfo& device : info.metal.devices) {
            tfw::ApiDefinition api(tfw::ApiDefinition::METAL, -1, -1);
            // The version is this fixed text for every Metal device, not a value from the device
            // record.
            api.parseVersion("1.0");
            api.setDevice(device.DEVICE_NAME);
            result.push_back(graphicsConfiguration(device.DEVICE_NAME, api, features));
        }
    }
    return result;
}

tfw::ApiDefinition computeGraphicsApi(const std::vector<Configuration>& graphics)
{
    for (const Configuration& configuration : graphics) {
        // A configuration without APIs is passed over, because calling front() on an empty list is
        // undefined.
        if (configuration.apis().empty()) continue;
        const tfw::ApiDefinition& first = configuration.apis().front();
        if (first.type() == tfw::ApiDefinition::GL || first.type() == tfw::ApiDefinition::ES) return first;
    }
    return tfw::ApiDefinition(tfw::ApiDefinition::GL, -1, -1);
}

std::vector<Configuration> cudaConfigurations(const SystemInfo& info, const tfw::ApiDefinition& graphicsApi)
{
    std::vector<Configuration> result;
    if (!info.hasCuda) return result;
    for (const CudaDeviceInfo& device : info.cuda.devices) {
        tfw::ApiDefinition cudaApi(tfw::ApiDefinition::CUDA, -1, -1);
        // The two numbers are joined into a text for the parser, so ccMajor 2 and ccMinor 1 become
        // "2.1". That device is then disabled by the check below, while 3.0 passes it.
        cudaApi.parseVersion(std::to_string(device.ccMajor) + "." + std::to_string(device.ccMinor));

        Configuration configuration;
        configuration.setName(device.name);
        configuration.setType("GPU");
        configuration.setApis({graphicsApi, cudaApi});
        if (device.ccMajor < 3) {
            configuration.setEnabled(false);
            configuration.setError(configuration_status::cudaLower30);
        }
        result.push_back(configuration);
    }
    return result;
}

// Keys without a "/" after the prefix, or with an empty id, are skipped.
std::map<std::string, std::string> restrictionReasons(const PropertyMap& map)
{
    const std::string& prefix = keys::server::restrictionReason;
    std::map<std::string, std::string> reasons;
    for (PropertyIterator it = map.range(prefix); !it.atEnd(); it.next()) {
        const std::string& key = it.key();
        // The size is tested first, so the index that follows is within the key. The slash test
        // drops keys that merely start with the same letters, such as
        // "server/restriction_reasons/x".
        if (key.size() <= prefix.size() + 1 || key[prefix.size()] != '/') continue;
        const std::size_t start = prefix.size() + 1;
        const std::size_t end = key.find('/', start);
        // The id ends at the next slash or at the end of the key:
        // "server/restriction_reason/abc/de" and "server/restriction_reason/abc" both give "abc".
        const std::string testId = key.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (testId.empty()) continue;
        // When several keys share an id, the one visited last supplies the reason.
        reasons[testId] = it.property().text;
    }
    return reasons;
}

}  // namespace sysinf
