/*
 * Packs a framework image as tightly stored RGB bytes at the end of a texel array. appendRgbTexels
 * picks the kLayouts entry for the image's format, checks that the pixel data covers the rows, and
 * only then writes, so a refused image leaves the array as it was. The result is an error text,
 * empty on success.
 */
#include "qb/scene/rgb_texels.h"

#include "pxl/pxl_image_format.h"

namespace qb {

namespace {

// Where red, green and blue lie in a pixel of `bytes` bytes.
struct Layout {
    std::int32_t format;
    unsigned bytes, r, g, b;
};
const Layout kLayouts[] = {
    {PXL::IMAGE_FORMAT_RGB888, 3, 0, 1, 2},
    {PXL::IMAGE_FORMAT_BGR888, 3, 2, 1, 0},
    {PXL::IMAGE_FORMAT_RGBA8888, 4, 0, 1, 2},
    {PXL::IMAGE_FORMAT_I8, 1, 0, 0, 0},
    {PXL::IMAGE_FORMAT_IA88, 2, 0, 0, 0},
};

std::string formatName(std::int32_t format)
{
    const PXL::FormatInfo* info = PXL::FindFormatInfo(format);
    return info && info->name ? info->name : "format " + std::to_string(format);
}

}  // namespace

std::string appendRgbTexels(const PXL::Image& image, std::vector<std::uint8_t>& texels)
{
    const Layout* layout = nullptr;
    for (const Layout& l : kLayouts)
        if (l.format == image.GetFormat()) layout = &l;
    const std::string label = "image '" + image.GetFilename() + "': ";
    if (!layout) return label + formatName(image.GetFormat()) + " cannot be packed as RGB texels";
    const std::uint64_t width = image.GetWidth(), height = image.GetHeight();
    const std::uint64_t pitch = PXL::RowPitchOf(image.GetFormat(), image.GetWidth());
    if (pitch < width * layout->bytes || !image.GetData() || image.GetDataSize() < pitch * height)
        return label + std::to_string(image.GetDataSize()) + " pixel bytes for " + std::to_string(width) + "x" +
               std::to_string(height);
    texels.reserve(texels.size() + width * height * 3);
    for (std::uint64_t y = 0; y < height; ++y) {
        // Rows start pitch bytes apart, so they may be padded: with a pitch of 16, an RGB888 row 5
        // pixels wide uses 15 bytes and the last one is skipped.
        const std::uint8_t* p = image.GetData() + y * pitch;
        for (std::uint64_t x = 0; x < width; ++x, p += layout->bytes) {
            // One-byte grey repeats its value three times; the second byte of IA88 and the fourth
            // of RGBA8888 are dropped.
            texels.push_back(p[layout->r]);
            texels.push_back(p[layout->g]);
            texels.push_back(p[layout->b]);
        }
    }
    return "";
}

}  // namespace qb
