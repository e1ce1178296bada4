#pragma once

// Name tables of the OpenCL and OpenGL values the driver information collectors store by
// name. Each ends with a nameless entry; where a value appears twice, the first name wins.

#include "sysinf/enum_names.h"

namespace sysinf {

extern const EnumName clDeviceTypeNames[];    // CL_DEVICE_TYPE (single bits only)
extern const EnumName clCacheTypeNames[];     // CL_DEVICE_GLOBAL_MEM_CACHE_TYPE
extern const EnumName clLocalMemTypeNames[];  // CL_DEVICE_LOCAL_MEM_TYPE

extern const EnumName glPixelTypeNames[];         // GL_IMPLEMENTATION_COLOR_READ_TYPE
extern const EnumName glPixelFormatNames[];       // GL_IMPLEMENTATION_COLOR_READ_FORMAT
extern const EnumName glBinaryFormatNames[];      // program and shader binary formats
extern const EnumName glCompressedFormatNames[];  // GL_COMPRESSED_TEXTURE_FORMATS

}  // namespace sysinf
