#include "sysinf/machine_collection.h"

#include <future>

#include "sysinf/cl_info_collector.h"
#include "sysinf/cuda_info_collector.h"
#include "sysinf/directx_info_collector.h"
#include "sysinf/gl_info_collector.h"
#include "sysinf/linux_device_info_collector.h"

namespace sysinf {

void collectMachineInfo(SystemInfo& info)
{
    // The OpenGL probe reads nothing the other steps find: it runs beside them, into its own
    // fields, which join the model after the last of them.
    std::future<SystemInfo> glProbe = std::async(std::launch::async, [hasGl = info.hasGl] {
        SystemInfo probe;
        probe.hasGl = hasGl;
        collectGlInfo(probe);
        return probe;
    });
    LinuxDeviceInfoCollector collector;
    collectDirectxInfo(info);
    collector.collect(info);
    collectPlatformInfo(info);
    collectClInfo(info);
    collectCudaInfo(info);
    SystemInfo probe = glProbe.get();
    info.gl = std::move(probe.gl);
    info.hasGl = probe.hasGl;
}

}  // namespace sysinf
