/*
 * Decides whether an OpenCL device counts by combining its type bits with an environment setting
 * read afresh on each call.
 */
#include "compute_devices/compute_devices.h"

#include <cstdlib>
#include <cstring>

namespace compute_devices {

bool cpuDevicesAllowed()
{
    const char* value = std::getenv(kAllowCpuDevicesVariable);
    return value && std::strcmp(value, "1") == 0;
}

bool countsAsComputeDevice(cl_device_type type, bool allowCpuDevices)
{
    return (type & CL_DEVICE_TYPE_CPU) == 0 || allowCpuDevices;
}

bool countsAsComputeDevice(cl_device_id device)
{
    cl_device_type type = 0;
    // Zero has no CPU bit, so such a device counts whatever the setting.
    if (clew::clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr) != CL_SUCCESS)
        type = 0;
    return countsAsComputeDevice(type, cpuDevicesAllowed());
}

}  // namespace compute_devices
