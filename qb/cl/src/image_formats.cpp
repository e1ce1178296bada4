/*
 * Translates between the library's image format codes and OpenCL's channel order and type pairs,
 * and works out pixel sizes, printable names and the memory alignment of a device. Context uses
 * the names for its lists of supported formats, and MappedBuffer uses the alignment for its host
 * allocations. Formats that cannot be translated or measured throw, while an unknown name gives
 * plain text.
 */
#include "qb/cl/image_formats.h"

#include <algorithm>

#include "qb/cl/base.h"
#include "qb/cl/context.h"

namespace qb {
namespace cl {

namespace {

// Being noreturn, it lets the functions below end in a call to it without returning a value.
[[noreturn]] void unknownFormat(const char* file, int line)
{
    throw qb::Exception("[ImageFormats] Error: Unknown format.", file, line);
}

}  // namespace

cl_image_format ImageFormats::makeFormat(cl_channel_order order, cl_channel_type type)
{
    cl_image_format format;
    format.image_channel_order = order;
    format.image_channel_data_type = type;
    return format;
}

cl_image_format ImageFormats::toCLFormat(ImageFormat formatCode)
{
    switch (formatCode) {
    case ImageFormat::RGBA32F: return makeFormat(CL_RGBA, CL_FLOAT);
    case ImageFormat::R32F: return makeFormat(CL_R, CL_FLOAT);
    case ImageFormat::RGBA8: return makeFormat(CL_RGBA, CL_UNORM_INT8);
    case ImageFormat::R8: return makeFormat(CL_R, CL_UNORM_INT8);
    case ImageFormat::RGBA8I: return makeFormat(CL_RGBA, CL_SIGNED_INT8);
    case ImageFormat::R8I: return makeFormat(CL_R, CL_SIGNED_INT8);
    case ImageFormat::RGBA8UI: return makeFormat(CL_RGBA, CL_UNSIGNED_INT8);
    case ImageFormat::R8UI: return makeFormat(CL_R, CL_UNSIGNED_INT8);
    case ImageFormat::RGBA32UI: return makeFormat(CL_RGBA, CL_UNSIGNED_INT32);
    }
    // Reached when an integer cast to ImageFormat matches none of its enumerators.
    unknownFormat(__FILE__, __LINE__);
}

// Bytes per pixel, as channel size times channel count: CL_RGBA with CL_FLOAT gives 4 * 4 = 16,
// CL_R with CL_HALF_FLOAT gives 2.
std::uint64_t ImageFormats::pixelSize(const cl_image_format& format)
{
    std::uint64_t channelSize = 0;
    switch (format.image_channel_data_type) {
    case CL_SNORM_INT8:
    case CL_UNORM_INT8:
    case CL_SIGNED_INT8:
    case CL_UNSIGNED_INT8: channelSize = 1; break;
    case CL_SNORM_INT16:
    case CL_UNORM_INT16:
    case CL_SIGNED_INT16:
    case CL_UNSIGNED_INT16:
    case CL_HALF_FLOAT: channelSize = 2; break;
    case CL_SIGNED_INT32:
    case CL_UNSIGNED_INT32:
    case CL_FLOAT: channelSize = 4; break;
    // Packed types such as CL_UNORM_SHORT_565 end here, because they have no size per channel.
    default: unknownFormat(__FILE__, __LINE__);
    }
    switch (format.image_channel_order) {
    case CL_R:
    case CL_A:
    case CL_INTENSITY:
    case CL_LUMINANCE: return channelSize;
    case CL_RGBA:
    case CL_BGRA:
    case CL_ARGB: return channelSize * 4;
    default: unknownFormat(__FILE__, __LINE__);
    }
}

// Takes channel orders and channel types alike; their values do not overlap, so one switch serves
// both.
std::string ImageFormats::name(cl_uint value)
{
// The # operator turns the argument into text before it is expanded, so the result is "CL_R" and
// not its number.
#define QB_CL_NAME(constant) \
    case constant: return #constant;
    switch (value) {
        QB_CL_NAME(CL_R)
        QB_CL_NAME(CL_A)
        QB_CL_NAME(CL_RG)
        QB_CL_NAME(CL_RA)
        QB_CL_NAME(CL_RGB)
        QB_CL_NAME(CL_RGBA)
        QB_CL_NAME(CL_BGRA)
        QB_CL_NAME(CL_ARGB)
        QB_CL_NAME(CL_INTENSITY)
        QB_CL_NAME(CL_LUMINANCE)
        QB_CL_NAME(CL_Rx)
        QB_CL_NAME(CL_RGx)
        QB_CL_NAME(CL_RGBx)
        QB_CL_NAME(CL_SNORM_INT8)
        QB_CL_NAME(CL_SNORM_INT16)
        QB_CL_NAME(CL_UNORM_INT8)
        QB_CL_NAME(CL_UNORM_INT16)
        QB_CL_NAME(CL_UNORM_SHORT_565)
        QB_CL_NAME(CL_UNORM_SHORT_555)
        QB_CL_NAME(CL_UNORM_INT_101010)
        QB_CL_NAME(CL_SIGNED_INT8)
        QB_CL_NAME(CL_SIGNED_INT16)
        QB_CL_NAME(CL_SIGNED_INT32)
        QB_CL_NAME(CL_UNSIGNED_INT8)
        QB_CL_NAME(CL_UNSIGNED_INT16)
        QB_CL_NAME(CL_UNSIGNED_INT32)
        QB_CL_NAME(CL_HALF_FLOAT)
        QB_CL_NAME(CL_FLOAT)
    default: return "Unknown";
    }
#undef QB_CL_NAME
}

// Alignment in bytes for host memory used with the device, or 0 when the index is out of range.
std::uint64_t DeviceAlignment(const Context* context, std::int32_t deviceIndex)
{
    if (deviceIndex < 0 || static_cast<std::uint32_t>(deviceIndex) >= context->deviceCount()) return 0;
    const std::uint64_t bits = getDeviceInfoUInt(context->device(static_cast<std::uint32_t>(deviceIndex)),
                                                 CL_DEVICE_MEM_BASE_ADDR_ALIGN);
    // OpenCL reports this value in bits. 1024 bits are 128 bytes and are raised to 4096; 65536
    // bits give 8192.
    return std::max<std::uint64_t>(bits / 8, 4096);
}

}  // namespace cl
}  // namespace qb
