#pragma once

// Radiance RGBE pictures, decoded from bytes held in memory into RGBE bytes (red, green and
// blue mantissas, shared exponent), a row at a time, top row first. Each caller turns the
// bytes into its own pixels and the faults into its own messages.
//
// The picture: a first line "#?<program>", header lines up to an empty line (a FORMAT line
// must name 32-bit_rle_rgbe), the size line "-Y <height> +X <width>", then height scanlines.
// A scanline is adaptive run-length by component (widths 8 to 32767, starting 2, 2, and a
// byte below 128) or flat 4-byte pixels, where (1, 1, 1, n) repeats the previous pixel
// n << shift times (shift 0, growing by 8 per marker in a row of them, up to 32).

#include <cstddef>
#include <cstdint>
#include <string>

namespace rgbe {

// Larger pictures are refused before their pixels are allocated: 1 GiB as four floats per
// pixel.
constexpr int kMaxSide = 32768;
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

enum class Fault {
    None,
    NoSignature,       // the first line is not "#?..." with its line feed
    HeaderWithoutEnd,  // the bytes end before the empty line
    NotRgbe,           // a FORMAT line names other pixels
    ResolutionCut,     // the bytes end inside the size line, or it is over 200 bytes
    Resolution,        // the size line is not "-Y <height> +X <width>"
    BadSize,           // a side of 0 or over kMaxSide, or more than kMaxPixels
    RowsTruncated,     // fewer bytes than 4 per row
    TooFewBytes,       // fewer bytes than the rows take at the least in any form
    ScanlineCut,       // the bytes end inside a scanline
    BadRun,            // a run of count 0 or past the end of its scanline
};

// The fewest bytes a scanline of `width` pixels can take, in whichever form.
std::size_t minScanlineBytes(int width);

// One scanline of width pixels (width x 4 bytes into row) from data[at, size), at <= size,
// moved past the bytes used: run-length when the width allows and the bytes start so, else
// flat. Returns None, ScanlineCut or BadRun; never reads outside [at, size).
Fault readScanline(const unsigned char* data, std::size_t size, std::size_t& at, int width, unsigned char* row);
// A flat scanline from its pixel `start` on (the pixels before are in row).
Fault readFlatScanline(const unsigned char* data, std::size_t size, std::size_t& at, int width, unsigned char* row,
                       int start = 0);

// Reads one picture over size bytes at data, which outlive the decoder: readHeader once,
// then readRow per row while it answers None.
class Decoder {
public:
    Decoder(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    // The header and size line; the size is checked against the limits and against the
    // bytes after the size line before anyone allocates for it.
    Fault readHeader();
    // The next row, width x 4 bytes; None, ScanlineCut or BadRun.
    Fault readRow(unsigned char* row);

    int width() const { return width_; }
    int height() const { return height_; }
    int rowsRead() const { return rowsRead_; }
    // The bytes not read yet (after the header: the scanlines').
    std::size_t remaining() const { return size_ - at_; }
    // The FORMAT value ("" without one) and the size line, as read, for messages.
    const std::string& format() const { return format_; }
    const std::string& sizeLine() const { return sizeLine_; }

private:
    bool nextLine(std::string& line);
    Fault readSize();

    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;  // never past size_
    int width_ = 0;
    int height_ = 0;
    int rowsRead_ = 0;
    std::string format_;
    std::string sizeLine_;
};

}  // namespace rgbe
