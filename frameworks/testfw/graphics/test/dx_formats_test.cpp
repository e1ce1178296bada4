/*
 * Checks the conversions behind the Direct3D contexts: buffer formats from a GraphicsFormat,
 * version pairs from feature levels, and adapter identifiers as text. The tests work on literal
 * values and need no Direct3D device. The last two belong together, since adapterIdentifier() cuts
 * a number such as 4294967297 out of a device id and luidText() writes numbers in that same form.
 */
#include <gtest/gtest.h>

#include "graphics/dx_formats.h"

TEST(DxFormats, SwapChainIsAlwaysRgba8)
{
    for (const GraphicsFormat& format : {GraphicsFormat(), GraphicsFormat(8, 8, 8, 8, 24, 8, 0, false),
                                         GraphicsFormat(10, 10, 10, 2, 24, 8, 0, false)}) {
        EXPECT_EQ(dx::swapChainFormat(format), dx::kFormatR8G8B8A8Unorm);
    }
}

TEST(DxFormats, DepthBufferByDepthAndStencil)
{
    // Of these rows only depth 16 with stencil exactly 0 gives D16. hasDepth follows the depth
    // alone, so 0/0 still gets a format but reports no depth buffer.
    struct Case {
        std::int32_t depth, stencil;
        dx::DxgiFormat expected;
        bool hasDepth;
    } cases[] = {
        {16, 0, dx::kFormatD16Unorm, true},         {24, 0, dx::kFormatD24UnormS8Uint, true},
        {16, -1, dx::kFormatD24UnormS8Uint, true},  // the default format: no row matches
        {24, 8, dx::kFormatD24UnormS8Uint, true},   {32, 0, dx::kFormatD24UnormS8Uint, true},
        {0, 0, dx::kFormatD24UnormS8Uint, false},   {-1, -1, dx::kFormatD24UnormS8Uint, false},
    };
    for (const Case& c : cases) {
        GraphicsFormat format;
        format.depth = c.depth;
        format.stencil = c.stencil;
        EXPECT_EQ(dx::depthBufferFormat(format), c.expected) << c.depth << "/" << c.stencil;
        EXPECT_EQ(dx::hasDepthBuffer(format), c.hasDepth) << c.depth;
    }
}

TEST(DxFormats, FeatureLevelVersions)
{
    const std::pair<std::int32_t, std::int32_t> expected[] = {{11, 1}, {11, 0}, {10, 1}, {10, 0},
                                                              {9, 3},  {9, 2},  {9, 1}};
    // Fatal on purpose: the loop indexes kFeatureLevels by the size of expected and would read
    // past the end of a shorter array.
    ASSERT_EQ(std::size(dx::kFeatureLevels), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(dx::featureLevelVersion(dx::kFeatureLevels[i]), expected[i]) << i;
    }
    // Direct3D's level 12.0 is not in the table, so it gives 0.0 just as the value 0 does.
    EXPECT_EQ(dx::featureLevelVersion(0xC000), std::make_pair(0, 0));
    EXPECT_EQ(dx::featureLevelVersion(0), std::make_pair(0, 0));
}

TEST(DxFormats, AdapterIdentifierIsTheTextAfterTheLastSemicolon)
{
    struct Case {
        const char* deviceId;
        std::optional<std::string> expected;
    } cases[] = {
        {"Radeon Thing;123", "123"},
        {"Name; with; two;4294967297", "4294967297"},
        {"a;b;123", "123"},
        {"no semicolon", std::nullopt},
        {"ends in;", std::nullopt},
        {"", std::nullopt},
        {";", std::nullopt},
        {";77", "77"},
    };
    for (const Case& c : cases) EXPECT_EQ(dx::adapterIdentifier(c.deviceId), c.expected) << c.deviceId;
}

TEST(DxFormats, LuidTextIsOneUnsigned64BitNumber)
{
    EXPECT_EQ(dx::luidText(123, 0), "123");
    // The second argument is the high half: 1 * 4294967296 + 1 = 4294967297. A high half of -1
    // counts by its bits, so the next line has all 64 bits set.
    EXPECT_EQ(dx::luidText(1, 1), "4294967297");
    EXPECT_EQ(dx::luidText(0xFFFFFFFFu, -1), "18446744073709551615");
    EXPECT_EQ(dx::luidText(0, 0), "0");
}
