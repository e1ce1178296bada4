#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pxl/pxl_image.h"

namespace qb {

// Appends the top level of an 8-bit image as width x height red, green, blue triplets, row
// after row: RGB as stored, BGR swapped, RGBA without alpha, grey (with or without alpha)
// repeated in the three channels. Returns "" or, appending nothing, why the image cannot be
// packed (another format, or fewer pixel bytes than its size needs).
std::string appendRgbTexels(const PXL::Image& image, std::vector<std::uint8_t>& texels);

}  // namespace qb
