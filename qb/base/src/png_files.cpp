#include <png.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "png_guard/png_guard.h"
#include "qb/image_files.h"
#include "qb/resources.h"

namespace qb {

namespace {

using pngguard::guarded;

// Larger images are refused as corrupt: no texture or result image comes near it.
constexpr png_uint_32 kMaxSide = 16384;

void readFromStream(png_structp png, png_bytep out, png_size_t count)
{
    auto* in = static_cast<std::istream*>(png_get_io_ptr(png));
    in->read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
    if (static_cast<png_size_t>(in->gcount()) != count) png_error(png, "unexpected end of file");
}

void writeToStream(png_structp png, png_bytep data, png_size_t count)
{
    auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
    out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count));
    if (!*out) png_error(png, "write error");
}

void flushStream(png_structp png) { static_cast<std::ostream*>(png_get_io_ptr(png))->flush(); }

// Row i of the image as PNG row order sees it; flipped, the first PNG row is the last image row.
std::vector<png_bytep> rowPointers(Image& image, bool flip)
{
    const std::size_t height = static_cast<std::size_t>(image.height());
    const std::size_t stride = static_cast<std::size_t>(image.width()) * Image::bytesPerPixel(image.format());
    std::vector<png_bytep> rows(height);
    for (std::size_t i = 0; i < height; ++i) rows[i] = image.data() + (flip ? height - 1 - i : i) * stride;
    return rows;
}

std::runtime_error saveError(const std::string& path, const std::string& reason)
{
    return std::runtime_error("Could not save " + path + ": " + reason);
}

}  // namespace

Image loadPNG(const std::string& name, bool flip)
{
    std::uint64_t size = 0;
    InputStream in = Resources::instance().openWithSize(name, size);
    png_byte signature[8];
    in->read(reinterpret_cast<char*>(signature), sizeof signature);
    if (in->gcount() != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0)
        throw PNG::InvalidPNGFileException();

    pngguard::ErrorSlot error;
    pngguard::ReadStructs s(error);
    if (!s.png) throw PNG::PNGStructException();
    if (!s.info) throw PNG::PNGInfoStructException();
    png_set_read_fn(s.png, in.get(), readFromStream);
    png_set_sig_bytes(s.png, sizeof signature);
    png_set_user_limits(s.png, kMaxSide, kMaxSide);
    if (!guarded(s.png, [&] {
            png_read_info(s.png, s.info);
            const std::streamoff at = in->tellg();
            const bool inside = at >= 0 && static_cast<std::uint64_t>(at) <= size;
            pngguard::requireImageFits(s.png, s.info, inside ? size - static_cast<std::uint64_t>(at) : 0);
        }))
        throw PNG::PNGDecodeException(error.message);

    Image::Format format;
    switch (png_get_color_type(s.png, s.info)) {
    case PNG_COLOR_TYPE_GRAY: format = Image::GREY8; break;
    case PNG_COLOR_TYPE_RGB: format = Image::RGB8; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: format = Image::RGBA8; break;
    default: throw PNG::UnsupportedPNGPixelFormatException();
    }
    if (png_get_bit_depth(s.png, s.info) != 8) throw PNG::UnsupportedPNGPixelFormatException();

    Image image(static_cast<std::int32_t>(png_get_image_width(s.png, s.info)),
                static_cast<std::int32_t>(png_get_image_height(s.png, s.info)), format);
    std::vector<png_bytep> rows = rowPointers(image, flip);
    if (!guarded(s.png, [&] { png_read_image(s.png, rows.data()); })) throw PNG::PNGDecodeException(error.message);
    return image;
}

void savePNG(Image image, const std::string& path, bool flip)
{
    errno = 0;
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) throw saveError(path, lastFileError());

    pngguard::ErrorSlot error;
    pngguard::WriteStructs s(error);
    if (!s.png) throw PNG::PNGStructException();
    if (!s.info) throw PNG::PNGInfoStructException();
    png_set_write_fn(s.png, &out, writeToStream, flushStream);

    int colourType;
    switch (image.format()) {
    case Image::GREY8: colourType = PNG_COLOR_TYPE_GRAY; break;
    case Image::RGB8: colourType = PNG_COLOR_TYPE_RGB; break;
    case Image::RGBA8: colourType = PNG_COLOR_TYPE_RGB_ALPHA; break;
    default: throw PNG::ImproperImageObjectException();
    }

    char titleKey[] = "Title", titleText[] = "Output Image";
    char softwareKey[] = "Software", softwareText[] = "Vormelix";
    png_text text[2] = {};
    text[0].compression = PNG_TEXT_COMPRESSION_NONE;
    text[0].key = titleKey;
    text[0].text = titleText;
    text[1].compression = PNG_TEXT_COMPRESSION_NONE;
    text[1].key = softwareKey;
    text[1].text = softwareText;

    std::vector<png_bytep> rows = rowPointers(image, flip);
    const bool written = guarded(s.png, [&] {
        png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()),
                     8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_text(s.png, s.info, text, 2);
        png_write_info(s.png, s.info);
        png_write_image(s.png, rows.data());
        png_write_end(s.png, nullptr);
    });
    if (!written) throw saveError(path, error.message);
    out.close();
    if (out.fail()) throw saveError(path, lastFileError());
}

}  // namespace qb
