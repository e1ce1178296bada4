#pragma once

#include "sysinf/system_info.h"

namespace sysinf {

// Fills the "cl" section with every platform and device the OpenCL driver lists, through
// the clew loader. hasCl is set only when the driver could list its platforms; a platform
// whose texts cannot be read is left out with a warning.
void collectClInfo(SystemInfo& info);

}  // namespace sysinf
