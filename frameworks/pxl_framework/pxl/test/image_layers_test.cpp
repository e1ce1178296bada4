/*
 * Checks images made of several files (sequences, cubes and cube arrays) and the in-memory
 * conversions of Image2D and ImageCube. The fixture writes tiny one-colour PNGs whose byte value
 * identifies the file, so the first byte of a layer tells which file landed there. The tests then
 * check layer counts, types and sizes, and what is left after a missing or mismatched file.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "pxl/pxl_image.h"
#include "pxl/pxl_image2d.h"
#include "pxl/testing/image_files.h"

using PXL::Image;
using PXL::Image2D;
using PXL::ImageCube;

namespace {

class ImageLayers : public pxltest::ImageFolder {
protected:
    // A w x h RGB888 PNG whose every byte is `value`.
    void png(const std::string& name, std::uint32_t w, std::uint32_t h, unsigned char value)
    {
        // Rows are padded to 4 bytes as SavePng is given them elsewhere: width 1 needs 4 bytes and
        // width 2 needs 8. A failed ASSERT returns only from this helper, so the calling test
        // carries on.
        const std::vector<unsigned char> pixels((w * 3 + 3) / 4 * 4 * h, value);
        ASSERT_TRUE(Image::SavePng(path(name).c_str(), w, h, pixels.data(), PXL::IMAGE_FORMAT_RGB888, false));
    }
    void cubeFaces(const std::string& prefix, int faces, unsigned char first = 1)
    {
        // The suffixes count in hexadecimal, which is why 851a follows 8519. Their order is the
        // layer order: face f is filled with first + f.
        static const char* const suffix[] = {"8515", "8516", "8517", "8518", "8519", "851a"};
        for (int f = 0; f < faces; ++f) png(prefix + "_" + suffix[f % 6] + ".png", 2, 2, static_cast<unsigned char>(first + f));
    }
};

}  // namespace

// Numbering starts at 0001 and has no gaps; the first missing number ends the stack without being
// an error. The return value is the number of layers, 0 if there is no first file.
TEST_F(ImageLayers, SequenceStacksNumberedFilesUntilOneIsMissing)
{
    for (int i = 1; i <= 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "anim_%04d.png", i);
        png(name, 2, 1, static_cast<unsigned char>(i));
    }
    Image image;
    EXPECT_EQ(image.LoadSequence("anim"), 10);
    EXPECT_EQ(image.GetType(), PXL::IMAGE_TYPE_VOLUME);
    EXPECT_EQ(image.depth, 10u);
    EXPECT_EQ(image.slicePitch, 6u);
    EXPECT_EQ(image.GetDataSize(), 60u);
    EXPECT_EQ(image.GetLayer(9)[0], 10);
    EXPECT_EQ(image.GetName(), "anim");

    Image array;
    EXPECT_EQ(array.LoadSequenceArray("anim"), 10);
    EXPECT_EQ(array.GetType(), PXL::IMAGE_TYPE_2D_ARRAY);
    EXPECT_EQ(image.LoadSequence("none"), 0);

    // a file of another size stops the stack after the first
    png("mixed_0001.png", 2, 1, 1);
    png("mixed_0002.png", 4, 1, 2);
    // The mismatched second file is logged but doesn't discard the first, so one layer of 2 * 3 =
    // 6 bytes remains.
    EXPECT_EQ(image.LoadSequence("mixed"), 1);
    EXPECT_TRUE(log.logged("ERROR: faces of a cube map contain images of different size or format( 5 vs. 5): mixed_0002.png"));
    EXPECT_EQ(image.GetDataSize(), 6u);
}

TEST_F(ImageLayers, CubeNeedsAllSixFaces)
{
    cubeFaces("sky", 6);
    Image image;
    ASSERT_TRUE(image.LoadCube("sky"));
    EXPECT_EQ(image.GetType(), PXL::IMAGE_TYPE_CUBE);
    EXPECT_EQ(image.depth, 6u);
    for (std::uint32_t f = 0; f < 6; ++f) EXPECT_EQ(image.GetLayer(f)[0], f + 1);

    cubeFaces("five", 5);
    EXPECT_FALSE(image.LoadCube("five"));
    EXPECT_EQ(image.GetData(), nullptr);
    // The message names a .bmp because that is the name requested; the extension search is what
    // finds the .png files for the other faces.
    EXPECT_TRUE(log.logged("ERROR: file not found=five_851a.bmp"));
}

// Cubes are numbered from 000 and the result counts faces, so two cubes give 12. Layer 11 is the
// last face of the second cube, 7 + 5 = 12.
TEST_F(ImageLayers, CubeArrayCountsWholeCubes)
{
    cubeFaces("env000", 6, 1);
    cubeFaces("env001", 6, 7);
    Image image;
    EXPECT_EQ(image.LoadCubeArray("env"), 12);
    EXPECT_EQ(image.GetType(), PXL::IMAGE_TYPE_CUBE_ARRAY);
    EXPECT_EQ(image.GetLayer(11)[0], 12);

    cubeFaces("part000", 6);
    cubeFaces("part001", 5);
    // 6 + 5 = 11 faces is not a multiple of 6, and the whole array is refused instead of being cut
    // to one cube.
    EXPECT_EQ(image.LoadCubeArray("part"), 0);
    EXPECT_TRUE(log.logged("ERROR: Can not load part as cube map array! It has invalid number of faces: 11"));
}

TEST_F(ImageLayers, CancellationStopsBetweenFiles)
{
    for (int i = 1; i <= 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "c_%04d.png", i);
        png(name, 1, 1, 1);
    }
    // The flag is already set before the first file, so nothing is loaded. Clearing it is enough
    // for the same image to load all three.
    log.SetCancelled(true);
    Image image;
    EXPECT_EQ(image.LoadSequence("c"), 0);
    log.SetCancelled(false);
    EXPECT_EQ(image.LoadSequence("c"), 3);
}

TEST_F(ImageLayers, Image2DMipPatternAndConversions)
{
    Image2D pattern;
    pattern.CreateMipTestPattern(9, 4);
    // Here mipLevels includes the top level: 4 x 4, 2 x 2 and 1 x 1 RGB pixels take 48 + 12 + 3 =
    // 63 bytes, so level 1 starts at byte 48.
    EXPECT_EQ(pattern.mipLevels, 3u);
    EXPECT_EQ(pattern.dataSize, 63u);
    const unsigned char* level1 = pattern.GetMipData(1);
    ASSERT_EQ(level1, pattern.GetData() + 48);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::vector<unsigned char>(level1 + 3 * i, level1 + 3 * i + 3), (std::vector<unsigned char>{9, 1, 3}));
    EXPECT_EQ(pattern.GetMipData(2)[0], 9);
    EXPECT_EQ(pattern.GetMipData(3), nullptr);

    Image2D grey;
    grey.SetSize(2, 1, PXL::IMAGE_FORMAT_I8);
    const unsigned char g[] = {7, 200};
    grey.SetData(2, g);
    ASSERT_TRUE(grey.ExpandToRgba8888());
    EXPECT_EQ(grey.format, PXL::IMAGE_FORMAT_RGBA8888);
    EXPECT_EQ(std::vector<unsigned char>(grey.GetData(), grey.GetData() + 8), (std::vector<unsigned char>{7, 7, 7, 255, 200, 200, 200, 255}));
    EXPECT_STREQ(grey.formatInfo->name, "RGBA8888");
    // The image is RGBA8888 by now, so there is nothing to expand and the call returns false.
    EXPECT_FALSE(grey.ExpandToRgba8888());

    Image2D etc;
    etc.SetSize(4, 4, PXL::IMAGE_FORMAT_ETC1);
    const unsigned char zero[8] = {};
    etc.SetData(8, zero);
    // Set by hand to show that decompressing resets it, since only one level of 16 pixels at 2
    // bytes comes out.
    etc.mipLevels = 2;
    ASSERT_TRUE(etc.Decompress());
    EXPECT_EQ(etc.format, PXL::IMAGE_FORMAT_RGB565);
    EXPECT_EQ(etc.dataSize, 32u);
    EXPECT_EQ(etc.mipLevels, 0u);
    Image2D shortEtc;
    shortEtc.SetSize(8, 8, PXL::IMAGE_FORMAT_ETC1);
    shortEtc.SetData(8, zero);
    EXPECT_FALSE(shortEtc.ConvertEtc1ToRgb888()) << "8 x 8 needs 32 bytes";
    EXPECT_EQ(shortEtc.format, PXL::IMAGE_FORMAT_ETC1);

    EXPECT_TRUE(etc.Release());
    // Release reports whether there was data to free, so a second call returns false.
    EXPECT_FALSE(etc.Release());
    EXPECT_TRUE(etc.Reset());
    EXPECT_EQ(etc.format, 0);
    Image2D fresh;
    EXPECT_EQ(fresh.format, PXL::IMAGE_FORMAT_RGB888);
    EXPECT_FALSE(fresh.Check());
    fresh.format = PXL::IMAGE_FORMAT_DXT1_A1;
    EXPECT_EQ(fresh.GetBitsPerPixel(), 0u);
}

TEST_F(ImageLayers, ImageCubeLoadsFacesThroughImage2D)
{
    cubeFaces("sky", 6);
    ImageCube cube;
    ASSERT_TRUE(cube.Load("sky"));
    EXPECT_EQ(cube.width, 2u);
    EXPECT_EQ(cube.format, PXL::IMAGE_FORMAT_RGB888);
    EXPECT_STREQ(cube.faceNames[5], "sky_851a.bmp");
    for (int f = 0; f < 6; ++f) {
        ASSERT_EQ(cube.faceSizes[f], 12u);
        EXPECT_EQ(cube.faces[f][0], f + 1);
    }

    std::filesystem::remove(path("sky_8517.png"));
    ImageCube partial;
    EXPECT_FALSE(partial.Load("sky"));
    EXPECT_TRUE(log.logged("ERROR: file not found=sky_8517.bmp"));
    // A failed load keeps the faces read before the missing one; 8517 is index 2, so faces 0 and 1
    // are already filled.
    EXPECT_NE(partial.faces[1], nullptr);
    EXPECT_EQ(partial.faces[2], nullptr);

    ImageCube etc;
    etc.Create(4, 4, PXL::IMAGE_FORMAT_ETC1);
    EXPECT_EQ(etc.faceSizes[0], 0u) << "whole bytes per pixel: 4 bits make 0";
    EXPECT_FALSE(etc.Decompress());
    const unsigned char zero[8] = {};
    for (int f = 0; f < 6; ++f) etc.SetFaceData(f, 8, zero);
    ASSERT_TRUE(etc.Decompress());
    EXPECT_EQ(etc.format, PXL::IMAGE_FORMAT_RGB888);
    EXPECT_EQ(etc.faceSizes[3], 48u);
    // An all-zero ETC1 block has base colour 0 and the smallest modifier, +2, so every byte
    // decodes to 2. Byte 47 is the last of 4 * 4 * 3.
    EXPECT_EQ(etc.faces[3][47], 2);
}
