/*
 * Feeds damaged image files to the readers and checks that each is refused with the expected log
 * line and leaves no pixels behind. Small valid files are built in memory, then cut, patched or
 * given false headers, written to a temporary folder and loaded from there. Two further tests
 * measure how much memory a load takes, in a child process so that the growth is that of the one
 * load. Valid files are loaded as well, which shows that the refusals come from the damage and not
 * from the way the samples are built.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "lx/testing/child_memory.h"
#include "lx/testing/hostile_png.h"
#include "pxl/pxl_image.h"
#include "pxl/testing/image_files.h"

using PXL::Image;
using pxltest::Bytes;

namespace {

// Adds a source of valid PNG bytes to the shared fixture, whose folder, path helper and captured
// log the tests use.
class CorruptImages : public pxltest::ImageFolder {
protected:
    // A valid PNG of w x h RGB888 written by SavePng.
    std::string validPng(std::uint32_t w, std::uint32_t h)
    {
        // Rows are padded to a multiple of 4 bytes: a width of 7 needs 21 bytes and takes 24, so 7
        // x 5 makes 120.
        std::vector<unsigned char> pixels((w * 3 + 3) / 4 * 4 * h);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37);
        EXPECT_TRUE(Image::SavePng(path("valid.png").c_str(), w, h, pixels.data(), PXL::IMAGE_FORMAT_RGB888, false));
        // Binary mode keeps the bytes as they are on platforms that translate line ends.
        std::ifstream in(path("valid.png"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The PNG with its IHDR width replaced and the chunk's CRC made right again.
std::string withPngWidth(std::string png, std::uint32_t width)
{
    // PNG stores integers with the highest byte first: 1000000 becomes 00 0F 42 40.
    const unsigned char be[4] = {static_cast<unsigned char>(width >> 24), static_cast<unsigned char>(width >> 16),
                                 static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width)};
    // The width follows the 8-byte signature and the 4-byte length and 4-byte type of IHDR, hence
    // offset 16.
    png.replace(16, 4, reinterpret_cast<const char*>(be), 4);
    // The CRC covers the chunk's type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored right behind them at 29. With the old CRC the file would be damaged by its checksum
    // and not only by its width.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    const unsigned char crcBe[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                    static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    png.replace(29, 4, reinterpret_cast<const char*>(crcBe), 4);
    return png;
}

std::string cut(const std::string& s, std::size_t n) { return s.substr(0, n); }

}  // namespace

// A few dozen bytes of PNG may declare gigabytes (a text chunk of 2^31 - 1 bytes, an image of
// 16384 x 16384 pixels without data): the reader fails before it allocates them.
TEST_F(CorruptImages, PngDeclarationsCostNoMoreThanTheBytesPresent)
{
    // 64 MiB leaves room for the reader's ordinary needs but is far below a declared image: 16384
    // x 16384 pixels of 3 bytes would take 768 MiB.
    constexpr std::size_t kAllowed = 64u << 20;
    for (const lx::testing::HostilePng& c : lx::testing::hostilePngs()) {
        data.write("hostile.png", c.content);
        const std::string logged = std::string("!!!error: PNG hostile.png: ") + c.message;
        // Running in a child also turns a crash into a failed expectation for this one sample, and
        // the loop goes on with the next.
        const lx::testing::ChildRun run = lx::testing::runInChild(std::size_t{3} << 30, [&] {
            Image image;
            if (image.Load("hostile.png")) return 1;
            return loggedStart(logged) ? 0 : 2;
        });
        EXPECT_TRUE(run.exited) << c.name;
        EXPECT_EQ(run.code, 0) << c.name << ": 1 loaded, 2 another error than \"" << logged << "\"";
        EXPECT_LT(run.grown, kAllowed) << c.name << ": " << (run.grown >> 20) << " MiB for " << c.content.size() << " bytes";
    }
    // the text chunks of a valid file are skipped, not refused
    const std::string png = validPng(7, 5);
    // Offset 33 is the end of IHDR: 8 bytes of signature and a chunk of 4 + 4 + 13 + 4. The
    // explicit length 15 keeps the zero byte that separates keyword and text, where a plain C
    // string would end.
    data.write("text.png", png.substr(0, 33) + lx::testing::pngChunk("tEXt", std::string("Title\0pinwheels", 15)) + png.substr(33));
    Image image;
    EXPECT_TRUE(image.Load("text.png"));
}

// A Radiance picture is held once: its decoded pixels, besides the file's bytes.
TEST_F(CorruptImages, RadiancePixelsAreHeldOnce)
{
    constexpr int kSide = 2048;
    Bytes row;  // one grey scanline in runs of at most 127 pixels per component
    // A run-length scanline starts with 2, 2 and the width in two bytes, high byte first: 2048 is
    // 8, 0.
    row.u8(2).u8(2).u8(kSide >> 8).u8(kSide & 0xFF);
    // A count byte above 128 means a run of count - 128 equal values. 2048 takes 16 runs of 127
    // and one of 16 for each component, so a row is only 4 + 4 * 17 * 2 = 140 bytes.
    for (int component = 0; component < 4; ++component)
        for (int left = kSide; left > 0; left -= 127) row.u8(static_cast<std::uint8_t>(128 + std::min(left, 127))).u8(component == 3 ? 129 : 64);
    std::string rows;
    for (int y = 0; y < kSide; ++y) rows += row.str();
    data.write("grey.hdr", pxltest::radiance("-Y 2048 +X 2048", rows));
    // At 16 bytes a pixel this is 64 MiB.
    constexpr std::size_t kPixelBytes = std::size_t{kSide} * kSide * 16;
    const lx::testing::ChildRun run = lx::testing::runInChild(std::size_t{2} << 30, [] {
        Image image;
        return image.Load("grey.hdr") && image.GetDataSize() == kPixelBytes ? 0 : 1;
    });
    EXPECT_EQ(run.code, 0) << "loaded";
    // The limit is 80 MiB. The file itself is only about 280 KiB, so a quarter on top is ample,
    // while a second copy of the pixels would reach 128 MiB and fail.
    EXPECT_LT(run.grown, kPixelBytes + kPixelBytes / 4) << (run.grown >> 20) << " MiB for " << (kPixelBytes >> 20) << " MiB of pixels";
}

// Every reader, given a truncated file or one whose header claims more than the file holds,
// fails with a logged reason and leaves the image without pixels.
TEST_F(CorruptImages, TruncatedAndOversizedFilesFailWithAClearError)
{
    const std::string pvr2 = pxltest::pvr2(8, 8, 0, 0x12, 256, 32, 256);
    const std::string pvr3 = pxltest::pvr3(0x0808080861626772ull, 0, 8, 8, 1, 0, 256);
    const std::string astc = pxltest::astc(4, 4, 1, 16, 16, 16);
    // 4 x 4 pixels of 3 bytes are exactly 48, so one byte less is already too short.
    const std::string tga = pxltest::tgaHeader(2, 4, 4, 24, 0) + std::string(48, 'p');
    // 0x8F is a run packet of 15 + 1 pixels, which fills the whole 4 x 4 image with one color.
    const std::string rle = pxltest::tgaHeader(10, 4, 4, 32, 0) + std::string("\x8F\x01\x02\x03\x04", 5);
    // A row of three 24-bit pixels has 9 bytes and is padded to 12, so two rows take 24.
    const std::string bmp = pxltest::bmp(3, 2, 24, std::string(24, 'b'));
    const std::string png = validPng(7, 5);
    Bytes rleRow;
    // The scanline header for width 8, then one run of 8 for each of the four components: 12 bytes
    // a row.
    rleRow.u8(2).u8(2).u8(0).u8(8).u8(128 + 8).u8(1).u8(128 + 8).u8(2).u8(128 + 8).u8(3).u8(128 + 8).u8(129);
    const std::string hdr = pxltest::radiance("-Y 2 +X 8", rleRow.str() + rleRow.str());

    struct Case {
        const char* name;
        const char* file;
        std::string content;
        const char* logged;  // start of the expected log line
    };
    // The expected text shows which check must stop the file. Four PVR levels of 8 x 8 need 256 +
    // 64 + 16 + 4 = 340 bytes where 256 are present. TGA packet 0x87 gives 8 of the 16 pixels. A
    // Radiance run byte 0x89 means 9 values in a scanline of 8. The 64 bytes for 32768 x 8 pixels
    // hold at most 32 runs of 127 values, far too few. The numbers 52, 18, 16 and 54 in the cuts
    // are header sizes, so what is added to them is the data kept.
    const Case cases[] = {
        {"PVR2 header cut", "a.pvr", cut(pvr2, 20), "!!!error: PVR header truncated"},
        {"PVR2 data cut", "a.pvr", cut(pvr2, 52 + 100), "!!!error: PVR data of 256 bytes, 100 present"},
        {"PVR2 data size past the end", "a.pvr", pxltest::pvr2(8, 8, 0, 0x12, 0xFFFFFFF0u, 32, 256), "!!!error: PVR data of 4294967280 bytes"},
        {"PVR2 huge sides", "a.pvr", pxltest::pvr2(0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0x12, 256, 32, 256), "!!!error: PVR image of"},
        {"PVR2 mips past the data", "a.pvr", pxltest::pvr2(8, 8, 3, 0x12 | 0x100, 256, 32, 256), "!!!error: PVR mip chain of 4 levels needs 340 bytes"},
        {"PVR2 mip count absurd", "a.pvr", pxltest::pvr2(8, 8, 1000, 0x12 | 0x100, 256, 32, 256), "!!!error: PVR mip count 1000"},
        {"PVR3 data short of its level", "a.pvr", cut(pvr3, 52 + 255), "!!!error: PVR mip chain of 1 levels needs 256 bytes"},
        {"PVR3 metadata past the end", "a.pvr", pxltest::pvr3(6, 0, 8, 8, 1, 0, 64).replace(48, 4, "\xFF\xFF\xFF\x7F", 4), "!!!error: PVR metadata of"},
        {"PVR3 no levels", "a.pvr", pxltest::pvr3(6, 0, 8, 8, 0, 0, 64), "!!!error: PVR mip count 0"},
        {"PVR3 mips past the data", "a.pvr", pxltest::pvr3(0x0808080861626772ull, 0, 8, 8, 4, 0, 256), "!!!error: PVR mip chain of 4 levels"},
        {"ASTC header cut", "a.astc", cut(astc, 10), "!!!error: not an ASTC file"},
        {"ASTC blocks cut", "a.astc", cut(astc, 16 + 100), "Failed to read file a.astc"},
        {"ASTC huge sides", "a.astc", pxltest::astc(4, 4, 1, 0xFFFFFF, 0xFFFFFF, 1), "Failed to read file a.astc"},
        {"TGA header cut", "a.tga", cut(tga, 10), "!!!error: TGA header truncated"},
        {"TGA pixels cut", "a.tga", cut(tga, 18 + 47), "!!!error: TGA pixel data of 48 bytes, 47 present"},
        {"TGA run-length too short for the image", "a.tga", cut(rle, 18 + 3), "!!!error: TGA run-length data of 3 bytes cannot make 4 x 4"},
        {"TGA run packets end early", "a.tga", pxltest::tgaHeader(10, 4, 4, 32, 0) + "\x87\x01\x02\x03\x04", "!!!error: TGA run-length data ends after 8 of 16"},
        {"TGA raw packet cut", "a.tga", pxltest::tgaHeader(10, 4, 4, 32, 0) + "\x0F\x01\x02\x03\x04", "!!!error: TGA run-length data ends after 0 of 16"},
        {"TGA huge run-length image", "a.tga", pxltest::tgaHeader(10, 32767, 32767, 32, 0) + "\xFF\x01\x02\x03\x04", "!!!error: TGA run-length data of 5 bytes cannot make"},
        {"TGA negative width", "a.tga", pxltest::tgaHeader(2, -4, 4, 24, 0), "!!!error: TGA image of -4 x 4"},
        {"TGA 16 bits", "a.tga", pxltest::tgaHeader(2, 1, 1, 16, 0) + "xx", "!!!error: TGA with 16 bits per pixel"},
        {"BMP header cut", "a.bmp", cut(bmp, 30), "!!!error: BMP header truncated"},
        {"BMP rows cut", "a.bmp", cut(bmp, bmp.size() - 4), "!!!error: BMP pixel data of 2 rows truncated"},
        {"BMP huge width", "a.bmp", pxltest::bmp(1000000, 2, 24, std::string(24, 'b')), "!!!error: BMP image of 1000000 x 2"},
        {"BMP palette cut", "a.bmp", cut(pxltest::bmp(2, 2, 8, std::string(8, 'b')), 54 + 1000), "!!!error: BMP palette truncated"},
        {"PNG signature only", "a.png", cut(png, 8), "!!!error: PNG a.png: "},
        {"PNG image data cut", "a.png", cut(png, png.size() - 20), "!!!error: PNG a.png: "},
        {"PNG huge width", "a.png", withPngWidth(png, 1000000), "!!!error: PNG a.png: "},
        {"PNG bad signature", "a.png", "\x89PNX" + png.substr(4), "!!!error: not a PNG file"},
        {"PNG wider than 16384", "a.png", lx::testing::pngImage(16385, 1, 8, 2), "!!!error: PNG a.png: Invalid IHDR data"},
        {"RAW short", "a.raw", std::string(1000, 'r'), "!!!error: RAW image of 1000 bytes, 6291456 needed"},
        {"HDR magic cut", "a.hdr", cut(hdr, 6), "!!!error: not a Radiance picture"},
        {"HDR other signature", "a.hdr", "#?RGBE\n" + hdr.substr(11), "!!!error: not a Radiance picture"},
        {"HDR header without end", "a.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n", "!!!error: Radiance header without end"},
        {"HDR resolution garbage", "a.hdr", pxltest::radiance("+X 8 -Y 2", rleRow.str()), "!!!error: Radiance resolution line"},
        {"HDR huge resolution", "a.hdr", pxltest::radiance("-Y 100000 +X 100000", rleRow.str()), "!!!error: Radiance picture of 100000 x 100000"},
        {"HDR many rows in few bytes", "a.hdr", pxltest::radiance("-Y 30000 +X 8", rleRow.str()), "!!!error: Radiance scanlines truncated"},
        {"HDR more pixels than runs could give", "a.hdr", pxltest::radiance("-Y 8 +X 32768", std::string(64, '\x02')),
         "!!!error: Radiance picture of 32768 x 8 cannot come from 64 bytes"},
        {"HDR scanline cut", "a.hdr", cut(hdr, hdr.size() - 3), "!!!error: Radiance scanline 1 of 2 truncated"},
        {"HDR zero run count", "a.hdr", pxltest::radiance("-Y 1 +X 8", std::string("\x02\x02\x00\x08\x00\x00\x00\x00", 8)), "!!!error: Radiance scanline 0 of 1"},
        {"HDR run past its scanline", "a.hdr", pxltest::radiance("-Y 1 +X 8", std::string("\x02\x02\x00\x08\x89\x01\x88\x02\x88\x03\x88\x81", 12)),
         "!!!error: Radiance scanline 0 of 1"},
        {"HDR literals past its scanline", "a.hdr", pxltest::radiance("-Y 1 +X 8", std::string("\x02\x02\x00\x08\x88\x01\x88\x02\x88\x03\x09", 11) + std::string(9, '\x81')),
         "!!!error: Radiance scanline 0 of 1"},
        {"HDR other pixel format", "a.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 2 +X 8\n" + rleRow.str() + rleRow.str(),
         "!!!error: Radiance format 32-bit_rle_xyze is not RGBE"},
    };
    for (const Case& c : cases) {
        // Cases share file names, so the folder is emptied to keep a file of an earlier case from
        // being picked up.
        std::filesystem::remove_all(data.path());
        data.write(c.file, c.content);
        // Without this, a line logged by an earlier case could satisfy the check below.
        log.lines.clear();
        Image image;
        // BMP files go through LoadBmp with a full path, while the other formats go through Load
        // with a name relative to the data folder.
        const bool loaded = std::string(c.file).find(".bmp") != std::string::npos
                                ? Image::LoadBmp(image, path(c.file), true)
                                : image.Load(c.file);
        EXPECT_FALSE(loaded) << c.name;
        // Returning false is not enough: a reader that fails halfway must not leave a partly
        // filled buffer in the image.
        EXPECT_EQ(image.GetData(), nullptr) << c.name;
        EXPECT_TRUE(loggedStart(c.logged)) << c.name << ": " << (log.lines.empty() ? "nothing logged" : log.lines.back());
    }

    // the same files load whole, and every shorter prefix of them fails
    for (int n = 1; n <= 9; ++n) data.write("a_mip_" + std::to_string(n) + ".astc", pxltest::astc(4, 4, 1, 1, 1, 1));
    // Both PVR versions use the same extension, so the reader has to tell them apart by content.
    const std::pair<const char*, std::string> whole[] = {{"a.pvr", pvr2}, {"a.pvr", pvr3}, {"a.astc", astc},
                                                         {"a.tga", tga},  {"a.tga", rle},  {"a.png", png},
                                                         {"a.hdr", hdr}};
    for (const auto& [file, content] : whole) {
        data.write(file, content);
        Image image;
        EXPECT_TRUE(image.Load(file)) << file;
        // Starts with the empty file and stops one byte short of the whole one.
        for (std::size_t n = 0; n < content.size(); ++n) {
            data.write(file, content.substr(0, n));
            // The image still comes from the successful load above, so the call has to report
            // failure even for an object that was loaded before.
            EXPECT_FALSE(image.Load(file)) << file << " cut to " << n;
        }
        // Removes only the sample itself; the mip files written before the loop stay for the
        // remaining entries.
        std::filesystem::remove(path(file));
    }
    const std::string bmpWhole = pxltest::bmp(3, 2, 24, std::string(24, 'b'));
    // the last row's 3 padding bytes may be missing
    for (std::size_t n = 0; n < bmpWhole.size() - 3; ++n) {
        // The file has 54 + 24 = 78 bytes and its pixels end at 75, so the longest prefix tried is
        // 74 bytes, which lacks the last pixel byte.
        data.write("a.bmp", bmpWhole.substr(0, n));
        Image image;
        EXPECT_FALSE(Image::LoadBmp(image, path("a.bmp"), true)) << "bmp cut to " << n;
    }
}
