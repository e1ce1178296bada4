#include "sysinf/machine_collection.h"

#include "sysinf/cl_info_collector.h"
#include "sysinf/cuda_info_collector.h"
#include "sysinf/directx_info_collector.h"
#include "sysinf/gl_info_collector.h"
#include "sysinf/linux_device_info_collector.h"

namespace sysinf {

void collectMachineInfo(SystemInfo& info)
{
    LinuxDeviceInfoCollector collector;
    collectDirectxInfo(info);
    collector.collect(info);
    collectPlatformInfo(info);
    collectClInfo(info);
    collectCudaInfo(info);
    collectGlInfo(info);
}

}  // namespace sysinf
