#pragma once

// Which OpenCL devices count as compute devices: the one rule that the program's device
// configurations and the plug-ins' device choice share, so that both number devices alike.

#include "clew/clew.h"

namespace compute_devices {

// Setting this environment variable to "1" keeps OpenCL CPU devices.
inline constexpr const char* kAllowCpuDevicesVariable = "CALCUVIA_ALLOW_CPU_DEVICES";

bool cpuDevicesAllowed();

// A device with the CPU bit counts only when CPU devices are allowed; every other one counts.
bool countsAsComputeDevice(cl_device_type type, bool allowCpuDevices);

// The rule for a device of the loaded OpenCL library (clewInit done), with the environment's
// setting. A device whose type cannot be read is taken as not a CPU.
bool countsAsComputeDevice(cl_device_id device);

}  // namespace compute_devices
