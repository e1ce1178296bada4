/*
 * Checks how Image, Image2D and the free loaders turn PNG, TGA, PVR, ASTC, Radiance, BMP and raw
 * files into pixels in memory. The tests put small files into the fixture's folder, either built
 * from bytes by helpers or saved by Image itself, then load them and compare format, sizes,
 * pitches and pixel bytes with values worked out by hand. Names given to Load are relative to that
 * folder, while the save functions, LoadBmp and LoadRadianceHDR take the full result of path().
 * Refused files are checked through the return value and, in several tests, through the lines the
 * fixture's log has collected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "pxl/pxl_image.h"
#include "pxl/pxl_image2d.h"
#include "lx/testing/hostile_png.h"
#include "pxl/pxl_image_files.h"
#include "pxl/testing/image_files.h"

using PXL::Image;
using PXL::Image2D;
using pxltest::Bytes;
using pxltest::ImageFolder;

namespace {

using ImageFiles = ImageFolder;

// Reads in binary mode so that sizes and bytes compare exactly, with no newline translation. A
// file that can't be opened gives an empty string, so a missing file shows up as a size or content
// mismatch.
std::string fileContent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A source image of w x h pixels of `channels` bytes, rows padded to `stride`.
std::vector<unsigned char> sourcePixels(std::uint32_t w, std::uint32_t h, int channels, std::size_t stride)
{
    // The padding value 0xCD is 205. The largest sample used here is 2 * 50 + 4 * 7 + 3 * 3 + 1 =
    // 138, so a padding byte read as a pixel can't pass for a sample.
    std::vector<unsigned char> pixels(stride * h, 0xCD);
    // The steps 50, 7 and 3 give every byte of these small images a different value, so a swapped
    // channel, a shifted column or a wrong row fails the comparison. Example: x = 2, y = 1, c = 1
    // gives 50 + 14 + 3 + 1 = 68. Images much larger than these would wrap at 256 and lose that
    // property.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) pixels[y * stride + x * channels + c] = static_cast<unsigned char>(y * 50 + x * 7 + c * 3 + 1);
    return pixels;
}

// The loaded pixel (R, G, B[, A]) that source pixel (x, y) of `format` should become.
std::vector<unsigned char> expectedPixel(const std::vector<unsigned char>& src, std::size_t stride, int channels,
                                         std::uint32_t x, std::uint32_t y, bool bgr, int keep)
{
    // `keep` may be smaller than `channels`: RGBA saved as TGA is compared with channels 4 and
    // keep 3, which steps over alpha in the source and leaves it out of the result. It must be at
    // least 3 when `bgr` is set, because the swap touches v[2].
    const unsigned char* p = src.data() + y * stride + x * channels;
    std::vector<unsigned char> v(p, p + keep);
    if (bgr) std::swap(v[0], v[2]);
    return v;
}

}  // namespace

// Saves a padded source image, loads it and expects tightly packed pixels in R, G, B order. Each
// case overwrites the same out.png, so a failed save has to stop the test before the previous
// case's file is loaded.
TEST_F(ImageFiles, SavePngThenLoadPngGivesThePixelsBack)
{
    struct Case {
        const char* name;
        std::int32_t format;
        int channels;
        bool flip;
    };
    // The format decides the channel count, and the two must agree because sourcePixels lays out
    // its bytes by `channels` alone. BGR is listed since the file must come back as RGB.
    const Case cases[] = {{"rgb", PXL::IMAGE_FORMAT_RGB888, 3, false},
                          {"rgb flipped", PXL::IMAGE_FORMAT_RGB888, 3, true},
                          {"bgr", PXL::IMAGE_FORMAT_BGR888, 3, false},
                          {"rgba flipped", PXL::IMAGE_FORMAT_RGBA8888, 4, true}};
    const std::uint32_t w = 5, h = 3;
    for (const Case& c : cases) {
        // SavePng is given rows padded to a multiple of 4 bytes: 5 RGB pixels take 15 bytes and a
        // stride of 16, 5 RGBA pixels take 20 and need no padding. The width 5 is what makes the
        // RGB cases cover padding.
        const std::size_t stride = (w * c.channels + 3) / 4 * 4;
        const std::vector<unsigned char> src = sourcePixels(w, h, c.channels, stride);
        ASSERT_TRUE(Image::SavePng(path("out.png").c_str(), w, h, src.data(), c.format, c.flip)) << c.name;

        Image image;
        ASSERT_TRUE(image.Load("out.png")) << c.name;
        EXPECT_EQ(image.GetFormat(), c.channels == 4 ? PXL::IMAGE_FORMAT_RGBA8888 : PXL::IMAGE_FORMAT_RGB888) << c.name;
        EXPECT_EQ(image.GetWidth(), w);
        EXPECT_EQ(image.GetHeight(), h);
        // Loaded rows carry no padding: the pitch is 15 for RGB although the source stride was 16.
        EXPECT_EQ(image.rowPitch, w * c.channels) << c.name;
        EXPECT_EQ(image.GetDataSize(), w * h * c.channels) << c.name;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                // The loaded row is found with the image's own pitch and the source row with
                // `stride`. With flip set, loaded row y is source row h - 1 - y, so row 0 must
                // equal source row 2.
                const unsigned char* got = image.GetData() + y * image.rowPitch + x * c.channels;
                EXPECT_EQ(std::vector<unsigned char>(got, got + c.channels),
                          expectedPixel(src, stride, c.channels, x, c.flip ? h - 1 - y : y,
                                        c.format == PXL::IMAGE_FORMAT_BGR888, c.channels))
                    << c.name << " at " << x << "," << y;
            }
    }
}

TEST_F(ImageFiles, PngColourTypesAreExpandedToRgbOrRgba)
{
    // a palette with transparency becomes RGBA; 16-bit grey becomes 8-bit RGB
    using lx::testing::pngImage;
    constexpr int kGrey = 0, kRgb = 2, kPalette = 3;
    // The two pixels are indices 0 and 1 into the palette (10, 20, 30), (200, 100, 50), with alpha
    // 0 and 128. The strings that contain a zero byte are built with an explicit length, otherwise
    // they would end at that byte.
    data.write("pal.png", pngImage(2, 1, 8, kPalette, std::string("\0\1", 2), "\x0a\x14\x1e\xc8\x64\x32",
                                   std::string("\0\x80", 2)));
    Image pal;
    ASSERT_TRUE(pal.Load("pal.png"));
    EXPECT_EQ(pal.GetFormat(), PXL::IMAGE_FORMAT_RGBA8888);
    EXPECT_EQ(std::vector<unsigned char>(pal.GetData(), pal.GetData() + 8),
              (std::vector<unsigned char>{10, 20, 30, 0, 200, 100, 50, 128}));

    // The samples are big-endian, 0x1234 and 0xABCD. The expected 8-bit values are their high
    // bytes, repeated for R, G and B.
    data.write("grey16.png", pngImage(2, 1, 16, kGrey, "\x12\x34\xab\xcd"));
    Image grey;
    ASSERT_TRUE(grey.Load("grey16.png"));
    EXPECT_EQ(grey.GetFormat(), PXL::IMAGE_FORMAT_RGB888);
    EXPECT_EQ(std::vector<unsigned char>(grey.GetData(), grey.GetData() + 6),
              (std::vector<unsigned char>{0x12, 0x12, 0x12, 0xAB, 0xAB, 0xAB}));
    // the widest side read: 16384
    data.write("wide.png", pngImage(16384, 1, 8, kRgb));
    Image wide;
    ASSERT_TRUE(wide.Load("wide.png"));
    EXPECT_EQ(wide.GetWidth(), 16384u);
}

// TGA output is 24-bit whatever the source, so each case compares three channels, and the RGBA
// case shows that alpha is dropped and not mixed into the colour.
TEST_F(ImageFiles, SaveTgaThenLoadTgaGivesThePixelsBack)
{
    struct Case {
        const char* name;
        std::int32_t format;
        int channels;
        bool bottomUp;
    };
    const Case cases[] = {{"rgb top-down source", PXL::IMAGE_FORMAT_RGB888, 3, false},
                          {"rgb bottom-up source", PXL::IMAGE_FORMAT_RGB888, 3, true},
                          {"bgr", PXL::IMAGE_FORMAT_BGR888, 3, false},
                          {"rgba drops alpha", PXL::IMAGE_FORMAT_RGBA8888, 4, false}};
    const std::uint32_t w = 3, h = 2;
    for (const Case& c : cases) {
        // Unlike the PNG test, the rows are not padded here: 3 RGB pixels give a stride of 9,
        // which is not a multiple of 4.
        const std::vector<unsigned char> src = sourcePixels(w, h, c.channels, w * c.channels);
        ASSERT_TRUE(Image::SaveTga(path("out.tga").c_str(), w, h, src.data(), c.format, c.bottomUp)) << c.name;
        // An 18-byte header and 3 bytes per pixel, so 18 + 3 * 2 * 3 = 36 bytes for all four
        // cases, with no row padding and no footer.
        EXPECT_EQ(fileContent(path("out.tga")).size(), 18u + w * h * 3) << c.name;

        Image image;
        ASSERT_TRUE(image.Load("out.tga")) << c.name;
        EXPECT_EQ(image.GetFormat(), PXL::IMAGE_FORMAT_RGB888) << c.name;
        EXPECT_EQ(image.GetDataSize(), w * h * 3) << c.name;
        EXPECT_EQ(image.fileName, "out.tga");
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const unsigned char* got = image.GetData() + y * image.rowPitch + x * 3;
                EXPECT_EQ(std::vector<unsigned char>(got, got + 3),
                          expectedPixel(src, w * c.channels, c.channels, x, c.bottomUp ? h - 1 - y : y,
                                        c.format == PXL::IMAGE_FORMAT_BGR888, 3))
                    << c.name << " at " << x << "," << y;
            }
    }
}

// Compares the whole file byte by byte, which a round trip can't do: a save and a load that both
// forgot the BGR order would still agree with each other.
TEST_F(ImageFiles, SaveTgaWritesAnUncompressedBgrFile)
{
    const unsigned char rgb[] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(Image::SaveTga(path("two.tga").c_str(), 2, 1, rgb, PXL::IMAGE_FORMAT_RGB888, false));
    Bytes expected;
    expected.text(pxltest::tgaHeader(2, 2, 1, 24, 0)).u8(3).u8(2).u8(1).u8(6).u8(5).u8(4);
    EXPECT_EQ(fileContent(path("two.tga")), expected.str());
    // A format the writer doesn't take must be refused before the file is created, so no empty
    // 565.tga is left in the folder.
    EXPECT_FALSE(Image::SaveTga(path("565.tga").c_str(), 2, 1, rgb, PXL::IMAGE_FORMAT_RGB565, false));
    EXPECT_FALSE(std::ifstream(path("565.tga")).good());
}

TEST_F(ImageFiles, TgaPixelsComeOutTopRowFirstAsRgb)
{
    struct Case {
        const char* name;
        std::string file;
        std::int32_t format;
        std::vector<unsigned char> pixels;
    };
    // Descriptor 0 means the first stored row is the bottom one. Bytes 1 to 6 are therefore the
    // lower row, and the loaded image starts with the second stored row, whose first pixel 7, 8, 9
    // becomes 9, 8, 7.
    const std::string bottomUp24 = pxltest::tgaHeader(2, 2, 2, 24, 0) + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);
    // run of 3 of one pixel, then a raw packet of 1; top-left origin
    const std::string rle24 = pxltest::tgaHeader(10, 2, 2, 24, 32) + std::string("\x82\x10\x20\x30\x00\x40\x50\x60", 8);
    // Packet 0x01 is raw with two pixels, and 0x80 is a run of one, since the low seven bits hold
    // the count minus one. Descriptor 40 is 32 for the top-left origin plus 8 alpha bits.
    const std::string rle32 = pxltest::tgaHeader(10, 3, 1, 32, 40) + std::string("\x01\x01\x02\x03\x04\x05\x06\x07\x08\x80\x09\x0a\x0b\x0c", 14);
    const std::string withId = pxltest::tgaHeader(2, 1, 1, 24, 32, 3) + std::string("\x07\x08\x09", 3);
    // In the 24-bit run-length case the run of 3 is longer than the row of 2, so it must carry on
    // into the next row instead of ending with the first.
    const Case cases[] = {
        {"bottom-left origin", bottomUp24, PXL::IMAGE_FORMAT_RGB888, {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
        {"run-length 24-bit", rle24, PXL::IMAGE_FORMAT_RGB888, {0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 0x60, 0x50, 0x40}},
        {"run-length 32-bit", rle32, PXL::IMAGE_FORMAT_RGBA8888, {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}},
        {"image ID skipped", withId, PXL::IMAGE_FORMAT_RGB888, {9, 8, 7}},
    };
    for (const Case& c : cases) {
        data.write("t.tga", c.file);
        Image image;
        ASSERT_TRUE(image.Load("t.tga")) << c.name;
        EXPECT_EQ(image.GetFormat(), c.format) << c.name;
        // The size is asserted because the next line copies that many bytes from the image; a
        // shorter image would be read past its end.
        ASSERT_EQ(image.GetDataSize(), c.pixels.size()) << c.name;
        EXPECT_EQ(std::vector<unsigned char>(image.GetData(), image.GetData() + c.pixels.size()), c.pixels) << c.name;
        EXPECT_EQ(image.slicePitch, image.GetDataSize()) << c.name;
    }
}

// Loads each file through both classes, because they may report the same pixel type differently:
// with the alpha flag 0x8000, Image gives DXT1_A1, while Image2D gives DXT1 and sets hasAlpha. An
// unknown type such as 0x7F still loads, with format NONE.
TEST_F(ImageFiles, Pvr2PixelTypesAndFlags)
{
    struct Case {
        std::uint32_t flags;
        std::int32_t imageFormat;
        std::int32_t image2dFormat;
    };
    const Case cases[] = {
        {0x20 | 0x8000, PXL::IMAGE_FORMAT_DXT1_A1, PXL::IMAGE_FORMAT_DXT1},
        {0x20, PXL::IMAGE_FORMAT_DXT1, PXL::IMAGE_FORMAT_DXT1},
        {0x36, PXL::IMAGE_FORMAT_ETC1, PXL::IMAGE_FORMAT_ETC1},
        {0x12, PXL::IMAGE_FORMAT_RGBA8888, PXL::IMAGE_FORMAT_RGBA8888},
        {0x7F, PXL::IMAGE_FORMAT_NONE, PXL::IMAGE_FORMAT_NONE},
    };
    for (const Case& c : cases) {
        data.write("t.pvr", pxltest::pvr2(8, 8, 3, c.flags, 256, 32, 256));
        Image image;
        // Only t.pvr exists; the load succeeds because the extension in the requested name is
        // replaced during the search.
        ASSERT_TRUE(image.Load("t.png")) << std::hex << c.flags;
        EXPECT_EQ(image.GetFormat(), c.imageFormat) << std::hex << c.flags;
        EXPECT_EQ(image.mipLevels, 0u) << "word 3 is valid only with flag 0x100";
        EXPECT_EQ(image.GetDataSize(), 256u);
        // The helper's payload counts up from 0, so the last of 256 bytes being 255 shows that the
        // data starts right after the header.
        EXPECT_EQ(image.GetData()[255], 255);
        Image2D image2d;
        ASSERT_TRUE(image2d.Load("t.png"));
        EXPECT_EQ(image2d.format, c.image2dFormat) << std::hex << c.flags;
        EXPECT_EQ(image2d.hasAlpha, (c.flags & 0x8000) != 0);
    }

    // 8 x 8 RGBA8888 with three mip levels: 256 + 64 + 16 + 4 bytes
    data.write("m.pvr", pxltest::pvr2(8, 8, 3, 0x12 | 0x100, 340, 32, 340));
    Image image;
    ASSERT_TRUE(image.Load("m.pvr"));
    // Image::mipLevels counts the levels below the top one, so four stored levels give 3.
    EXPECT_EQ(image.mipLevels, 3u);
    EXPECT_EQ(image.rowPitch, 32u);
    std::uint32_t w = 0, h = 0;
    std::uint64_t size = 0;
    // Level 2 starts after 256 + 64 = 320 bytes and is 2 x 2 pixels of 4 bytes, hence the size 16.
    EXPECT_EQ(image.GetMipLevel(2, &size, &w, &h), image.GetData() + 320);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(w, 2u);
}

// Loads three files into the same Image, so fields from an earlier load must not survive: srgb is
// true after the first file and must be false after the second.
TEST_F(ImageFiles, Pvr3FormatsColourSpaceAndMetadata)
{
    data.write("etc.pvr", pxltest::pvr3(6, 1, 16, 16, 1, 16, 512));
    Image image;
    ASSERT_TRUE(image.Load("etc.pvr"));
    EXPECT_EQ(image.GetFormat(), PXL::IMAGE_FORMAT_ETC1);
    // Here the stored count includes the top level, so a count of 1 becomes 0 and the count of 2
    // in the next file becomes 1.
    EXPECT_EQ(image.mipLevels, 0u);
    EXPECT_TRUE(image.srgb);
    // The size is that of the payload in the file. It isn't worked out from the dimensions: 16 x
    // 16 in ETC1 would need only 4 * 4 * 8 = 128 bytes.
    EXPECT_EQ(image.GetDataSize(), 512u);
    EXPECT_EQ(image.GetData()[0], 0) << "the metadata is skipped";
    // The pitch of a block format is for one row of blocks: 16 / 4 = 4 blocks of 8 bytes.
    EXPECT_EQ(image.rowPitch, 32u);
    EXPECT_EQ(image.minLevelWidth, 4u);

    data.write("rgba.pvr", pxltest::pvr3(0x0808080861626772ull, 0, 2, 2, 2, 0, 20));
    ASSERT_TRUE(image.Load("rgba.pvr"));
    EXPECT_EQ(image.GetFormat(), PXL::IMAGE_FORMAT_RGBA8888);
    EXPECT_FALSE(image.srgb);
    EXPECT_EQ(image.mipLevels, 1u);
    EXPECT_EQ(image.rowPitch, 8u);
    Image2D image2d;
    ASSERT_TRUE(image2d.Load("rgba.pvr"));
    EXPECT_EQ(image2d.format, PXL::IMAGE_FORMAT_RGBA8888);

    data.write("astc.pvr", pxltest::pvr3(34, 0, 16, 16, 1, 0, 64));
    ASSERT_TRUE(image.Load("astc.pvr"));
    EXPECT_EQ(image.GetFormat(), PXL::IMAGE_FORMAT_ASTC_8x8);
    EXPECT_EQ(image.rowPitch, 0u);
    ASSERT_TRUE(image2d.Load("astc.pvr"));
    EXPECT_EQ(image2d.format, PXL::IMAGE_FORMAT_NONE) << "Image2D's table has no ASTC";
}

// An ASTC file holds a single level, so the loader gathers the mips from numbered files beside it
// and joins the blocks in one buffer, without the headers. All nine must exist, even for a
// 64-pixel image whose side has already reached 1 at level 6.
TEST_F(ImageFiles, AstcTakesItsNineMipFiles)
{
    // 64 x 64 in 8 x 8 blocks: 64 blocks; level n is 64 >> n wide
    data.write("tex/wall.astc", pxltest::astc(8, 8, 1, 64, 64, 64));
    std::uint64_t expected = 64 * 16;
    for (int n = 1; n <= 9; ++n) {
        // The shift reaches 0 from level 7 on, so the side is held at 1. Blocks round up: sides
        // 32, 16 and 8 take 16, 4 and 1 blocks and the smaller levels 1 each, which makes 91
        // blocks or 1456 bytes with the top level.
        const std::uint32_t side = std::max(64 >> n, 1);
        const std::size_t blocks = ((side + 7) / 8) * ((side + 7) / 8);
        data.write("tex/wall_mip_" + std::to_string(n) + ".astc", pxltest::astc(8, 8, 1, side, side, blocks, n * 16));
        expected += blocks * 16;
    }
    Image image;
    ASSERT_TRUE(image.Load("tex/wall.png"));
    EXPECT_EQ(image.GetFormat(), PXL::IMAGE_FORMAT_ASTC_8x8);
    EXPECT_EQ(image.mipLevels, 9u);
    EXPECT_EQ(image.GetDataSize(), expected);
    EXPECT_EQ(image.GetWidth(), 64u);
    EXPECT_EQ(image.GetData()[64 * 16], 16) << "the first mip follows the top level";
    EXPECT_EQ(image.fileName, "tex/wall.astc");

    // The image still holds the pixels of the load above. A failed load must drop them, so the
    // caller sees a null pointer and not the old picture.
    std::filesystem::remove(path("tex/wall_mip_9.astc"));
    EXPECT_FALSE(image.Load("tex/wall.png"));
    EXPECT_TRUE(log.logged("Missing ASTC mipmaps!!!"));
    EXPECT_EQ(image.GetData(), nullptr);
}

TEST_F(ImageFiles, AstcRejectsBlockSizesAndShortLevels)
{
    struct Case {
        const char* name;
        std::string top;
        std::string line;
    };
    // The first two files hold as many blocks as their dimensions ask for, for example 8 * 4 = 32
    // for 16 x 16 in 2 x 4 blocks, so only the block size can cause the refusal. The third needs
    // 16 blocks and has 15.
    const Case cases[] = {
        {"block 2 x 4 x 1", pxltest::astc(2, 4, 1, 16, 16, 32), "File a.astc not recognized 2 4 1\n"},
        {"block depth 2", pxltest::astc(4, 4, 2, 16, 16, 16), "File a.astc not recognized 4 4 2\n"},
        {"short top level", pxltest::astc(4, 4, 1, 16, 16, 15), "Failed to read file a.astc\n"},
    };
    for (const Case& c : cases) {
        data.write("a.astc", c.top);
        std::uint64_t size = 0;
        std::uint32_t w = 0, h = 0, mips = 0;
        EXPECT_EQ(PXL::ParseAstcFile("a.astc", size, w, h, mips), nullptr) << c.name;
        EXPECT_TRUE(log.logged(c.line)) << c.name;
    }

    // a mip file larger than the top level
    data.write("b.astc", pxltest::astc(4, 4, 1, 4, 4, 1));
    for (int n = 1; n <= 9; ++n) data.write("b_mip_" + std::to_string(n) + ".astc", pxltest::astc(4, 4, 1, 8, 8, 4));
    Image image;
    EXPECT_FALSE(image.Load("b.astc"));
    EXPECT_TRUE(loggedStart("!!!error: ASTC level larger than the top level"));
}

// Covers both scanline layouts of the format. A colour is the mantissa times 2^(E - 136), so E =
// 129 divides by 128 and E = 130 by 64.
TEST_F(ImageFiles, RadianceRunLengthAndFlatScanlines)
{
    // width 8: one run-length scanline per row, per component: R a run, G literals, B run +
    // literals, E a run of 129 (scale 2^-7)
    Bytes rows;
    for (int y = 0; y < 2; ++y) {
        // The bytes 2, 2 mark a run-length scanline, and the next two are its width, high byte
        // first. The four components then follow one after another, not pixel by pixel.
        rows.u8(2).u8(2).u8(0).u8(8);
        // A count byte above 128 is a run of count - 128 equal values, and a smaller one announces
        // that many literals. R differs between the rows, which would show rows stored in the
        // wrong order.
        rows.u8(128 + 8).u8(static_cast<std::uint8_t>(64 + y));
        rows.u8(8).ramp(8, 1);
        rows.u8(128 + 4).u8(32).u8(4).ramp(4, 100);
        rows.u8(128 + 8).u8(129);
    }
    data.write("sky.hdr", pxltest::radiance("-Y 2 +X 8", rows.str()));
    Image image;
    ASSERT_TRUE(image.Load("sky.png"));
    EXPECT_EQ(image.GetFormat(), PXL::IMAGE_FORMAT_RGBA_FLOAT);
    EXPECT_EQ(image.GetWidth(), 8u);
    EXPECT_EQ(image.GetHeight(), 2u);
    EXPECT_EQ(image.rowPitch, 128u);
    ASSERT_EQ(image.GetDataSize(), 256u);
    const float* px = reinterpret_cast<const float*>(image.GetData());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) {
            const float* p = px + (y * 8 + x) * 4;
            EXPECT_FLOAT_EQ(p[0], (64 + y) / 128.0f);
            EXPECT_FLOAT_EQ(p[1], (1 + x) / 128.0f);
            // The first four blue values come from the run of 32, the rest from the literals 100
            // to 103.
            EXPECT_FLOAT_EQ(p[2], (x < 4 ? 32 : 100 + x - 4) / 128.0f);
            EXPECT_EQ(p[3], 0.0f);
        }

    // width 4 reads flat: (1, 1, 1, 2) repeats the previous pixel twice
    Bytes flat;
    // Three mantissas of 1 mark a repeat, and the fourth byte is the count. One pixel, two repeats
    // and one last pixel fill the row of 4.
    flat.u8(64).u8(64).u8(64).u8(129).u8(1).u8(1).u8(1).u8(2).u8(10).u8(20).u8(30).u8(130);
    data.write("flat.hdr", pxltest::radiance("-Y 1 +X 4", flat.str()));
    PXL::RadianceImage out;
    ASSERT_TRUE(PXL::LoadRadianceHDR(path("flat.hdr"), out));
    ASSERT_EQ(out.width, 4);
    const float expected[4][3] = {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {10 / 64.0f, 20 / 64.0f, 30 / 64.0f}};
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out.pixels[x * 4 + c], expected[x][c]) << x << "," << c;
}

// Flat rows with repeat markers are the fewest bytes a row can take: a picture of them loads,
// and one byte fewer is refused before its pixels are allocated.
TEST_F(ImageFiles, RadianceFlatRowsOfRepeatsAtTheirFewestBytes)
{
    struct Case {
        int width;
        std::vector<std::uint8_t> repeats;  // marker counts after the first pixel
        const char* shortLogged;            // one byte fewer
    } cases[] = {
        {1, {}, "!!!error: Radiance scanlines truncated: 2 rows in 7 bytes"},
        {2, {1}, "!!!error: Radiance picture of 2 x 2 cannot come from 15 bytes"},
        {256, {255}, "!!!error: Radiance picture of 256 x 2 cannot come from 15 bytes"},
        {257, {255, 1}, "!!!error: Radiance picture of 257 x 2 cannot come from 23 bytes"},
        {32768, {255, 128}, "!!!error: Radiance picture of 32768 x 2 cannot come from 23 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Bytes row;
        row.u8(64).u8(32).u8(16).u8(129);
        for (std::uint8_t n : c.repeats) row.u8(1).u8(1).u8(1).u8(n);
        const std::string resolution = "-Y 2 +X " + std::to_string(c.width);
        data.write("sky.hdr", pxltest::radiance(resolution, row.str() + row.str()));
        Image image;
        ASSERT_TRUE(image.Load("sky.hdr"));
        ASSERT_EQ(image.GetWidth(), static_cast<std::uint32_t>(c.width));
        ASSERT_EQ(image.GetDataSize(), std::uint64_t(c.width) * 2 * 16);
        const float* px = reinterpret_cast<const float*>(image.GetData());
        for (std::size_t p = 0; p < std::size_t(c.width) * 2; ++p) {
            // Exact comparison is fine because 64, 32 and 16 over 128 are exact in binary. ASSERT
            // stops at the first wrong pixel, which matters with up to 65536 of them.
            ASSERT_EQ(px[4 * p], 0.5f) << p;
            ASSERT_EQ(px[4 * p + 1], 0.25f) << p;
            ASSERT_EQ(px[4 * p + 2], 0.125f) << p;
        }

        // Dropping the first byte of the second row leaves the file one byte short. The log is
        // cleared next, so the message found must come from this load.
        data.write("sky.hdr", pxltest::radiance(resolution, row.str() + row.str().substr(1)));
        log.lines.clear();
        EXPECT_FALSE(image.Load("sky.hdr"));
        EXPECT_TRUE(loggedStart(c.shortLogged)) << (log.lines.empty() ? "nothing logged" : log.lines.back());
    }
}

TEST_F(ImageFiles, BmpRowsAreFlippedAndSwapped)
{
    // 3 x 2, 24-bit: file rows bottom-up, padded from 9 to 12 bytes
    const std::string rows24 = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\0\0\0", 12) +
                               std::string("\x11\x12\x13\x14\x15\x16\x17\x18\x19\0\0\0", 12);
    struct Case {
        const char* name;
        std::string file;
        bool flip;
        std::int32_t format;
        std::vector<unsigned char> pixels;
    };
    // The second stored row is the top one, with B and R swapped and the three padding bytes gone:
    // 0x11, 0x12, 0x13 becomes 0x13, 0x12, 0x11.
    const std::vector<unsigned char> top24 = {0x13, 0x12, 0x11, 0x16, 0x15, 0x14, 0x19, 0x18, 0x17,
                                              0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07};
    const std::vector<unsigned char> bottom24(top24.begin() + 9, top24.end());
    std::vector<unsigned char> fileOrder24 = bottom24;
    fileOrder24.insert(fileOrder24.end(), top24.begin(), top24.begin() + 9);
    // A negative height means the file is stored top-down already, so even with flip set its rows
    // stay in file order. The 8-bit case keeps the stored bytes 7 and 9 as they are, without a
    // palette lookup, and the 32-bit case swaps B and R but leaves alpha in place.
    const Case cases[] = {
        {"24-bit flipped to top-down", pxltest::bmp(3, 2, 24, rows24), true, PXL::IMAGE_FORMAT_RGB888, top24},
        {"24-bit in file order", pxltest::bmp(3, 2, 24, rows24), false, PXL::IMAGE_FORMAT_RGB888, fileOrder24},
        {"negative height is top-down", pxltest::bmp(3, -2, 24, rows24), true, PXL::IMAGE_FORMAT_RGB888, fileOrder24},
        {"8-bit", pxltest::bmp(2, 1, 8, std::string("\x07\x09\0\0", 4)), true, PXL::IMAGE_FORMAT_I8, {7, 9}},
        {"32-bit", pxltest::bmp(1, 1, 32, std::string("\x01\x02\x03\x04", 4)), true, PXL::IMAGE_FORMAT_RGBA8888, {3, 2, 1, 4}},
    };
    for (const Case& c : cases) {
        data.write("b.bmp", c.file);
        Image image;
        ASSERT_TRUE(Image::LoadBmp(image, path("b.bmp"), c.flip)) << c.name;
        EXPECT_EQ(image.GetFormat(), c.format) << c.name;
        ASSERT_EQ(image.GetDataSize(), c.pixels.size()) << c.name;
        EXPECT_EQ(std::vector<unsigned char>(image.GetData(), image.GetData() + c.pixels.size()), c.pixels) << c.name;
    }
    // The last argument is the compression field; anything run-length coded is refused, although
    // the size would fit an uncompressed pixel.
    data.write("rle.bmp", pxltest::bmp(1, 1, 24, std::string(4, '\0'), 1));
    Image image;
    EXPECT_FALSE(Image::LoadBmp(image, path("rle.bmp"), true));
}

TEST_F(ImageFiles, RawIsAFixed1024By512FloatImage)
{
    // A raw file has no header, so its dimensions are fixed: 1024 * 512 pixels of three floats
    // make 6291456 bytes. The 100 extra bytes must be ignored.
    data.write("env.raw", std::string(6291456 + 100, '\x01'));
    Image image;
    ASSERT_TRUE(image.Load("env.png"));
    EXPECT_EQ(image.GetFormat(), PXL::IMAGE_FORMAT_RGB_FLOAT);
    EXPECT_EQ(image.GetWidth(), 1024u);
    EXPECT_EQ(image.GetHeight(), 512u);
    EXPECT_EQ(image.rowPitch, 12288u);
    EXPECT_EQ(image.GetDataSize(), 6291456u);
}

TEST_F(ImageFiles, ExtensionSearchTakesTheFirstFileThatExists)
{
    data.write("textures/wall.pvr", pxltest::pvr2(2, 2, 0, 0x12, 16, 32, 16));
    ASSERT_TRUE(Image::SavePng(path("textures/wall.png").c_str(), 1, 1, reinterpret_cast<const unsigned char*>("\1\2\3\4"),
                               PXL::IMAGE_FORMAT_RGBA8888, false));
    Image image;
    ASSERT_TRUE(image.Load("textures/wall.png", true));
    EXPECT_EQ(image.fileName, "textures/wall.pvr");
    EXPECT_EQ(image.GetName(), "textures/wall.png");
    EXPECT_EQ(image.GetType(), PXL::IMAGE_TYPE_2D);
    EXPECT_EQ(image.depth, 1u);

    // the last '.' of the whole name, folders included
    data.write("a.pvr", pxltest::pvr2(2, 2, 0, 0x12, 16, 32, 16));
    // The last dot here belongs to the folder part, so the name is cut to "a" and a.pvr is found.
    // The next load has no dot at all and fails, although textures/wall.pvr exists.
    ASSERT_TRUE(image.Load("a.b/c"));
    EXPECT_EQ(image.fileName, "a.pvr");
    EXPECT_FALSE(image.Load("textures/wall"));
    EXPECT_FALSE(image.Load(""));
    EXPECT_TRUE(Image::ImageFileExists("textures/wall.bmp"));
    data.write("env.raw", "x");
    data.write("env.hdr", "x");
    EXPECT_FALSE(Image::ImageFileExists("env.raw")) << ".raw and .hdr are not image files to this test";

    // Image2D searches .pvr, .astc and .png only
    data.write("only.tga", pxltest::tgaHeader(2, 1, 1, 24, 0) + "abc");
    Image2D image2d;
    EXPECT_FALSE(image2d.Load("only.tga"));
    EXPECT_TRUE(image.Load("only.tga"));
}

TEST_F(ImageFiles, AFileThatExistsButDoesNotReadIsAFailure)
{
    // The signature is valid and the junk comes after it, so the failure happens while the chunks
    // are decoded, not when the file type is recognised.
    data.write("broken.png", "\x89PNG\r\n\x1a\n" + std::string(40, 'x'));
    Image image;
    EXPECT_FALSE(image.Load("broken.png"));
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_TRUE(loggedStart("!!!error: PNG broken.png: "));
    Image2D image2d;
    EXPECT_FALSE(image2d.Load("broken.png"));
    EXPECT_EQ(image2d.GetData(), nullptr);
}
