// The host-side records of the path tracer: the distribution records, the material table,
// the default lights and the RGBE pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "lx/testing/child_memory.h"
#include "qb/testing/temp_folder.h"
#include "vcm/rgbe_image.h"
#include "qb/cmwc_random.h"
#include "vcm/vcm_records.h"
#include "vcm/vcm_seeds.h"

using namespace vcm;

namespace {

// Pins down the host-side record builders by exact numbers and layouts: appended distribution
// records, material records looked up by name, the two default lights, RGBE pictures and the seed
// sequence. Parameterised suites take one case struct per check, while the picture tests loop over
// local tables of byte strings made by bytesOf and hand the failing ones to decodeRgbe, partly
// through refusal, which turns the exception into its message. Sizes that must be refused early
// run in a child process with capped memory. The seed test depends on state that outlives each
// fillSeeds call, so it needs to make the first such calls in its process.
struct Distribution1DCase {
    const char* name;
    std::vector<float> values;
    float integral;
    std::vector<float> normalised;
    std::vector<float> cdf;
};

class Distribution1D : public ::testing::TestWithParam<Distribution1DCase> {};

TEST_P(Distribution1D, HoldsCountValuesAndCdf)
{
    const Distribution1DCase& c = GetParam();
    std::vector<float> out{42.0f};  // records are appended
    const std::int32_t n = std::int32_t(c.values.size());
    // The returned integral is the mean of the values, each one covering 1/n of the unit interval:
    // (0.1 + 1.0) / 2 = 0.55.
    EXPECT_NEAR(buildDistribution1D(c.values.data(), n, out), c.integral, 1e-6);
    // The sentinel, the count, n values and n + 1 cdf entries make 2n + 3 floats, so two values
    // give 7.
    ASSERT_EQ(out.size(), 1 + 2 * c.values.size() + 2);
    EXPECT_EQ(out[0], 42.0f);
    EXPECT_EQ(intOf(out[1]), n);
    // The values are stored divided by the integral, so their mean is 1: 0.1 / 0.55 = 0.1818 and
    // 1.0 / 0.55 = 1.8182.
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_NEAR(out[2 + i], c.normalised[i], 1e-4) << i;
    // The cdf follows the values directly and has one entry more than they have, hence the <= in
    // the loop. It starts at 0, and for two lights steps to 0.1 / 1.1 = 0.0909 and then to 1.
    for (std::size_t i = 0; i <= c.values.size(); ++i) EXPECT_NEAR(out[2 + c.values.size() + i], c.cdf[i], 1e-4) << i;
}

// An all-zero input has nothing to divide by: the values stay 0, and the cdf ends at 0 instead of
// 1, so a reader of the record can't count on a final 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Distribution1D,
    ::testing::Values(
        Distribution1DCase{"TwoLights", {0.1f, 1.0f}, 0.55f, {0.1818f, 1.8182f}, {0.0f, 0.0909f, 1.0f}},
        Distribution1DCase{"Uniform", {2.0f, 2.0f, 2.0f, 2.0f}, 2.0f, {1, 1, 1, 1}, {0, 0.25f, 0.5f, 0.75f, 1}},
        Distribution1DCase{"AllZeroStaysUndivided", {0.0f, 0.0f}, 0.0f, {0, 0}, {0, 0, 0}},
        Distribution1DCase{"OneValue", {3.0f}, 3.0f, {1.0f}, {0.0f, 1.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

// The record is the width, the height, a 1D record over the row integrals, then a 1D record for
// each row. Both rows have mean 2, so the marginal is uniform with cdf 0, 0.5, 1 although the rows
// differ in shape.
TEST(Distribution2D, MarginalOverRowIntegralsThenOneRecordPerRow)
{
    // rows (1, 2, 3) and (0, 0, 6): both integrals 2
    const float lum[6] = {1, 2, 3, 0, 0, 6};
    std::vector<float> out;
    buildDistribution2D(lum, 3, 2, out);
    ASSERT_EQ(out.size(), distribution2DSize(3, 2));
    // Two sizes, a marginal record of 2h + 2 floats and h row records of 2w + 2 add up to 2h(w +
    // 2) + 4. For 3 x 2 that is 2 + 6 + 16 = 24.
    ASSERT_EQ(out.size(), 2u * 2u * (3u + 2u) + 4u);
    EXPECT_EQ(intOf(out[0]), 3);
    EXPECT_EQ(intOf(out[1]), 2);
    const std::vector<float> marginal = {1, 1, 0, 0.5f, 1};
    EXPECT_EQ(intOf(out[2]), 2);
    for (std::size_t i = 0; i < marginal.size(); ++i) EXPECT_NEAR(out[3 + i], marginal[i], 1e-6) << i;
    // The marginal over two rows takes 6 floats after the two sizes, so the first row record
    // starts at 8. A row of three values takes 8 floats, which puts the second at 16.
    const std::size_t row0 = 2 + 6, row1 = row0 + 8;
    EXPECT_EQ(intOf(out[row0]), 3);
    // Three values divided by the row's own mean 2, then the cdf 0, 1/6, 3/6, 6/6.
    const std::vector<float> first = {0.5f, 1.0f, 1.5f, 0.0f, 1.0f / 6, 0.5f, 1.0f};
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_NEAR(out[row0 + 1 + i], first[i], 1e-6) << i;
    EXPECT_EQ(intOf(out[row1]), 3);
    // All the weight sits in the last texel, so the cdf stays at 0 until its final step and the
    // two black texels can't be picked.
    const std::vector<float> second = {0, 0, 3, 0, 0, 0, 1};
    for (std::size_t i = 0; i < second.size(); ++i) EXPECT_NEAR(out[row1 + 1 + i], second[i], 1e-6) << i;
}

// The label becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores. The name is what materialRecord searches for keywords.
struct MaterialCase {
    const char* label;
    const char* name;
    std::int32_t type;
    float dielectric, ior, roughness2;
    bool colour, second;  // which texture references are set
};

class MaterialTable : public ::testing::TestWithParam<MaterialCase> {};

// Each reference is offset, width, height. The offsets differ so that a mixed-up reference shows,
// and the normal map's 128 x 64 = 8192 texels are enough to raise normalFlag in each keyword case.
const MaterialTextures kTextures{{10, 4, 8}, {50, 2, 2}, {90, 128, 64}};

TEST_P(MaterialTable, KeywordGivesTypeConstantsAndTextures)
{
    const MaterialCase& c = GetParam();
    const MaterialRecord r = materialRecord(c.name, kTextures);
    EXPECT_EQ(r.type, c.type);
    EXPECT_FLOAT_EQ(r.dielectric, c.dielectric);
    EXPECT_FLOAT_EQ(r.ior, c.ior);
    EXPECT_FLOAT_EQ(r.roughness2, c.roughness2);
    // A reference that the type doesn't use stays zero in all three fields, not just in its width
    // and height.
    EXPECT_EQ(r.colourOffset, c.colour ? 10 : 0);
    EXPECT_EQ(r.colourWidth, c.colour ? 4 : 0);
    EXPECT_EQ(r.colourHeight, c.colour ? 8 : 0);
    EXPECT_EQ(r.secondOffset, c.second ? 50 : 0);
    EXPECT_EQ(r.secondWidth, c.second ? 2 : 0);
    EXPECT_EQ(r.secondHeight, c.second ? 2 : 0);
    // the normal map always
    EXPECT_EQ(r.normalOffset, 90);
    EXPECT_EQ(r.normalWidth, 128);
    EXPECT_EQ(r.normalHeight, 64);
    EXPECT_EQ(r.normalFlag, 1);
    EXPECT_EQ(r.reserved[0], 0);
    EXPECT_EQ(r.reserved[1], 0);
}

// Keywords are tried in a fixed order, whatever their place in the name: mirror_matte is matte
// because matte is tried before mirror. Words such as liquid and ice only change the ior of a
// glass, so ice_glass gets 1.33, while liquid_martini without a glass keyword keeps type 0 and
// zero constants.
INSTANTIATE_TEST_SUITE_P(
    Keywords, MaterialTable,
    ::testing::Values(
        MaterialCase{"Matte", "matte_walls", kMatte, 0, 0, 0, true, false},
        MaterialCase{"Mirror", "mirror_ball", kMirror, 0, 0, 0, true, false},
        MaterialCase{"Glass", "glass_martini", kGlass, 1, 1.6f, 0, true, true},
        MaterialCase{"GlassLiquid", "glass_liquid", kGlass, 1, 1.33f, 0, true, true},
        MaterialCase{"GlassIce", "ice_glass", kGlass, 1, 1.33f, 0, true, true},
        MaterialCase{"GlassLens", "glass_lensShape", kGlass, 1, 1.3f, 0, true, true},
        MaterialCase{"RoughGlass", "roughg_block", kRoughGlass, 1, 1.6f, 0.01f, true, true},
        MaterialCase{"Cherry", "cherry_red", kGlossy, 1, 1.44f, 0.0025f, true, true},
        MaterialCase{"Plastic", "plastic_toy", kGlossy, 1, 1.5f, 0.01f, true, true},
        MaterialCase{"Marble", "marble_floor", kGlossy, 1, 1.5f, 0.01f, true, true},
        MaterialCase{"ShinyGlass", "shinygl_ring", kGlass, 1, 1.33f, 0, true, true},
        MaterialCase{"FirstKeywordWins", "mirror_matte", kMatte, 0, 0, 0, true, false},
        MaterialCase{"NoKeywordIsZero", "liquid_martini", 0, 0, 0, 0, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

// A metal record reuses the bytes of the texture references for floats: eta in bytes 0 to 11 and k
// in bytes 16 to 27. Code that walks over materials has to check for kMetal before it reads the
// colour fields as a reference.
TEST(MaterialTable, MetalHoldsTwoFloatTriplesInPlaceOfTextures)
{
    const MaterialRecord r = materialRecord("metal_stand", kTextures);
    EXPECT_EQ(r.type, kMetal);
    float eta[3], k[3];
    // The bytes are copied out because the fields at these places are declared for texture
    // references, and reading them through a float pointer would break the aliasing rules.
    std::memcpy(eta, &r, sizeof eta);
    std::memcpy(k, reinterpret_cast<const char*>(&r) + 16, sizeof k);
    EXPECT_FLOAT_EQ(eta[0], 4.03165f);
    EXPECT_FLOAT_EQ(eta[1], 2.39416f);
    EXPECT_FLOAT_EQ(eta[2], 1.6196f);
    EXPECT_FLOAT_EQ(k[0], 0.118f);
    EXPECT_FLOAT_EQ(k[1], 0.354f);
    EXPECT_FLOAT_EQ(k[2], 1.43897f);
    EXPECT_EQ(r.secondOffset, 0);  // bytes 12 to 15
    EXPECT_FLOAT_EQ(r.roughness2, 0.0004f);
    EXPECT_FLOAT_EQ(r.ior, 0.0f);
}

struct NormalFlagCase {
    std::int32_t width, height, flag;
};

class NormalMapFlag : public ::testing::TestWithParam<NormalFlagCase> {};

TEST_P(NormalMapFlag, SetOnlyAboveFourThousandNinetySixTexels)
{
    MaterialTextures t;
    t.normal = {7, GetParam().width, GetParam().height};
    // One name with a keyword and one without show that the normal map and its flag don't depend
    // on the material type.
    for (const char* name : {"matte_a", "unknown"}) {
        const MaterialRecord r = materialRecord(name, t);
        EXPECT_EQ(r.normalFlag, GetParam().flag) << name;
        EXPECT_EQ(r.normalOffset, 7);
    }
}

// The texel count decides, not a side length, and the limit itself is still below the flag: 64 x
// 64 and 4096 x 1 are both 4096 and give 0, while 64 x 65 = 4160 gives 1.
INSTANTIATE_TEST_SUITE_P(Sizes, NormalMapFlag,
                         ::testing::Values(NormalFlagCase{64, 64, 0}, NormalFlagCase{128, 64, 1},
                                           NormalFlagCase{64, 65, 1}, NormalFlagCase{0, 0, 0},
                                           NormalFlagCase{4096, 1, 0}));

TEST(DefaultLights, EnvironmentLightThenPointLight)
{
    const float centre[4] = {1, 2, 3, 1};
    const DefaultLights d = defaultLights(centre, 7.5f);
    ASSERT_EQ(d.lights.size(), 2u);
    // One weight per light, in the order of the lights. These are the inputs of the TwoLights case
    // above, so the environment light is picked with probability 0.0909.
    EXPECT_EQ(d.importance, (std::vector<float>{0.1f, 1.0f}));
    const LightRecord& sky = d.lights[0];
    const LightRecord& lamp = d.lights[1];
    EXPECT_EQ(sky.type, kEnvironmentLight);
    EXPECT_EQ(lamp.type, kPointLight);
    // The fourth colour component of the environment light carries the second argument, here 7.5,
    // and its position is the given centre. The point light takes neither and has fixed values.
    EXPECT_EQ(std::vector<float>(sky.colour, sky.colour + 4), (std::vector<float>{0.435f, 0.34f, 0.31f, 7.5f}));
    EXPECT_EQ(std::vector<float>(sky.position, sky.position + 4), (std::vector<float>{1, 2, 3, 1}));
    EXPECT_EQ(std::vector<float>(lamp.colour, lamp.colour + 4), (std::vector<float>{16.195f, 15.375f, 13.94f, 1}));
    EXPECT_EQ(std::vector<float>(lamp.position, lamp.position + 4), (std::vector<float>{0, 5, -2, 1}));
    // -90 degrees about y: x goes to +z (rows: (0, 0, 1), (0, 1, 0), (-1, 0, 0))
    const float expected[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    // The comparison has a tolerance because the cosine of 90 degrees isn't exactly 0 in float
    // arithmetic.
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(sky.rotation[i], expected[i], 1e-6) << i;
        EXPECT_NEAR(lamp.rotation[i], expected[i], 1e-6) << i;
    }
    // rotation x inverse = identity
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            // Both matrices are stored row by row, so entry (r, c) of the product takes row r of
            // the rotation and column c of the inverse.
            for (int k = 0; k < 4; ++k) s += sky.rotation[4 * r + k] * sky.inverse[4 * k + c];
            EXPECT_NEAR(s, r == c ? 1.0f : 0.0f, 1e-6) << r << "," << c;
        }
}

TEST(RgbePicture, WrittenAndReadBackWithinTheFormatsPrecision)
{
    HdrImage image;
    image.width = 3;
    image.height = 2;
    image.pixels = {0.5f, 0.25f, 0.125f, 1, 4, 2, 1, 1, 0, 0, 0, 1, 100, 1, 0.01f, 1, 0.3f, 0.3f, 0.3f, 1, 1, 0, 0, 1};
    qb::testing::TempFolder folder;
    writeRgbe(image, folder.file("sky.hdr"));
    const HdrImage back = readRgbe(folder.file("sky.hdr"));
    ASSERT_EQ(back.width, 3);
    ASSERT_EQ(back.height, 2);
    ASSERT_EQ(back.pixels.size(), image.pixels.size());
    for (std::size_t p = 0; p < image.pixels.size(); p += 4) {
        const float peak = std::max({image.pixels[p], image.pixels[p + 1], image.pixels[p + 2]});
        // The three channels share the exponent of the largest one, whose mantissa lies between
        // 128 and 255, so a step is at most peak / 128. In the pixel (100, 1, 0.01) the small
        // channels may therefore be off by up to 0.78. For the black pixel only the 1e-6 remains.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(back.pixels[p + c], image.pixels[p + c], peak / 128 + 1e-6) << p;
        // The format stores no fourth channel, so the reader has to fill in 1.
        EXPECT_EQ(back.pixels[p + 3], 1.0f);
    }
}

// The body is given as ints so that cases can write run lengths as sums such as 128 + 8; each is
// cut to one byte.
std::vector<std::uint8_t> bytesOf(const std::string& header, const std::vector<int>& body)
{
    std::vector<std::uint8_t> b(header.begin(), header.end());
    for (int v : body) b.push_back(std::uint8_t(v));
    return b;
}

// Eight pixels is the smallest width for which the format has run-length rows. Such a row opens
// with 2, 2 and the width as a high and a low byte, here 0, 8.
const std::string kHeader8 = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n";

TEST(RgbePicture, RunLengthScanlinesDecode)
{
    // one 8-pixel row: red a run of 8 x 128, green 8 literal values, blue a run, exponent 129
    const std::vector<int> row = {2, 2, 0, 8, 128 + 8, 128, 8, 0, 32, 64, 96, 128, 160, 192, 224, 128 + 8, 0, 128 + 8, 129};
    const HdrImage image = decodeRgbe(bytesOf(kHeader8, row), "row");
    ASSERT_EQ(image.width, 8);
    for (int x = 0; x < 8; ++x) {
        // Exponent 129 means a scale of 2^(129 - 136) = 1/128, and half a step is added to each
        // mantissa: 128 decodes to 128.5 / 128 = 1.0039, and a stored 0 to 0.0039 rather than 0.
        EXPECT_NEAR(image.pixels[std::size_t(x) * 4], (128 + 0.5f) / 128, 1e-6) << x;
        EXPECT_NEAR(image.pixels[std::size_t(x) * 4 + 1], (32 * x + 0.5f) / 128, 1e-6) << x;
        EXPECT_NEAR(image.pixels[std::size_t(x) * 4 + 2], 0.5f / 128, 1e-6) << x;
    }
}

// The body cases break the row's arithmetic: 5 bytes where two flat pixels need 8, a run of 9 in a
// row of 8, a count of 0 that would never advance, and a row that ends inside its first channel.
// Only the exception type and the file name are checked, not which test inside the decoder
// refuses.
TEST(RgbePicture, BrokenFilesAreRefusedWithTheirName)
{
    const struct {
        const char* label;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"no signature", bytesOf("RADIANCE\n\n-Y 1 +X 1\n", {1, 1, 1, 128})},
        {"other format", bytesOf("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n", {1, 1, 1, 128})},
        {"flipped axes", bytesOf("#?RADIANCE\n\n+Y 1 +X 1\n", {1, 1, 1, 128})},
        {"short flat row", bytesOf("#?RADIANCE\n\n-Y 1 +X 2\n", {1, 1, 1, 128, 1})},
        {"run past the row", bytesOf(kHeader8, {2, 2, 0, 8, 128 + 9, 1})},
        {"zero run", bytesOf(kHeader8, {2, 2, 0, 8, 0, 1})},
        {"short run row", bytesOf(kHeader8, {2, 2, 0, 8, 128 + 8})},
    };
    for (const auto& c : cases) {
        try {
            decodeRgbe(c.bytes, "sky.hdr");
            // A non-fatal failure, so the remaining cases still run.
            ADD_FAILURE() << c.label << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("sky.hdr"), std::string::npos) << c.label << ": " << e.what();
        }
    }
}

// The message decodeRgbe throws for the bytes, "" when they decode.
std::string refusal(const std::vector<std::uint8_t>& bytes, const std::string& name)
{
    // Just std::runtime_error is turned into text. A std::bad_alloc passes through, which the
    // capped child below needs to tell lack of memory from a refusal.
    try {
        decodeRgbe(bytes, name);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// A size line that the end of the file cuts off is not read past the end.
TEST(RgbePicture, SizeLineCutByTheEndOfTheFileIsRefused)
{
    const struct {
        const char* label;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"13 bytes", "#?\n\n-Y 1 +X 7", "size line \"-Y 1 +X 7\" does not end"},
        {"with a format", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3", "size line \"-Y 2 +X 3\" does not end"},
        {"after its minus", "#?RADIANCE\n\n-", "size line \"-\" does not end"},
        {"empty", "#?RADIANCE\n\n", "size line \"\" does not end"},
    };
    for (const auto& c : cases) {
        // The vector holds exactly the bytes of the text without the string's closing zero, so
        // nothing after the last byte could stop a scan that runs on.
        const std::string message = refusal(std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()), "sky.hdr");
        EXPECT_NE(message.find("sky.hdr"), std::string::npos) << c.label << ": " << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.label << ": " << message;
    }
}

// A size the bytes cannot hold, or beyond the largest picture, is refused before the pixels
// are allocated: the decoding runs in a child whose memory is capped.
TEST(RgbePicture, SizesBeyondTheBytesOrTheLimitAreRefusedUnallocated)
{
    // The least size of a row comes from flat markers: a pixel, up to 255 repeats, then up to 255
    // << 8 more, so 12 bytes can fill a row of 300 or 4096 pixels. Hence 4096 rows need 49152
    // bytes and two rows need 24. The limit of 67108864 pixels is 8192 x 8192, which one more row
    // exceeds. Messages give the width first although the header gives the height first.
    const struct {
        const char* label;
        std::vector<std::uint8_t> bytes;
        const char* expected;
    } cases[] = {
        {"26 bytes for 65536 x 16384", bytesOf("#?\n\n-Y 16384 +X 65536\n", {1, 2, 3, 128}),
         "size 65536 x 16384 is outside 1 to 32768 a side and 67108864 pixels"},
        {"65536 x 65536", bytesOf("#?\n\n-Y 65536 +X 65536\n", {1, 2, 3, 128}), "size 65536 x 65536 is outside"},
        {"more pixels than the limit", bytesOf("#?\n\n-Y 8193 +X 8192\n", {1, 2, 3, 128}), "size 8192 x 8193 is outside"},
        {"one flat row for 4096", bytesOf("#?\n\n-Y 4096 +X 4096\n", {1, 2, 3, 128, 1, 1, 1, 255, 1, 1, 1, 15}),
         "size 4096 x 4096 needs at least 49152 bytes of scanlines, 12 present"},
        {"a row short of the least", bytesOf("#?\n\n-Y 2 +X 300\n", std::vector<int>(23, 7)),
         "size 300 x 2 needs at least 24 bytes of scanlines, 23 present"},
        {"zero width", bytesOf("#?\n\n-Y 1 +X 0\n", {1, 2, 3, 128}), "size 0 x 1 is outside"},
    };
    for (const auto& c : cases) {
        // The child reports its verdict as a return code, which the parent compares and explains
        // in its failure message. The cap is 512 MiB.
        const lx::testing::ChildRun run = lx::testing::runInChild(std::size_t{512} << 20, [&] {
            try {
                const std::string message = refusal(c.bytes, "sky.hdr");
                if (message.empty()) return 1;
                return message.find(c.expected) != std::string::npos && message.find("sky.hdr") != std::string::npos ? 0 : 2;
            } catch (const std::bad_alloc&) {
                return 3;
            }
        });
        EXPECT_TRUE(run.exited) << c.label;
        EXPECT_EQ(run.code, 0) << c.label << ": 1 decoded, 2 another message than \"" << c.expected << "\", 3 no memory";
        // The cap alone wouldn't catch each early allocation: 4096 x 4096 pixels of four floats
        // take 256 MiB and fit below it. The growth limit of 16 MiB does.
        EXPECT_LT(run.grown, std::size_t{16} << 20) << c.label << ": " << (run.grown >> 20) << " MiB";
    }
}

// Flat rows may repeat pixels by (1, 1, 1, n) markers, the next one in a row n << 8 times.
TEST(RgbePicture, FlatRowsRepeatThePreviousPixelByMarkers)
{
    // 300 pixels in 12 bytes: one pixel, 255 repeats, then 1 << 8 more (cut at the row's end)
    const HdrImage image = decodeRgbe(bytesOf("#?RADIANCE\n\n-Y 1 +X 300\n", {64, 32, 16, 129, 1, 1, 1, 255, 1, 1, 1, 1}),
                                      "row");
    ASSERT_EQ(image.width, 300);
    ASSERT_EQ(image.pixels.size(), 300u * 4);
    // The first two groups fill 1 + 255 = 256 pixels. The second marker in a row counts 1 << 8 =
    // 256 repeats, of which the last 44 pixels take what they need and the rest is dropped.
    for (int x = 0; x < 300; ++x) {
        EXPECT_NEAR(image.pixels[std::size_t(x) * 4], 64.5f / 128, 1e-6) << x;
        EXPECT_NEAR(image.pixels[std::size_t(x) * 4 + 2], 16.5f / 128, 1e-6) << x;
        EXPECT_EQ(image.pixels[std::size_t(x) * 4 + 3], 1.0f) << x;
    }
}

}  // namespace

namespace {

// A second fill goes on where the first stopped: together they are one sequence.
TEST(Seeds, FillsContinueOneSequence)
{
    std::vector<std::uint32_t> first(5000), second(5000);
    vcm::fillSeeds(first);
    vcm::fillSeeds(second);
    EXPECT_NE(first, second);
    qb::CmwcRandom fresh;
    // A newly made generator has to give both fills in turn, so fillSeeds must start from the
    // default state and keep it between calls. An earlier call in the same process would shift the
    // sequence and fail here. The ASSERT stops at the first difference instead of reporting
    // thousands.
    for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], fresh.next()) << i;
    for (std::size_t i = 0; i < second.size(); ++i) ASSERT_EQ(second[i], fresh.next()) << i;
}

}  // namespace
