/*
 * Checks the packing of framework images into tightly packed RGB bytes for the flat texture
 * arrays. Success is an empty returned string with the texels appended to the vector; failure is a
 * message with the vector left as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pxl/pxl_image.h"
#include "qb/scene/rgb_texels.h"

namespace {

// A 2 x 1 image of the format with the given pixel bytes.
std::unique_ptr<PXL::Image> image(std::int32_t format, const std::vector<std::uint8_t>& pixels)
{
    auto i = std::make_unique<PXL::Image>();
    i->Create(2, 1, format);
    // Create sizes the buffer from the format. Copying the smaller of the two sizes stays inside
    // both buffers, and an empty pixel list copies nothing.
    if (i->GetData()) std::memcpy(i->GetData(), pixels.data(), std::min<std::size_t>(pixels.size(), i->GetDataSize()));
    return i;
}

TEST(RgbTexels, EightBitFormatsBecomeRedGreenBlueTriplets)
{
    struct Case {
        const char* name;
        std::int32_t format;
        std::vector<std::uint8_t> pixels;
        std::vector<std::uint8_t> texels;
    } cases[] = {
        {"rgb", PXL::IMAGE_FORMAT_RGB888, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"bgr", PXL::IMAGE_FORMAT_BGR888, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"rgba", PXL::IMAGE_FORMAT_RGBA8888, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 4, 5, 6}},
        {"grey", PXL::IMAGE_FORMAT_I8, {7, 8}, {7, 7, 7, 8, 8, 8}},
        {"grey and alpha", PXL::IMAGE_FORMAT_IA88, {7, 1, 8, 1}, {7, 7, 7, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        // The leading 42 must survive, which shows that texels are added behind existing ones.
        // Alpha is dropped, and a grey value is repeated for all three channels.
        std::vector<std::uint8_t> texels{42};
        EXPECT_EQ(qb::appendRgbTexels(*image(c.format, c.pixels), texels), "") << c.name;
        std::vector<std::uint8_t> expected{42};
        expected.insert(expected.end(), c.texels.begin(), c.texels.end());
        EXPECT_EQ(texels, expected) << c.name;
    }
}

TEST(RgbTexels, OtherFormatsAndShortPixelDataAppendNothing)
{
    std::vector<std::uint8_t> texels;
    EXPECT_NE(qb::appendRgbTexels(*image(PXL::IMAGE_FORMAT_RGB565, {}), texels).find("cannot be packed"), std::string::npos);
    EXPECT_NE(qb::appendRgbTexels(*image(PXL::IMAGE_FORMAT_RGBA_FLOAT, {}), texels).find("cannot be packed"), std::string::npos);
    PXL::Image empty;
    empty.Create(2, 1, PXL::IMAGE_FORMAT_RGB888);
    // Release after Create leaves an image without pixel data, which has to be refused instead of
    // read.
    empty.Release();
    EXPECT_NE(qb::appendRgbTexels(empty, texels), "");
    EXPECT_TRUE(texels.empty());
}

}  // namespace
