#pragma once

// The collection sequence over this machine's collectors, for SystemInfoGateway.

#include "sysinf/system_info.h"

namespace sysinf {

// In order: Direct3D adapters, the device collector, the platform step, OpenCL, CUDA,
// OpenGL. Catches nothing: an exception leaves the model with what earlier steps filled.
void collectMachineInfo(SystemInfo& info);

}  // namespace sysinf
