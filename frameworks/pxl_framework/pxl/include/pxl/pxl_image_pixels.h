#pragma once

#include <cstdint>

#include "pxl/pxl_math.h"

namespace PXL {

// One pixel of a plain format as 0xRRGGBBAA; 0 for a format it cannot read.
std::uint32_t ReadPixel(const unsigned char* pixel, std::int32_t format);
// Writes `value` in `format`: the bytes written, or -1 (nothing written) for a format it
// cannot write (RGB565 and RGBA5551 among them).
int WritePixel(std::uint32_t value, unsigned char* pixel, std::int32_t format);
// width x height pixels, packed; false at the first pixel the target format cannot take.
bool ConvertPixels(std::int32_t sourceFormat, const unsigned char* source, std::int32_t targetFormat,
                   unsigned char* target, std::uint32_t width, std::uint32_t height);

// One 8-byte ETC1 block as 16 pixels R, G, B, A in row order (pixel x + 4 y).
void DecodeEtc1Block(const unsigned char block[8], unsigned char out[64]);
// Bytes of ETC1 data a width x height image needs (partial blocks count whole).
std::uint64_t Etc1DataSize(std::uint32_t width, std::uint32_t height);
// One ETC1 image (Etc1DataSize bytes, blocks row by row) into packed rows of 3, 4 or 2
// bytes per pixel; pixels of partial edge blocks past the image are dropped.
void DecodeEtc1ToRgb888(std::uint32_t width, std::uint32_t height, const unsigned char* etc1, unsigned char* out);
void DecodeEtc1ToRgba8888(std::uint32_t width, std::uint32_t height, const unsigned char* etc1, unsigned char* out);
void DecodeEtc1ToRgb565(std::uint32_t width, std::uint32_t height, const unsigned char* etc1, unsigned char* out);

std::uint16_t PackRgb565(unsigned char red, unsigned char green, unsigned char blue);
std::uint32_t PackRgb9e5(float red, float green, float blue);
Vector3D UnpackRgb9e5(std::uint32_t value);
// Radiance shared-exponent pixels.
Vector3D RgbeToVector(const unsigned char rgbe[4]);
void FloatToRgbe(unsigned char rgbe[4], float red, float green, float blue);

// Rows from a size x size block of 16-bit values stored in quad-tree order: the quarter at
// (x, y), then (x, y + h), (x + h, y), (x + h, y + h), down to single values.
void Untwiddle16(std::uint32_t x, std::uint32_t y, std::uint32_t size, std::uint32_t stride, std::uint16_t* grid,
                 const std::uint16_t*& cursor);

}  // namespace PXL
