#pragma once

#include "sysinf/system_info.h"

namespace sysinf {

// Fills the "cuda" section with the driver version and each device's name, compute
// capability and attributes, through the cudaw loader (loaded here unless it already is).
void collectCudaInfo(SystemInfo& info);

}  // namespace sysinf
