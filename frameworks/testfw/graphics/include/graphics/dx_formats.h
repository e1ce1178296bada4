#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "graphics/graphics_context.h"

// The Direct3D 11 context's choices that do not need Direct3D: buffer formats, the version of
// a feature level and the adapter named by a device identifier. Values are the DXGI and
// Direct3D numbers.
namespace dx {

enum DxgiFormat : std::int32_t {
    kFormatUnknown = 0,
    kFormatR8G8B8A8Unorm = 28,
    kFormatD24UnormS8Uint = 45,
    kFormatD16Unorm = 55,
};

// The feature levels asked for, best first.
constexpr std::int32_t kFeatureLevels[] = {0xB100, 0xB000, 0xA100, 0xA000, 0x9300, 0x9200, 0x9100};

// Swap-chain colour format for the format's red, green and blue sizes.
DxgiFormat swapChainFormat(const GraphicsFormat& format);
// Depth-buffer format for the format's depth and stencil sizes.
DxgiFormat depthBufferFormat(const GraphicsFormat& format);
// Whether the views get a depth buffer at all.
inline bool hasDepthBuffer(const GraphicsFormat& format) { return format.depth > 0; }
// {major, minor} of a feature level; {0, 0} for any other value.
std::pair<std::int32_t, std::int32_t> featureLevelVersion(std::int32_t featureLevel);

// The adapter identifier of a device text "<description>;<LUID>": the text after the last ";".
// Nothing when there is no ";" or nothing after it: the default adapter is meant.
std::optional<std::string> adapterIdentifier(const std::string& deviceId);
// An adapter LUID as one unsigned 64-bit number in decimal (high part in the high 32 bits).
std::string luidText(std::uint32_t lowPart, std::int32_t highPart);

}  // namespace dx
