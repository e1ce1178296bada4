/*
 * Decodes ETC1 images into RGB888, RGBA8888 or RGB565. One walker visits the 8-byte blocks row by
 * row, has DecodeEtc1Block expand each into 16 RGBA pixels in a scratch buffer, and hands those
 * lying inside the image to a callback that writes the target format. The three converters differ
 * only in that callback. Callers must supply Etc1DataSize bytes of input and room for width *
 * height output pixels.
 */
#include <algorithm>
#include <cstring>

#include "pxl/pxl_image_pixels.h"

namespace PXL {

namespace {

// The intensity modifiers of each codeword, ascending.
constexpr int kModifiers[8][4] = {{-8, -2, 2, 8},       {-17, -5, 5, 17},     {-29, -9, 9, 29},
                                  {-42, -13, 13, 42},   {-60, -18, 18, 60},   {-80, -24, 24, 80},
                                  {-106, -33, 33, 106}, {-183, -47, 47, 183}};
// Pixel index (most significant bit, least significant bit) to the entry above.
constexpr int kIndexToEntry[4] = {2, 3, 1, 0};

// Needed because a base colour plus its modifier can run from -183 to 438.
unsigned char clampChannel(int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); }

// A 5-bit value widened to 8 bits; a differential colour out of range wraps as the
// 8-bit result of the same formula.
int expand5(int v) { return (v * 8) | (v >> 2); }

// Decodes every block of the image and hands each image pixel (x, y, R, G, B) to `store`.
template <typename Store>
void decodeImage(std::uint32_t width, std::uint32_t height, const unsigned char* etc1, const Store& store)
{
    const std::uint32_t blocksPerRow = (width + 3) / 4;
    unsigned char block[64];
    for (std::uint32_t y0 = 0; y0 < height; y0 += 4) {
        for (std::uint32_t x0 = 0; x0 < width; x0 += 4) {
            // Blocks are numbered along rows: at width 10 there are 3 per row, so the one at pixel
            // (4, 4) is number 4 and starts at byte 32.
            DecodeEtc1Block(etc1 + (std::uint64_t{y0 / 4} * blocksPerRow + x0 / 4) * 8, block);
            // Edge blocks are stored whole, but only their pixels inside the image are passed on:
            // at width 10 the third block gives 2 columns.
            for (std::uint32_t y = 0; y < 4 && y0 + y < height; ++y)
                for (std::uint32_t x = 0; x < 4 && x0 + x < width; ++x) {
                    const unsigned char* p = block + 4 * (x + 4 * y);
                    store(std::uint64_t{y0 + y} * width + x0 + x, p);
                }
        }
    }
}

}  // namespace

void DecodeEtc1Block(const unsigned char b[8], unsigned char out[64])
{
    // For a control byte of 0xA9 the codewords are 5 and 2, differential is off and flip is on.
    const int codeword1 = b[3] >> 5, codeword2 = (b[3] >> 2) & 7;
    const bool differential = (b[3] & 2) != 0, flip = (b[3] & 1) != 0;
    int base1[3], base2[3];
    for (int c = 0; c < 3; ++c) {
        if (!differential) {
            // Multiplying by 17 repeats the 4-bit value in both halves of the byte: 0xA becomes
            // 0xAA.
            base1[c] = (b[c] >> 4) * 17;
            base2[c] = (b[c] & 0x0F) * 17;
        } else {
            const int v = b[c] >> 3;
            // The low three bits are a signed step from -4 to 3. A byte of 0x86 holds 16 and -2,
            // so the two bases come from 16 and 14 and widen to 132 and 115.
            const int d = (b[c] & 7) >= 4 ? (b[c] & 7) - 8 : (b[c] & 7);
            base1[c] = expand5(v) & 0xFF;
            base2[c] = expand5(v + d) & 0xFF;
        }
    }
    const unsigned msb = (b[4] << 8) | b[5], lsb = (b[6] << 8) | b[7];
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            // Index bits run down the columns while the output runs along the rows: pixel (1, 2)
            // uses bit 6 and is written at byte 36.
            const int bit = x * 4 + y;
            const int index = (((msb >> bit) & 1) << 1) | ((lsb >> bit) & 1);
            // flip splits the block into top and bottom halves, otherwise into left and right;
            // each half has its own base colour and codeword.
            const bool first = flip ? y < 2 : x < 2;
            const int* base = first ? base1 : base2;
            // With codeword 0, index 0 adds 2 and index 3 subtracts 8.
            const int modifier = kModifiers[first ? codeword1 : codeword2][kIndexToEntry[index]];
            unsigned char* p = out + 4 * (x + 4 * y);
            for (int c = 0; c < 3; ++c) p[c] = clampChannel(base[c] + modifier);
            p[3] = 255;
        }
}

std::uint64_t Etc1DataSize(std::uint32_t width, std::uint32_t height)
{
    // Partial blocks count as whole ones: 10 x 6 pixels take 3 * 2 blocks, or 48 bytes.
    return std::uint64_t{(width + 3) / 4} * ((height + 3) / 4) * 8;
}

void DecodeEtc1ToRgb888(std::uint32_t width, std::uint32_t height, const unsigned char* etc1, unsigned char* out)
{
    decodeImage(width, height, etc1, [out](std::uint64_t i, const unsigned char* p) { std::memcpy(out + i * 3, p, 3); });
}

void DecodeEtc1ToRgba8888(std::uint32_t width, std::uint32_t height, const unsigned char* etc1, unsigned char* out)
{
    decodeImage(width, height, etc1, [out](std::uint64_t i, const unsigned char* p) { std::memcpy(out + i * 4, p, 4); });
}

void DecodeEtc1ToRgb565(std::uint32_t width, std::uint32_t height, const unsigned char* etc1, unsigned char* out)
{
    decodeImage(width, height, etc1, [out](std::uint64_t i, const unsigned char* p) {
        const std::uint16_t v = PackRgb565(p[0], p[1], p[2]);
        // Writing single bytes fixes the order as low byte first on any host and puts no alignment
        // demand on out.
        out[i * 2] = static_cast<unsigned char>(v & 0xFF);
        out[i * 2 + 1] = static_cast<unsigned char>(v >> 8);
    });
}

}  // namespace PXL
