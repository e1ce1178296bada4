#pragma once

#include <cstdint>
#include <string>

#include "clew/clew.h"
#include "qb/image_format.h"

namespace qb {
namespace cl {

// The OpenCL side of the image formats.
class ImageFormats {
public:
    static cl_image_format makeFormat(cl_channel_order order, cl_channel_type type);
    // Every image format has one; any other value throws "[ImageFormats] Error: Unknown format.".
    static cl_image_format toCLFormat(ImageFormat formatCode);
    // Bytes per pixel of a one- or four-channel format with 8, 16 or 32-bit channels; every
    // other format throws "[ImageFormats] Error: Unknown format.".
    static std::uint64_t pixelSize(const cl_image_format& format);
    // The constant's name of a channel order or channel data type, else "Unknown".
    static std::string name(cl_uint value);
};

// The allocation alignment in bytes of a device of the context: the larger of
// CL_DEVICE_MEM_BASE_ADDR_ALIGN / 8 and 4096; 0 for an index outside the device list.
class Context;
std::uint64_t DeviceAlignment(const Context* context, std::int32_t deviceIndex);

}  // namespace cl
}  // namespace qb
