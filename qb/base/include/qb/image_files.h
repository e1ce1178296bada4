#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "qb/image.h"

namespace qb {

namespace PNG {

// The errors of the PNG reader and writer; all derive from std::runtime_error, so the test
// base's handler for standard exceptions turns them into a failed result with the text.
class PNGException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The first 8 bytes are not the PNG signature, or the file is shorter than that.
class InvalidPNGFileException : public PNGException {
public:
    InvalidPNGFileException() : PNGException("PNG: not a PNG file") {}
};
class PNGStructException : public PNGException {
public:
    PNGStructException() : PNGException("PNG: cannot create the PNG structure") {}
};
class PNGInfoStructException : public PNGException {
public:
    PNGInfoStructException() : PNGException("PNG: cannot create the PNG info structure") {}
};
// Anything but 8-bit grey, RGB or RGBA.
class UnsupportedPNGPixelFormatException : public PNGException {
public:
    UnsupportedPNGPixelFormatException() : PNGException("PNG: unsupported pixel format") {}
};
// An image whose format code has no PNG colour type.
class ImproperImageObjectException : public PNGException {
public:
    ImproperImageObjectException() : PNGException("PNG: image format cannot be saved") {}
};
// libpng's own error (truncated or corrupt data): "PNG: <libpng's message>".
class PNGDecodeException : public PNGException {
public:
    explicit PNGDecodeException(const std::string& message) : PNGException("PNG: " + message) {}
};

}  // namespace PNG

// Reads an 8-bit grey, RGB or RGBA PNG through Resources::open (the name is relative to the
// read path). With flip the first PNG row becomes the last image row (OpenGL's row order).
// Throws "FILE_OPEN_FAILED" for a missing file, else the PNG exceptions above.
Image loadPNG(const std::string& name, bool flip);

// Writes the image to the path as it is, with the text chunks "Title" "Output Image" and
// "Software" "Vormelix". A file that cannot be written throws std::runtime_error
// "Could not save <path>: <reason>".
void savePNG(Image image, const std::string& path, bool flip);

// prefix + ".pgm" for 1 channel, prefix + ".ppm" for 3 or 4 (the fourth is dropped); other
// channel counts throw std::invalid_argument. Float values are scaled by 255, rounded, and
// wrap around outside 0..1. Write failures throw as savePNG.
void savePNM(const std::string& prefix, const std::uint8_t* data, std::int32_t width, std::int32_t height,
             std::int32_t channels);
void savePNM(const std::string& prefix, const float* data, std::int32_t width, std::int32_t height,
             std::int32_t channels);

// Right-aligned in a field of the width, padded on the left with the fill character; a
// value wider than the field is written whole.
std::string formatPadded(std::uint64_t value, int width, char fill);
// The same in fixed notation with the given number of decimals.
std::string formatPadded(float value, int width, int decimals, char fill);
std::string toString(std::int64_t value);

}  // namespace qb
