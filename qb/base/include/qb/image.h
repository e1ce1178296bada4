#pragma once

#include <cstdint>
#include <vector>

namespace qb {

// An 8-bit image, rows one after the other without gaps. Held by value.
class Image {
public:
    // Format codes (the texture format codes of the OpenGL helpers are another set).
    enum Format : std::int32_t { RGBA8 = 0, RGB8 = 1, GREY8 = 2, EMPTY = 3 };

    // Bytes per pixel of a format code: 4, 3, 1, 0; any other code counts 1.
    static int bytesPerPixel(std::int32_t format);

    // Format EMPTY, 0 x 0, no bytes.
    Image() = default;
    // Sized for the format, every byte 0. Negative sizes count as 0.
    Image(std::int32_t width, std::int32_t height, std::int32_t format);

    std::uint8_t* data() { return data_.data(); }
    const std::uint8_t* data() const { return data_.data(); }
    std::size_t byteCount() const { return data_.size(); }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t format() const { return format_; }

private:
    std::int32_t format_ = EMPTY;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::uint8_t> data_;
};

}  // namespace qb
