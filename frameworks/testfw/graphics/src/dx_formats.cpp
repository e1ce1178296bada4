/*
 * Stateless conversions that turn a requested pixel format, a feature level number, a device id
 * string or a split adapter LUID into the values Direct3D code needs, with a default or empty
 * result where a lookup finds nothing.
 */
#include "graphics/dx_formats.h"

#include "lx/format.h"

namespace dx {

DxgiFormat swapChainFormat(const GraphicsFormat& format)
{
    struct Row {
        std::int32_t red, green, blue;
        DxgiFormat dxgi;
    };
    static const Row rows[] = {{8, 8, 8, kFormatR8G8B8A8Unorm}};
    for (const Row& row : rows) {
        if (row.red == format.red && row.green == format.green && row.blue == format.blue) return row.dxgi;
    }
    return kFormatR8G8B8A8Unorm;
}

DxgiFormat depthBufferFormat(const GraphicsFormat& format)
{
    struct Row {
        std::int32_t depth, stencil;
        DxgiFormat dxgi;
    };
    // Depth 24 without stencil also gets the D24S8 format, as does an unmatched pair such as 32/0.
    static const Row rows[] = {{16, 0, kFormatD16Unorm}, {24, 0, kFormatD24UnormS8Uint}};
    for (const Row& row : rows) {
        if (row.depth == format.depth && row.stencil == format.stencil) return row.dxgi;
    }
    return kFormatD24UnormS8Uint;
}

std::pair<std::int32_t, std::int32_t> featureLevelVersion(std::int32_t featureLevel)
{
    switch (featureLevel) {
    case 0xB100: return {11, 1};
    case 0xB000: return {11, 0};
    case 0xA100: return {10, 1};
    case 0xA000: return {10, 0};
    case 0x9300: return {9, 3};
    case 0x9200: return {9, 2};
    case 0x9100: return {9, 1};
    default: return {0, 0};
    }
}

// The identifier is what follows the last semicolon: "a;b;42" gives 42, while "42" and "a;" give
// nothing.
std::optional<std::string> adapterIdentifier(const std::string& deviceId)
{
    const std::size_t semicolon = deviceId.rfind(';');
    if (semicolon == std::string::npos || semicolon + 1 == deviceId.size()) return std::nullopt;
    return deviceId.substr(semicolon + 1);
}

std::string luidText(std::uint32_t lowPart, std::int32_t highPart)
{
    // High 1 and low 2 combine to 0x100000002.
    const std::uint64_t value = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(highPart)) << 32) | lowPart;
    return lx::format::u64(value);
}

}  // namespace dx
