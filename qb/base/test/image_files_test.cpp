/*
 * Tests PNG and PNM files by writing them to a temporary folder and reading them back, either
 * through loadPNG or as raw bytes. The fixture makes that folder the read path, because loadPNG
 * takes a resource name while savePNG and savePNM take full paths. Generated pixel patterns make
 * swapped rows or bytes visible. Broken and oversized inputs are checked by the start of their
 * error message and, for some, by exception type.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lx/testing/child_memory.h"
#include "lx/testing/hostile_png.h"
#include "qb/image_files.h"
#include "qb/resources.h"
#include "qb/testing/temp_folder.h"

using qb::Image;
using qb::testing::TempFolder;

namespace {

// The test's folder is the read path for the scope.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override { qb::Resources::instance().setReadPath(folder.path()); }
    // The Resources instance outlives the test, so the path goes back to empty before the folder
    // member is destroyed.
    void TearDown() override { qb::Resources::instance().setReadPath(""); }

    TempFolder folder{"qb images"};
};

Image numbered(std::int32_t width, std::int32_t height, std::int32_t format)
{
    Image image(width, height, format);
    // Since 7 is odd, the values repeat only after 256 bytes. In the small images each byte is
    // different, so a misplaced one shows up in a comparison.
    for (std::size_t i = 0; i < image.byteCount(); ++i) image.data()[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return image;
}

std::vector<std::uint8_t> bytesOf(const Image& image) { return {image.data(), image.data() + image.byteCount()}; }

struct Chunk {
    std::string type;
    std::string data;
};

// The chunks of a PNG file in order.
std::vector<Chunk> chunks(const std::string& file)
{
    std::vector<Chunk> out;
    // The first chunk follows the 8-byte signature. A chunk needs at least 12 bytes: 4 of length,
    // 4 of type and 4 of checksum around its data.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
        // PNG stores lengths with the most significant byte first.
        const std::size_t length = (std::size_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        out.push_back({file.substr(at + 4, 4), file.substr(at + 8, length)});
        // IHDR has 13 bytes of data, so the second chunk starts at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return out;
}

}  // namespace

TEST_F(ImageFiles, RgbaLoadsWithAndWithoutFlip)
{
    // Two rows of 4 pixels with 4 bytes each, so a row is 16 bytes and the flip is a swap of the
    // two halves.
    const Image image = numbered(4, 2, Image::RGBA8);
    qb::savePNG(image, folder.file("rgba.png"), false);

    const Image straight = qb::loadPNG("rgba.png", false);
    EXPECT_EQ(straight.format(), Image::RGBA8);
    EXPECT_EQ(straight.width(), 4);
    EXPECT_EQ(straight.height(), 2);
    ASSERT_EQ(straight.byteCount(), 32u);
    EXPECT_EQ(bytesOf(straight), bytesOf(image));

    const Image flipped = qb::loadPNG("rgba.png", true);
    ASSERT_EQ(flipped.byteCount(), 32u);
    // The first PNG row is the last image row (bytes 16 to 31).
    EXPECT_EQ(std::vector<std::uint8_t>(flipped.data() + 16, flipped.data() + 32),
              std::vector<std::uint8_t>(image.data(), image.data() + 16));
    // The other half is compared too, so copying one row into both places would not pass.
    EXPECT_EQ(std::vector<std::uint8_t>(flipped.data(), flipped.data() + 16),
              std::vector<std::uint8_t>(image.data() + 16, image.data() + 32));
}

TEST_F(ImageFiles, EveryFormatRoundTripsAndSavingFlippedReversesTheRows)
{
    // Row lengths differ by format: 20, 15 and 5 bytes for a width of 5, which exercises the
    // stride calculation for each pixel size.
    for (std::int32_t format : {Image::RGBA8, Image::RGB8, Image::GREY8}) {
        const Image image = numbered(5, 3, format);
        qb::savePNG(image, folder.file("round.png"), false);
        const Image back = qb::loadPNG("round.png", false);
        EXPECT_EQ(back.format(), format);
        EXPECT_EQ(bytesOf(back), bytesOf(image)) << "format " << format;

        qb::savePNG(image, folder.file("flipped.png"), true);
        // Flipping on save and again on load cancels out, so the original bytes must come back.
        // This would also hold if both ignored the flag; the RGBA test above pins the load
        // direction by itself.
        EXPECT_EQ(bytesOf(qb::loadPNG("flipped.png", true)), bytesOf(image)) << "format " << format;
    }
}

TEST_F(ImageFiles, SavedFileCarriesTheTextChunksBeforeTheImageData)
{
    qb::savePNG(numbered(3, 3, Image::RGB8), folder.file("text.png"), false);
    std::vector<std::string> order;
    std::vector<std::string> texts;
    // The raw file is parsed here because loadPNG returns only the pixels and not the text.
    for (const Chunk& c : chunks(qb::testing::readFile(folder.file("text.png")))) {
        order.push_back(c.type);
        if (c.type == "tEXt") texts.push_back(c.data);
    }
    // Comparing the full list of types fixes the order as well as the absence of further chunks.
    EXPECT_EQ(order, (std::vector<std::string>{"IHDR", "tEXt", "tEXt", "IDAT", "IEND"}));
    // Keyword and text are separated by a zero byte, so the lengths are given explicitly: 5 + 1 +
    // 12 = 18 and 8 + 1 + 8 = 17. Without them the strings would end after the keyword.
    EXPECT_EQ(texts, (std::vector<std::string>{std::string("Title\0Output Image", 18),
                                               std::string("Software\0Vormelix", 17)}));
}

// A few dozen bytes of PNG may declare gigabytes (a text chunk of 2^31 - 1 bytes, an image of
// 16384 x 16384 pixels without data): loadPNG throws before it allocates them.
TEST_F(ImageFiles, PngDeclarationsCostNoMoreThanTheBytesPresent)
{
    // 64 MiB, far below the gigabytes that the files declare.
    constexpr std::size_t kAllowed = 64u << 20;
    for (const lx::testing::HostilePng& c : lx::testing::hostilePngs()) {
        qb::testing::writeFile(folder.file("hostile.png"), c.content);
        const std::string message = std::string("PNG: ") + c.message;
        // Each case runs in a child of its own, so the growth measured for one does not include
        // memory used by another. The value returned by the lambda comes back as run.code.
        const lx::testing::ChildRun run = lx::testing::runInChild(std::size_t{3} << 30, [&] {
            try {
                qb::loadPNG("hostile.png", false);
            } catch (const std::exception& e) {
                // Compares only the beginning of what(), so a longer message that starts as
                // expected still counts as 0.
                return std::string(e.what()).compare(0, message.size(), message) == 0 ? 0 : 2;
            }
            return 1;
        });
        // Checked apart from the code, so that a child which did not exit normally is reported as
        // such.
        EXPECT_TRUE(run.exited) << c.name;
        EXPECT_EQ(run.code, 0) << c.name << ": 1 loaded, 2 another error than \"" << message << "\"";
        EXPECT_LT(run.grown, kAllowed) << c.name << ": " << (run.grown >> 20) << " MiB for " << c.content.size() << " bytes";
    }
}

TEST_F(ImageFiles, RefusedInputsEndInClearErrors)
{
    using lx::testing::pngImage;
    constexpr int kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4;
    qb::testing::writeFile(folder.file("deep.png"), pngImage(2, 2, 16, kRgb));
    qb::testing::writeFile(folder.file("palette.png"), pngImage(2, 2, 8, kPalette, "", std::string(6, '\x7f')));
    qb::testing::writeFile(folder.file("grey_alpha.png"), pngImage(2, 2, 8, kGreyAlpha));
    // One pixel wider than the 16384 of the largest image mentioned above, and only one row high,
    // so it is the width that gets refused.
    qb::testing::writeFile(folder.file("wide.png"), pngImage(16385, 1, 8, kGrey));
    qb::testing::writeFile(folder.file("not.png"), "GIF89a\x01\x00\x01\x00\x00\x00\x00\x00\x00");
    // Only the first 4 of the 8 signature bytes.
    qb::testing::writeFile(folder.file("short.png"), "\x89PNG");

    qb::savePNG(numbered(32, 32, Image::RGBA8), folder.file("good.png"), false);
    // The truncated and damaged files are made from a real saved image, so their beginnings are
    // valid and the failure comes later in the file.
    const std::string good = qb::testing::readFile(folder.file("good.png"));
    qb::testing::writeFile(folder.file("truncated.png"), good.substr(0, good.size() / 2));
    std::string damaged = good;
    const std::size_t idat = damaged.find("IDAT");
    // The data starts 4 bytes after the position of the type, so this changes 16 bytes from the
    // fifth data byte on. XOR with a nonzero value is sure to alter each of them.
    for (std::size_t i = idat + 8; i < idat + 24; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    qb::testing::writeFile(folder.file("damaged.png"), damaged);

    struct Case {
        const char* file;
        const char* message;  // a prefix of what()
    };
    const Case cases[] = {
        {"deep.png", "PNG: unsupported pixel format"},
        {"palette.png", "PNG: unsupported pixel format"},
        {"grey_alpha.png", "PNG: unsupported pixel format"},
        {"wide.png", "PNG: Invalid IHDR data"},
        {"not.png", "PNG: not a PNG file"},
        {"short.png", "PNG: not a PNG file"},
        {"truncated.png", "PNG: unexpected end of file"},
        {"damaged.png", "PNG: "},
        {"missing.png", "FILE_OPEN_FAILED"},
    };
    for (const Case& c : cases) {
        try {
            qb::loadPNG(c.file, false);
            ADD_FAILURE() << c.file << ": no exception";
        } catch (const std::exception& e) {  // the test base's boundary catches exactly this
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.file << ": " << e.what();
        }
    }
    // The loop catches std::exception and so checks messages only; these three lines pin the types
    // that callers can catch.
    EXPECT_THROW(qb::loadPNG("deep.png", false), qb::PNG::UnsupportedPNGPixelFormatException);
    EXPECT_THROW(qb::loadPNG("not.png", false), qb::PNG::InvalidPNGFileException);
    EXPECT_THROW(qb::loadPNG("damaged.png", false), qb::PNG::PNGDecodeException);
}

TEST_F(ImageFiles, SaveFailuresAreReported)
{
    // An EMPTY image has no PNG colour type to be saved as.
    EXPECT_THROW(qb::savePNG(Image(2, 2, Image::EMPTY), folder.file("empty.png"), false),
                 qb::PNG::ImproperImageObjectException);
    try {
        qb::savePNG(numbered(2, 2, Image::RGB8), folder.file("missing folder/x.png"), false);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The reason after the path is the system's text for errno, so this also covers clearing
        // and reading errno around the open.
        EXPECT_EQ(std::string(e.what()), "Could not save " + folder.file("missing folder/x.png") +
                                             ": No such file or directory");
    }
    // Opening /dev/full works but writing to it fails, which tests the errors after a successful
    // open. Where the device does not exist the check is left out.
    std::ifstream probe("/dev/full");
    if (probe.is_open()) {
        EXPECT_THROW(qb::savePNG(numbered(64, 64, Image::RGBA8), "/dev/full", false), std::runtime_error);
    }
    const std::uint8_t pixels[4] = {};
    EXPECT_THROW(qb::savePNM(folder.file("missing folder/x"), pixels, 2, 2, 1), std::runtime_error);
    // Two channels are an argument error and not a file error, hence the different type.
    EXPECT_THROW(qb::savePNM(folder.file("two"), pixels, 1, 2, 2), std::invalid_argument);
}

TEST_F(ImageFiles, PnmHeaderAndPixels)
{
    const std::uint8_t rgba[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    qb::savePNM(folder.file("colour"), rgba, 2, 2, 4);
    // The fourth value of each pixel (4, 8, 12, 16) is dropped. The escapes are octal, so \11 is 9
    // and \17 is 15.
    EXPECT_EQ(qb::testing::readFile(folder.file("colour.ppm")),
              std::string("P6\n2\n2\n255\n") + std::string("\1\2\3\5\6\7\11\12\13\15\16\17"));

    const std::uint8_t grey[3] = {0, 128, 255};
    qb::savePNM(folder.file("grey"), grey, 3, 1, 1);
    // The first pixel is a zero byte, so the length is spelled out: 11 header bytes and 3 pixels.
    EXPECT_EQ(qb::testing::readFile(folder.file("grey.pgm")), std::string("P5\n3\n1\n255\n\0\x80\xff", 14));

    const float values[3] = {1.0f, 0.5f, -0.2f};
    qb::savePNM(folder.file("float"), values, 3, 1, 1);
    const std::string floatFile = qb::testing::readFile(folder.file("float.pgm"));
    // The third value shows the wrap-around of a negative input, as floatToByte does not clamp.
    EXPECT_EQ(floatFile.substr(floatFile.size() - 3), "\xff\x80\xce");  // 255, 128, 206
}

TEST(QbTextFormat, Padding)
{
    EXPECT_EQ(qb::formatPadded(7u, 3, '0'), "007");
    // The width is a minimum, so a longer number is not cut.
    EXPECT_EQ(qb::formatPadded(12345u, 3, '0'), "12345");
    EXPECT_EQ(qb::formatPadded(3.14159f, 8, 2, ' '), "    3.14");
    // Four decimals already fill the width of 6, so no fill is added.
    EXPECT_EQ(qb::formatPadded(0.5f, 6, 4, ' '), "0.5000");
    EXPECT_EQ(qb::toString(-42), "-42");
}
