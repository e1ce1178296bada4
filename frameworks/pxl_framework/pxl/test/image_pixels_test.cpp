/*
 * Checks pixel format lookups, ETC1 decoding, packed colour conversions and in-place image
 * transforms against values worked out by hand. Small byte patterns go in and the resulting bytes,
 * pitches and sizes are compared. The block tests decode through one helper and address the result
 * as a 4 x 4 RGBA picture, and later tests repeat the same arithmetic through whole images. Where
 * a conversion is refused, the tests also look at the state left behind, since callers may go on
 * using the image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "pxl/pxl_image.h"
#include "pxl/pxl_image_pixels.h"
#include "pxl/testing/image_files.h"

using PXL::Image;

namespace {

// Sixteen pixels of four bytes make the 64 bytes of output. Taking the block as a reference to an
// array of 8 makes a wrong block length a compile error.
std::vector<unsigned char> etc1Pixels(const unsigned char (&block)[8])
{
    unsigned char out[64];
    PXL::DecodeEtc1Block(block, out);
    return std::vector<unsigned char>(out, out + 64);
}

// Pixels lie row by row, so (3,1) starts at byte 4 * (3 + 4) = 28. The pointer refers into the
// vector, which must outlive it.
const unsigned char* pixel(const std::vector<unsigned char>& p, int x, int y) { return p.data() + 4 * (x + 4 * y); }

}  // namespace

TEST(PxlFormats, InformationTableRows)
{
    struct Case {
        std::int32_t code;
        std::uint32_t minWidth, minHeight, bitsPerPixel, blockWidth, bitsPerBlock;
        bool plain, inTable;
    };
    // The lookups answer independently, so a code can be known to one and not to another. Code 4
    // has no table row yet has a block of width 1 with 128 bits and counts as plain, while code 6
    // has 24 bits per pixel and a table row but no block. Rows with inTable false carry 0 as
    // minimum sizes, and those zeros are not compared.
    const Case cases[] = {
        {5, 1, 1, 24, 1, 24, true, true},     {6, 1, 1, 24, 0, 0, false, true}, {8, 1, 1, 16, 0, 0, true, true},
        {14, 0, 0, 0, 8, 128, false, false},  {16, 4, 4, 4, 4, 64, false, true}, {18, 0, 0, 4, 4, 64, false, false},
        {21, 4, 4, 4, 4, 64, false, true},    {26, 16, 8, 2, 0, 0, false, true}, {30, 0, 0, 0, 0, 0, false, true},
        {35, 1, 1, 16, 0, 0, true, true},     {3, 0, 0, 0, 0, 0, false, false},  {4, 0, 0, 0, 1, 128, true, false},
        {130, 0, 0, 0, 0, 0, true, false},    {36, 0, 0, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        const PXL::FormatInfo* info = PXL::FindFormatInfo(c.code);
        EXPECT_EQ(info != nullptr, c.inTable) << c.code;
        // A null result is expected for codes outside the table, so the sizes are read only when a
        // row was found.
        if (info) {
            EXPECT_EQ(info->minLevelWidth, c.minWidth) << c.code;
            EXPECT_EQ(info->minLevelHeight, c.minHeight) << c.code;
        }
        EXPECT_EQ(PXL::GetFormatBitsPerPixel(c.code), c.bitsPerPixel) << c.code;
        EXPECT_EQ(PXL::GetFormatBlock(c.code).width, c.blockWidth) << c.code;
        EXPECT_EQ(PXL::GetFormatBlock(c.code).bits, c.bitsPerBlock) << c.code;
        EXPECT_EQ(PXL::IsPlainFormat(c.code), c.plain) << c.code;
    }
    // Code 22 does have a row, so a non-null result alone does not mean that the format can be
    // used.
    EXPECT_STREQ(PXL::FindFormatInfo(22)->name, "NOT SUPPORTED");
    EXPECT_STREQ(PXL::FindFormatInfo(7)->name, "RGBA8888");
}

TEST(PxlEtc1, AllZeroBlockIsGreyTwo)
{
    const unsigned char zero[8] = {};
    const std::vector<unsigned char> p = etc1Pixels(zero);
    // In an all-zero block both base colours are 0, the codeword is 0 and each index is 00, which
    // selects +2. Alpha is not stored in the block and comes out as 255.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(std::vector<unsigned char>(p.begin() + 4 * i, p.begin() + 4 * i + 4),
                                           (std::vector<unsigned char>{2, 2, 2, 255})) << i;
}

TEST(PxlEtc1, DifferentialFlippedBlockColoursTopAndBottomHalves)
{
    // red 5-bit 16 with delta -4 (base 2 = 12); green 8 + 3; blue 0 + 0; codewords 0 and 7;
    // differential and flip; all indices 00 (+small modifier)
    const unsigned char block[8] = {(16 << 3) | 4, (8 << 3) | 3, 0, (0 << 5) | (7 << 2) | 2 | 1, 0, 0, 0, 0};
    const std::vector<unsigned char> p = etc1Pixels(block);
    // Five-bit values widen to eight by repeating their top bits below: 16 becomes 128 | 4 = 132
    // and 8 becomes 64 | 2 = 66. The second base is formed in five bits before widening, so red 12
    // gives 96 | 3 = 99 and green 11 gives 88 | 2 = 90.
    const int r1 = (16 << 3) | (16 >> 2), g1 = (8 << 3) | (8 >> 2);
    const int r2 = (12 << 3) | (12 >> 2), g2 = (11 << 3) | (11 >> 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // With the flip bit set the halves lie one above the other, so y picks the base colour
            // and x plays no part. Without it the split would run between columns 1 and 2.
            const bool top = y < 2;
            // Index 00 means the small positive modifier of the half's own codeword: 2 for
            // codeword 0 and 47 for codeword 7. Red is therefore 132 + 2 = 134 above and 99 + 47 =
            // 146 below.
            const int m = top ? 2 : 47;
            EXPECT_EQ(pixel(p, x, y)[0], (top ? r1 : r2) + m) << x << "," << y;
            EXPECT_EQ(pixel(p, x, y)[1], (top ? g1 : g2) + m) << x << "," << y;
            EXPECT_EQ(pixel(p, x, y)[2], m) << x << "," << y;
        }
}

TEST(PxlEtc1, IndexBitsSelectModifiersAndClamp)
{
    // individual mode, base 1 = 0xF * 17 = 255 (left half), base 2 = 0 (right half), codeword 7
    // for both; column-major pixel bits: x * 4 + y
    unsigned char block[8] = {0xF0, 0xF0, 0xF0, (7 << 5) | (7 << 2), 0, 0, 0, 0};
    // pixel (0,0): msb 0 lsb 1 -> +183 (clamps to 255); pixel (0,1): msb 1 lsb 1 -> -183
    // pixel (2,0): msb 1 lsb 0 -> -47 (clamps to 0); pixel (3,3): 00 -> +47
    const unsigned lsb = (1u << 0) | (1u << 1);
    // Bit 1 belongs to pixel (0,1) and bit 8 to pixel (2,0), by x * 4 + y. Each pixel's two index
    // bits sit in separate 16-bit halves, so a pixel missing from both masks reads as 00.
    const unsigned msb = (1u << 1) | (1u << 8);
    // Both halves are stored high byte first, the high index bits in bytes 4 and 5 and the low
    // ones in bytes 6 and 7. Swapping the pairs would exchange indices 01 and 10.
    block[4] = msb >> 8, block[5] = msb & 0xFF, block[6] = lsb >> 8, block[7] = lsb & 0xFF;
    const std::vector<unsigned char> p = etc1Pixels(block);
    EXPECT_EQ(pixel(p, 0, 0)[0], 255);
    EXPECT_EQ(pixel(p, 0, 1)[0], 255 - 183);
    EXPECT_EQ(pixel(p, 2, 0)[0], 0);
    EXPECT_EQ(pixel(p, 3, 3)[0], 47);
    // Pixel (1,2) has bit 6, set in neither mask, so it gets +47 on base 255 and shows the upper
    // clamp for the smaller modifier too.
    EXPECT_EQ(pixel(p, 1, 2)[0], 255);
}

TEST(PxlEtc1, ImageDecodersPlaceBlocksAndPack)
{
    // 8 x 4: two blocks, the second individual base 0x11 * 17... (mode individual, nibble 1)
    unsigned char etc[16] = {};
    etc[8] = etc[9] = etc[10] = 0x11;  // base 17 both halves, +2
    std::vector<unsigned char> rgb(8 * 4 * 3), rgba(8 * 4 * 4), rgb565(8 * 4 * 2);
    PXL::DecodeEtc1ToRgb888(8, 4, etc, rgb.data());
    PXL::DecodeEtc1ToRgba8888(8, 4, etc, rgba.data());
    PXL::DecodeEtc1ToRgb565(8, 4, etc, rgb565.data());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // Columns 0 to 3 come from the zero block and give 2. The rest come from the second
            // block, where nibble 1 widens to 17 and the modifier adds 2, making 19.
            const unsigned char v = x < 4 ? 2 : 19;
            const int i = y * 8 + x;
            EXPECT_EQ(rgb[i * 3], v);
            EXPECT_EQ(rgba[i * 4 + 2], v);
            EXPECT_EQ(rgba[i * 4 + 3], 255);
            // The 16-bit pixel is stored low byte first, so the bytes are joined in that order
            // whatever the byte order of the machine.
            EXPECT_EQ(rgb565[i * 2] | (rgb565[i * 2 + 1] << 8), PXL::PackRgb565(v, v, v));
        }
    // a 5 x 5 image takes 2 x 2 blocks and drops the pixels past its edge
    EXPECT_EQ(PXL::Etc1DataSize(5, 5), 32u);
    // The 0xAA fill makes a pixel that the decoder skips stand out, since the loop below expects 2
    // in all 75 bytes, including the fifth row and column, which come from partly used blocks.
    std::vector<unsigned char> small(5 * 5 * 3, 0xAA);
    std::vector<unsigned char> four(32, 0);
    PXL::DecodeEtc1ToRgb888(5, 5, four.data(), small.data());
    for (unsigned char c : small) EXPECT_EQ(c, 2);
}

TEST(PxlPixels, PackedValues)
{
    EXPECT_EQ(PXL::PackRgb565(255, 255, 255), 0xFFFF);
    // The smallest step of each channel: 8 is one unit of five-bit red and blue, 4 one unit of
    // six-bit green, giving 1 << 11 | 1 << 5 | 1 = 0x0821.
    EXPECT_EQ(PXL::PackRgb565(8, 4, 8), 0x0821);
    EXPECT_EQ(PXL::PackRgb9e5(0, 0, 0), 0u);
    // The exponent sits in the top five bits and the three nine-bit mantissas below it, red
    // lowest. The value 1 is 256 * 2^(16 - 24), hence exponent 16 and mantissa 256.
    const std::uint32_t one = PXL::PackRgb9e5(1, 1, 1);
    EXPECT_EQ(one >> 27, 16u);
    EXPECT_EQ(one & 0x1FF, 256u);
    EXPECT_EQ((one >> 9) & 0x1FF, 256u);
    // Negative and NaN components both count as 0, so they cannot disturb the shared exponent.
    EXPECT_EQ(PXL::PackRgb9e5(-5, NAN, 0), 0u);
    // the largest value rounds up to 512 and takes the next exponent
    const std::uint32_t up = PXL::PackRgb9e5(1.9999f, 0, 0);
    // At exponent 16 the mantissa would be 1.9999 * 256 = 511.97, which rounds to 512 and no
    // longer fits nine bits. One exponent up it is 256, so the packed value is exactly 2.
    EXPECT_EQ(up >> 27, 17u);
    EXPECT_EQ(up & 0x1FF, 256u);
    // All three values are exact under one exponent: the largest, 3, needs exponent 17 with steps
    // of 1/128, which gives mantissas 384, 64 and 32.
    const PXL::Vector3D back = PXL::UnpackRgb9e5(PXL::PackRgb9e5(3.0f, 0.5f, 0.25f));
    EXPECT_FLOAT_EQ(back.x, 3.0f);
    EXPECT_FLOAT_EQ(back.y, 0.5f);
    EXPECT_FLOAT_EQ(back.z, 0.25f);

    unsigned char rgbe[4];
    PXL::FloatToRgbe(rgbe, 1.0f, 0.5f, 0.25f);
    // The largest component sets the exponent: 1.0 is 0.5 * 2^1, stored as 128 with exponent byte
    // 128 + 1 = 129. The others are scaled by the same factor, 0.5 to 64 and 0.25 to 32.
    EXPECT_EQ(std::vector<unsigned char>(rgbe, rgbe + 4), (std::vector<unsigned char>{128, 64, 32, 129}));
    const PXL::Vector3D v = PXL::RgbeToVector(rgbe);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 0.5f);
    EXPECT_FLOAT_EQ(v.z, 0.25f);
    // A largest component this close to zero gives four zero bytes instead of a tiny exponent.
    PXL::FloatToRgbe(rgbe, 0, 1e-33f, 0);
    EXPECT_EQ(std::vector<unsigned char>(rgbe, rgbe + 4), (std::vector<unsigned char>{0, 0, 0, 0}));
}

TEST(PxlPixels, ReadAndWriteEachPlainFormat)
{
    struct Case {
        std::int32_t format;
        std::vector<unsigned char> bytes;
        std::uint32_t read;
        int written;  // bytes WritePixel writes, -1 for none
    };
    // Read values are laid out as 0xRRGGBBAA, and formats without alpha read as FF there. In
    // RGBA4444 the byte 0xA5 gives red AA and green 50: the high nibble is repeated, the low one
    // only shifted up. A8 reads as black with its alpha. The 16-bit formats take the low byte
    // first, so {0x21, 0x08} is 0x0821.
    const Case cases[] = {
        {PXL::IMAGE_FORMAT_RGB888, {1, 2, 3}, 0x010203FF, 3},
        {PXL::IMAGE_FORMAT_BGR888, {1, 2, 3}, 0x030201FF, 3},
        {PXL::IMAGE_FORMAT_RGBA8888, {1, 2, 3, 4}, 0x01020304, 4},
        {PXL::IMAGE_FORMAT_RGBA4444, {0xA5, 0x3C}, 0xAA5033C0, 2},
        {PXL::IMAGE_FORMAT_I8, {9}, 0x090909FF, 1},
        {PXL::IMAGE_FORMAT_A8, {9}, 0x00000009, 1},
        {PXL::IMAGE_FORMAT_IA88, {9, 7}, 0x09090907, 2},
        {PXL::IMAGE_FORMAT_RGB565, {0x21, 0x08}, 0x080408FF, -1},
        {PXL::IMAGE_FORMAT_RGB565, {0xFF, 0xFF}, 0xFFFFFFFF, -1},
        {PXL::IMAGE_FORMAT_RGBA5551, {0x01, 0xF8}, 0xFF0000FF, -1},
        {PXL::IMAGE_FORMAT_ETC1, {1, 2}, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PXL::ReadPixel(c.bytes.data(), c.format), c.read) << c.format;
        unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(PXL::WritePixel(c.read, out, c.format), c.written) << c.format;
        // A format that cannot be written must leave the output alone, which the 0xEE fill
        // reveals.
        if (c.written < 0) {
            EXPECT_EQ(out[0], 0xEE) << c.format;
        }
    }
    unsigned char ia[2];
    ASSERT_EQ(PXL::WritePixel(0xFF000080, ia, PXL::IMAGE_FORMAT_IA88), 2);
    // Pure red becomes grey by weighted brightness, 0.299 * 255 = 76.2, and not by the plain mean,
    // which would be 85. Alpha 0x80 is carried over as 128.
    EXPECT_EQ(ia[0], 76);
    EXPECT_EQ(ia[1], 128);
}

TEST(PxlPixels, ConvertFormatKeepsOrRefuses)
{
    Image image(2, 1, PXL::IMAGE_FORMAT_RGB888);
    const unsigned char rgb[] = {1, 2, 3, 4, 5, 6};
    std::memcpy(image.GetData(), rgb, 6);
    // A nonzero count lets the refused call show that it changes nothing and the successful one
    // that it resets the field.
    image.mipLevels = 2;
    ASSERT_FALSE(image.ConvertFormat(PXL::IMAGE_FORMAT_RGB565));
    EXPECT_EQ(image.GetFormat(), PXL::IMAGE_FORMAT_RGB888);
    EXPECT_EQ(image.mipLevels, 2u);
    ASSERT_TRUE(image.ConvertFormat(PXL::IMAGE_FORMAT_RGBA8888));
    // Both pixels now take four bytes, so pitch and data size grow from 6 to 8 and the data
    // pointer must be fetched again after the call.
    EXPECT_EQ(image.rowPitch, 8u);
    EXPECT_EQ(image.GetDataSize(), 8u);
    EXPECT_EQ(image.mipLevels, 0u);
    EXPECT_EQ(std::vector<unsigned char>(image.GetData(), image.GetData() + 8),
              (std::vector<unsigned char>{1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST(PxlPixels, CreateConvertedDecodesOrRefuses)
{
    pxltest::RecordingOS log;
    Image etc(4, 4, PXL::IMAGE_FORMAT_ETC1);
    std::memset(etc.GetData(), 0, etc.GetDataSize());
    etc.name = "etc";
    struct Case {
        std::int32_t target;
        std::uint64_t rowPitch;
    };
    for (const Case c : {Case{PXL::IMAGE_FORMAT_RGB888, 12}, Case{PXL::IMAGE_FORMAT_RGBA8888, 16}, Case{PXL::IMAGE_FORMAT_RGB565, 8}}) {
        std::unique_ptr<Image> decoded = Image::CreateConverted(etc, c.target);
        ASSERT_NE(decoded, nullptr) << c.target;
        EXPECT_EQ(decoded->GetFormat(), c.target);
        EXPECT_EQ(decoded->rowPitch, c.rowPitch);
        // The pitch is 4 pixels times 3, 4 or 2 bytes, and the image has four rows. Decoding
        // yields plain rows, no longer rows of blocks.
        EXPECT_EQ(decoded->GetDataSize(), c.rowPitch * 4);
        // The zero block decodes to grey 2, which is below one step of RGB565 and packs to 0.
        EXPECT_EQ(decoded->GetData()[0], c.target == PXL::IMAGE_FORMAT_RGB565 ? 0 : 2);
        EXPECT_EQ(decoded->minLevelWidth, 1u);
    }
    Image astc(8, 8, PXL::IMAGE_FORMAT_ASTC_8x8);
    EXPECT_EQ(Image::CreateConverted(astc, PXL::IMAGE_FORMAT_RGB888), nullptr);
    // The refusal returns null and logs the source code first, then the target: 14 for ASTC 8x8
    // and 5 for RGB888.
    EXPECT_TRUE(log.logged("!!!error: no conversion from format 14 to 5 ()"));
}

TEST(PxlPixels, SharedExponentConversions)
{
    Image image(2, 1, PXL::IMAGE_FORMAT_RGBA8888);
    const unsigned char rgbe[] = {128, 64, 32, 129, 0, 0, 0, 0};
    std::memcpy(image.GetData(), rgbe, 8);
    // The image is still marked RGBA8888, so the call is refused. The RGBE bytes have to pass
    // through RGB9E5 first, and the format field tells which step is allowed.
    EXPECT_FALSE(image.ConvertRgb9e5ToRgb888());
    ASSERT_TRUE(image.ConvertRgbeToRgb9e5());
    EXPECT_EQ(image.GetFormat(), PXL::IMAGE_FORMAT_RGB9E5);
    std::uint32_t packed;
    std::memcpy(&packed, image.GetData(), 4);
    EXPECT_EQ(packed, PXL::PackRgb9e5(1.0f, 0.5f, 0.25f));
    ASSERT_TRUE(image.ConvertRgb9e5ToRgb888());
    EXPECT_EQ(image.GetFormat(), PXL::IMAGE_FORMAT_RGB888);
    EXPECT_EQ(image.rowPitch, 6u);
    EXPECT_EQ(image.GetDataSize(), 6u);
    // Scaling to bytes rounds to nearest: 0.5 * 255 = 127.5 becomes 128 and 0.25 * 255 = 63.75
    // becomes 64.
    EXPECT_EQ(std::vector<unsigned char>(image.GetData(), image.GetData() + 6), (std::vector<unsigned char>{255, 128, 64, 0, 0, 0}));
}

TEST(PxlPixels, Untwiddle16FillsQuartersInOrder)
{
    const std::uint16_t twiddled[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::uint16_t grid[16] = {};
    // The cursor is advanced by the call, which is how successive quarters continue where the last
    // one stopped, so the source needs a separate pointer.
    const std::uint16_t* cursor = twiddled;
    PXL::Untwiddle16(0, 0, 4, 4, grid, cursor);
    EXPECT_EQ(cursor, twiddled + 16);
    // Within each 2 x 2 square the order runs down before it runs right: 0 at the top left, 1
    // below it, 2 to its right. The quarters follow the same order, so 4 to 7 fill the lower left
    // and 8 to 11 the upper right.
    const std::uint16_t rows[16] = {0, 2, 8, 10, 1, 3, 9, 11, 4, 6, 12, 14, 5, 7, 13, 15};
    EXPECT_EQ(std::vector<std::uint16_t>(grid, grid + 16), std::vector<std::uint16_t>(rows, rows + 16));
}

TEST(PxlImageTransforms, DownsampleAveragesEachBlock)
{
    Image image(4, 4, PXL::IMAGE_FORMAT_RGBA8888);
    // The i % 7 term leaves some sums that 4 does not divide, so the rounding direction is tested
    // as well. The largest value is 63 * 3 = 189 and fits a byte.
    for (int i = 0; i < 64; ++i) image.GetData()[i] = static_cast<unsigned char>(i * 3 + (i % 7));
    // Downsample replaces the image's own pixels, so the expected means need a copy taken
    // beforehand.
    const std::vector<unsigned char> before(image.GetData(), image.GetData() + 64);
    ASSERT_TRUE(image.Downsample());
    EXPECT_EQ(image.GetWidth(), 2u);
    EXPECT_EQ(image.rowPitch, 8u);
    EXPECT_EQ(image.GetDataSize(), 16u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c) {
                const auto at = [&](int px, int py) { return before[(py * 4 + px) * 4 + c]; };
                // The bytes add up as int and the division truncates. For the second channel of
                // the first pixel that is (4 + 20 + 54 + 63) / 4 = 141 / 4 = 35.
                const int mean = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4;
                EXPECT_EQ(image.GetData()[(y * 2 + x) * 4 + c], mean) << x << "," << y << "," << c;
            }
    Image etc(8, 8, PXL::IMAGE_FORMAT_ETC1);
    EXPECT_FALSE(etc.Downsample());
    Image volume(4, 4, 2, PXL::IMAGE_FORMAT_RGB888);
    EXPECT_FALSE(volume.Downsample()) << "volumes are not halved";
}

TEST(PxlImageTransforms, MirrorFlipAndReverse)
{
    Image volume(2, 2, 2, PXL::IMAGE_FORMAT_I8);
    const unsigned char v[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(volume.GetData(), v, 8);
    // The lambda fetches the data pointer on each call, so it sees the current pixels. The three
    // transforms build on one another, and together they turn 1..8 into 8..1.
    const auto bytes = [&] { return std::vector<unsigned char>(volume.GetData(), volume.GetData() + 8); };
    ASSERT_TRUE(volume.MirrorHorizontally());
    EXPECT_EQ(bytes(), (std::vector<unsigned char>{2, 1, 4, 3, 6, 5, 8, 7}));
    ASSERT_TRUE(volume.FlipVertically());
    EXPECT_EQ(bytes(), (std::vector<unsigned char>{4, 3, 2, 1, 8, 7, 6, 5}));
    ASSERT_TRUE(volume.ReverseLayers());
    EXPECT_EQ(bytes(), (std::vector<unsigned char>{8, 7, 6, 5, 4, 3, 2, 1}));
    // The same bytes marked as a cube are refused by all three calls, and the order must stay as
    // the last successful step left it.
    volume.type = PXL::IMAGE_TYPE_CUBE;
    EXPECT_FALSE(volume.MirrorHorizontally());
    EXPECT_FALSE(volume.FlipVertically());
    EXPECT_FALSE(volume.ReverseLayers());
    EXPECT_EQ(bytes(), (std::vector<unsigned char>{8, 7, 6, 5, 4, 3, 2, 1}));
    Image etc(4, 4, PXL::IMAGE_FORMAT_ETC1);
    EXPECT_FALSE(etc.FlipVertically());
}

TEST(PxlImageTransforms, MipLevelsAndLayers)
{
    // 8 x 4 RGBA8888 and two levels after it: 128 + 32 + 8 bytes
    Image image(8, 4, 1, 32, 168, PXL::IMAGE_TYPE_2D, PXL::IMAGE_FORMAT_RGBA8888);
    EXPECT_EQ(image.GetLayer(0), image.GetData());
    EXPECT_EQ(image.GetLayer(1), nullptr);
    std::uint64_t size = 0;
    EXPECT_EQ(image.GetMipLevel(0, &size), image.GetData());
    EXPECT_EQ(size, 128u);
    // Level 0 can be had from GetMipLevel without any mip count, but GetMipData answers null until
    // mipLevels is set.
    EXPECT_EQ(image.GetMipData(0), nullptr) << "no mip levels";
    image.mipLevels = 3;
    std::uint32_t w = 0, h = 0;
    std::uint64_t pitch = 0;
    // Level 1 starts right after the 8 * 4 * 4 = 128 bytes of level 0. Its 4 x 2 pixels have a
    // pitch of 16 and take 32 bytes, which puts level 2 at 128 + 32 = 160.
    EXPECT_EQ(image.GetMipLevel(1, &size, &w, &h, &pitch), image.GetData() + 128);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(pitch, 16u);
    EXPECT_EQ(image.GetMipLevel(2), image.GetData() + 160);
    EXPECT_EQ(image.GetMipLevel(3), nullptr) << "level 3 lies past the 168 bytes held";
    std::uint32_t bw, bh, bd;
    image.GetBlockSize(bw, bh, bd);
    EXPECT_EQ(bw, 1u);
    EXPECT_EQ(image.GetBitsPerBlock(), 32u);

    // The text is edited in place, so the array must have room for the result. The cut is at the
    // first dot, so both "tar" and "gz" go while the dot stays.
    char text[32] = "dir/name.tar.gz";
    PXL::ReplaceTextAfterFirstDot(text, "pvr");
    EXPECT_STREQ(text, "dir/name.pvr");
}
