#include <png.h>

#include <cstdio>
#include <vector>

#include "image_decode.h"
#include "png_guard/png_guard.h"
#include "pxl/pxl_image.h"
#include "pxl/pxl_os.h"

namespace PXL {

namespace {

using pngguard::guarded;

constexpr std::size_t kSignatureSize = 8;

void readFromCursor(png_structp png, png_bytep out, png_size_t count)
{
    auto* in = static_cast<ByteCursor*>(png_get_io_ptr(png));
    if (!in->read(out, count)) png_error(png, "unexpected end of file");
}

std::int32_t formatOfChannels(int channels)
{
    switch (channels) {
    case 1: return IMAGE_FORMAT_I8;
    case 2: return IMAGE_FORMAT_IA88;
    case 3: return IMAGE_FORMAT_RGB888;
    default: return IMAGE_FORMAT_RGBA8888;
    }
}

// The channels of a format SavePng writes, 0 for any other.
int savedChannels(std::int32_t format)
{
    switch (format) {
    case IMAGE_FORMAT_RGB888:
    case IMAGE_FORMAT_BGR888: return 3;
    case IMAGE_FORMAT_RGBA8888: return 4;
    default: return 0;
    }
}

}  // namespace

bool ReadPng(const std::string& name, DecodedImage& out)
{
    AssetBytes file(name);
    if (!file.ok()) return false;
    ByteCursor in = file.cursor();
    png_byte signature[kSignatureSize];
    if (!in.read(signature, sizeof signature) || png_sig_cmp(signature, 0, sizeof signature) != 0)
        return ImageError("not a PNG file: %s", name.c_str());

    pngguard::ErrorSlot error;
    pngguard::ReadStructs s(error);
    if (!s.png || !s.info) return ImageError("libpng structures not created for %s", name.c_str());
    png_set_option(s.png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_read_fn(s.png, &in, readFromCursor);
    png_set_sig_bytes(s.png, kSignatureSize);
    png_set_user_limits(s.png, kMaxImageSide, kMaxImageSide);

    png_uint_32 width = 0, height = 0;
    png_size_t rowBytes = 0;
    int channels = 0;
    const bool headerRead = guarded(s.png, [&] {
        png_read_info(s.png, s.info);
        pngguard::requireImageFits(s.png, s.info, in.remaining());
        const int colourType = png_get_color_type(s.png, s.info);
        const int bitDepth = png_get_bit_depth(s.png, s.info);
        if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
        if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
        if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s.png);
        if (bitDepth == 16) png_set_strip_16(s.png);
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s.png);
        png_read_update_info(s.png, s.info);
        width = png_get_image_width(s.png, s.info);
        height = png_get_image_height(s.png, s.info);
        rowBytes = png_get_rowbytes(s.png, s.info);
        channels = png_get_channels(s.png, s.info);
    });
    if (!headerRead) return ImageError("PNG %s: %s", name.c_str(), error.message);

    out.width = width;
    out.height = height;
    out.format = formatOfChannels(channels);
    out.rowPitch = rowBytes;
    if (!out.Allocate(std::uint64_t{rowBytes} * height)) return ImageError("no memory for %s", name.c_str());
    std::vector<png_bytep> rows(height);
    for (png_uint_32 r = 0; r < height; ++r) rows[r] = out.pixels.get() + std::size_t{r} * rowBytes;
    if (!guarded(s.png, [&] {
            png_read_image(s.png, rows.data());
            png_read_end(s.png, nullptr);
        })) {
        out.pixels.reset();
        return ImageError("PNG %s: %s", name.c_str(), error.message);
    }
    return true;
}

bool Image::SavePng(const char* path, std::uint32_t width, std::uint32_t height, const unsigned char* pixels,
                    std::int32_t format, bool flipVertical)
{
    if (!path || !*path) return false;
    const int channels = savedChannels(format);
    if (channels == 0) return ImageError("PNG of format %d is not written: %s", format, path);
    FILE* file = OpenFile(path, "wb");
    if (!file) {
        if (g_os) g_os->Log("couldn't write a %s", path);
        return false;
    }
    pngguard::ErrorSlot error;
    bool written = false;
    {
        pngguard::WriteStructs s(error);
        if (s.png && s.info) {
            const std::size_t stride = (std::size_t{width} * channels + 3) / 4 * 4;
            std::vector<png_bytep> rows(height);
            for (std::uint32_t r = 0; r < height; ++r)
                rows[r] = const_cast<png_bytep>(pixels) + std::size_t{flipVertical ? height - 1 - r : r} * stride;
            png_init_io(s.png, file);
            written = guarded(s.png, [&] {
                png_set_IHDR(s.png, s.info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                             PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
                png_write_info(s.png, s.info);
                if (format == IMAGE_FORMAT_BGR888) png_set_bgr(s.png);
                png_write_image(s.png, rows.data());
                png_write_end(s.png, nullptr);
            });
        } else {
            std::snprintf(error.message, sizeof error.message, "libpng structures not created");
        }
    }
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) return ImageError("PNG not written to %s: %s", path, written ? "close failed" : error.message);
    return true;
}

}  // namespace PXL
