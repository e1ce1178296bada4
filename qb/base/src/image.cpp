/*
 * Computes the size of an image's zeroed pixel bytes from its dimensions and format.
 */
#include "qb/image.h"

#include <algorithm>

namespace qb {

int Image::bytesPerPixel(std::int32_t format)
{
    switch (format) {
    case RGBA8: return 4;
    case RGB8: return 3;
    case GREY8: return 1;
    case EMPTY: return 0;
    default: return 1;
    }
}

// A 2 x 3 RGB8 image gets 18 bytes. Only the byte count treats negative sizes as 0; width_ and
// height_ keep them.
Image::Image(std::int32_t width, std::int32_t height, std::int32_t format)
    : format_(format), width_(width), height_(height),
      data_(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)) *
            static_cast<std::size_t>(bytesPerPixel(format)))
{
}

}  // namespace qb
