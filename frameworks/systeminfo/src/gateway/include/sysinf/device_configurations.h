#pragma once

// The device configurations the user can run tests on: OpenCL devices (asked of the driver),
// CUDA devices and graphics API instances (from the model), each with the reason it cannot
// run tests, if any. The query and the rules are apart so that the rules work on given facts.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "clew/clew.h"
#include "cursors/configuration.h"
#include "sysinf/property_map.h"
#include "sysinf/system_info.h"
#include "tfw/api_definition.h"

namespace sysinf {

namespace configuration_status {
inline const std::string intelOnAmd = "STATUS_INTEL_ON_AMD";
inline const std::string openCl10 = "STATUS_OCL10";
inline const std::string openClOldDriver = "STATUS_OCL_OLDDRIVER";
inline const std::string cudaLower30 = "STATUS_CUDA_LOWER_30";
}  // namespace configuration_status

// What the OpenCL driver tells about one device; texts are cleaned of blank runs.
struct ClDeviceFacts {
    std::string name;
    std::string vendor;
    std::string version;
    cl_device_type type = 0;
    std::string kind;  // getClDeviceKind
};

// "CPU", "iGPU" (GPU with host-unified memory), "dGPU", "ACC" or empty.
std::string getClDeviceKind(cl_device_type type, bool hostUnifiedMemory);
std::string getClDeviceKind(cl_device_id device);

// Every device of every platform, in driver order; empty when no OpenCL library loads.
std::vector<ClDeviceFacts> queryClDevices();

// CPU devices are dropped unless allowed; an allowed CPU device is exempt from the
// vendor rule, whose vendor is the processor's maker.
std::vector<bsvc::Configuration> clConfigurations(const std::vector<ClDeviceFacts>& devices,
                                                  const tfw::ApiDefinition& graphicsApi, bool allowCpuDevices);

// One configuration per OpenGL ES, OpenGL, DirectX 11, DirectX 12, Vulkan and Metal instance.
std::vector<bsvc::Configuration> graphicsConfigurations(const SystemInfo& info);

// The first API of the first graphics configuration whose first API is GL or ES; a fresh
// GL record (version -1.-1, "no device") when there is none.
tfw::ApiDefinition computeGraphicsApi(const std::vector<bsvc::Configuration>& graphics);

std::vector<bsvc::Configuration> cudaConfigurations(const SystemInfo& info, const tfw::ApiDefinition& graphicsApi);

// Test id -> reason, from the keys "server/restriction_reason/<test id>[/...]".
std::map<std::string, std::string> restrictionReasons(const PropertyMap& map);

}  // namespace sysinf
