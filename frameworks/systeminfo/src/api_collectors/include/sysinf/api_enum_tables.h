#pragma once

// Name tables of the OpenCL and OpenGL values the driver information collectors store by
// name. Each ends with a nameless entry; where a value appears twice, the first name wins.

#include "enum_names/enum_names.h"

namespace sysinf {

extern const enum_names::EnumName clDeviceTypeNames[];    // CL_DEVICE_TYPE (single bits only)
extern const enum_names::EnumName clCacheTypeNames[];     // CL_DEVICE_GLOBAL_MEM_CACHE_TYPE
extern const enum_names::EnumName clLocalMemTypeNames[];  // CL_DEVICE_LOCAL_MEM_TYPE

extern const enum_names::EnumName glPixelTypeNames[];         // GL_IMPLEMENTATION_COLOR_READ_TYPE
extern const enum_names::EnumName glPixelFormatNames[];       // GL_IMPLEMENTATION_COLOR_READ_FORMAT
extern const enum_names::EnumName glBinaryFormatNames[];      // program and shader binary formats
extern const enum_names::EnumName glCompressedFormatNames[];  // GL_COMPRESSED_TEXTURE_FORMATS

}  // namespace sysinf
